// SPDX-License-Identifier: GPL-3.0-or-later
#include "help/AboutText.h"

#include <QCoreApplication>

#include <sqlite3.h>

namespace AboutText {

// The title is looked up under the "AboutText" translation context, the same one the text below
// uses.
QString title()
{
    return QCoreApplication::translate("AboutText", "About Corvano Pro");
}

QString version()
{
    // CORVANO_VERSION must expand to a string literal, since QStringLiteral accepts nothing else.
    return QStringLiteral(CORVANO_VERSION);
}

QString text()
{
    // The placeholders are filled only after translation, so every translation must keep %1, %2
    // and %3. qVersion and sqlite3_libversion report the libraries loaded at run time, not the
    // headers built against.
    return QCoreApplication::translate(
               "AboutText",
               "<h3>Corvano Pro</h3>"
               "<p>Version %1</p>"
               "<p>Slide shows of photos with music on lit 3D objects, with transitions.</p>"
               "<p>Corvano Pro is free software under the GNU General Public License, version 3 "
               "or any later version. It comes with no warranty.</p>"
               "<p>It uses these libraries:</p>"
               "<ul>"
               "<li>Qt %2 (GNU LGPL version 3), with Qt Multimedia and GStreamer for music</li>"
               "<li>SQLite %3 (public domain) for the table files</li>"
               "</ul>")
        .arg(version(), QString::fromLatin1(qVersion()), QString::fromLatin1(sqlite3_libversion()));
}

} // namespace AboutText
