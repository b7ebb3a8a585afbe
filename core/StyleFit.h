// SPDX-License-Identifier: GPL-3.0-or-later
// Room for text in forms whose controls are placed by hand, under whichever style is in force.
#pragma once

class QWidget;

namespace StyleFit {
// Gives every hand-placed label and button under root at least the size its text needs in the
// style now in force (never less than its design size), and every hand-placed group box with a
// layout the room its layout needs. Returns how far the widest of them reaches past root's right
// edge (0 when all fit). The forms leave free room to the right of and below each such control.
int growToText(QWidget *root);
} // namespace StyleFit
