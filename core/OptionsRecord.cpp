// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/OptionsRecord.h"

#include "platform/table/Table.h"

#include <QCoreApplication>

namespace OptionsRecord {

QStringList write(Table &table, const QList<OptionValue> &values)
{
    table.setIndexFieldNames(QStringLiteral("ID"));
    if (table.RecordCount() == 0) {
        table.Append();
    } else {
        table.First();
        table.Edit();
    }
    QStringList refused;
    try {
        for (const OptionValue &v : values) {
            try {
                table.setField(v.field, v.value);
            } catch (const TableError &error) {
                refused.append(QCoreApplication::translate("OptionsRecord", "\"%1\": %2")
                                   .arg(v.option, error.message()));
            }
        }
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
    return refused;
}

} // namespace OptionsRecord
