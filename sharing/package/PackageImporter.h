// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a package import off the user-interface thread: the unpacking on the thread pool, with
// progress in files and bytes; the merge into the slide show tables back on the thread that owns
// them, when the unpacking is done. An importer that goes (the program quits) stops the
// unpacking at its next block and takes back what the import had placed.
#pragma once

#include "sharing/package/PackageImport.h"

#include <QFutureWatcher>
#include <QObject>

class PackageImporter : public QObject
{
    Q_OBJECT

public:
    // The tables belong to the caller's thread and must outlive the importer.
    PackageImporter(Table &photos, Table &music, QObject *parent = nullptr);
    // Stops an unpacking still running and waits for it to stop, which it does at its next
    // block; what it had placed in Pictures goes again.
    ~PackageImporter() override;

    bool isRunning() const { return m_watcher.isRunning(); }
    // Starts importing; false (and nothing started) while an import runs. viewSettings are the
    // settings given to photos of a package without effects. A package whose rows name a show
    // other than announcedShow is refused; an empty one (a package from mail) is not checked.
    // What the shows hold is read from the tables here, before the work leaves this thread.
    bool start(const QString &packagePath, const QString &rootPath,
               const PhotoSettings &viewSettings, const QDateTime &now,
               const PackageLimits &limits = {}, const QString &announcedShow = {});

signals:
    void progressed(const ImportProgress &progress);
    void finished(const ImportResult &result);

private:
    void unpacked();

    Table &m_photos;
    Table &m_music;
    PhotoSettings m_viewSettings;
    QDateTime m_now;
    QFutureWatcher<UnpackResult> m_watcher;
    std::atomic<bool> m_stop{false};
    bool m_merged = true; // the last unpacking's result has been merged and finished
};
