// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/filters/Parallel.h"

#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <numeric>

namespace corvano::filters {
namespace {

constexpr int kBandsPerThread = 4;
constexpr int kMaxBands = 64;
constexpr int kMinItemsPerBand = 8;

struct FilterPool
{
    FilterPool()
    {
        threads = std::max(1, QThread::idealThreadCount());
        // The calling thread works on the bands too, so the pool needs one thread less.
        pool.setMaxThreadCount(std::max(1, threads - 1));
        pool.setExpiryTimeout(-1);
    }
    QThreadPool pool;
    int threads = 1;
};

FilterPool &filterPool()
{
    static FilterPool instance;
    return instance;
}

} // namespace

void parallelForImpl(int count, void (*body)(void *, int, int), void *context)
{
    if (count <= 0)
        return;
    FilterPool &fp = filterPool();
    const int bands = std::clamp(std::min(fp.threads * kBandsPerThread, count / kMinItemsPerBand), 1,
                                 kMaxBands);
    if (bands == 1 || fp.threads == 1) {
        body(context, 0, count);
        return;
    }
    std::array<int, kMaxBands> index;
    std::iota(index.begin(), index.begin() + bands, 0);
    QtConcurrent::blockingMap(&fp.pool, index.begin(), index.begin() + bands, [&](int band) {
        const int begin = int(qint64(count) * band / bands);
        const int end = int(qint64(count) * (band + 1) / bands);
        body(context, begin, end);
    });
}

} // namespace corvano::filters
