// SPDX-License-Identifier: GPL-3.0-or-later
// The getting-started window: five short pages about the main window's tabs.
#pragma once

#include "ui_QuikStart.h"

#include <QWidget>

class TQuikStart1 : public QWidget, public Ui::TQuikStart1
{
    Q_OBJECT

public:
    explicit TQuikStart1(QWidget *parent = nullptr);

    void ShowPage(int page);

    void NextBtnClick();
    void PrevBtnClick();
    void CloseBtnClick();

    int WkIndex = 1; // the page shown, 1 to 5

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
};
