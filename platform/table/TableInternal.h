// SPDX-License-Identifier: GPL-3.0-or-later
// Shared by the table's record logic, its filter parser and its SQLite file format.
#pragma once

#include "Table.h"

#include <memory>
#include <optional>

namespace tablestore {

// One record: a value per field, null as an invalid QVariant; seq keeps the order of adding.
struct Record
{
    std::vector<QVariant> values;
    quint64 seq = 0;
};

// What a file holds once read and checked.
struct FileContents
{
    std::vector<std::unique_ptr<Record>> records;
    qint32 autoInc = 0;
};

// Converts a value to the stored form of the field, or throws TableError naming the field.
QVariant convertForField(const FieldDef &def, const QVariant &value);

// Compares two stored values of the same field: nulls first, text in code-point order.
int compareValues(FieldType type, const QVariant &a, const QVariant &b);

// A parsed filter "[Field] = 'text'": the field and the value converted to its type.
struct FilterExpr
{
    int field = -1;
    QVariant value;
};

// Parses a filter text; an empty (or blank) text gives no expression. Throws TableError on any
// other form.
std::optional<FilterExpr> parseFilter(const QString &text, const QList<FieldDef> &fields,
                                      const std::function<int(const QString &)> &fieldIndex);

// Reads a table file without writing anything next to it, with the defences for files made to do
// harm, in bounded time and memory; throws TableError naming the file. fromElsewhere: the file
// was received, and a symbolic link in its place is refused too.
FileContents readTableFile(const QString &fileName, const QList<FieldDef> &fields,
                           bool fromElsewhere = false);

// Writes the records to a temporary file beside fileName, then renames it over fileName.
void writeTableFile(const QString &fileName, const QList<FieldDef> &fields,
                    const std::vector<std::unique_ptr<Record>> &records, qint32 autoInc);

QString typeName(FieldType type);

} // namespace tablestore
