// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a function for the events of one type that reach a widget; returning true consumes it.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

class EventHook : public QObject
{
public:
    EventHook(QObject *target, QEvent::Type type, std::function<bool(QEvent *)> handler)
        : QObject(target), m_type(type), m_handler(std::move(handler))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == m_type && m_handler(event);
    }

private:
    QEvent::Type m_type;
    std::function<bool(QEvent *)> m_handler;
};
