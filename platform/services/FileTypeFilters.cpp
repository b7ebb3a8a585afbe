// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/services/FileTypeFilters.h"

#include <QImageReader>

namespace {

// ["jpg", "png"] becomes "*.jpg;*.png", with no trailing separator.
QString masks(const QStringList &extensions)
{
    QStringList all;
    for (const QString &extension : extensions)
        all.append(QStringLiteral("*.") + extension);
    return all.join(QLatin1Char(';'));
}

// These music extensions are used only inside the "Both File Types" entry; the audio entries above
// list their own masks.
const QStringList kMusic{QStringLiteral("wma"), QStringLiteral("mid"), QStringLiteral("rmi"),
                         QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("mp4")};

} // namespace

QStringList FileTypeFilters::pictureExtensions()
{
    // The classic types first, in their old order; then whatever the image plugins read, and
    // the phone formats, which the photo reader decodes itself.
    QStringList types{QStringLiteral("bmp"),  QStringLiteral("ico"), QStringLiteral("jpg"),
                      QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
                      QStringLiteral("tif"),  QStringLiteral("wmp")};
    // The plugin formats are lower-cased so they match and remove the classic names that come
    // before them.
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const QByteArray &format : readable)
        types.append(QString::fromLatin1(format).toLower());
    types << QStringLiteral("tiff") << QStringLiteral("tga") << QStringLiteral("heic")
          << QStringLiteral("heif") << QStringLiteral("avif");
    // removeDuplicates keeps each first occurrence, so the classic types stay at the front in
    // their fixed order.
    types.removeDuplicates();
    return types;
}

QString FileTypeFilters::pictures()
{
    // Each single type ends in ";" before the "|". The final "All Picture Files" entry carries the
    // joined masks of every extension from pictureExtensions.
    return QStringLiteral("Bitmap | *.bmp;|Icon | *.ico;|Jpg | *.jpg;|Jpeg | *.jpeg;|Png | *.png;|"
                          "Gif | *.gif;|Tif | *.tif;|Wmp | *.wmp;|All Picture Files | ") +
           masks(pictureExtensions());
}

QString FileTypeFilters::music()
{
    // "Both File Types" holds every picture extension followed by the music ones.
    return QStringLiteral("MP3 | *.mp3;|WMA | *.wma;|MID | *.mid;|RMI | *.rmi;|WAV | *.wav;|"
                          "All Audio Files | *.wma;*.mid;*.rmi;*.wav;*.mp3;*.mp4|"
                          "Both File Types | ") +
           masks(pictureExtensions() + kMusic);
}
