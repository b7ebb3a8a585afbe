// SPDX-License-Identifier: GPL-3.0-or-later
// What the About box says: the program, its version and licence, and the libraries it uses.
#pragma once

#include <QString>

namespace AboutText {

QString title();
QString version();
// Rich text for the about box.
QString text();

} // namespace AboutText
