// SPDX-License-Identifier: GPL-3.0-or-later
// The named styles the user can choose from, and the loading of a style file.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

namespace StyleCatalogue {
// The entries of the style list, in order; an entry's file is the entry followed by ".Style".
QStringList entries();
// Text colour of the cloud lists for the style at a list position; white outside the list.
QColor listTextColor(int index);
// The position of the entry whose file name equals fileName exactly; the last one if several
// match, -1 if none.
int indexOfFile(const QString &fileName);
// The style sheet in the file, or nothing when the file is missing, too large, not text or not
// a style sheet.
std::optional<QString> readStyleSheet(const QString &path);
} // namespace StyleCatalogue
