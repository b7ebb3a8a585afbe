// SPDX-License-Identifier: GPL-3.0-or-later
// Opening, creating, closing, saving and loading table files, and refusing files that cannot be
// read.
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"

#include "HostileTables.h"
#include "TestRoot.h"

#include <QtTest>

#include <sqlite3.h>

namespace {

// One field of each FieldType, with the AutoInc field ID at index 0; roundTrip and nullsRoundTrip
// rely on that position to skip it.
QList<FieldDef> allTypes()
{
    return {{"ID", FieldType::AutoInc, 0},   {"Name", FieldType::String, 20},
            {"Small", FieldType::Int16, 0},  {"Medium", FieldType::Int32, 0},
            {"Big", FieldType::Int64, 0},    {"Ratio", FieldType::Float, 0},
            {"Flag", FieldType::Boolean, 0}, {"Stamp", FieldType::DateTime, 0}};
}

// Replaces the whole file with the given bytes, truncating anything longer that was there.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Edits a table file with SQLite directly, outside Table. sqlite3_exec may run several statements.
// The database is closed before the check, so it is closed even when the SQL fails, and SQLite's
// own message is shown on failure.
void runSql(const QString &path, const QByteArray &sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const QString message = error ? QString::fromUtf8(error) : QString();
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(message));
}

// A small saved table with two named records.
void makeTwoRecordFile(const QString &path)
{
    // The file does not exist yet, so Close writes it even though nothing else marks the table for
    // saving.
    Table t(allTypes());
    t.setFileName(path);
    t.CreateDataSet();
    for (const char *name : {"one", "two"}) {
        t.Append();
        t.setField("Name", QString::fromLatin1(name));
        t.Post();
    }
    t.Close();
}

// Every file in the folder, hidden ones included, except the table itself. A journal or temporary
// file left behind by a save or an open shows up here.
QStringList leftovers(const QString &folder, const QString &except)
{
    QStringList out = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    out.removeAll(except);
    return out;
}

} // namespace

class tst_TableFile : public QObject
{
    Q_OBJECT
private slots:
    void closeWriteBack_data();
    void closeWriteBack();
    void createWritesNoFile();
    void openLeavesOpenTableUnchanged();
    void openMissingFileNamesIt();
    void saveKeepsTableOpen();
    void saveToOtherFileKeepsFileNameDirty();
    void loadFromFile();
    void roundTrip_data();
    void roundTrip();
    void nullsRoundTrip();
    void rowOrderKept();
    void autoIncNeverReused();
    void autoIncCounterTravelsWithFile();
    void unreadableFileRefused_data();
    void unreadableFileRefused();
    void refusedFileNotOverwrittenAtClose();
    void failedWriteNamesFile();
    void readOnlyOpenLeavesNoTraces();
    void prefetchedOpenMatchesPlainOpen_data();
    void prefetchedOpenMatchesPlainOpen();
    void fileModeKept();
    void recordBoundFollowsTheFieldCount_data();
    void recordBoundFollowsTheFieldCount();
};

// Close writes when the table was changed or when its file does not exist yet. It skips the write
// only for an unchanged table whose file is already there.
void tst_TableFile::closeWriteBack_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("change");
    QTest::addColumn<bool>("expectWrite");
    QTest::newRow("unchanged, file exists") << true << false << false;
    QTest::newRow("changed, file exists") << true << true << true;
    QTest::newRow("unchanged, no file yet") << false << false << true;
    QTest::newRow("changed, no file yet") << false << true << true;
}

void tst_TableFile::closeWriteBack()
{
    QFETCH(bool, fileExists);
    QFETCH(bool, change);
    QFETCH(bool, expectWrite);
    TestRoot root;
    const QString path = root.file("T.cds");
    if (fileExists)
        makeTwoRecordFile(path);
    // The time and bytes are taken before the wait, so a rewrite of the same content would still
    // show up as a later modification time.
    const QDateTime before = fileExists ? QFileInfo(path).lastModified() : QDateTime();
    const QByteArray bytesBefore = fileContents(path);
    QTest::qWait(20);

    Table t(allTypes());
    t.setFileName(path);
    if (fileExists)
        t.Open();
    else
        t.CreateDataSet();
    QVERIFY(t.Active());
    if (change) {
        t.Append();
        t.setField("Name", "three");
        t.Post();
    }
    // Opening or creating alone leaves modified() false; only the posted record sets it.
    QCOMPARE(t.modified(), change);
    t.Close();
    QVERIFY(!t.Active());
    QVERIFY(QFileInfo::exists(path));
    if (!expectWrite) {
        QCOMPARE(fileContents(path), bytesBefore);
        QCOMPARE(QFileInfo(path).lastModified(), before);
    }
    Table check(allTypes());
    check.setFileName(path);
    check.Open();
    // The two records from makeTwoRecordFile plus the one appended. For example, "changed, no file
    // yet" gives 0 + 1 = 1.
    QCOMPARE(check.RecordCount(), (fileExists ? 2 : 0) + (change ? 1 : 0));
    QCOMPARE(leftovers(root.path(), "T.cds"), QStringList());
}

void tst_TableFile::createWritesNoFile()
{
    TestRoot root;
    Table t(allTypes());
    t.setFileName(root.file("New.cds"));
    t.CreateDataSet();
    QVERIFY(t.Active());
    QCOMPARE(t.RecordCount(), 0);
    QVERIFY(t.Eof());
    QVERIFY(!QFileInfo::exists(root.file("New.cds")));
    // A second CreateDataSet on a table that is already active throws TableError.
    QVERIFY_THROWS_EXCEPTION(TableError, t.CreateDataSet());

    Table scratch(allTypes()); // no file name: closing writes nothing
    scratch.CreateDataSet();
    scratch.Append();
    scratch.Post();
    scratch.Close();
    // The empty folder also shows that New.cds was still not written.
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void tst_TableFile::openLeavesOpenTableUnchanged()
{
    TestRoot root;
    makeTwoRecordFile(root.file("T.cds"));
    Table t(allTypes());
    t.setFileName(root.file("T.cds"));
    t.Open();
    t.Append();
    t.Post();
    // Open on a table that is already open keeps what it holds, including the unsaved third
    // record, and does not reread the file.
    t.Open();
    QCOMPARE(t.RecordCount(), 3);
    t.setFileName(root.file("Other.cds")); // changes nothing else
    QCOMPARE(t.RecordCount(), 3);
    QVERIFY(!QFileInfo::exists(root.file("Other.cds")));
    // Close writes the modified table under its current name, so the renamed file appears only
    // now.
    t.Close();
    QVERIFY(QFileInfo::exists(root.file("Other.cds")));
}

void tst_TableFile::openMissingFileNamesIt()
{
    TestRoot root;
    Table t(allTypes());
    t.setFileName(root.file("Missing.cds"));
    try {
        t.Open();
        QFAIL("no error");
    } catch (const TableError &e) {
        // The error message names the missing path.
        QVERIFY2(e.message().contains(root.file("Missing.cds")), qPrintable(e.message()));
    }
    QVERIFY(!t.Active());
    // A failed Open leaves the table closed and creates no file.
    QVERIFY(!QFileInfo::exists(root.file("Missing.cds")));
}

void tst_TableFile::saveKeepsTableOpen()
{
    TestRoot root;
    Table t(allTypes());
    t.setFileName(root.file("T.cds"));
    t.CreateDataSet();
    t.Append();
    t.setField("Name", "kept");
    t.Post();
    // With no argument, the table is saved to its FileName. The table stays active on the same
    // record, and modified() is cleared.
    t.SaveToFile();
    QVERIFY(t.Active());
    QVERIFY(!t.modified());
    QCOMPARE(t.field("Name").toString(), QStringLiteral("kept"));
    Table check(allTypes());
    check.LoadFromFile(root.file("T.cds"));
    QCOMPARE(check.RecordCount(), 1);
    QCOMPARE(check.field("Name").toString(), QStringLiteral("kept"));
}

void tst_TableFile::saveToOtherFileKeepsFileNameDirty()
{
    TestRoot root;
    makeTwoRecordFile(root.file("T.cds"));
    Table t(allTypes());
    t.setFileName(root.file("T.cds"));
    t.Open();
    t.Append();
    t.Post();
    // Saving under another name does not clear modified(), so Close still writes T.cds. Both files
    // then hold the two old records plus the new one.
    t.SaveToFile(root.file("Copy.cds"));
    QVERIFY(t.modified());
    t.Close();
    Table check(allTypes());
    check.LoadFromFile(root.file("T.cds"));
    QCOMPARE(check.RecordCount(), 3);
    check.LoadFromFile(root.file("Copy.cds"));
    QCOMPARE(check.RecordCount(), 3);
}

void tst_TableFile::loadFromFile()
{
    TestRoot root;
    makeTwoRecordFile(root.file("A.cds"));
    Table t(allTypes());
    t.setFileName(root.file("B.cds"));
    t.CreateDataSet();
    t.LoadFromFile(
        root.file("A.cds")); // closes first: B.cds did not exist, so it is written (empty)
    QVERIFY(t.Active());
    QCOMPARE(t.RecordCount(), 2);
    // LoadFromFile reads another file but keeps the table's own FileName.
    QCOMPARE(t.FileName(), root.file("B.cds"));
    Table b(allTypes());
    b.LoadFromFile(root.file("B.cds"));
    QCOMPARE(b.RecordCount(), 0);
    // A freshly loaded table starts unmodified.
    QVERIFY(!b.modified());
}

void tst_TableFile::roundTrip_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QVariant>("value");
    // An AutoInc field can be set by hand, up to the int32 maximum.
    QTest::newRow("autoinc") << "ID" << QVariant(2147483647);
    QTest::newRow("text") << "Name" << QVariant(QStringLiteral("Grüße 'x' \"y\""));
    QTest::newRow("empty text") << "Name" << QVariant(QString(""));
    // Nineteen digits and one character outside the BMP fill the 20-character field, although
    // QString holds 21 UTF-16 units; the row expects them to be accepted.
    QTest::newRow("text of 20 with non-BMP")
        << "Name" << QVariant(QStringLiteral("1234567890123456789😀"));
    QTest::newRow("int16 min") << "Small" << QVariant(-32768);
    QTest::newRow("int16 max") << "Small" << QVariant(32767);
    QTest::newRow("int32 min") << "Medium" << QVariant(-2147483647 - 1);
    QTest::newRow("int32 max") << "Medium" << QVariant(2147483647);
    // Above the int32 range, so it only fits the Int64 field.
    QTest::newRow("int64 colour") << "Big" << QVariant(qlonglong(4294967295LL));
    QTest::newRow("int64 min") << "Big" << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("int64 max") << "Big" << QVariant(std::numeric_limits<qlonglong>::max());
    QTest::newRow("float") << "Ratio" << QVariant(0.01);
    // A large negative exponent, to check that doubles keep their full range.
    QTest::newRow("float negative") << "Ratio" << QVariant(-1234.5678e100);
    QTest::newRow("true") << "Flag" << QVariant(true);
    QTest::newRow("false") << "Flag" << QVariant(false);
    // The 250 milliseconds check that sub-second precision survives the file.
    QTest::newRow("date-time") << "Stamp"
                               << QVariant(QDateTime(QDate(2016, 1, 5), QTime(9, 7, 3, 250)));
    QTest::newRow("date-time utc")
        << "Stamp" << QVariant(QDateTime(QDate(1969, 7, 20), QTime(20, 17), Qt::UTC));
}

void tst_TableFile::roundTrip()
{
    QFETCH(QString, fieldName);
    QFETCH(QVariant, value);
    TestRoot root;
    {
        Table t(allTypes());
        t.setFileName(root.file("T.cds"));
        t.CreateDataSet();
        t.Append();
        t.setField(fieldName, value);
        t.Post();
        t.Close();
    }
    Table t(allTypes());
    t.LoadFromFile(root.file("T.cds"));
    QCOMPARE(t.RecordCount(), 1);
    const QVariant read = t.field(fieldName);
    QVERIFY(!read.isNull());
    // Date-times are compared by their instant, so a time spec that differs on reading still
    // passes if the moment is the same.
    if (value.metaType().id() == QMetaType::QDateTime)
        QCOMPARE(read.toDateTime().toMSecsSinceEpoch(), value.toDateTime().toMSecsSinceEpoch());
    else
        QCOMPARE(read, value);
    // Every field except the one set and ID, which Append fills, must read back null: unset fields
    // are stored as nulls, not as defaults.
    for (int i = 0; i < t.fieldDefs().size(); ++i)
        if (t.fieldDefs().at(i).name != fieldName && i != 0)
            QVERIFY2(t.isNull(i), qPrintable(t.fieldDefs().at(i).name));
}

void tst_TableFile::nullsRoundTrip()
{
    TestRoot root;
    {
        Table t(allTypes());
        t.setFileName(root.file("T.cds"));
        t.CreateDataSet();
        t.Append();
        // Starts at 1 so ID keeps the number Append gave it.
        for (int i = 1; i < t.fieldDefs().size(); ++i)
            t.setField(i, QVariant());
        t.Post();
        t.Append();
        t.setField("Name", "x");
        t.setField("Name", QVariant()); // back to null
        t.Post();
        t.Close();
    }
    Table t(allTypes());
    t.LoadFromFile(root.file("T.cds"));
    QCOMPARE(t.RecordCount(), 2);
    for (t.First(); !t.Eof(); t.Next()) {
        // ID is filled by Append, so it is never null even in a record whose every other field was
        // cleared.
        QVERIFY(!t.isNull("ID"));
        for (int i = 1; i < t.fieldDefs().size(); ++i) {
            QVERIFY(t.isNull(i));
            // A null field reads back as an invalid QVariant, not as a typed null or a zero value.
            QVERIFY(!t.field(i).isValid());
        }
    }
}

void tst_TableFile::rowOrderKept()
{
    TestRoot root;
    {
        Table t(allTypes());
        t.setFileName(root.file("T.cds"));
        t.CreateDataSet();
        for (const char *n : {"c", "a", "b"}) {
            t.Append();
            t.setField("Name", QString::fromLatin1(n));
            t.Post();
        }
        t.setIndexFieldNames("Name"); // the sort order does not change the stored order
        t.Close();
    }
    Table t(allTypes());
    t.LoadFromFile(root.file("T.cds"));
    QStringList names;
    for (t.First(); !t.Eof(); t.Next())
        names << t.field("Name").toString();
    // Records come back in the order they were appended, whatever sort order was set.
    QCOMPARE(names, QStringList({"c", "a", "b"}));
}

// IDs run 1, 2, 3. Deleting 3 and cancelling the append that took 4 leaves the next ID at 5. After
// every record is deleted and the table closed and reopened, the next ID is 6, so the counter is
// stored in the file even when no record is left.
void tst_TableFile::autoIncNeverReused()
{
    TestRoot root;
    Table t(allTypes());
    t.setFileName(root.file("T.cds"));
    t.CreateDataSet();
    QList<int> ids;
    for (int i = 0; i < 3; ++i) {
        t.Append();
        // The ID is assigned at Append, before Post.
        ids << t.field("ID").toInt();
        t.Post();
    }
    QCOMPARE(ids, QList<int>({1, 2, 3}));
    t.Last();
    t.Delete(); // 3 gone
    t.Append();
    QCOMPARE(t.field("ID").toInt(), 4);
    t.Cancel();
    t.Append();
    QCOMPARE(t.field("ID").toInt(), 5); // a cancelled append does not give its number back
    t.Post();
    t.First();
    // Delete removes the current record; the loop ends once RecordCount reaches 0.
    while (t.RecordCount() > 0)
        t.Delete();
    t.Close();

    t.Open();
    QCOMPARE(t.RecordCount(), 0);
    t.Append();
    QCOMPARE(t.field("ID").toInt(), 6);
    t.Post();
    QCOMPARE(t.lastAutoIncValue(), 6);
}

// Ten records take IDs 1 to 10. After every record in the copy is deleted, the next ID is 11, not
// 1, so the saved copy carries the counter itself rather than deriving it from the remaining
// records.
void tst_TableFile::autoIncCounterTravelsWithFile()
{
    TestRoot root;
    {
        Table t(allTypes());
        t.setFileName(root.file("T.cds"));
        t.CreateDataSet();
        for (int i = 0; i < 10; ++i) {
            t.Append();
            t.Post();
        }
        t.SaveToFile(root.file("Copy.cds"));
    }
    Table copy(allTypes());
    copy.LoadFromFile(root.file("Copy.cds"));
    copy.First();
    // Ends once the last record is gone and Eof turns true.
    while (!copy.Eof())
        copy.Delete();
    copy.Append();
    QCOMPARE(copy.field("ID").toInt(), 11);
}

// Each reason is looked for as a substring of the error. The empty reasons of the truncation rows
// match any text, so for those only the path and the refusal itself are checked.
void tst_TableFile::unreadableFileRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("garbage") << "garbage"
                             << "not a SQLite database";
    QTest::newRow("empty file") << "empty"
                                << "not a SQLite database";
    QTest::newRow("truncated") << "truncated"
                               << "";
    QTest::newRow("truncated header") << "truncated-header"
                                      << "";
    QTest::newRow("foreign SQLite") << "foreign"
                                    << "not a Corvano Pro table file";
    QTest::newRow("wrong marker") << "marker"
                                  << "not a Corvano Pro table file";
    QTest::newRow("newer format version") << "newer"
                                          << "newer than version 1";
    QTest::newRow("different field list") << "fields"
                                          << "differ from the fields";
    QTest::newRow("different string size") << "size"
                                           << "differ from the fields";
    QTest::newRow("record count mismatch") << "count"
                                           << "records where its marker says";
    // The records are counted before any is read: the extra one's bad value is never reached.
    QTest::newRow("one record more than the marker says, of a wrong type")
        << "extra"
        << "holds 401 records where its marker says 400";
    // Two million exceeds the bound for these eight fields, so the file is refused on its marker
    // alone.
    QTest::newRow("marker declaring 2 million records")
        << "claims"
        << "record count 2000000 is not valid (a table of this kind holds at most";
    QTest::newRow("larger than any table of ours") << "big"
                                                   << "larger than 33554432 bytes";
    QTest::newRow("records as an endless view") << "endless-records"
                                                << "unexpected schema object";
    QTest::newRow("marker as an endless view") << "endless-marker"
                                               << "unexpected schema object";
    QTest::newRow("view beside the tables") << "view"
                                            << "unexpected schema object \"extra\"";
    QTest::newRow("value of wrong type") << "type"
                                         << "wrong type";
    QTest::newRow("overlong text") << "long"
                                   << "longer than 20 characters";
}

void tst_TableFile::unreadableFileRefused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestRoot root;
    const QString path = root.file("Bad.cds");
    if (kind == "garbage") {
        QByteArray junk;
        for (int i = 0; i < 5000; ++i)
            junk += char((i * 7919) % 251);
        // A fixed, repeatable run of bytes that SQLite does not take for a database.
        writeAll(path, junk);
    } else if (kind == "empty") {
        writeAll(path, QByteArray());
    } else if (kind == "foreign") {
        runSql(path,
               "CREATE TABLE photos(id INTEGER, name TEXT); INSERT INTO photos VALUES(1, 'x')");
    } else {
        // Every remaining kind starts from a genuine 400-record file, with Name and Ratio filled,
        // that is then damaged in one way.
        Table t(allTypes());
        t.setFileName(path);
        t.CreateDataSet();
        for (int i = 0; i < 400; ++i) {
            t.Append();
            t.setField("Name", QStringLiteral("record %1").arg(i));
            t.setField("Ratio", i * 0.5);
            t.Post();
        }
        t.Close();
        const QByteArray whole = fileContents(path);
        if (kind == "truncated")
            writeAll(path, whole.left(whole.size() / 2));
        else if (kind == "truncated-header")
            writeAll(path, whole.left(60));
        else if (kind == "marker")
            runSql(path, "UPDATE corvano_table SET format = 'Something else'");
        else if (kind == "newer")
            runSql(path, "UPDATE corvano_table SET version = 2");
        else if (kind == "fields")
            runSql(path, "UPDATE corvano_fields SET name = 'Title' WHERE name = 'Name'");
        else if (kind == "size")
            runSql(path, "UPDATE corvano_fields SET size = 30 WHERE name = 'Name'");
        else if (kind == "count")
            runSql(path, "DELETE FROM records WHERE row_order > 100");
        else if (kind == "type")
            runSql(path, "UPDATE records SET Medium = 'abc' WHERE row_order = 5");
        else if (kind == "long")
            runSql(path, "UPDATE records SET Name = '123456789012345678901' WHERE row_order = 5");
        else if (kind == "extra")
            runSql(path, "INSERT INTO records(row_order, Medium) VALUES(401, 'abc')");
        else if (kind == "claims")
            runSql(path, "UPDATE corvano_table SET record_count = 2000000");
        else if (kind == "big")
            runSql(path, "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n "
                         "< 34) INSERT INTO records(row_order, Name) SELECT 1000 + n, "
                         "zeroblob(1000000) FROM c");
        else if (kind == "view")
            runSql(path, "CREATE VIEW extra AS SELECT 1");
        if (kind.startsWith("endless-")) {
            // Reading such a file without the defences never ends.
            const QByteArray table = kind == "endless-records" ? "records" : "corvano_table";
            // An empty result is taken as success. readsWithoutEnd then confirms the file really
            // loops when read without the table's defences.
            QCOMPARE(HostileTables::makeEndless(path, table), QString());
            QVERIFY(HostileTables::readsWithoutEnd(path, table));
        }
    }
    // Taken after the damage, so the checks below show that refusing a file changes neither it nor
    // the folder.
    const QByteArray before = fileContents(path);
    const QStringList filesBefore = QDir(root.path()).entryList(QDir::Files | QDir::Hidden);

    // Open and LoadFromFile must refuse the same file with the same kind of message, naming the
    // path and the reason, and leave the table inactive.
    for (int how = 0; how < 2; ++how) {
        Table t(allTypes());
        t.setFileName(path);
        try {
            if (how == 0)
                t.Open();
            else
                t.LoadFromFile(path);
            QFAIL("the file was accepted");
        } catch (const TableError &e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
        QVERIFY(!t.Active());
    }
    QCOMPARE(fileContents(path), before);
    QCOMPARE(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), filesBefore);
}

// After a failed Open the table is inactive, so Close must not write its empty data set over the
// refused file.
void tst_TableFile::refusedFileNotOverwrittenAtClose()
{
    TestRoot root;
    const QString path = root.file("Bad.cds");
    writeAll(path, "not a table at all");
    {
        Table t(allTypes());
        t.setFileName(path);
        QVERIFY_THROWS_EXCEPTION(TableError, t.Open());
        t.Close();
    }
    QCOMPARE(fileContents(path), QByteArray("not a table at all"));
}

void tst_TableFile::failedWriteNamesFile()
{
    TestRoot root;
    // The folder does not exist, so the write at Close fails.
    const QString path = root.file("NoSuchFolder/T.cds");
    Table t(allTypes());
    t.setFileName(path);
    t.CreateDataSet();
    t.Append();
    t.Post();
    try {
        t.Close();
        QFAIL("no error");
    } catch (const TableError &e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
    }
    QVERIFY(t.Active()); // nothing dropped when the write failed
    QCOMPARE(t.RecordCount(), 1);
    // Once the name points to a folder that exists, the same unsaved record is written and the
    // table closes.
    t.setFileName(root.file("T.cds"));
    t.Close();
    QVERIFY(!t.Active());
    QVERIFY(QFileInfo::exists(root.file("T.cds")));
}

void tst_TableFile::readOnlyOpenLeavesNoTraces()
{
    TestRoot root;
    makeTwoRecordFile(root.file("T.cds"));
    // Owner read-only. Open must still read the file, and must leave no journal or temporary file
    // beside it.
    QFile::setPermissions(root.file("T.cds"), QFileDevice::ReadOwner);
    const QByteArray before = fileContents(root.file("T.cds"));
    Table t(allTypes());
    t.setFileName(root.file("T.cds"));
    t.Open();
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(leftovers(root.path(), "T.cds"), QStringList());
    t.Close();
    // Nothing was changed, so Close does not write and the read-only file keeps its bytes.
    QCOMPARE(fileContents(root.file("T.cds")), before);
}

void tst_TableFile::fileModeKept()
{
    TestRoot root;
    makeTwoRecordFile(root.file("T.cds"));
    // A newly written table is readable and writable by its owner alone.
    QCOMPARE(QFileInfo(root.file("T.cds")).permissions() & 0x7777,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);
    QVERIFY(QFile::setPermissions(root.file("T.cds"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // After the append, Close rewrites the file, and the rewrite must keep the mode set here
    // rather than reset it.
    const auto wanted = QFileInfo(root.file("T.cds")).permissions();
    Table t(allTypes());
    t.setFileName(root.file("T.cds"));
    t.Open();
    t.Append();
    t.Post();
    t.Close();
    QCOMPARE(QFileInfo(root.file("T.cds")).permissions(), wanted);
}

void tst_TableFile::prefetchedOpenMatchesPlainOpen_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("unchanged file") << "none";
    QTest::newRow("file rewritten after the prefetch") << "rewrite";
    QTest::newRow("another file opened") << "other";
    QTest::newRow("damaged file") << "damage";
    QTest::newRow("records as an endless view") << "endless";
}

// A table opened after a background read holds what a plain open gives, in the same order, also
// after an edit made before the sort order is set; a damaged or hostile file is refused the same
// way.
void tst_TableFile::prefetchedOpenMatchesPlainOpen()
{
    QFETCH(QString, change);
    TestRoot root;
    const QString path = root.file("Shows.cds");
    const QString other = root.file("Other.cds");
    const auto save = [](const QString &file, const QStringList &names) {
        Table t(slideShowFields());
        t.setFileName(file);
        t.CreateDataSet();
        for (const QString &name : names) {
            t.Append();
            t.setField("SLSName", name);
            t.setField("FilePath", "/p/" + name + ".jpg");
            t.Post();
        }
        t.Close();
    };
    save(path, {"b", "c", "a", "b", "a"});
    save(other, {"z", "y"});
    if (change == "damage")
        writeAll(path, QByteArray("SQLite format 3\0", 16) + QByteArray(4000, '\x7f'));
    else if (change == "endless")
        QCOMPARE(HostileTables::makeEndless(path, "records"), QString());

    // prefetch reads path in the background with the sort order given. In the other rows the file
    // is then rewritten or another file is opened, so Open must notice when the prefetched data no
    // longer matches.
    Table fetched(slideShowFields());
    fetched.prefetch(path, "SLSName;FilePath");
    QString opened = path;
    if (change == "rewrite") {
        QStringList many;
        for (int i = 0; i < 300; ++i)
            many << QStringLiteral("n%1").arg(i, 3, 10, QLatin1Char('0'));
        save(path, many);
    } else if (change == "other") {
        opened = other;
    }

    // Returns the error text, or an empty string on success. The last record is edited before the
    // sort order is set, so the sorted rows show whether that edit was kept.
    const auto open = [&opened](Table &t) {
        t.setFileName(opened);
        try {
            t.Open();
        } catch (const TableError &error) {
            return error.message();
        }
        t.Last();
        t.Edit();
        t.setField("SLSName", "m");
        t.Post();
        t.setIndexFieldNames("SLSName;FilePath");
        return QString();
    };
    // ID is included because "a" and "b" each appear twice with the same path; it makes the order
    // of tied records part of the comparison.
    const auto rows = [](Table &t) {
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.field("SLSName").toString() + '|' + t.field("FilePath").toString() + '|' +
                       t.field("ID").toString();
        return out;
    };
    Table plain(slideShowFields());
    const QString plainError = open(plain);
    // Both opens must give the same message, or both must succeed with empty text.
    QCOMPARE(open(fetched), plainError);
    if (change == "damage" || change == "endless") {
        QVERIFY2(plainError.contains(path), qPrintable(plainError));
        // A refused prefetched open leaves the table inactive, as a plain one would.
        QVERIFY(!fetched.Active());
        return;
    }
    QVERIFY(plainError.isEmpty());
    QVERIFY(plain.RecordCount() > 0);
    QCOMPARE(rows(fetched), rows(plain));
}

void tst_TableFile::recordBoundFollowsTheFieldCount_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("accepted");
    // Two million values: 25,000 records of 80 fields.
    QTest::newRow("as many as the bound") << 25000 << true;
    QTest::newRow("one more") << 25001 << false;
}

// The bound on the records of a file is one on their values: a wide table holds fewer records
// than a narrow one, and a file within it reads whole.
void tst_TableFile::recordBoundFollowsTheFieldCount()
{
    QFETCH(int, records);
    QFETCH(bool, accepted);
    TestRoot root;
    QList<FieldDef> wide;
    // Eighty Int32 fields, so the bound of two million values allows 25,000 records.
    for (int i = 0; i < 80; ++i)
        wide.append({QStringLiteral("F%1").arg(i), FieldType::Int32, 0});
    const QString path = root.file("Wide.cds");
    {
        Table t(wide);
        t.setFileName(path);
        t.CreateDataSet();
        t.Close();
    }
    // Records are added straight into the file, and the marker count is made to match, so only the
    // bound on values decides the outcome.
    QCOMPARE(HostileTables::addRecords(path, records), QString());
    runSql(path, "UPDATE corvano_table SET record_count = " + QByteArray::number(records));

    Table t(wide);
    t.setFileName(path);
    try {
        t.Open();
        QVERIFY(accepted);
        QCOMPARE(t.RecordCount(), records);
    } catch (const TableError &e) {
        QVERIFY2(!accepted, qPrintable(e.message()));
        // The bound in the message is computed from this table's field count.
        QVERIFY2(e.message().contains("a table of this kind holds at most 25000 records"),
                 qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(tst_TableFile)
#include "tst_tablefile.moc"
