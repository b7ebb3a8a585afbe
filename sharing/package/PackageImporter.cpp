// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/package/PackageImporter.h"

#include <QtConcurrent>

PackageImporter::PackageImporter(Table &photos, Table &music, QObject *parent)
    : QObject(parent), m_photos(photos), m_music(music)
{
    connect(&m_watcher, &QFutureWatcher<UnpackResult>::finished, this, &PackageImporter::unpacked);
}

PackageImporter::~PackageImporter()
{
    m_stop = true;
    m_watcher.waitForFinished();
    // Unpacked, even placed, but never merged: nothing of it stays.
    if (!m_merged && m_watcher.future().isValid() && m_watcher.future().resultCount() > 0)
        PackageImport::finishImport(m_watcher.result(), false);
}

bool PackageImporter::start(const QString &packagePath, const QString &rootPath,
                            const PhotoSettings &viewSettings, const QDateTime &now,
                            const PackageLimits &limits, const QString &announcedShow)
{
    // An unpacking done but not merged yet is still this import's.
    if (m_watcher.isRunning() || !m_merged)
        return false;
    m_viewSettings = viewSettings;
    m_now = now;
    m_stop = false;
    m_merged = false;
    const HeldByShow held = PackageImport::heldFiles(m_photos, m_music, announcedShow.trimmed());
    // The destructor waits for the unpacking, so this object outlives every report posted to
    // it; reports still queued when it goes are dropped with it.
    m_watcher.setFuture(QtConcurrent::run([=, this] {
        return PackageImport::unpackPackage(
            packagePath, rootPath, limits, held, announcedShow,
            [this](const ImportProgress &p) {
                QMetaObject::invokeMethod(
                    this, [this, p] { emit progressed(p); }, Qt::QueuedConnection);
            },
            &m_stop);
    }));
    return true;
}

void PackageImporter::unpacked()
{
    const UnpackResult unpacked = m_watcher.result();
    const ImportResult result =
        PackageImport::mergeRows(unpacked, m_photos, m_music, m_viewSettings, m_now);
    PackageImport::finishImport(unpacked, result.error.isEmpty());
    m_merged = true;
    emit finished(result);
}
