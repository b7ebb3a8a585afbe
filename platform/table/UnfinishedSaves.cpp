// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/table/UnfinishedSaves.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Both the save template and the leftover pattern are built from this one marker, so the names the
// two produce stay in step.
const QString kSaving = QStringLiteral(".saving-");

} // namespace

QString unfinishedSaveTemplate(const QString &path)
{
    const QFileInfo info(path);
    // For example, "/data/t.db" gives "/data/.t.db.saving-XXXXXX".
    return info.absoluteDir().filePath(QLatin1Char('.') + info.fileName() + kSaving +
                                       QStringLiteral("XXXXXX"));
}

int removeUnfinishedTableSaves(const QString &folder)
{
    // mkstemp's six characters end the name; nothing else of the folder looks like this.
    static const QRegularExpression saving(QStringLiteral("^\\..+") +
                                           QRegularExpression::escape(kSaving) +
                                           QStringLiteral("[A-Za-z0-9]{6}$"));
    const QDir dir(folder);
    int removed = 0;
    // Hidden is needed because the names start with a dot. Symbolic links are not listed, so a
    // link named like a leftover is never removed. Only removals that succeed are counted.
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (saving.match(info.fileName()).hasMatch() && QFile::remove(info.filePath()))
            ++removed;
    }
    return removed;
}
