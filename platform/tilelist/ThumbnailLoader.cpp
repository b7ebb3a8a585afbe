// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tilelist/ThumbnailLoader.h"

#include "platform/photos/PhotoReader.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent>

namespace {

// Two decodes at a time: enough to use both cores, and it bounds the memory of the decoders.
constexpr int kDecodeThreads = 2;
// One more request per thread waits in the pool so a thread never idles while the
// finished result makes its way through the event loop.
constexpr int kSubmitted = 2 * kDecodeThreads;

QThreadPool *decodePool();

// Runs while the application object is being destroyed. The pool outlives every loader, and its
// decodes use the image plugins and Qt's statics: none may still run once those go away. Nobody
// wants a picture any more, so what has not started is dropped; the decodes that run are waited
// for, at most one per thread.
void stopDecodes()
{
    decodePool()->clear();
    decodePool()->waitForDone();
}

QThreadPool *decodePool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(kDecodeThreads);
        qAddPostRoutine(stopDecodes);
        return p;
    }();
    return pool;
}

} // namespace

ThumbnailLoader::ThumbnailLoader(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<Thumbnail>();
}

QImage ThumbnailLoader::decode(const QString &path, QSize box)
{
    return PhotoReader::read(path, box.expandedTo(QSize(1, 1))).image;
}

quint64 ThumbnailLoader::request(int index, const QString &path, QSize box)
{
    const quint64 id = m_nextRequest++;
    m_queue.push_back({id, index, path, box});
    startMore();
    return id;
}

void ThumbnailLoader::clear()
{
    ++m_generation;
    m_queue.clear();
    m_staleInFlight += m_inFlight;
    m_inFlight = 0;
}

void ThumbnailLoader::setPriorityRange(int first, int last)
{
    m_priorityFirst = first;
    m_priorityLast = last;
}

ThumbnailLoader::Request ThumbnailLoader::takeNext()
{
    auto it = std::find_if(m_queue.begin(), m_queue.end(), [this](const Request &r) {
        return r.index >= m_priorityFirst && r.index <= m_priorityLast;
    });
    if (it == m_queue.end())
        it = m_queue.begin();
    Request next = std::move(*it);
    m_queue.erase(it);
    return next;
}

void ThumbnailLoader::startMore()
{
    while (!m_queue.empty() && m_inFlight + m_staleInFlight < kSubmitted) {
        const Request next = takeNext();
        const Thumbnail ticket{m_generation, next.id, next.index, {}};
        auto *watcher = new QFutureWatcher<Thumbnail>(this);
        connect(watcher, &QFutureWatcher<Thumbnail>::finished, this, [this, watcher] {
            const Thumbnail result = watcher->result();
            watcher->deleteLater();
            finished(result);
        });
        ++m_inFlight;
        watcher->setFuture(
            QtConcurrent::run(decodePool(), [ticket, path = next.path, box = next.box] {
                Thumbnail result = ticket;
                result.image = decode(path, box);
                return result;
            }));
    }
}

void ThumbnailLoader::finished(const Thumbnail &thumbnail)
{
    const bool current = thumbnail.generation == m_generation;
    if (current)
        --m_inFlight;
    else
        --m_staleInFlight;
    startMore();
    if (!current)
        return;
    emit thumbnailReady(thumbnail);
    if (pendingCount() == 0)
        emit idle();
}
