// SPDX-License-Identifier: GPL-3.0-or-later
// The mail account setup window.
#pragma once

#include "ui_EMailSetup.h"

#include <QWidget>

class TEMailSet1 : public QWidget, public Ui::TEMailSet1
{
    Q_OBJECT

public:
    explicit TEMailSet1(QWidget *parent = nullptr);
};
