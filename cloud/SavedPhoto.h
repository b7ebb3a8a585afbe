// SPDX-License-Identifier: GPL-3.0-or-later
// Download's "save as": the file a chosen name gives, and writing the received photo there.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace SavedPhoto {

struct Target
{
    QString path;       // the chosen name, trimmed, with ".jpg" when the name has no extension
    QByteArray format;  // the picture format its extension names
    bool taken = false; // a file (or a link) of that name is there: replacing it needs a yes
    QString error;      // why nothing can be written there; empty when it can
};

Target targetFor(const QString &chosen);

// Writes picture to the target in its format. A failed write leaves what was there before:
// the picture goes to a temporary file that replaces the target only when whole. Returns an
// error text, empty on success.
QString write(const QImage &picture, const Target &target);

} // namespace SavedPhoto
