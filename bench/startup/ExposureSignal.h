// SPDX-License-Identifier: GPL-3.0-or-later
// Prints "shown" on standard output once a window has drawn its first frame on screen, then ends
// the event loop.
#pragma once

#include "core/AfterFirstFrame.h"

#include <QCoreApplication>
#include <QWidget>

#include <cstdio>

// Call right after show(). Both probes report the same moment: right after the window's first
// expose event has been handled, which paints the window and puts it on screen.
inline void reportWhenExposed(QWidget *window)
{
    AfterFirstFrame::run(window, [] {
        std::fputs("shown\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
}
