// SPDX-License-Identifier: GPL-3.0-or-later
// What a chosen file is to a slide show: photo or music, its stored type, its tile texts, and
// whether a name and its paths fit the slide show tables.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>

class SlideShowFiles
{
    Q_DECLARE_TR_FUNCTIONS(SlideShowFiles)

public:
    static constexpr int NameWidth = 50;
    static constexpr int PathWidth = 200;
    static constexpr int TypeWidth = 10;

    // Music by the extension of the file name; everything else, extension or not, is a photo.
    static bool isMusic(const QString &path);
    // The lower-cased extension without the dot, empty for a file without one; cut to the width
    // of the type field, since it only describes the file.
    static QString fileType(const QString &path);
    // File name without folders and without the text from its last dot on.
    static QString tileTitle(const QString &path);
    // Lower-cased extension without the dot; empty for a file without one.
    static QString tileBadge(const QString &path);
    // Selects the entries of one slide show; quotes in the name are doubled.
    static QString nameFilter(const QString &name);
    // A message naming the first name or path too long to store whole, or nothing.
    static std::optional<QString> lengthProblem(const QString &name, const QStringList &paths);
};
