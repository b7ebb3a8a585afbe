// SPDX-License-Identifier: GPL-3.0-or-later
// Table files made to hurt their reader, built from a file the table store wrote: a table turned
// into a view that never ends, and millions of records that the file's marker does not count.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sqlite3.h>

namespace HostileTables {

namespace detail {

struct Steps
{
    int calls = 0;
    int limit = 0;
};

inline int stopAfter(void *steps)
{
    auto *s = static_cast<Steps *>(steps);
    return ++s->calls > s->limit ? 1 : 0;
}

} // namespace detail

// Runs sql on the file and returns SQLite's error text, empty when it ran. With maxSteps, it is
// interrupted after about that many virtual machine steps.
inline QString runSql(const QString &path, const QByteArray &sql, int maxSteps = 0)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return why;
    }
    detail::Steps steps{0, maxSteps / 1000};
    if (maxSteps > 0)
        sqlite3_progress_handler(db, 1000, detail::stopAfter, &steps);
    char *error = nullptr;
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    QString why;
    if (rc != SQLITE_OK)
        why = error ? QString::fromUtf8(error) : QStringLiteral("error %1").arg(rc);
    sqlite3_free(error);
    sqlite3_close(db);
    return why;
}

// Turns `table` into a view of the same columns that recurses for ever without yielding a row:
// whoever reads it spins at full speed in constant memory and never returns.
inline QString makeEndless(const QString &path, const QByteArray &table)
{
    const QByteArray former = table + "_former";
    return runSql(path, "ALTER TABLE " + table + " RENAME TO " + former + "; CREATE VIEW " + table +
                            " AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c) "
                            "SELECT " +
                            former + ".* FROM c LEFT JOIN " + former + " ON 0 WHERE c.n < 0");
}

// Whether reading all of `table` is still running after ten million steps.
inline bool readsWithoutEnd(const QString &path, const QByteArray &table)
{
    return runSql(path, "SELECT * FROM " + table, 10'000'000) == QLatin1String("interrupted");
}

// Appends `count` records of nulls after the file's last one; the marker keeps its count.
inline QString addRecords(const QString &path, qint64 count)
{
    sqlite3 *db = nullptr;
    qint64 last = 0;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT ifnull(max(row_order), 0) FROM records", -1, &st,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            last = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return runSql(path,
                  "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < " +
                      QByteArray::number(count) + ") INSERT INTO records(row_order) SELECT n + " +
                      QByteArray::number(last) + " FROM c");
}

} // namespace HostileTables
