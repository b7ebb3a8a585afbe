// SPDX-License-Identifier: GPL-3.0-or-later
// Find on the Share tab, clicked as a person does.
#pragma once

#include "core/CorvanoProM.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

// Clicks Find; true once the list shows count peers and a show can be sent to them. Find
// empties the list at once, before anyone answers.
inline bool clickFind(TCorvanoPro1 *main, int count)
{
    QTest::mouseClick(main->ShrFindBtn, Qt::LeftButton);
    if (main->CMBUSERS->count() != 0 || main->ShrSendBtn->isEnabled())
        return false;
    return QTest::qWaitFor([&] { return main->CMBUSERS->count() >= count; }, 20000) &&
           main->CMBUSERS->count() == count && main->ShrSend2Btn->isEnabled();
}
