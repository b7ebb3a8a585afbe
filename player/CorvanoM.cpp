// SPDX-License-Identifier: GPL-3.0-or-later
#include "player/CorvanoM.h"

#include "core/AppWindows.h"
#include "core/CorvanoProM.h"

#include <QCloseEvent>

TCorvano1::TCorvano1(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
    Timer1.setInterval(1000);
    Timer2.setInterval(3000);
    Timer1.start();
    Timer2.start();
}

void TCorvano1::LoadPicture(const QString &WrkPath)
{
    if (HLDPATH.isEmpty())
        HLDPATH = WrkPath;
    setWindowTitle(QStringLiteral("Corvano Pro - ") + WrkPath);
    HLDPATH = WrkPath;
}

void TCorvano1::StopSlideShow()
{
    if (FloatAnimation1.running())
        FloatAnimation1.stop();
    FloatAnimation1.setEnabled(false);
}

void TCorvano1::Cube1DblClick()
{
    putOnStage(0);
}

void TCorvano1::Text3D1DblClick()
{
    putOnStage(5);
}

void TCorvano1::putOnStage(int shape)
{
    StageObject = {HLDDEPTH, HLDHEIGHT, HLDWIDTH};
    SHAPE_FLG = shape;
}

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
