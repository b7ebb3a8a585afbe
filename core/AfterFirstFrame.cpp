// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AfterFirstFrame.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

AfterFirstFrame::AfterFirstFrame(QWindow *window, std::function<void()> action)
    : QObject(window), m_action(std::move(action))
{
    window->installEventFilter(this);
}

void AfterFirstFrame::run(QWidget *window, std::function<void()> action)
{
    QWindow *handle = window->windowHandle();
    if (!handle || handle->isExposed())
        action();
    else
        new AfterFirstFrame(handle, std::move(action));
}

bool AfterFirstFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && !m_queued) {
        m_queued = true;
        // Queued behind this event, whose handling draws the frame. Showing a window sends an
        // expose event of its own before the window system has mapped it; that one is skipped.
        auto *window = static_cast<QWindow *>(watched);
        QMetaObject::invokeMethod(
            this,
            [this, window] {
                m_queued = false;
                if (!window->isExposed())
                    return;
                m_action();
                deleteLater();
            },
            Qt::QueuedConnection);
    }
    return false;
}
