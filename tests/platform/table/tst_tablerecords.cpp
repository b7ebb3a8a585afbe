// SPDX-License-Identifier: GPL-3.0-or-later
// The record set in memory: sort order, filter, navigation, Locate, editing, hooks and field
// values.
#include "platform/table/Schemas.h"
#include "platform/table/Table.h"

#include "TestRoot.h"

#include <QtTest>

namespace {

// Exercises Table as an in-memory record set made by CreateDataSet: ordering by IndexFieldNames,
// single filters of the form [Field] = 'text', cursor moves with Bof and Eof, Locate, the Append,
// Edit, Post, Cancel and Delete cycle with its onNewRecord and onBeforePost hooks, and conversion
// or refusal of typed writes. Most tests fill a slide-show table from kShows, whose mixed case,
// repeated names, quote and empty name keep each sort and filter case distinguishable. allTypes
// supplies one field per type used for typed writes and limits. Failures surface as TableError,
// and tests also check the state the table keeps afterwards.
QList<FieldDef> allTypes()
{
    return {{"ID", FieldType::AutoInc, 0},   {"Name", FieldType::String, 20},
            {"Small", FieldType::Int16, 0},  {"Medium", FieldType::Int32, 0},
            {"Big", FieldType::Int64, 0},    {"Ratio", FieldType::Float, 0},
            {"Flag", FieldType::Boolean, 0}, {"Stamp", FieldType::DateTime, 0}};
}

// Photo entries (slide show, path) appended in the given order.
void fillShows(Table &t, const QList<QPair<QString, QString>> &entries)
{
    // Each entry goes through a full Append, setField, Post cycle, so records are posted in list
    // order; the unsorted view and stable sorting rely on that order.
    for (const auto &e : entries) {
        t.Append();
        t.setField("SLSName", e.first);
        t.setField("FilePath", e.second);
        t.Post();
    }
}

// Leaves the cursor at Eof; values come out in the current sort and filter order.
QStringList walk(Table &t, const QString &field)
{
    QStringList out;
    for (t.First(); !t.Eof(); t.Next())
        out << t.field(field).toString();
    return out;
}

// Positions matter: "Beach" and "beach" differ only in case, "Alps" and "Beach" repeat with paths
// out of order, "O'Brien" holds a quote for filter escaping, and one name is empty.
const QList<QPair<QString, QString>> kShows{
    {"Beach", "/p/3.jpg"},   {"Alps", "/p/2.jpg"}, {"beach", "/p/1.jpg"}, {"Beach", "/p/1.jpg"},
    {"O'Brien", "/p/9.jpg"}, {"", "/p/0.jpg"},     {"Alps", "/p/1.jpg"},  {"Beach", "/p/2.jpg"},
};

} // namespace

// Each private slot is a Qt Test case; a slot ending in _data fills the rows its partner then runs
// once per row.
class tst_TableRecords : public QObject
{
    Q_OBJECT
private slots:
    void sortOrder_data();
    void sortOrder();
    void sortKeepsCurrentRecord();
    void distinctNameWalk();
    void filter_data();
    void filter();
    void filterRefused_data();
    void filterRefused();
    void filterOffShowsAll();
    void navigation();
    void navigationEmpty();
    void locateUnderFilter();
    void locateTypedValues();
    void appendEditPostCancelDelete();
    void postRepositionsInSortOrder();
    void orderHoldsAfterChangesUnderFilter_data();
    void orderHoldsAfterChangesUnderFilter();
    void navigationPostsPendingEdit();
    void hooks();
    void newRecordHookFailureCancels();
    void beforePostFailureKeepsEdit();
    void editOnEmptyAppends();
    void writeOutsideEditRefused();
    void writeConverts_data();
    void writeConverts();
    void writeRefused_data();
    void writeRefused();
    void unknownFieldsRefused();
    void inactiveTable();
};

void tst_TableRecords::sortOrder_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("expected"); // "SLSName|FilePath"
    // Without an index the records keep the order they were posted.
    QTest::newRow("none: order of adding")
        << ""
        << QStringList{"Beach|/p/3.jpg",   "Alps|/p/2.jpg", "beach|/p/1.jpg", "Beach|/p/1.jpg",
                       "O'Brien|/p/9.jpg", "|/p/0.jpg",     "Alps|/p/1.jpg",  "Beach|/p/2.jpg"};
    // Names compare case-sensitively by character code, so the empty name comes first and "beach"
    // sorts after "O'Brien"; equal names are then ordered by path.
    QTest::newRow("name then path")
        << "SLSName;FilePath"
        << QStringList{"|/p/0.jpg",      "Alps|/p/1.jpg",  "Alps|/p/2.jpg",    "Beach|/p/1.jpg",
                       "Beach|/p/2.jpg", "Beach|/p/3.jpg", "O'Brien|/p/9.jpg", "beach|/p/1.jpg"};
    // Ties on name keep posting order: Alps /p/2.jpg was posted before Alps /p/1.jpg, and the
    // Beach records likewise stay 3, 1, 2.
    QTest::newRow("name only, stable")
        << "SLSName"
        << QStringList{"|/p/0.jpg",      "Alps|/p/2.jpg",  "Alps|/p/1.jpg",    "Beach|/p/3.jpg",
                       "Beach|/p/1.jpg", "Beach|/p/2.jpg", "O'Brien|/p/9.jpg", "beach|/p/1.jpg"};
    // Blanks around the field names are ignored for sorting, yet IndexFieldNames must return the
    // string exactly as set.
    QTest::newRow("path then name, blanks around names")
        << " FilePath ; SLSName "
        << QStringList{"|/p/0.jpg",     "Alps|/p/1.jpg",  "Beach|/p/1.jpg", "beach|/p/1.jpg",
                       "Alps|/p/2.jpg", "Beach|/p/2.jpg", "Beach|/p/3.jpg", "O'Brien|/p/9.jpg"};
}

void tst_TableRecords::sortOrder()
{
    QFETCH(QString, index);
    QFETCH(QStringList, expected);
    Table t(slideShowFields());
    t.CreateDataSet();
    fillShows(t, kShows);
    t.setIndexFieldNames(index);
    QCOMPARE(t.IndexFieldNames(), index);
    QStringList got;
    for (t.First(); !t.Eof(); t.Next())
        got << t.field("SLSName").toString() + '|' + t.field("FilePath").toString();
    QCOMPARE(got, expected);

    // Numbers sort as numbers, nulls first.
    Table n(allTypes());
    n.CreateDataSet();
    // As text, "10" would sort before "2"; expecting -5, 2, 10 proves numeric comparison, and the
    // null sorts before them and reads back as an empty string.
    for (const QVariant &v : {QVariant(10), QVariant(-5), QVariant(), QVariant(2)}) {
        n.Append();
        n.setField("Medium", v);
        n.Post();
    }
    n.setIndexFieldNames("Medium");
    QCOMPARE(walk(n, "Medium"), QStringList({"", "-5", "2", "10"}));
}

void tst_TableRecords::sortKeepsCurrentRecord()
{
    Table t(slideShowFields());
    t.CreateDataSet();
    fillShows(t, kShows);
    t.First();
    t.Next(); // Alps /p/2.jpg
    // Re-sorting carries the cursor with the current record: it stays on Alps /p/2.jpg, which
    // becomes the third record in the new order.
    t.setIndexFieldNames("SLSName;FilePath");
    QCOMPARE(t.field("FilePath").toString(), QStringLiteral("/p/2.jpg"));
    QCOMPARE(t.field("SLSName").toString(), QStringLiteral("Alps"));
}

void tst_TableRecords::distinctNameWalk()
{
    Table t(slideShowFields());
    t.CreateDataSet();
    fillShows(t, kShows);
    t.setIndexFieldNames("SLSName;FilePath");
    // Turning filtering on, then clearing the filter text while Filtered stays true, must show
    // every record again; the walk collects a name each time it changes, which needs equal names
    // kept together by the sort.
    t.setFiltered(true);
    t.setFilter("[SLSName] = 'Alps'");
    t.setFilter(QString());
    QStringList names;
    QString previous;
    for (t.First(); !t.Eof(); t.Next()) {
        const QString name = t.field("SLSName").toString();
        if (name != previous) {
            names << name;
            previous = name;
        }
    }
    QCOMPARE(names, QStringList({"Alps", "Beach", "O'Brien", "beach"}));
    QVERIFY(t.Eof());
}

void tst_TableRecords::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("plain") << "[SLSName] = 'Alps'" << QStringList{"/p/1.jpg", "/p/2.jpg"};
    QTest::newRow("case matters") << "[SLSName] = 'beach'" << QStringList{"/p/1.jpg"};
    // Two single quotes stand for one quote inside the text.
    QTest::newRow("doubled quote") << "[SLSName] = 'O''Brien'" << QStringList{"/p/9.jpg"};
    QTest::newRow("no blanks") << "[SLSName]='Alps'" << QStringList{"/p/1.jpg", "/p/2.jpg"};
    QTest::newRow("empty text") << "[SLSName] = ''" << QStringList{"/p/0.jpg"};
    QTest::newRow("no match") << "[SLSName] = 'Nowhere'" << QStringList{};
    // The doubled quotes make the whole tail the literal text x' OR '1'='1, which no record holds.
    QTest::newRow("SQL in the text stays text")
        << "[SLSName] = 'x'' OR ''1''=''1'" << QStringList{};
    // A value longer than the column is not refused; it simply matches nothing.
    QTest::newRow("longer than the field")
        << QStringLiteral("[SLSName] = '%1'").arg(QString(60, 'a')) << QStringList{};
    // An empty filter with Filtered on shows every record, here in name-then-path order.
    QTest::newRow("empty filter shows all")
        << "" << QStringList{"/p/0.jpg", "/p/1.jpg", "/p/2.jpg", "/p/1.jpg",
                             "/p/2.jpg", "/p/3.jpg", "/p/9.jpg", "/p/1.jpg"};
}

void tst_TableRecords::filter()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, paths);
    Table t(slideShowFields());
    t.CreateDataSet();
    fillShows(t, kShows);
    t.setIndexFieldNames("SLSName;FilePath");
    t.setFiltered(true);
    t.setFilter(filter);
    QCOMPARE(t.Filter(), filter);
    QVERIFY(t.Filtered());
    // RecordCount counts only the records visible under the filter.
    QCOMPARE(t.RecordCount(), paths.size());
    QCOMPARE(walk(t, "FilePath"), paths);
}

void tst_TableRecords::filterRefused_data()
{
    QTest::addColumn<QString>("filter");
    // Each row breaks the accepted one-condition shape in one way, from missing brackets to a
    // second condition.
    QTest::newRow("no brackets") << "SLSName = 'x'";
    QTest::newRow("SQL injection") << "[SLSName] = 'x' OR 1=1";
    QTest::newRow("undoubled quote") << "[SLSName] = 'a'b'";
    QTest::newRow("unknown field") << "[Nothing] = 'x'";
    QTest::newRow("unclosed text") << "[SLSName] = 'x";
    QTest::newRow("other operator") << "[SLSName] <> 'x'";
    QTest::newRow("double quotes") << "[SLSName] = \"x\"";
    QTest::newRow("unquoted value") << "[TranTime] = 5";
    // For a number field the quoted text must read as a number.
    QTest::newRow("number field, not a number") << "[TranTime] = 'five'";
    QTest::newRow("two conditions") << "[SLSName] = 'a' AND [Type] = 'jpg'";
}

void tst_TableRecords::filterRefused()
{
    QFETCH(QString, filter);
    Table t(slideShowFields());
    t.CreateDataSet();
    fillShows(t, kShows);
    t.setFiltered(true);
    t.setFilter("[SLSName] = 'Alps'");
    // setFilter must throw and leave the earlier filter and its two visible records in place.
    try {
        t.setFilter(filter);
        QFAIL("the filter was accepted");
    } catch (const TableError &e) {
        // The error message quotes the refused filter text.
        QVERIFY2(e.message().contains(filter), qPrintable(e.message()));
    }
    QCOMPARE(t.Filter(), QStringLiteral("[SLSName] = 'Alps'")); // the previous filter holds
    QCOMPARE(t.RecordCount(), 2);
}

void tst_TableRecords::filterOffShowsAll()
{
    Table t(slideShowFields());
    t.CreateDataSet();
    fillShows(t, kShows);
    // A filter set while Filtered is false is stored but hides nothing until filtering is turned
    // on.
    t.setFilter("[SLSName] = 'Alps'");
    QCOMPARE(t.RecordCount(), 8);
    t.setFiltered(true);
    QCOMPARE(t.RecordCount(), 2);
    t.setFiltered(false);
    QCOMPARE(t.RecordCount(), 8);
    // A number field compares as a number.
    t.setFilter("[TranTime] = '5'");
    t.setFiltered(true);
    QCOMPARE(t.RecordCount(), 0);
    // First on an empty view leaves nothing current, so Edit starts an insert instead.
    t.First();
    t.Edit();
    QCOMPARE(t.state(), Table::State::Insert); // nothing visible: Edit appends
    t.setField("TranTime", 5);
    t.Post();
    // The new record matches the filter on TranTime, so the view now holds it.
    QCOMPARE(t.RecordCount(), 1);
}

void tst_TableRecords::navigation()
{
    Table t(allTypes());
    t.CreateDataSet();
    for (int i = 1; i <= 3; ++i) {
        t.Append();
        t.setField("Medium", i);
        t.Post();
    }
    // Bof is already true on the first record before any Prior, and Prior there stays put.
    t.First();
    QVERIFY(t.Bof());
    QVERIFY(!t.Eof());
    QCOMPARE(t.field("Medium").toInt(), 1);
    t.Prior();
    QVERIFY(t.Bof());
    QCOMPARE(t.field("Medium").toInt(), 1);
    t.Next();
    QVERIFY(!t.Bof());
    QCOMPARE(t.field("Medium").toInt(), 2);
    t.Next();
    QVERIFY(!t.Eof());
    // Next from the last record sets Eof but keeps record 3 current, so its fields stay readable.
    t.Next();
    QVERIFY(t.Eof());
    QCOMPARE(t.field("Medium").toInt(), 3); // stays on the last record
    // Last also reports Eof; Prior from there moves to record 2 and clears it.
    t.Last();
    QVERIFY(t.Eof());
    t.Prior();
    QVERIFY(!t.Eof());
    QCOMPARE(t.field("Medium").toInt(), 2);
}

void tst_TableRecords::navigationEmpty()
{
    Table t(allTypes());
    t.CreateDataSet();
    // With no records First sets both Bof and Eof, further moves do nothing, and a field reads as
    // null; Delete, which needs a current record, throws.
    t.First();
    QVERIFY(t.Eof());
    QVERIFY(t.Bof());
    t.Next();
    t.Last();
    t.Prior();
    QVERIFY(t.Eof());
    QVERIFY(t.isNull("Name"));
    QVERIFY_THROWS_EXCEPTION(TableError, t.Delete());
}

void tst_TableRecords::locateUnderFilter()
{
    Table t(slideShowFields());
    t.CreateDataSet();
    fillShows(t, kShows);
    t.setIndexFieldNames("SLSName;FilePath");
    // Locate searches in the current sort order and stops at the first hit, so of the three
    // /p/1.jpg records the Alps one is found.
    QVERIFY(t.Locate({"FilePath"}, {"/p/1.jpg"}));
    QCOMPARE(t.field("SLSName").toString(), QStringLiteral("Alps")); // first in sort order
    t.setFiltered(true);
    t.setFilter("[SLSName] = 'Beach'");
    // Under a filter only visible records are searched.
    QVERIFY(t.Locate({"FilePath"}, {"/p/2.jpg"}));
    QCOMPARE(t.field("SLSName").toString(), QStringLiteral("Beach"));
    // A miss returns false and leaves the cursor where it was.
    QVERIFY(!t.Locate({"SLSName"}, {"Alps"}));                            // not visible
    QCOMPARE(t.field("FilePath").toString(), QStringLiteral("/p/2.jpg")); // unchanged
    QVERIFY(t.Locate({"SLSName", "FilePath"}, {"Beach", "/p/3.jpg"}));
    QCOMPARE(t.field("FilePath").toString(), QStringLiteral("/p/3.jpg"));
    // Several field names may also be given as one semicolon-separated string.
    QVERIFY(t.Locate({"SLSName;FilePath"}, {"Beach", "/p/1.jpg"}));
    QCOMPARE(t.field("FilePath").toString(), QStringLiteral("/p/1.jpg"));
    // Matching is case-sensitive, like the filter.
    QVERIFY(!t.Locate({"SLSName"}, {"beach"}));
    // A value count that differs from the field count, or an unknown field, throws instead of
    // returning false.
    QVERIFY_THROWS_EXCEPTION(TableError, t.Locate({"SLSName", "FilePath"}, {"Beach"}));
    QVERIFY_THROWS_EXCEPTION(TableError, t.Locate({"Nope"}, {"Beach"}));
}

void tst_TableRecords::locateTypedValues()
{
    Table t(allTypes());
    t.CreateDataSet();
    for (int i = 1; i <= 5; ++i) {
        t.Append();
        t.setField("Medium", i * 10);
        t.setField("Flag", i % 2 == 0);
        t.Post();
    }
    // Values are converted to the field's type before comparing: the text "40" finds Medium 40,
    // and true finds the first even i, ID 2.
    QVERIFY(t.Locate({"ID"}, {3}));
    QCOMPARE(t.field("Medium").toInt(), 30);
    QVERIFY(t.Locate({"Medium"}, {"40"}));
    QCOMPARE(t.field("ID").toInt(), 4);
    QVERIFY(t.Locate({"Flag"}, {true}));
    QCOMPARE(t.field("ID").toInt(), 2);
    // No record has Name set, so a null value finds a match.
    QVERIFY(t.Locate({"Name"}, {QVariant()})); // null matches null
    // Text that cannot become a number finds nothing rather than throwing.
    QVERIFY(!t.Locate({"Medium"}, {"abc"}));
}

void tst_TableRecords::appendEditPostCancelDelete()
{
    Table t(allTypes());
    t.CreateDataSet();
    QCOMPARE(t.state(), Table::State::Browse);
    t.Append();
    QCOMPARE(t.state(), Table::State::Insert);
    // Append assigns the next AutoInc value at once, starting at 1, and leaves other fields null.
    QCOMPARE(t.field("ID").toInt(), 1);
    QVERIFY(t.isNull("Name"));
    t.setField("Name", "first");
    t.Post();
    QCOMPARE(t.state(), Table::State::Browse);
    QCOMPARE(t.RecordCount(), 1);
    // Posting marks the table as modified.
    QVERIFY(t.modified());

    t.Append();
    // setField also takes a field position; 1 is Name in allTypes.
    t.setField(1, "dropped");
    // Cancel on an insert discards the new record; the earlier one is current again.
    t.Cancel();
    QCOMPARE(t.RecordCount(), 1);
    QCOMPARE(t.field(1).toString(), QStringLiteral("first"));

    t.Edit();
    QCOMPARE(t.state(), Table::State::Edit);
    t.setField("Name", "changed");
    QCOMPARE(t.field("Name").toString(), QStringLiteral("changed"));
    // Cancel on an edit restores the values from before Edit.
    t.Cancel();
    QCOMPARE(t.field("Name").toString(), QStringLiteral("first"));
    t.Edit();
    t.setField("Name", "second");
    t.Post();
    QCOMPARE(t.field("Name").toString(), QStringLiteral("second"));

    t.Append();
    t.setField("Name", "third");
    t.Post();
    QCOMPARE(t.RecordCount(), 2);
    t.First();
    // Deleting makes the following record current; deleting the last one leaves the set empty with
    // Eof.
    t.Delete();
    QCOMPARE(t.RecordCount(), 1);
    QCOMPARE(t.field("Name").toString(),
             QStringLiteral("third")); // the next record becomes current
    t.Delete();
    QCOMPARE(t.RecordCount(), 0);
    QVERIFY(t.Eof());
}

void tst_TableRecords::postRepositionsInSortOrder()
{
    Table t(slideShowFields());
    t.CreateDataSet();
    fillShows(t, kShows);
    t.setIndexFieldNames("SLSName;FilePath");
    // Post moves the cursor with the record to its new place in sort order: "Aardvark" lands right
    // after the empty name, so Prior reaches /p/0.jpg and is not at Bof.
    QVERIFY(t.Locate({"SLSName"}, {"O'Brien"}));
    t.Edit();
    t.setField("SLSName", "Aardvark");
    t.Post();
    QCOMPARE(t.field("SLSName").toString(), QStringLiteral("Aardvark"));
    t.Prior();
    QVERIFY(!t.Bof());
    QCOMPARE(t.field("FilePath").toString(), QStringLiteral("/p/0.jpg"));
    t.Append();
    t.setField("SLSName", "Alps");
    t.setField("FilePath", "/p/15.jpg");
    // Paths compare as text, so /p/15.jpg sorts between Alps /p/1.jpg and Alps /p/2.jpg, and Next
    // from it reaches /p/2.jpg.
    t.Post();
    QCOMPARE(t.field("FilePath").toString(), QStringLiteral("/p/15.jpg"));
    t.Next();
    QCOMPARE(t.field("FilePath").toString(), QStringLiteral("/p/2.jpg"));
    t.setFiltered(true);
    t.setFilter("[SLSName] = 'Alps'");
    // First under the filter is Alps /p/1.jpg; renaming it drops it from the view while the other
    // two remain.
    t.First();
    t.Edit();
    t.setField("SLSName", "Elsewhere"); // leaves the filter: the record disappears from view
    t.Post();
    QCOMPARE(t.RecordCount(), 2);
    QCOMPARE(walk(t, "FilePath"), QStringList({"/p/15.jpg", "/p/2.jpg"}));
}

void tst_TableRecords::orderHoldsAfterChangesUnderFilter_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("show");
    // Each change is made under a filter on the row's show; the first visible record is the one
    // edited or deleted, and "leave" renames it out of that show.
    QTest::newRow("edit moves a visible record") << "edit"
                                                 << "Beach";
    QTest::newRow("edit moves a record out of the filter") << "leave"
                                                           << "Alps";
    QTest::newRow("append") << "append"
                            << "Beach";
    QTest::newRow("delete") << "delete"
                            << "Alps";
}

// Changes made while one show is filtered must leave every later view in sort order.
void tst_TableRecords::orderHoldsAfterChangesUnderFilter()
{
    QFETCH(QString, change);
    QFETCH(QString, show);
    Table t(slideShowFields());
    t.CreateDataSet();
    fillShows(t, kShows);
    // expected mirrors the table: the same change is applied to this list, and std::sort on the
    // pairs orders by name then path as QString compares, the order the index on SLSName;FilePath
    // must keep.
    QList<QPair<QString, QString>> expected = kShows;
    t.setIndexFieldNames("SLSName;FilePath");
    t.setFiltered(true);
    t.setFilter(QStringLiteral("[SLSName] = '%1'").arg(show));
    t.First();
    const QPair<QString, QString> current{t.field("SLSName").toString(),
                                          t.field("FilePath").toString()};
    // No pair repeats in kShows, so indexOf finds exactly the record the change will touch.
    const qsizetype at = expected.indexOf(current);
    QVERIFY(at >= 0);
    if (change == "edit") {
        t.Edit();
        t.setField("FilePath", "/p/99.jpg");
        t.Post();
        expected[at].second = QStringLiteral("/p/99.jpg");
    } else if (change == "leave") {
        t.Edit();
        t.setField("SLSName", "Zoo");
        t.Post();
        expected[at].first = QStringLiteral("Zoo");
    } else if (change == "append") {
        t.Append();
        t.setField("SLSName", show);
        t.setField("FilePath", "/p/0.jpg");
        t.Post();
        expected.append({show, QStringLiteral("/p/0.jpg")});
    } else {
        t.Delete();
        expected.removeAt(at);
    }
    std::sort(expected.begin(), expected.end());
    // A null only means no filter; otherwise just entries of that show are kept, in sorted order.
    const auto keys = [](const QList<QPair<QString, QString>> &entries, const QString &only) {
        QStringList out;
        for (const auto &e : entries) {
            if (only.isNull() || e.first == only)
                out << e.first + QLatin1Char('|') + e.second;
        }
        return out;
    };
    const auto seen = [&t] {
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.field("SLSName").toString() + QLatin1Char('|') +
                       t.field("FilePath").toString();
        return out;
    };
    // Views are rebuilt for both shows and then unfiltered, so a change made under one filter must
    // not disturb the order seen through another.
    for (const QString &other : {QStringLiteral("Beach"), QStringLiteral("Alps")}) {
        t.setFilter(QStringLiteral("[SLSName] = '%1'").arg(other));
        QCOMPARE(seen(), keys(expected, other));
    }
    t.setFiltered(false);
    QCOMPARE(seen(), keys(expected, QString()));
}

void tst_TableRecords::navigationPostsPendingEdit()
{
    Table t(allTypes());
    t.CreateDataSet();
    t.Append();
    t.setField("Name", "a");
    // First with an insert pending posts it: afterwards the state is Browse and the record counts.
    t.First();
    QCOMPARE(t.state(), Table::State::Browse);
    QCOMPARE(t.RecordCount(), 1);
    t.Edit();
    t.setField("Name", "b");
    t.Close(); // a pending edit is dropped by Close
    t.CreateDataSet();
    QCOMPARE(t.RecordCount(), 0);
}

void tst_TableRecords::hooks()
{
    Table t(slideShowFields());
    QStringList calls;
    // onNewRecord runs inside Append, in Insert state, after the AutoInc value is set, and may
    // write fields; position 17 is DateCreated, as the check after Append shows.
    t.onNewRecord = [&](Table &table) {
        calls << QStringLiteral("new %1").arg(table.field("ID").toInt());
        QCOMPARE(table.state(), Table::State::Insert);
        table.setField(17, "stamp");
    };
    // onBeforePost runs on each Post that has something to store, before storing, so its write of
    // TranTime is posted with the record.
    t.onBeforePost = [&](Table &table) {
        calls << QStringLiteral("post %1").arg(table.field("SLSName").toString());
        table.setField("TranTime", 42);
    };
    t.CreateDataSet();
    t.Append();
    QCOMPARE(t.field("DateCreated").toString(), QStringLiteral("stamp"));
    t.setField("SLSName", "show");
    t.Post();
    QCOMPARE(t.field("TranTime").toInt(), 42);
    t.Edit();
    t.setField("SLSName", "other");
    t.Post();
    // A Post in Browse state does nothing, so the hook list gains no third post.
    t.Post(); // browse state: nothing to post, no hook
    QCOMPARE(calls, QStringList({"new 1", "post show", "post other"}));
}

void tst_TableRecords::newRecordHookFailureCancels()
{
    Table t(allTypes());
    // An exception from onNewRecord leaves Append, and the insert is dropped: state Browse, no
    // record.
    t.onNewRecord = [](Table &) { throw TableError("no"); };
    t.CreateDataSet();
    QVERIFY_THROWS_EXCEPTION(TableError, t.Append());
    QCOMPARE(t.state(), Table::State::Browse);
    QCOMPARE(t.RecordCount(), 0);
}

void tst_TableRecords::beforePostFailureKeepsEdit()
{
    Table t(allTypes());
    bool refuse = true;
    t.onBeforePost = [&](Table &) {
        if (refuse)
            throw TableError("refused");
    };
    t.CreateDataSet();
    t.Append();
    t.setField("Name", "x");
    // A throwing onBeforePost keeps the insert open with its values, so the caller can retry; the
    // second Post succeeds once the hook allows it.
    QVERIFY_THROWS_EXCEPTION(TableError, t.Post());
    QCOMPARE(t.state(), Table::State::Insert);
    QCOMPARE(t.field("Name").toString(), QStringLiteral("x"));
    refuse = false;
    t.Post();
    QCOMPARE(t.RecordCount(), 1);
}

void tst_TableRecords::editOnEmptyAppends()
{
    Table t(allTypes());
    t.CreateDataSet();
    // Edit with no current record starts an insert, with the AutoInc value already assigned.
    t.Edit();
    QCOMPARE(t.state(), Table::State::Insert);
    QCOMPARE(t.field("ID").toInt(), 1);
    t.Post();
    QCOMPARE(t.RecordCount(), 1);
}

void tst_TableRecords::writeOutsideEditRefused()
{
    Table t(allTypes());
    t.CreateDataSet();
    t.Append();
    t.Post();
    try {
        // Writing in Browse state throws, and the message names the field.
        t.setField("Name", "x");
        QFAIL("no error");
    } catch (const TableError &e) {
        QVERIFY(e.message().contains("Name"));
    }
}

void tst_TableRecords::writeConverts_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("stored");
    // Name holds 20 characters, so exactly 20 fit; 21 are refused in writeRefused.
    QTest::newRow("text exactly the size")
        << "Name" << QVariant(QString(20, 'x')) << QVariant(QString(20, 'x'));
    QTest::newRow("number to text") << "Name" << QVariant(12) << QVariant(QStringLiteral("12"));
    // Text is trimmed before it is read as a number.
    QTest::newRow("text to int16") << "Small" << QVariant(" -7 ") << QVariant(-7);
    // A double is taken for an integer field only without a fraction; 2.5 is refused.
    QTest::newRow("double to int32") << "Medium" << QVariant(3.0) << QVariant(3);
    // 4294967295 is above the 32-bit signed range but fits a 64-bit field.
    QTest::newRow("uint to int64")
        << "Big" << QVariant(4294967295U) << QVariant(qlonglong(4294967295LL));
    QTest::newRow("int to float") << "Ratio" << QVariant(10) << QVariant(10.0);
    QTest::newRow("text to float") << "Ratio" << QVariant("0.25") << QVariant(0.25);
    QTest::newRow("text to bool") << "Flag" << QVariant("true") << QVariant(true);
    QTest::newRow("int to bool") << "Flag" << QVariant(0) << QVariant(false);
    // A date becomes the start of that day in local time.
    QTest::newRow("date to date-time")
        << "Stamp" << QVariant(QDate(2020, 5, 6)) << QVariant(QDate(2020, 5, 6).startOfDay());
    QTest::newRow("ISO text to date-time")
        << "Stamp" << QVariant("2020-05-06T07:08:09")
        << QVariant(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)));
    // An invalid date-time is stored as null, not refused.
    QTest::newRow("invalid date-time is null") << "Stamp" << QVariant(QDateTime()) << QVariant();
    QTest::newRow("null") << "Medium" << QVariant() << QVariant();
}

void tst_TableRecords::writeConverts()
{
    QFETCH(QString, fieldName);
    QFETCH(QVariant, value);
    QFETCH(QVariant, stored);
    Table t(allTypes());
    t.CreateDataSet();
    t.Append();
    t.setField(fieldName, value);
    t.Post();
    QCOMPARE(t.field(fieldName), stored);
    // isNull agrees with the stored value: null exactly when the expected value is invalid.
    QCOMPARE(t.isNull(fieldName), !stored.isValid());
}

void tst_TableRecords::writeRefused_data()
{
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QVariant>("value");
    // Each row either passes a limit of its field by the smallest step or cannot be read as that
    // type: int16 spans -32768 to 32767, int32 and AutoInc stop at 2147483647, and the unsigned
    // 64-bit maximum exceeds int64.
    QTest::newRow("text one too long") << "Name" << QVariant(QString(21, 'x'));
    QTest::newRow("text much too long") << "Name" << QVariant(QString(500, 'y'));
    QTest::newRow("int16 above") << "Small" << QVariant(32768);
    QTest::newRow("int16 below") << "Small" << QVariant(-32769);
    QTest::newRow("int32 above") << "Medium" << QVariant(qlonglong(2147483648LL));
    QTest::newRow("int32 below") << "Medium" << QVariant(qlonglong(-2147483649LL));
    QTest::newRow("autoinc above") << "ID" << QVariant(qlonglong(2147483648LL));
    QTest::newRow("int64 from huge unsigned")
        << "Big" << QVariant(std::numeric_limits<qulonglong>::max());
    QTest::newRow("fraction to int") << "Medium" << QVariant(2.5);
    QTest::newRow("text to int") << "Medium" << QVariant("ten");
    QTest::newRow("text to float") << "Ratio" << QVariant("half");
    // NaN is refused for a float field.
    QTest::newRow("not a number") << "Ratio" << QVariant(std::nan(""));
    QTest::newRow("text to bool") << "Flag" << QVariant("maybe");
    QTest::newRow("text to date-time") << "Stamp" << QVariant("yesterday");
}

void tst_TableRecords::writeRefused()
{
    QFETCH(QString, fieldName);
    QFETCH(QVariant, value);
    Table t(allTypes());
    t.CreateDataSet();
    t.Append();
    try {
        t.setField(fieldName, value);
        QFAIL("the value was accepted");
    } catch (const TableError &e) {
        // The message names the field in double quotes.
        QVERIFY2(e.message().contains(QLatin1Char('"') + fieldName + QLatin1Char('"')),
                 qPrintable(e.message()));
    }
    // A refused write stores nothing, not even a cut value; ID is excepted only because Append
    // already gave it a number.
    QVERIFY(t.isNull(fieldName) || fieldName == "ID"); // nothing stored, nothing cut
}

void tst_TableRecords::unknownFieldsRefused()
{
    Table t(allTypes());
    t.CreateDataSet();
    // Unknown names give -1 from fieldIndex, while lookup ignores case: "name" finds Name at
    // position 1.
    QCOMPARE(t.fieldIndex("Nope"), -1);
    QCOMPARE(t.fieldIndex("name"), 1);
    // Reading an unknown name or position throws, and so does an index naming an unknown field.
    QVERIFY_THROWS_EXCEPTION(TableError, t.field("Nope"));
    QVERIFY_THROWS_EXCEPTION(TableError, t.field(99));
    QVERIFY_THROWS_EXCEPTION(TableError, t.setIndexFieldNames("Name;Nope"));
    // A schema whose names differ only in case is refused at construction, since case-blind lookup
    // could not tell them apart.
    QVERIFY_THROWS_EXCEPTION(TableError,
                             Table({{"A", FieldType::Int32, 0}, {"a", FieldType::Int32, 0}}));
}

void tst_TableRecords::inactiveTable()
{
    Table t(allTypes());
    // Before CreateDataSet or Open the table is Inactive: RecordCount and Eof answer without
    // throwing, while moving, appending, reading fields and saving throw.
    QVERIFY(!t.Active());
    QCOMPARE(t.state(), Table::State::Inactive);
    QCOMPARE(t.RecordCount(), 0);
    QVERIFY(t.Eof());
    QVERIFY_THROWS_EXCEPTION(TableError, t.First());
    QVERIFY_THROWS_EXCEPTION(TableError, t.Append());
    QVERIFY_THROWS_EXCEPTION(TableError, t.field(0));
    QVERIFY_THROWS_EXCEPTION(TableError, t.SaveToFile(QStringLiteral("x.cds")));
    // Open needs a file name set first.
    QVERIFY_THROWS_EXCEPTION(TableError, t.Open()); // no file name
    // The sort order can be set in advance, and Close on an inactive table does not throw.
    t.setIndexFieldNames("Name");                   // allowed before opening
    t.Close();
}

QTEST_GUILESS_MAIN(tst_TableRecords)
#include "tst_tablerecords.moc"
