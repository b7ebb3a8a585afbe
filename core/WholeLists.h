// SPDX-License-Identifier: GPL-3.0-or-later
// A short list whose every item should be in view without scrolling (the View tab's property
// and interpolation lists): its least height follows its rows, whatever font a style brings.
#pragma once

class QListWidget;

namespace WholeLists {

void hold(QListWidget *list);

} // namespace WholeLists
