// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a picture file is whole. libjpeg, Qt's GIF reader and its BMP reader decode a file
// cut short as far as its data goes and fill the rest, reporting at most a warning to the log.
#pragma once

#include <QByteArray>

namespace Completeness {

// The segments, followed by their lengths and through the scan data, reach the end-of-image
// marker before the bytes run out.
bool jpeg(const QByteArray &bytes);
// The blocks up to the end of the first picture's data are all there.
bool gif(const QByteArray &bytes);
// The pixel rows of an uncompressed file, or the size its header states, are all there.
bool bmp(const QByteArray &bytes);

} // namespace Completeness
