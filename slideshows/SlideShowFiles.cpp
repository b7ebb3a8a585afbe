// SPDX-License-Identifier: GPL-3.0-or-later
#include "slideshows/SlideShowFiles.h"

#include "platform/services/FileNames.h"

namespace {

// The text after the last dot of the file name; a dot in a folder name is no extension.
QString extension(const QString &path)
{
    const QString name = FileNames::lastPart(path);
    // The search looks only in the last part of the path. For example, "holiday.2020/photo" has no
    // extension, and "archive.tar.gz" gives "gz".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

} // namespace

bool SlideShowFiles::isMusic(const QString &path)
{
    static const QStringList music{QStringLiteral("wav"), QStringLiteral("rmi"),
                                   QStringLiteral("mp3"), QStringLiteral("mid"),
                                   QStringLiteral("wma"), QStringLiteral("mp4")};
    // Only the extension decides, compared in lower case, so "SONG.MP3" is music and so is any
    // "mp4" file.
    return music.contains(extension(path).toLower());
}

QString SlideShowFiles::fileType(const QString &path)
{
    // The extension is trimmed before it is cut. A 13-character extension such as "thumbnail1234"
    // is stored as "thumbnail1".
    return extension(path).toLower().trimmed().left(TypeWidth);
}

QString SlideShowFiles::tileTitle(const QString &path)
{
    QString title = FileNames::lastPart(path);
    // A name that starts with its only dot, such as ".hidden", gets an empty title.
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        title = title.left(dot);
    return title;
}

QString SlideShowFiles::tileBadge(const QString &path)
{
    return extension(path).toLower().trimmed();
}

QString SlideShowFiles::nameFilter(const QString &name)
{
    QString quoted = name;
    // Doubling the quote keeps the name inside the string literal: O'Brien becomes [SLSName] =
    // 'O''Brien'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("[SLSName] = '") + quoted + QLatin1Char('\'');
}

std::optional<QString> SlideShowFiles::lengthProblem(const QString &name, const QStringList &paths)
{
    // A name cut on storage would no longer select its own entries, so nothing is cut.
    if (name.toUcs4().size() > NameWidth)
        return tr("The slide show name \"%1\" is longer than %2 characters. Please choose a "
                  "shorter name; nothing was stored.")
            .arg(name)
            .arg(NameWidth);
    for (const QString &path : paths) {
        // Lengths are counted in code points, so a character outside the Basic Multilingual Plane
        // counts as one. The name is checked first, and the first path that is too long ends the
        // check.
        if (path.toUcs4().size() > PathWidth)
            return tr("The file \"%1\" has a path longer than %2 characters and cannot be "
                      "stored in a slide show; nothing was stored.")
                .arg(path)
                .arg(PathWidth);
    }
    return std::nullopt;
}
