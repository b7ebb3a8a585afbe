// SPDX-License-Identifier: GPL-3.0-or-later
// Table store over 10,000 photo entries: open, sort, the distinct slide-show name walk and one
// save, in milliseconds; the save against the sqlite3 command-line tool importing the same rows in
// one transaction, measured in the same run.
// Then table files made to do harm, and the largest one the store reads: each opened in a process
// of its own as at start-up, its time to the refusal (or to the open) and the process's peak
// memory, against a plain open of the 10,000 entries measured the same way.
#include "HostileTables.h"
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kEntries = 10000;
// Odd, so the median of 5 is the third smallest value.
constexpr int kRuns = 5;

// Doubles each single quote and wraps the text in quotes, so O'Neil becomes 'O''Neil' and stays
// one SQL literal.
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

// Picks the schema from the file name alone, whatever the folder; any other name gets the
// photo-entry schema. Writing in smallTable and reading in the child both use it, so each file is
// read with the schema it was written with.
QList<FieldDef> fieldsOf(const QString &file)
{
    const QString name = QFileInfo(file).fileName();
    if (name == QLatin1String("SlideShowAud.cds"))
        return slideShowMusicFields();
    if (name == QLatin1String("Options.cds"))
        return optionsFields();
    return slideShowFields();
}

// In the child: opens the file as start-up does and prints the milliseconds, the peak resident
// memory in kilobytes and the outcome.
int openAndReport(const QString &file)
{
    // The timer covers building the table, Open and the record count, or the path to the
    // exception.
    QElapsedTimer timer;
    timer.start();
    QString outcome;
    try {
        Table table(fieldsOf(file));
        table.setFileName(file);
        table.Open();
        outcome = QStringLiteral("read, %1 records").arg(table.RecordCount());
    } catch (const TableError &error) {
        // Keeps the text after the first quote, colon and space; if that separator is absent,
        // section returns an empty string.
        outcome = error.message().section(QStringLiteral("\": "), 1);
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    // The peak of this process image only: getrusage's would keep the parent's from before exec.
    QFile status(QStringLiteral("/proc/self/status"));
    // Stays -1 where /proc cannot be read; the parent treats a negative peak as a failed run.
    qint64 peakKb = -1;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // A line such as "VmHWM:   5120 kB": mid(6) drops the label, and after trimming, the
            // first space-separated token is the number, here 5120.
            if (line.startsWith("VmHWM:"))
                peakKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
    }
    // One line of milliseconds, kilobytes and outcome; the outcome may hold spaces, so the parent
    // rejoins everything after the second token.
    std::printf("%.3f %lld %s\n", ms, peakKb, qPrintable(outcome));
    return 0;
}

// Every field starts at -1, so a default Opened returned on any failure is recognised by a
// negative ms.
struct Opened
{
    double ms = -1;
    double peakMb = -1;
    QString outcome;
};

// Median time and highest peak of three child runs.
Opened openInChild(const QString &file)
{
    QList<double> times;
    Opened result;
    // Three separate processes, so each open starts with a fresh process image and its own peak.
    for (int run = 0; run < 3; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open"), file});
        // 600,000 ms is the 10-minute limit named in main's error message; a child still running
        // then makes the whole case fail.
        if (!child.waitForFinished(600000))
            return {};
        const QList<QByteArray> parts = child.readAllStandardOutput().trimmed().split(' ');
        // Fewer than three tokens means the child printed no report, for example when it ended on
        // an exception other than TableError.
        if (parts.size() < 3)
            return {};
        times << parts.at(0).toDouble();
        if (parts.at(1).toDouble() < 0)
            return {};
        // The highest of the three peaks, converted from kilobytes to megabytes; the first run
        // replaces the initial -1.
        result.peakMb = std::max(result.peakMb, parts.at(1).toDouble() / 1024);
        // Only the last run's outcome is kept.
        result.outcome = QString::fromUtf8(parts.mid(2).join(' '));
    }
    result.ms = median(times);
    return result;
}

// A table file of its kind with three records of nulls.
QString smallTable(const QString &folder, const QString &name)
{
    // Creates the folder first, then writes three appended records with no fields set.
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    Table t(fieldsOf(path));
    t.setFileName(path);
    t.CreateDataSet();
    for (int i = 0; i < 3; ++i) {
        t.Append();
        t.Post();
    }
    t.Close();
    return path;
}

// As many photo entries as the store reads, each with long texts: the most memory a file it
// accepts can take.
QString largestTable(const QString &folder)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("SlideShow.cds"));
    Table t(slideShowFields());
    t.setFileName(path);
    t.CreateDataSet();
    // Integer division rounds down, so records times the field count never exceeds 2,000,000
    // values.
    const int records = 2'000'000 / int(slideShowFields().size());
    for (int i = 0; i < records; ++i) {
        t.Append();
        // Fields are set by position; the ones left out keep whatever Append gives them.
        t.setField(1, QStringLiteral("Slide Show %1").arg(i % 100));
        t.setField(2, QStringLiteral("/home/user/Pictures/Holidays in the mountains %1/"
                                     "IMG_%2.jpg")
                          .arg(i % 100)
                          .arg(i, 6, 10, QLatin1Char('0')));
        t.setField(4, QStringLiteral("WaterTransition"));
        t.setField(5, QStringLiteral("jpg"));
        t.setField(6, QStringLiteral("Rounded Cube"));
        t.setField(12, QStringLiteral("RotationAngle.Y"));
        t.setField(13, QStringLiteral("OutElastic"));
        t.setField(17, QStringLiteral("20160105973"));
        t.Post();
    }
    t.Close();
    return path;
}

// As many music entries as the store reads, each text one character: the most values, each
// with the most overhead.
QString narrowestTable(const QString &folder)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("SlideShowAud.cds"));
    Table t(slideShowMusicFields());
    t.setFileName(path);
    t.CreateDataSet();
    const int records = 2'000'000 / int(slideShowMusicFields().size());
    for (int i = 0; i < records; ++i) {
        t.Append();
        // Fields 1 to 4 each get one letter that cycles through the alphabet: record 27 gets "b".
        for (int field = 1; field < 5; ++field)
            t.setField(field, QString(QChar(u'a' + i % 26)));
        t.Post();
    }
    t.Close();
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Child mode: openInChild starts this same program with --open and a path, and only the report
    // is run.
    if (argc == 3 && QByteArray(argv[1]) == "--open")
        return openAndReport(QString::fromLocal8Bit(argv[2]));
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
        // The table and the SQL script are built in the same loop, so both stores hold identical
        // rows.
        Table t(slideShowFields());
        t.setFileName(file);
        t.CreateDataSet();
        const QDateTime now = QDateTime::currentDateTime();
        for (int i = 0; i < kEntries; ++i) {
            // 37 and 100 share no factor, so each run of 100 consecutive i hits every show once:
            // 100 names with 100 entries each, in scattered order (i = 1, 2, 3 give shows 37, 74,
            // 11).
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
            // Every record gets the same timestamp; the SQL copy stores it as milliseconds since
            // the epoch.
            t.setField(16, now);
            t.setField(17, QStringLiteral("20160105973"));
            t.Post();
            // row_order and ID both take i + 1; the two quoted texts fill %2 and %3 in one call,
            // then the timestamp fills %4.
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
    // All inserts sit between BEGIN and COMMIT, so sqlite3 commits once.
    script += "COMMIT;\n";
    const QString scriptFile = dir.filePath(QStringLiteral("import.sql"));
    {
        QFile f(scriptFile);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(script);
    }
    // Searched on PATH; without the tool the benchmark stops with 1.
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "the sqlite3 command-line tool is not installed\n");
        return 1;
    }

    QList<double> openMs, sortMs, walkMs, saveMs, anchorMs;
    int names = 0;
    for (int run = 0; run < kRuns; ++run) {
        // A new table object each run, so the open is timed on a cold object.
        Table t(slideShowFields());
        t.setFileName(file);
        QElapsedTimer timer;
        timer.start();
        t.Open();
        openMs << timer.nsecsElapsed() / 1e6;

        timer.restart();
        // Two sort keys separated by a semicolon: by show name, then by path within a name.
        t.setIndexFieldNames(QStringLiteral("SLSName;FilePath"));
        sortMs << timer.nsecsElapsed() / 1e6;

        timer.restart();
        QStringList list;
        QString previous;
        t.setFilter(QString());
        // After the sort, equal names are adjacent, so comparing each one with the one before it
        // collects each distinct name once; 100 are expected.
        for (t.First(); !t.Eof(); t.Next()) {
            const QString name = t.field(1).toString();
            if (name != previous) {
                list << name;
                previous = name;
            }
        }
        walkMs << timer.nsecsElapsed() / 1e6;
        // Taken from the last run only.
        names = int(list.size());

        timer.restart();
        // Saved under another name, so the source file read by the next run's Open stays
        // unchanged.
        t.SaveToFile(dir.filePath(QStringLiteral("Saved.cds")));
        saveMs << timer.nsecsElapsed() / 1e6;

        // A new database file per run, so every import starts on an empty database.
        const QString anchorDb = dir.filePath(QStringLiteral("anchor-%1.db").arg(run));
        QProcess p;
        p.setStandardInputFile(scriptFile);
        timer.restart();
        p.start(sqlite3, {anchorDb});
        // No timeout; the measured time includes starting the sqlite3 process.
        p.waitForFinished(-1);
        anchorMs << timer.nsecsElapsed() / 1e6;
        // Checked after the time is taken; a failing import ends the benchmark with 1.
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
    // Below 1 means the store saved faster than sqlite3 imported.
    std::printf("save ratio against sqlite3: %.2f\n", median(saveMs) / median(anchorMs));

    struct Case
    {
        const char *what;
        QString path;
    };
    QList<Case> cases;
    // Each case gets its own folder, case1 to case7, since several cases share a file name.
    const auto folder = [&dir](int n) { return dir.filePath(QStringLiteral("case%1").arg(n)); };
    {
        const QString p = smallTable(folder(1), QStringLiteral("SlideShow.cds"));
        HostileTables::makeEndless(p, "records");
        cases.append({"SlideShow.cds, records an endless view", p});
    }
    {
        const QString p = smallTable(folder(2), QStringLiteral("Options.cds"));
        HostileTables::makeEndless(p, "corvano_table");
        cases.append({"Options.cds, marker an endless view", p});
    }
    {
        const QString p = smallTable(folder(3), QStringLiteral("SlideShowAud.cds"));
        HostileTables::addRecords(p, 2'000'000);
        cases.append({"SlideShowAud.cds, 2 million records, marker 3", p});
    }
    {
        const QString p = smallTable(folder(4), QStringLiteral("SlideShow.cds"));
        HostileTables::addRecords(p, 2'000'000);
        cases.append({"SlideShow.cds, 2 million records, marker 3", p});
    }
    {
        const QString p = smallTable(folder(5), QStringLiteral("Options.cds"));
        HostileTables::runSql(p, "UPDATE corvano_table SET record_count = 2000000");
        cases.append({"Options.cds, marker of 2 million records", p});
    }
    cases.append({"SlideShow.cds, the most records read, long texts", largestTable(folder(6))});
    cases.append(
        {"SlideShowAud.cds, the most records read, short texts", narrowestTable(folder(7))});

    // The plain 10,000-entry file, opened the same way, is the baseline for every ratio below; if
    // it fails, nothing is compared.
    const Opened plain = openInChild(file);
    if (plain.ms < 0) {
        std::fprintf(stderr, "the plain open did not report\n");
        return 1;
    }
    std::printf("opening in a process of its own, median of 3 runs; peak resident memory of the "
                "process:\n");
    std::printf("  %-54s %8.2f ms %7.1f MB  %s\n", "10,000 photo entries (anchor)", plain.ms,
                plain.peakMb, qPrintable(plain.outcome));
    for (const Case &c : cases) {
        const Opened o = openInChild(c.path);
        // A negative time covers a timeout, a missing report and a negative peak alike, though the
        // message names only the timeout.
        if (o.ms < 0) {
            std::fprintf(stderr, "%s: no report within 10 minutes\n", c.what);
            return 1;
        }
        // The file size is in MiB (1048576 bytes), the ratio is against the plain open, and the
        // outcome is cut to 90 characters.
        std::printf("  %-54s %8.2f ms %7.1f MB  %.1f MB file  ratio %.2f  %s\n", c.what, o.ms,
                    o.peakMb, QFileInfo(c.path).size() / 1048576.0, o.ms / plain.ms,
                    qPrintable(o.outcome.left(90)));
    }
    return 0;
}
