// SPDX-License-Identifier: GPL-3.0-or-later
// Photo and music entries of the slide show tables: writing one entry, reading a photo's
// settings back, finding a slide show's entry by its ID or path.
#pragma once

#include "platform/table/Table.h"

#include <QDateTime>
#include <QString>

// The effect settings stored with a photo; the start values are those of the View tab.
struct PhotoSettings
{
    int tranTime = 5;
    QString tranEffect;
    QString object = QStringLiteral("Cube");
    quint32 color = 0xFFFFFFFFu;
    double depth = 10;
    double height = 10;
    double width = 10;
    QString movement = QStringLiteral("RotationAngle.Y");
    QString movement2 = QStringLiteral("Linear");
    int moveTime = 5;
    QString lightCode = QStringLiteral("B");
};

namespace SlideShowStore {

// Appends a new photo entry (append) or overwrites the current one, and posts it.
void writePhoto(Table &table, const QString &show, const QString &path,
                const PhotoSettings &settings, bool append, const QDateTime &now);
// Appends and posts one music entry.
void writeMusic(Table &table, const QString &show, const QString &path, const QDateTime &now);
// The settings of the photo entry the table stands on.
PhotoSettings readPhoto(const Table &table);
// Moves to the entry of this slide show with this ID; false (and no move) for none. IDs are
// only ever looked up within one show: an ID kept from an older table (after a restore) must
// not reach an entry of another show.
bool locateEntry(Table &table, const QString &show, int id);
// The ID of this slide show's entry for the path; -1 for none.
int entryId(Table &table, const QString &show, const QString &path);

} // namespace SlideShowStore
