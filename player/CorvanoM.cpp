// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/CorvanoM.h"

#include "core/AppWindows.h"
#include "core/CorvanoProM.h"

#include <QCloseEvent>

TCorvano1::TCorvano1(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
}

void TCorvano1::StopSlideShow() {}

void TCorvano1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (TCorvanoPro1 *main = AppWindows::mainWindow())
        main->CORVANO_FLG = true;
}

void TCorvano1::closeEvent(QCloseEvent *event)
{
    StopSlideShow();
    if (TCorvanoPro1 *main = AppWindows::mainWindow())
        main->CORVANO_FLG = false;
    QWidget::closeEvent(event);
}
