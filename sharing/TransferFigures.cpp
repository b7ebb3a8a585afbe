// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/TransferFigures.h"

#include <cmath>

TransferFigures TransferFigures::at(qint64 done, qint64 total, qint64 elapsedMs)
{
    TransferFigures figures;
    figures.done = qBound<qint64>(0, done, qMax<qint64>(0, total));
    figures.total = qMax<qint64>(0, total);
    // Under a tenth of a second the rate says more about the first buffer than the link.
    if (elapsedMs < 100 || figures.done == 0)
        return figures;
    figures.bytesPerSecond = double(figures.done) * 1000.0 / double(elapsedMs);
    figures.secondsLeft =
        qint64(std::ceil(double(figures.total - figures.done) / figures.bytesPerSecond));
    return figures;
}
