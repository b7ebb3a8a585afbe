// SPDX-License-Identifier: GPL-3.0-or-later
// "Add To": stores the received photo of the Share tab into a slide show.
#pragma once

#include "platform/table/Table.h"
#include "slideshows/SlideShowStore.h"

#include <QDateTime>
#include <QImage>
#include <QString>

struct AddToResult
{
    QString error;     // empty when the photo was stored
    QString labelText; // what the received photo's label shows afterwards: the file name used
    QString savedPath;
};

namespace AddToSlideShow {

// The file name a received photo's label text gives: the trimmed text after the last separator,
// with ".jpg" appended when it has no dot.
QString fileNameFor(const QString &labelText);

// Saves picture into downloadFolder as a new file (the format follows the extension) and
// appends a photo entry of showName with settings; saves the table. The file takes the label's
// name when that is free, else the first free of name-2, name-3, ...: a photo stored earlier,
// which entries of any show may point at, is never replaced. A name that is no plain file name
// or whose picture format cannot be written is refused.
AddToResult addReceivedPhoto(const QImage &picture, const QString &labelText,
                             const QString &downloadFolder, const QString &showName, Table &photos,
                             const PhotoSettings &settings, const QDateTime &now);

} // namespace AddToSlideShow
