// SPDX-License-Identifier: GPL-3.0-or-later
// The player window that shows the running slide show.
#pragma once

#include "ui_CorvanoM.h"

#include <QWidget>

class TCorvano1 : public QWidget, public Ui::TCorvano1
{
    Q_OBJECT

public:
    explicit TCorvano1(QWidget *parent = nullptr);

    void StopSlideShow();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
