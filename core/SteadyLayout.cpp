// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SteadyLayout.h"

#include "slideshows/EventHook.h"

#include <QLayout>
#include <QWidget>

QWidget *SteadyLayout::hold(QWidget *widget)
{
    QWidget *parent = widget->parentWidget();
    // Nothing changes when the widget has no parent or its parent has no layout.
    if (!parent || !parent->layout())
        return nullptr;
    auto *holder = new QWidget(parent);
    holder->setSizePolicy(widget->sizePolicy());
    holder->setMinimumSize(widget->minimumSize());
    holder->setMaximumSize(widget->maximumSize());
    // replaceWidget yields null when the widget is not in that layout, and the unused holder is
    // then deleted.
    QLayoutItem *replaced = parent->layout()->replaceWidget(widget, holder);
    if (!replaced) {
        delete holder;
        return nullptr;
    }
    // The replaced layout item belongs to the caller once it is taken out.
    delete replaced;
    // Visibility is read first, because setParent hides the widget.
    const bool shown = !widget->isHidden();
    widget->setParent(holder);
    widget->setGeometry(holder->rect());
    widget->setVisible(shown);
    // The hook keeps the widget filling the holder on each resize. Returning false lets the holder
    // still handle the event.
    new EventHook(holder, QEvent::Resize, [holder, widget](QEvent *) {
        widget->setGeometry(holder->rect());
        return false;
    });
    return holder;
}
