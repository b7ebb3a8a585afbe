// SPDX-License-Identifier: GPL-3.0-or-later
#include "mail/EMailSetup.h"

TEMailSet1::TEMailSet1(QWidget *parent) : QWidget(parent)
{
    setupUi(this);
}
