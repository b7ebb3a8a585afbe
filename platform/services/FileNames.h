// SPDX-License-Identifier: GPL-3.0-or-later
// Splitting chosen paths and typed names at their last separator, and placing a name in a folder.
// A text without any separator is not split: it comes back as it is, untrimmed.
#pragma once

#include <QString>

namespace FileNames {
// What follows the last separator, trimmed.
QString lastPart(const QString &text);
// The folder up to and including the last separator, trimmed.
QString folderWithSeparator(const QString &path);
// The folder up to the last separator, without it: empty for a file directly in the root.
QString folderOf(const QString &path);
// The path of name in folder, where an empty folder (what folderOf leaves of a file directly in
// the root) stands for the root.
QString inFolder(const QString &folder, const QString &name);
// name with "-n" before its extension ("IMG_1.jpg", 2 -> "IMG_1-2.jpg"); name itself for n < 2.
QString numbered(const QString &name, int n);
// Whether anything is at path, a dangling link included: a name to leave alone.
bool isTaken(const QString &path);
// The path in folder of the first of name, name-2, name-3, ... that names nothing yet (not even a
// dangling link), so that nothing already there is replaced.
QString freePath(const QString &folder, const QString &name);
} // namespace FileNames
