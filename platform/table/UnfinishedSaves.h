// SPDX-License-Identifier: GPL-3.0-or-later
// A table file is saved whole into ".<file name>.saving-XXXXXX" beside it and then renamed over
// it, so a save cut short by a crash leaves the old file whole and that temporary one behind.
#pragma once

#include <QString>

// The mkstemp template of a save of the table file at path, beside it.
QString unfinishedSaveTemplate(const QString &path);

// Removes the temporary files of table saves that never finished from folder; returns how many.
// Only while no save runs in folder: at start, before the tables are written.
int removeUnfinishedTableSaves(const QString &folder);
