// SPDX-License-Identifier: GPL-3.0-or-later
// Reaching the pages of a window's tab widgets as a person does: by making them current. A page
// is laid out when it is shown, so its controls have their places only then.
#pragma once

#include <QCoreApplication>
#include <QTabWidget>
#include <QWidget>

#include <functional>

namespace TabPages {

// Makes every tab page that holds widget the current page of its tab widget.
inline void reveal(QWidget *widget)
{
    for (QWidget *page = widget; page && page->parentWidget(); page = page->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(page->parentWidget()->parentWidget());
            tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
}

// Every page of every tab widget under root made current in turn; visit runs on each page.
inline void everyPage(QWidget *root, const std::function<void(QWidget *page)> &visit)
{
    for (QTabWidget *tabs : root->findChildren<QTabWidget *>()) {
        reveal(tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::sendPostedEvents();
            visit(tabs->widget(i));
        }
        tabs->setCurrentIndex(0);
    }
}

} // namespace TabPages
