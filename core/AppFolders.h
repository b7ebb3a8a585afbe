// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace AppFolders {
// The sub-folders of the root folder, in the order they are created.
QStringList names();
// Creates the missing ones; returns an error text naming the folder that could not be made.
QString createMissing(const QString &root);
} // namespace AppFolders
