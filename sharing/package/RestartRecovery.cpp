// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/package/RestartRecovery.h"

#include "platform/table/UnfinishedSaves.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Translates in the RestartRecovery context. n is passed on so that "%n" in the text becomes the
// count and picks the plural form; -1 is for texts without a count.
QString tr(const char *text, int n = -1)
{
    return QCoreApplication::translate("RestartRecovery", text, nullptr, n);
}

} // namespace

RestartRecovery RestartRecovery::run(const QString &rootPath, Table &photos, Table &music)
{
    RestartRecovery recovery;
    // Unfinished imports are taken back before the unfinished table saves are removed; each step
    // reports its own count into the result.
    recovery.imports = PackageImport::recoverUnfinished(rootPath, photos, music);
    recovery.saves = removeUnfinishedTableSaves(rootPath);
    return recovery;
}

QString RestartRecovery::note() const
{
    // Builds one part for each kind of leftover and joins them with "; ". streams is not set by
    // run, so it shows only when the caller fills it in.
    QStringList parts;
    if (imports.imports > 0) {
        QString part = tr("%n unfinished import(s) taken back", imports.imports);
        // The removed count is always added, even when it is 0. For example, 2 imports with 3
        // removed and 0 kept files give "2 unfinished import(s) taken back, 3 file(s) it had
        // placed in Pictures removed".
        part += QStringLiteral(", ") +
                tr("%n file(s) it had placed in Pictures removed", imports.removedFiles);
        if (imports.keptFiles > 0)
            part += QStringLiteral(", ") +
                    tr("%n kept for the entries saved with it", imports.keptFiles);
        parts << part;
    }
    if (streams > 0)
        parts << tr("%n half received stream(s) removed", streams);
    if (saves > 0)
        parts << tr("%n unfinished table save(s) removed; the tables are as last saved", saves);
    if (parts.isEmpty())
        return {};
    return tr("The program had not ended properly: ") + parts.join(QStringLiteral("; ")) +
           QLatin1Char('.');
}
