// SPDX-License-Identifier: GPL-3.0-or-later
#include "slideshows/PreviewPhoto.h"

#include "platform/filters/FilterRegistry.h"
#include "platform/photos/PhotoReader.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QImageWriter>
#include <QSaveFile>
#include <QtConcurrent>

namespace {

QImage applyAll(QImage picture, const QList<PreviewPhoto::Adjustment> &adjustments)
{
    // Adjustments are applied in list order, each to the result of the one before. The order in
    // which they were kept therefore decides the picture.
    for (const PreviewPhoto::Adjustment &adjustment : adjustments)
        picture = PreviewPhoto::apply(adjustment, picture);
    return picture;
}

// A half-written picture never replaces the file: the writer goes to a temporary file first.
QString writePicture(const QImage &picture, const QString &target)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The format comes from the target's lower-cased suffix, so "Photo.JPG" is written as "jpg".
    QImageWriter writer(&file, QFileInfo(target).suffix().toLower().toLatin1());
    if (!writer.write(picture))
        return writer.errorString();
    // A failed write returns before commit, so the temporary file is discarded and the target
    // keeps its old contents.
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace

void PreviewPhoto::open(const QString &path, QSize box)
{
    follow(path);
    // The generation is captured before the decode starts. A later open or follow raises
    // m_generation, and the handler then drops the result as stale.
    const quint64 generation = m_generation;
    auto *watcher = new QFutureWatcher<PhotoReader::Result>(this);
    connect(watcher, &QFutureWatcher<PhotoReader::Result>::finished, this,
            [this, watcher, generation, path] {
                const PhotoReader::Result result = watcher->result();
                // The watcher is freed after the handler returns, whether or not its result is
                // used.
                watcher->deleteLater();
                if (generation != m_generation)
                    return;
                if (result.ok())
                    emit decoded(result.image);
                else
                    emit failed(path, result.error);
            });
    // Only the copied path and box reach the worker thread. The object itself is touched only in
    // the finished handler, back on its own thread.
    watcher->setFuture(QtConcurrent::run([path, box] { return PhotoReader::read(path, box); }));
}

void PreviewPhoto::follow(const QString &path)
{
    ++m_generation; // a decode still under way is for a photo no longer shown
    m_path = path;
    m_kept.clear();
    // A new photo starts with no kept and no pending adjustment.
    m_pending.reset();
}

void PreviewPhoto::setPending(const Adjustment &adjustment)
{
    m_pending = adjustment;
}

void PreviewPhoto::keepPending()
{
    if (m_pending)
        m_kept.append(*m_pending);
    // The pending adjustment is cleared even when there was none, so calling this twice keeps the
    // adjustment only once.
    m_pending.reset();
}

QImage PreviewPhoto::withKept(const QImage &picture) const
{
    return applyAll(picture, m_kept);
}

QImage PreviewPhoto::withPending(const QImage &picture) const
{
    return m_pending ? apply(*m_pending, picture) : picture;
}

void PreviewPhoto::write(const QString &target, bool forPlayer)
{
    // The adjustments are snapshotted now, so slider changes made while the job runs do not affect
    // this write.
    QList<Adjustment> adjustments = m_kept;
    if (m_pending)
        adjustments.append(*m_pending);
    // Both errors start empty. The worker sets at most one of them.
    Written job{m_path, target, forPlayer, {}, {}};
    auto *watcher = new QFutureWatcher<Written>(this);
    connect(watcher, &QFutureWatcher<Written>::finished, this, [this, watcher] {
        const Written result = watcher->result();
        watcher->deleteLater();
        emit written(result);
    });
    // The worker reads the photo without a box, at full size. It fills in the error fields of its
    // own copy of job, which is why the lambda is mutable.
    watcher->setFuture(QtConcurrent::run([job, adjustments]() mutable {
        const PhotoReader::Result photo = PhotoReader::read(job.source);
        if (!photo.ok())
            job.decodeError = photo.error;
        else
            job.writeError = writePicture(applyAll(photo.image, adjustments), job.target);
        return job;
    }));
}

QImage PreviewPhoto::apply(const Adjustment &adjustment, const QImage &picture)
{
    const std::unique_ptr<Filter> filter = FilterRegistry::create(adjustment.filter);
    // An unknown filter name or a null picture leaves the picture unchanged.
    if (!filter || picture.isNull())
        return picture;
    filter->setFloat(adjustment.parameter, float(adjustment.value));
    filter->setImage(QStringLiteral("Input"), picture);
    const QImage adjusted = filter->output();
    // If the filter produces no image, the input picture is returned instead of a blank one.
    return adjusted.isNull() ? picture : adjusted;
}
