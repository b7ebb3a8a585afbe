// SPDX-License-Identifier: GPL-3.0-or-later
// The files named on the command line ("Open with" in a file manager passes them): paths or
// file:// addresses, each made absolute against the folder the program was started in.
#pragma once

#include <QString>
#include <QStringList>

namespace CommandLineFiles {

struct Named
{
    QStringList files;   // existing files, absolute, in the order given
    QStringList missing; // what names no existing file, as given
};

// arguments without the program's own name.
Named read(const QStringList &arguments, const QString &startFolder);

} // namespace CommandLineFiles
