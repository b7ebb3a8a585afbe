// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/services/FileNames.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

// The file name of text; nothing when text holds no separator to split at.
std::optional<QString> splitName(const QString &text)
{
    // QFileInfo::fileName returns the whole text when there is no separator, so equal lengths mean
    // there is nothing to split. For example, "a/b.jpg" gives "b.jpg".
    const QString name = QFileInfo(text).fileName();
    if (name.size() == text.size())
        return std::nullopt;
    return name;
}

} // namespace

QString FileNames::lastPart(const QString &text)
{
    const auto name = splitName(text);
    return name ? name->trimmed() : text;
}

QString FileNames::folderWithSeparator(const QString &path)
{
    const auto name = splitName(path);
    // The separator is kept: "a/b.jpg" gives "a/".
    return name ? path.chopped(name->size()).trimmed() : path;
}

QString FileNames::folderOf(const QString &path)
{
    const auto name = splitName(path);
    // The extra 1 removes the separator, so "a/b.jpg" gives "a" and "/x.jpg" gives "".
    return name ? path.chopped(name->size() + 1) : path;
}

QString FileNames::inFolder(const QString &folder, const QString &name)
{
    return QDir(folder.isEmpty() ? QDir::rootPath() : folder).filePath(name);
}

QString FileNames::numbered(const QString &name, int n)
{
    if (n < 2)
        return name;
    // A dot at index 0 (as in ".hidden") or no dot at all counts as no extension, so the number
    // goes at the end: ".hidden-2".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // One pass: a "%1" inside the name stays as it is.
    const QString number = QString::number(n);
    // Example: "IMG_1.jpg" with 3 gives "IMG_1-3.jpg".
    return dot <= 0 ? QStringLiteral("%1-%2").arg(name, number)
                    : QStringLiteral("%1-%2%3").arg(name.left(dot), number, name.mid(dot));
}

bool FileNames::isTaken(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one; isSymLink() still reports the link
    // itself.
    return info.exists() || info.isSymLink();
}

QString FileNames::freePath(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // n = 1 tries the name unchanged, then "-2", "-3" and so on. The loop returns only when it
    // finds a free name.
    for (int n = 1;; ++n) {
        const QString path = dir.filePath(numbered(name, n));
        if (!isTaken(path))
            return path;
    }
}
