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
    m_watcher.waitForFinished();
}

bool PackageImporter::start(const QString &packagePath, const QString &rootPath,
                            const PhotoSettings &viewSettings, const QDateTime &now,
                            const PackageLimits &limits, const QString &announcedShow)
{
    if (m_watcher.isRunning())
        return false;
    m_viewSettings = viewSettings;
    m_now = now;
    const HeldByShow held = PackageImport::heldFiles(m_photos, m_music, announcedShow.trimmed());
    // The destructor waits for the unpacking, so this object outlives every report posted to
    // it; reports still queued when it goes are dropped with it.
    m_watcher.setFuture(QtConcurrent::run([=, this] {
        return PackageImport::unpackPackage(
            packagePath, rootPath, limits, held, announcedShow, [this](const ImportProgress &p) {
                QMetaObject::invokeMethod(
                    this, [this, p] { emit progressed(p); }, Qt::QueuedConnection);
            });
    }));
    return true;
}

void PackageImporter::unpacked()
{
    const ImportResult result =
        PackageImport::mergeRows(m_watcher.result(), m_photos, m_music, m_viewSettings, m_now);
    emit finished(result);
}
