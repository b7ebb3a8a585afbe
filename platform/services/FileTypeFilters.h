// SPDX-License-Identifier: GPL-3.0-or-later
// The file types the open and save dialogs offer, in the "Label | *.a;|Label | *.b" form the
// windows keep them in.
#pragma once

#include <QString>
#include <QStringList>

namespace FileTypeFilters {

// The picture types one by one, then "All Picture Files" with every type this program reads.
QString pictures();
// The music types one by one, "All Audio Files", then "Both File Types" (every picture and music
// type).
QString music();
// The lower-case extensions of every picture type this program reads.
QStringList pictureExtensions();

} // namespace FileTypeFilters
