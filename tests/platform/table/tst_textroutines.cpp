// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/table/TextRoutines.h"

#include <QtTest>

// Table-driven checks of FlopDate and InStrRev; each _data slot builds rows that the slot of the
// same name fetches by column name.
class tst_TextRoutines : public QObject
{
    Q_OBJECT
private slots:
    void flopDate_data();
    void flopDate();
    void inStrRev_data();
    void inStrRev();
};

void tst_TextRoutines::flopDate_data()
{
    QTest::addColumn<QDateTime>("date");
    QTest::addColumn<QString>("stamp");
    // The date parts keep two digits each, but hour, minute and second are written without
    // padding, so 9:07:03 becomes "973".
    QTest::newRow("unpadded time") << QDateTime(QDate(2016, 1, 5), QTime(9, 7, 3)) << "20160105973";
    QTest::newRow("two-digit everything")
        << QDateTime(QDate(2015, 12, 25), QTime(14, 30, 45)) << "20151225143045";
    QTest::newRow("november") << QDateTime(QDate(2016, 11, 1), QTime(10, 10, 10))
                              << "20161101101010";
    // A zero time gives three single zeros, so the stamp has 11 characters, not 14.
    QTest::newRow("midnight") << QDateTime(QDate(2020, 2, 29), QTime(0, 0, 0)) << "20200229000";
    // The milliseconds (999) are not written and do not round the seconds up.
    QTest::newRow("fractions dropped")
        << QDateTime(QDate(2021, 7, 4), QTime(23, 59, 59, 999)) << "20210704235959";
    QTest::newRow("year 1000") << QDateTime(QDate(1000, 1, 1), QTime(1, 2, 3)) << "10000101123";
}

void tst_TextRoutines::flopDate()
{
    QFETCH(QDateTime, date);
    QFETCH(QString, stamp);
    QCOMPARE(FlopDate(date), stamp);
}

void tst_TextRoutines::inStrRev_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("ch");
    QTest::addColumn<int>("position");
    // An empty string has no match and gives -1, not 0.
    QTest::newRow("empty") << QString() << QChar(u'\\') << -1;
    // Positions count from 1, so a match in the first character gives 1, not 0.
    QTest::newRow("only at start") << QStringLiteral("\\abc") << QChar(u'\\') << 1;
    QTest::newRow("path without backslash")
        << QStringLiteral("C:/Photos/one.jpg") << QChar(u'\\') << -1;
    QTest::newRow("last of several") << QStringLiteral("C:\\Photos\\one.jpg") << QChar(u'\\') << 10;
    QTest::newRow("at the end") << QStringLiteral("/home/user/") << QChar(u'/') << 11;
    // Matching is case sensitive: the upper-case 'A' at position 4 is skipped, leaving the 'a' at
    // 1.
    QTest::newRow("case matters") << QStringLiteral("abcA") << QChar(u'a') << 1;
    // Of the dots at positions 2 and 4 in "a.b.jpeg", the last one is reported.
    QTest::newRow("extension dot") << QStringLiteral("a.b.jpeg") << QChar(u'.') << 4;
}

void tst_TextRoutines::inStrRev()
{
    QFETCH(QString, text);
    QFETCH(QChar, ch);
    QFETCH(int, position);
    QCOMPARE(InStrRev(text, ch), position);
}

QTEST_GUILESS_MAIN(tst_TextRoutines)
#include "tst_textroutines.moc"
