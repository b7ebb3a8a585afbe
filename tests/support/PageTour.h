// SPDX-License-Identifier: GPL-3.0-or-later
// Turning the pages of a paged list as a person does: by its arrow buttons or the mouse wheel.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QWheelEvent>
#include <QtTest>

#include <functional>

namespace PageTour {

// Notches of the mouse wheel over the middle of the list; negative ones turn towards the end.
inline void turnWheel(QWidget *list, int notches)
{
    const QPointF at = QRectF(list->rect()).center();
    QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list, &wheel);
}

// To the last page and one step past it, then back to the first and one step past it, by the
// arrows or by the wheel; `shows(page)` checks every page reached, the first one included.
inline void tour(QWidget *list, QAbstractButton *next, QAbstractButton *previous, int pages,
                 bool wheel, const std::function<void(int)> &shows)
{
    shows(0);
    int page = 0;
    for (int step = 0; step < 2 * pages && !QTest::currentTestFailed(); ++step) {
        const bool onward = step < pages;
        if (wheel)
            turnWheel(list, onward ? -1 : 1);
        else
            QTest::mouseClick(onward ? next : previous, Qt::LeftButton);
        page = qBound(0, page + (onward ? 1 : -1), pages - 1);
        shows(page);
    }
}

} // namespace PageTour
