// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the one record of the options table field by field. A value the record cannot hold is
// refused alone: its field keeps the value it had, and every other option is still stored.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class Table;

struct OptionValue
{
    QString field;  // field of the options record
    QString option; // the option's name as the Options page shows it
    QVariant value;
};

namespace OptionsRecord {

// Appends the record when the table is empty, else edits its first record in ID order, then
// posts it. Returns one line per refused value, naming its option and why. A failing post
// leaves the table browsing as before, never half edited.
QStringList write(Table &table, const QList<OptionValue> &values);

} // namespace OptionsRecord
