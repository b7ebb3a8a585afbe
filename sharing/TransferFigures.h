// SPDX-License-Identifier: GPL-3.0-or-later
// The figures a person reads while a stream travels: how far, how fast, how long still.
#pragma once

#include <QtGlobal>

struct TransferFigures
{
    qint64 done = 0;
    qint64 total = 0;
    double bytesPerSecond = 0; // on average since the start; 0 while nothing can be said yet
    qint64 secondsLeft = -1;   // -1 while the rate is not known

    // The figures after elapsedMs milliseconds with done of total bytes through.
    static TransferFigures at(qint64 done, qint64 total, qint64 elapsedMs);
};
