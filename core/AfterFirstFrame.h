// SPDX-License-Identifier: GPL-3.0-or-later
// Runs an action once, right after a window has drawn its first frame on screen.
#pragma once

#include <QObject>

#include <functional>

class QWidget;
class QWindow;

class AfterFirstFrame : public QObject
{
public:
    // At once when the window is already on screen.
    static void run(QWidget *window, std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AfterFirstFrame(QWindow *window, std::function<void()> action);

    std::function<void()> m_action;
    bool m_queued = false;
};
