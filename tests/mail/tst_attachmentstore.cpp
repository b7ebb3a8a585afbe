// SPDX-License-Identifier: GPL-3.0-or-later
// Saving received attachments: names from outside become bare names inside the folder, a clash
// with a different file gets a free name, the same bytes reuse the file, and the size limit holds.
#include "mail/AttachmentStore.h"

#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Builds an attachment with a fixed content type; only the name and bytes vary between cases.
MailAttachment attachment(const QString &name, const QByteArray &data)
{
    MailAttachment a;
    a.fileName = name;
    a.contentType = QStringLiteral("application/octet-stream");
    a.data = data;
    return a;
}

} // namespace

class TestAttachmentStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void safeName_data();
    void safeName();
    void longNamesFitTheFileSystem();

    void savesInsideTheFolderOnly_data();
    void savesInsideTheFolderOnly();
    void clashGetsAFreeNameAndSameBytesAreReused();
    void refusesAnAttachmentOverTheLimit();
};

// Path parts go, keeping the last component; empty or dot-only names become "attachment"; leading
// dots, control and format characters and outer blanks are removed; long names are cut to 200
// characters, keeping the extension.
void TestAttachmentStore::safeName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << QStringLiteral("Photo 1.jpg") << QStringLiteral("Photo 1.jpg");
    QTest::newRow("package") << QStringLiteral("Transfer2.Zip") << QStringLiteral("Transfer2.Zip");
    QTest::newRow("parent") << QStringLiteral("../x") << QStringLiteral("x");
    QTest::newRow("folder") << QStringLiteral("a/b") << QStringLiteral("b");
    QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QStringLiteral("passwd");
    // Backslashes count as separators too, so a Windows path keeps only its last part.
    QTest::newRow("backslashes") << QStringLiteral("C:\\Users\\x\\y.jpg")
                                 << QStringLiteral("y.jpg");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("attachment");
    QTest::newRow("dot") << QStringLiteral(".") << QStringLiteral("attachment");
    QTest::newRow("empty") << QString() << QStringLiteral("attachment");
    // The part after the last separator is empty, so the fallback name is used.
    QTest::newRow("trailing separator") << QStringLiteral("dir/") << QStringLiteral("attachment");
    // The leading dot is stripped, so the saved file is not hidden.
    QTest::newRow("hidden") << QStringLiteral(".bashrc") << QStringLiteral("bashrc");
    // An explicit length of 7 keeps the embedded NUL in the string.
    QTest::newRow("NUL") << QString::fromUtf16(u"a\0b.txt", 7) << QStringLiteral("ab.txt");
    QTest::newRow("line break") << QStringLiteral("a\r\nb.txt") << QStringLiteral("ab.txt");
    QTest::newRow("escape") << QStringLiteral("a\x1b[31mb.txt") << QStringLiteral("a[31mb.txt");
    // U+202E is a format character and is removed, so the displayed name shows its real ending.
    QTest::newRow("right-to-left override")
        << QStringLiteral("photo\u202Egpj.exe") << QStringLiteral("photogpj.exe");
    QTest::newRow("blanks") << QStringLiteral("  name.txt  ") << QStringLiteral("name.txt");
    // Example: 10,000 x and ".jpg" become 196 x and ".jpg", 200 characters in all.
    QTest::newRow("10,000 characters") << QString(QString(10000, u'x') + QStringLiteral(".jpg"))
                                       << QString(QString(196, u'x') + QStringLiteral(".jpg"));
    QTest::newRow("10,000 characters, no extension") << QString(10000, u'x') << QString(200, u'x');
}

void TestAttachmentStore::safeName()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(AttachmentStore::safeName(name), safe);
}

void TestAttachmentStore::longNamesFitTheFileSystem()
{
    // 200 characters of three UTF-8 bytes each would pass the 255-byte limit of the file system.
    const QString name = QString(300, QChar(0x65E5)) + QStringLiteral(".txt");
    const QString safe = AttachmentStore::safeName(name);
    QVERIFY(safe.endsWith(QStringLiteral(".txt")));
    // 240 bytes rather than 255 leaves room for a clash suffix.
    QVERIFY(safe.toUtf8().size() <= 240);
    TestRoot root;
    AttachmentStore store(root.file(QStringLiteral("EMailAttm")));
    QString error;
    // An empty path means failure, with the reason in error.
    const QString path = store.save(attachment(name, "data"), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(path).fileName(), safe);
    // The clash name needs room for " (2)" too.
    const QString second = store.save(attachment(name, "other"), &error);
    QVERIFY2(!second.isEmpty(), qPrintable(error));
    QVERIFY(QFileInfo(second).fileName().endsWith(QStringLiteral(" (2).txt")));
    QVERIFY(QFileInfo(second).fileName().toUtf8().size() <= 240);
}

// Each name would point outside the folder if taken as a path.
void TestAttachmentStore::savesInsideTheFolderOnly_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << QStringLiteral("../evil.txt");
    QTest::newRow("deep parent") << QStringLiteral("../../../../../../../../tmp/evil.txt");
    QTest::newRow("absolute") << QStringLiteral("/tmp/evil.txt");
    QTest::newRow("encoded") << QStringLiteral("..\\evil.txt");
}

// The file must land directly in the folder as evil.txt with the given bytes, and nothing must be
// written in the test root above it.
void TestAttachmentStore::savesInsideTheFolderOnly()
{
    QFETCH(QString, name);
    TestRoot root;
    const QString folder = root.file(QStringLiteral("EMailAttm"));
    AttachmentStore store(folder);
    QString error;
    const QString path = store.save(attachment(name, "payload"), &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("evil.txt")});
    QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(fileContents(path), QByteArray("payload"));
}

void TestAttachmentStore::clashGetsAFreeNameAndSameBytesAreReused()
{
    TestRoot root;
    const QString folder = root.file(QStringLiteral("EMailAttm"));
    // The folder is made before the store, so the user's own file exists when the first save
    // clashes.
    QVERIFY(QDir().mkpath(folder));
    {
        QFile existing(QDir(folder).filePath(QStringLiteral("Photo.jpg")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("the user's own photo");
    }
    AttachmentStore store(folder);
    QString error;
    // Different bytes under a taken name give "Photo (2).jpg" and leave the user's file untouched.
    const QString second = store.save(attachment(QStringLiteral("Photo.jpg"), "received"), &error);
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("Photo (2).jpg"));
    QCOMPARE(fileContents(QDir(folder).filePath(QStringLiteral("Photo.jpg"))),
             QByteArray("the user's own photo"));
    QCOMPARE(fileContents(second), QByteArray("received"));

    // The same bytes again: the file that holds them is reused, nothing new is written.
    QCOMPARE(store.save(attachment(QStringLiteral("Photo.jpg"), "received"), &error), second);
    // Matching bytes in the user's own file also count, so its path is returned.
    QCOMPARE(store.save(attachment(QStringLiteral("Photo.jpg"), "the user's own photo"), &error),
             QDir(folder).filePath(QStringLiteral("Photo.jpg")));
    // Neither repeat wrote a file: still the original and "Photo (2).jpg".
    QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);

    const QString third = store.save(attachment(QStringLiteral("Photo.jpg"), "third"), &error);
    QCOMPARE(QFileInfo(third).fileName(), QStringLiteral("Photo (3).jpg"));
    // "Photo" differs from "Photo.jpg", so it takes the bare name.
    const QString noExtension = store.save(attachment(QStringLiteral("Photo"), "x"), &error);
    QCOMPARE(QFileInfo(noExtension).fileName(), QStringLiteral("Photo"));
    // Without an extension the counter goes at the very end.
    const QString noExtension2 = store.save(attachment(QStringLiteral("Photo"), "y"), &error);
    QCOMPARE(QFileInfo(noExtension2).fileName(), QStringLiteral("Photo (2)"));
}

void TestAttachmentStore::refusesAnAttachmentOverTheLimit()
{
    TestRoot root;
    const QString folder = root.file(QStringLiteral("EMailAttm"));
    AttachmentStore store(folder);
    // 52428800 bytes is 50 × 1024 × 1024.
    QCOMPARE(store.maxBytes(), Q_INT64_C(52428800));
    store.setMaxBytes(10);
    QString error;
    // 11 bytes against a limit of 10: refused, the error names the limit and no file is left.
    QVERIFY(
        store.save(attachment(QStringLiteral("big.bin"), QByteArray(11, 'b')), &error).isEmpty());
    QVERIFY2(error.contains(QStringLiteral("10 bytes")), qPrintable(error));
    QVERIFY(!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("big.bin"))));
    error.clear();
    // Exactly 10 bytes passes, so the limit is inclusive; the cleared error staying empty shows
    // success leaves it alone.
    QVERIFY(
        !store.save(attachment(QStringLiteral("fits.bin"), QByteArray(10, 'b')), &error).isEmpty());
    QVERIFY(error.isEmpty());
}

QTEST_GUILESS_MAIN(TestAttachmentStore)
#include "tst_attachmentstore.moc"
