// SPDX-License-Identifier: GPL-3.0-or-later
// Prints "shown" on standard output once a window has drawn its first frame on screen, then ends
// the event loop.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdio>

class ExposureSignal : public QObject
{
public:
    explicit ExposureSignal(QWindow *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose || m_reported ||
            !static_cast<QWindow *>(watched)->isExposed())
            return false;
        m_reported = true;
        // Queued behind the expose event, whose handling paints the window and puts it on screen.
        QMetaObject::invokeMethod(
            this,
            [] {
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QCoreApplication::quit();
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    bool m_reported = false;
};

// Call right after show(): the window is mapped, not yet exposed.
inline void reportWhenExposed(QWidget *window)
{
    new ExposureSignal(window->windowHandle());
}
