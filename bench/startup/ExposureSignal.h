// SPDX-License-Identifier: GPL-3.0-or-later
// Prints "shown" on standard output once a window is on screen, then ends the event loop.
#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

inline void reportWhenExposed(QWidget *window)
{
    auto *poll = new QTimer(window);
    poll->setInterval(0);
    QObject::connect(poll, &QTimer::timeout, window, [window, poll] {
        if (!window->windowHandle() || !window->windowHandle()->isExposed())
            return;
        poll->stop();
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    poll->start();
}
