// SPDX-License-Identifier: GPL-3.0-or-later
#include "slideshows/SlideShowStore.h"

#include "slideshows/SlideShowFiles.h"

#include <QLocale>

namespace SlideShowStore {

void writePhoto(Table &table, const QString &show, const QString &path,
                const PhotoSettings &settings, bool append, const QDateTime &now)
{
    // Append starts a new record and Edit opens the current one; either way each field below is
    // set again before Post, so an overwritten entry keeps none of its old path's values.
    if (append)
        table.Append();
    else
        table.Edit();
    try {
        table.setField(QStringLiteral("SLSName"), show);
        table.setField(QStringLiteral("FilePath"), path);
        table.setField(QStringLiteral("TranTime"), settings.tranTime);
        table.setField(QStringLiteral("TranEffect"), settings.tranEffect);
        // The type is worked out from the path itself, so it always follows the file named,
        // whatever the settings say.
        table.setField(QStringLiteral("Type"), SlideShowFiles::fileType(path));
        table.setField(QStringLiteral("Object"), settings.object);
        // The colour is widened to qint64, so a value above 0x7FFFFFFF, such as the default
        // 0xFFFFFFFF, is stored as 4294967295 and not as a negative number.
        table.setField(QStringLiteral("BackColor"), qint64(settings.color));
        table.setField(QStringLiteral("LightColor"), qint64(settings.color));
        table.setField(QStringLiteral("ObjDepth"), settings.depth);
        table.setField(QStringLiteral("ObjHeight"), settings.height);
        table.setField(QStringLiteral("ObjWidth"), settings.width);
        table.setField(QStringLiteral("ObjMovemnt"), settings.movement);
        table.setField(QStringLiteral("ObjMovemnt2"), settings.movement2);
        table.setField(QStringLiteral("ObjMoveTime"), settings.moveTime);
        table.setField(QStringLiteral("BackLightClr"), settings.lightCode);
        table.setField(QStringLiteral("LastUpdated"), now);
        table.Post();
    } catch (...) {
        // A refused value must not leave a half-written entry behind for the next write.
        table.Cancel();
        // The same exception goes on to the caller once the pending record is cancelled, so a
        // failed write is still reported.
        throw;
    }
}

void writeMusic(Table &table, const QString &show, const QString &path, const QDateTime &now)
{
    table.Append();
    try {
        table.setField(QStringLiteral("SLSName"), show);
        table.setField(QStringLiteral("FilePath"), path);
        table.setField(QStringLiteral("Type"), SlideShowFiles::fileType(path));
        // Here LastUpdated is written as text in the current locale's short date-time format;
        // writePhoto stores the QDateTime itself.
        table.setField(QStringLiteral("LastUpdated"),
                       QLocale().toString(now, QLocale::ShortFormat));
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

PhotoSettings readPhoto(const Table &table)
{
    PhotoSettings s;
    s.tranTime = table.field(QStringLiteral("TranTime")).toInt();
    s.tranEffect = table.field(QStringLiteral("TranEffect")).toString();
    s.object = table.field(QStringLiteral("Object")).toString();
    // The stored qint64 is narrowed back, so 4294967295 becomes 0xFFFFFFFF again. Only BackColor
    // fills color; LightColor is not read.
    s.color = quint32(table.field(QStringLiteral("BackColor")).toLongLong());
    s.depth = table.field(QStringLiteral("ObjDepth")).toDouble();
    s.height = table.field(QStringLiteral("ObjHeight")).toDouble();
    s.width = table.field(QStringLiteral("ObjWidth")).toDouble();
    s.movement = table.field(QStringLiteral("ObjMovemnt")).toString();
    s.movement2 = table.field(QStringLiteral("ObjMovemnt2")).toString();
    s.moveTime = table.field(QStringLiteral("ObjMoveTime")).toInt();
    s.lightCode = table.field(QStringLiteral("BackLightClr")).toString();
    return s;
}

bool locateEntry(Table &table, const QString &show, int id)
{
    // A negative ID, such as the -1 that entryId gives for none, fails here without calling
    // Locate, so the table does not move.
    if (id < 0)
        return false;
    return table.Locate({QStringLiteral("SLSName"), QStringLiteral("ID")}, {show, id});
}

int entryId(Table &table, const QString &show, const QString &path)
{
    // A successful Locate leaves the table on that entry, so its ID is read from the current
    // record.
    if (!table.Locate({QStringLiteral("SLSName"), QStringLiteral("FilePath")}, {show, path}))
        return -1;
    return table.field(QStringLiteral("ID")).toInt();
}

} // namespace SlideShowStore
