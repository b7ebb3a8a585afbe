// SPDX-License-Identifier: GPL-3.0-or-later
// What a message being composed may attach: the attachment limit at its edge, for a file and
// for a slide show package, and a package copy of each message's own that keeps its bytes when
// the package is built again.
#include "TestRoot.h"

#include "mail/OutgoingAttachment.h"
#include "platform/services/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestOutgoingAttachment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theLimitHoldsAtItsEdge_data();
    void theLimitHoldsAtItsEdge();
    void eachMessageKeepsACopyOfItsOwn();
    void theLimitComesFromTheSettings_data();
    void theLimitComesFromTheSettings();
};

void TestOutgoingAttachment::theLimitHoldsAtItsEdge_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("refused");
    QTest::newRow("below") << 999 << false;
    QTest::newRow("at the limit") << 1000 << false;
    QTest::newRow("one byte over") << 1001 << true;
}

void TestOutgoingAttachment::theLimitHoldsAtItsEdge()
{
    QFETCH(int, size);
    QFETCH(bool, refused);
    TestRoot root;
    const QString package = root.file(QStringLiteral("Transfer2.Zip"));
    const QByteArray bytes(size, 'z');
    QVERIFY(writeFile(package, bytes));
    const QString temp = root.file(QStringLiteral("Temp"));

    const AttachResult file = OutgoingAttachment::checkFile(package, 1000);
    const AttachResult kept = OutgoingAttachment::keepPackage(package, temp, 1000);
    if (!refused) {
        QCOMPARE(file.error, QString());
        QCOMPARE(file.path, package);
        QCOMPARE(kept.error, QString());
        QCOMPARE(kept.path, root.file(QStringLiteral("Temp/Mail-1/Transfer2.Zip")));
        QCOMPARE(fileContents(kept.path), bytes);
        return;
    }
    const QString why = package + QStringLiteral(" was not attached: it has 1001 bytes, more than "
                                                 "the 1000 bytes a mail attachment may have.");
    QCOMPARE(file.error, why);
    QCOMPARE(file.path, QString());
    QCOMPARE(kept.error, why);
    QCOMPARE(kept.path, QString());
    // Nothing was copied anywhere.
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

// Each message gets a folder of its own; a folder already there (another message's) is left
// alone, and a copy keeps the bytes of its time when the package is built again.
void TestOutgoingAttachment::eachMessageKeepsACopyOfItsOwn()
{
    TestRoot root;
    const QString package = root.file(QStringLiteral("Transfer2.Zip"));
    const QString temp = root.file(QStringLiteral("Temp"));
    const QString earlier = root.file(QStringLiteral("Temp/Mail-1/Transfer2.Zip"));
    QVERIFY(QDir().mkpath(root.file(QStringLiteral("Temp/Mail-1"))));
    QVERIFY(writeFile(earlier, "an earlier message's package"));

    QVERIFY(writeFile(package, "the summer show"));
    const AttachResult summer = OutgoingAttachment::keepPackage(package, temp, 1000);
    QVERIFY(writeFile(package, "the winter show, built since"));
    const AttachResult winter = OutgoingAttachment::keepPackage(package, temp, 1000);

    QCOMPARE(summer.error, QString());
    QCOMPARE(winter.error, QString());
    QCOMPARE(summer.path, root.file(QStringLiteral("Temp/Mail-2/Transfer2.Zip")));
    QCOMPARE(winter.path, root.file(QStringLiteral("Temp/Mail-3/Transfer2.Zip")));
    QCOMPARE(fileContents(summer.path), QByteArray("the summer show"));
    QCOMPARE(fileContents(winter.path), QByteArray("the winter show, built since"));
    QCOMPARE(fileContents(earlier), QByteArray("an earlier message's package"));

    const AttachResult missing =
        OutgoingAttachment::keepPackage(root.file(QStringLiteral("gone.zip")), temp, 1000);
    QCOMPARE(missing.path, QString());
    QVERIFY2(missing.error.contains(QStringLiteral("gone.zip")), qPrintable(missing.error));
}

void TestOutgoingAttachment::theLimitComesFromTheSettings_data()
{
    const qint64 fallback =
        AppSettings::defaultValue(QStringLiteral("Mail/MaxAttachmentBytes")).toLongLong();
    QTest::addColumn<QString>("value"); // empty: not in the file
    QTest::addColumn<qint64>("limit");
    QTest::newRow("not set") << QString() << fallback;
    QTest::newRow("set") << "2048" << qint64(2048);
    // A value of no use as a limit falls back to the default.
    QTest::newRow("zero") << "0" << fallback;
    QTest::newRow("negative") << "-5" << fallback;
    QTest::newRow("no number") << "lots" << fallback;
}

void TestOutgoingAttachment::theLimitComesFromTheSettings()
{
    QFETCH(QString, value);
    QFETCH(qint64, limit);
    TestRoot root;
    if (!value.isEmpty()) {
        QSettings ini(root.file(QStringLiteral("Settings.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Mail/MaxAttachmentBytes"), value);
    }
    QCOMPARE(OutgoingAttachment::maxBytes(root.path()), limit);
}

QTEST_GUILESS_MAIN(TestOutgoingAttachment)
#include "tst_outgoingattachment.moc"
