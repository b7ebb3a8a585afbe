// SPDX-License-Identifier: GPL-3.0-or-later
// A widget whose size hint changes all the time (a label that shows a new picture with every
// frame of a transition) makes the layout it sits in lay the whole window out again each time.
// Held, it lives in a plain holder that takes its place and its size rules in the layout, and it
// follows the holder's size by hand, so its own changes stop at the holder.
#pragma once

class QWidget;

namespace SteadyLayout {

// Puts widget into a holder in its place in its parent's layout; returns the holder, or null
// (and changes nothing) when the widget is in no layout of its parent.
QWidget *hold(QWidget *widget);

} // namespace SteadyLayout
