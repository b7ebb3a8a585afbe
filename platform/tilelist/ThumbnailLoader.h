// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes tile pictures at tile size on a small shared pool, visible tiles first.
#pragma once

#include "platform/tilelist/Thumbnail.h"

#include <QObject>
#include <QSize>
#include <QString>

#include <deque>

class ThumbnailLoader : public QObject
{
    Q_OBJECT
public:
    explicit ThumbnailLoader(QObject *parent = nullptr);

    // Queues a decode of path fitted into box; returns the request number the result will carry.
    quint64 request(int index, const QString &path, QSize box);
    // Drops every queued request and makes results still in flight stale.
    void clear();
    // Tiles in [first, last] are decoded before any other queued tile.
    void setPriorityRange(int first, int last);
    int pendingCount() const { return int(m_queue.size()) + m_inFlight; }
    // Also counts decodes of older generations that have not come back yet.
    bool isBusy() const { return pendingCount() + m_staleInFlight > 0; }
    quint64 generation() const { return m_generation; }

    // The decode itself, exposed for callers that need one picture synchronously.
    static QImage decode(const QString &path, QSize box);

signals:
    void thumbnailReady(const Thumbnail &thumbnail);
    // Nothing of the current generation is queued or in flight any more.
    void idle();

private:
    struct Request
    {
        quint64 id;
        int index;
        QString path;
        QSize box;
    };

    void startMore();
    Request takeNext();
    void finished(const Thumbnail &thumbnail);

    std::deque<Request> m_queue;
    quint64 m_generation = 1;
    quint64 m_nextRequest = 1;
    int m_inFlight = 0;      // of the current generation
    int m_staleInFlight = 0; // of older generations: they still occupy a slot
    int m_priorityFirst = 0;
    int m_priorityLast = -1;
};
