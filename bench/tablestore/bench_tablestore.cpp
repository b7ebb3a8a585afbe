// SPDX-License-Identifier: GPL-3.0-or-later
// Table store over 10,000 photo entries: open, sort, the distinct slide-show name walk and one
// save, in milliseconds; the save against the sqlite3 command-line tool importing the same rows in
// one transaction, measured in the same run.
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kEntries = 10000;
constexpr int kRuns = 5;

QString sqlText(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("SlideShow.cds"));

    // 10,000 photo entries in 100 slide shows, appended in a scattered order.
    QByteArray script =
        "BEGIN;\nCREATE TABLE records(row_order INTEGER PRIMARY KEY, ID INTEGER, SLSName TEXT, "
        "FilePath TEXT, TranTime INTEGER, TranEffect TEXT, Type TEXT, Object TEXT, BackColor "
        "INTEGER, LightColor INTEGER, ObjDepth REAL, ObjHeight REAL, ObjWidth REAL, ObjMovemnt "
        "TEXT, ObjMovemnt2 TEXT, ObjMoveTime INTEGER, BackLightClr TEXT, LastUpdated INTEGER, "
        "DateCreated TEXT);\n";
    {
        Table t(slideShowFields());
        t.setFileName(file);
        t.CreateDataSet();
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < kEntries; ++i) {
            const int show = (i * 37) % 100;
            const QString name = QStringLiteral("Slide Show %1").arg(show);
            const QString path = QStringLiteral("/home/user/Pictures/Show %1/IMG_%2.jpg")
                                     .arg(show)
                                     .arg((i * 7919) % 100000, 5, 10, QLatin1Char('0'));
            t.Append();
            t.setField(1, name);
            t.setField(2, path);
            t.setField(3, 5);
            t.setField(4, QStringLiteral("Fade"));
            t.setField(5, QStringLiteral("jpg"));
            t.setField(6, QStringLiteral("Cube"));
            t.setField(7, qlonglong(4294967295LL));
            t.setField(8, qlonglong(4294967295LL));
            t.setField(9, 10.0);
            t.setField(10, 10.0);
            t.setField(11, 10.0);
            t.setField(12, QStringLiteral("RotationAngle.Y"));
            t.setField(13, QStringLiteral("Linear"));
            t.setField(14, 5);
            t.setField(15, QStringLiteral("B"));
            t.setField(16, now);
            t.setField(17, QStringLiteral("20160105973"));
            t.Post();
            script += QStringLiteral(
                          "INSERT INTO records VALUES(%1, %1, %2, %3, 5, 'Fade', 'jpg', 'Cube', "
                          "4294967295, "
                          "4294967295, 10.0, 10.0, 10.0, 'RotationAngle.Y', 'Linear', 5, 'B', %4, "
                          "'20160105973');\n")
                          .arg(i + 1)
                          .arg(sqlText(name), sqlText(path))
                          .arg(now.toMSecsSinceEpoch())
                          .toUtf8();
        }
        t.Close();
    }
    script += "COMMIT;\n";
    const QString scriptFile = dir.filePath(QStringLiteral("import.sql"));
    {
        QFile f(scriptFile);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(script);
    }
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 command-line tool is not installed\n");
        return 1;
    }

    QList<double> openMs, sortMs, walkMs, saveMs, anchorMs;
    int names = 0;
    for (int run = 0; run < kRuns; ++run) {
        Table t(slideShowFields());
        t.setFileName(file);
        QElapsedTimer timer;
        timer.start();
        t.Open();
        openMs << timer.nsecsElapsed() / 1e6;

        timer.restart();
        t.setIndexFieldNames(QStringLiteral("SLSName;FilePath"));
        sortMs << timer.nsecsElapsed() / 1e6;

        timer.restart();
        QStringList list;
        QString previous;
        t.setFilter(QString());
        for (t.First(); !t.Eof(); t.Next()) {
            const QString name = t.field(1).toString();
            if (name != previous) {
                list << name;
                previous = name;
            }
        }
        walkMs << timer.nsecsElapsed() / 1e6;
        names = int(list.size());

        timer.restart();
        t.SaveToFile(dir.filePath(QStringLiteral("Saved.cds")));
        saveMs << timer.nsecsElapsed() / 1e6;

        const QString anchorDb = dir.filePath(QStringLiteral("anchor-%1.db").arg(run));
        QProcess p;
        p.setStandardInputFile(scriptFile);
        timer.restart();
        p.start(sqlite3, {anchorDb});
        p.waitForFinished(-1);
        anchorMs << timer.nsecsElapsed() / 1e6;
        if (p.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
    }

    std::printf("table store, %d photo entries, median of %d runs:\n", kEntries, kRuns);
    std::printf("  open:                 %8.2f ms\n", median(openMs));
    std::printf("  sort SLSName;FilePath: %7.2f ms\n", median(sortMs));
    std::printf("  distinct-name walk:   %8.2f ms (%d names)\n", median(walkMs), names);
    std::printf("  save (atomic, fsync): %8.2f ms\n", median(saveMs));
    std::printf(
        "  sqlite3 import:       %8.2f ms (same rows, one transaction, process start included)\n",
        median(anchorMs));
    std::printf("save ratio against sqlite3: %.2f\n", median(saveMs) / median(anchorMs));
    return 0;
}
