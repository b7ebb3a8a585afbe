// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/StyleFit.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace {

constexpr char kDesignSize[] = "styleFitDesignSize";
constexpr int kRightMargin = 8;

bool growsWithText(QWidget *widget)
{
    if (!widget->parentWidget() || widget->parentWidget()->layout())
        return false; // a layout already sizes it
    if (auto *label = qobject_cast<QLabel *>(widget))
        return !label->text().isEmpty(); // picture frames keep their size
    return qobject_cast<QAbstractButton *>(widget) ||
           (qobject_cast<QGroupBox *>(widget) && widget->layout());
}

} // namespace

int StyleFit::growToText(QWidget *root)
{
    int overflow = 0;
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (!growsWithText(widget))
            continue;
        // Start from the design size each time, so that a smaller style shrinks back.
        QVariant design = widget->property(kDesignSize);
        if (!design.isValid()) {
            design = widget->size();
            widget->setProperty(kDesignSize, design);
        }
        const QSize need = widget->layout() ? widget->minimumSizeHint() : widget->sizeHint();
        widget->resize(design.toSize().expandedTo(need));
    }
    // A second pass: boxes have grown with what they hold only now.
    for (QWidget *widget : root->findChildren<QWidget *>()) {
        if (growsWithText(widget)) {
            const int right = widget->mapTo(root, QPoint(widget->width(), 0)).x();
            overflow = std::max(overflow, right + kRightMargin - root->width());
        }
    }
    return overflow;
}
