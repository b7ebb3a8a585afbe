// SPDX-License-Identifier: GPL-3.0-or-later
// What the slide show tables hold for one show, as the tests of sharing read them back.
#pragma once

#include "platform/table/Table.h"
#include "slideshows/SlideShowFiles.h"

#include <QStringList>

// The file paths of the show's entries in table, in table order.
inline QStringList entryPaths(Table &table, const QString &show)
{
    QStringList paths;
    table.setFilter(SlideShowFiles::nameFilter(show));
    table.setFiltered(true);
    for (table.First(); !table.Eof(); table.Next())
        paths.append(table.field(QStringLiteral("FilePath")).toString().trimmed());
    table.setFiltered(false);
    return paths;
}
