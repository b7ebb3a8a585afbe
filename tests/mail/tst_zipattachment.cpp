// SPDX-License-Identifier: GPL-3.0-or-later
// Zipping the attachment list into the file of the zip field: the entries, their names, order
// and bytes as Python's zipfile reads them, and what a missing folder or file leaves behind.
#include "TestRoot.h"

#include "mail/ZipAttachment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

namespace {

// Each entry of the archive as Python's zipfile sees it: name, method, bytes (base64).
QJsonArray zipEntries(const QString &zipPath)
{
    // Stderr is forwarded so Python's complaints show in the test log.
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // testzip() checks every entry's CRC. A failed assert gives a non-zero exit. compress_type is
    // the ZIP method number, where 8 means deflate.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import base64, json, sys, zipfile\n"
                                 "z = zipfile.ZipFile(sys.argv[1])\n"
                                 "assert z.testzip() is None\n"
                                 "print(json.dumps([{'name': i.filename, 'method': i.compress_type,"
                                 " 'data': base64.b64encode(z.read(i)).decode()}"
                                 " for i in z.infolist()]))\n"),
                  zipPath});
    // On timeout, failure or a crash the array is empty, so the callers' entry counts fail.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only if the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Repeated lines of the word, a space, a digit from 0 to 9 and a newline, so the content deflates
// well. compressible(10, "middle") is 90 bytes, from "middle 0\n" to "middle 9\n".
QByteArray compressible(int lines, const char *word)
{
    QByteArray bytes;
    for (int i = 0; i < lines; ++i)
        bytes += QByteArray(word) + ' ' + QByteArray::number(i % 10) + '\n';
    return bytes;
}

} // namespace

class TestZipAttachment : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { root.reset(); }

    void listedFilesBecomeOneZipUnderBareNamesInOrder_data();
    void listedFilesBecomeOneZipUnderBareNamesInOrder();
    void zipReplacesAnEarlierOne();
    void equalNamesGetFreeNames_data();
    void equalNamesGetFreeNames();
    void missingFolderIsReportedAndNothingWritten_data();
    void missingFolderIsReportedAndNothingWritten();
    void missingListedFileLeavesNoZipBehind();

private:
    std::unique_ptr<TestRoot> root;
    QStringList files;
    QList<QByteArray> contents;
};

void TestZipAttachment::init()
{
    // init runs before every test, so each test starts from a fresh root holding the same three
    // files.
    root = std::make_unique<TestRoot>();
    QVERIFY(QDir(root->path()).mkpath(QStringLiteral("Pictures/Trip")));
    QVERIFY(QDir(root->path()).mkpath(QStringLiteral("Music")));
    // Deliberately not in alphabetical order and spread over two folders. The zip must keep this
    // order and drop the folders. files and contents are matched by index.
    files = {root->file(QStringLiteral("Pictures/Trip/zebra.jpg")),
             root->file(QStringLiteral("Music/alpha song.mp3")),
             root->file(QStringLiteral("Pictures/middle.txt"))};
    contents = {compressible(3000, "zebra"), compressible(2000, "alpha"),
                compressible(10, "middle")};
    for (int i = 0; i < files.size(); ++i)
        QVERIFY(writeFile(files.at(i), contents.at(i)));
}

void TestZipAttachment::listedFilesBecomeOneZipUnderBareNamesInOrder_data()
{
    QTest::addColumn<QString>("zipName");
    QTest::addColumn<bool>("fullPath");

    QTest::newRow("a full path") << QStringLiteral("Out/Attach.zip") << true;
    QTest::newRow("a bare name: the working folder") << QStringLiteral("Attach.zip") << false;
}

void TestZipAttachment::listedFilesBecomeOneZipUnderBareNamesInOrder()
{
    QFETCH(QString, zipName);
    QFETCH(bool, fullPath);

    QVERIFY(QDir(root->path()).mkpath(QStringLiteral("Out")));
    // With a bare name, reading the zip back at root->file(zipName) relies on the working folder
    // being the root.
    const QString zipPath = fullPath ? root->file(zipName) : zipName;
    // One listed as the tab lists a file of the working folder: its bare name.
    QVERIFY(writeFile(root->file(QStringLiteral("local.dat")), "local bytes"));
    // The fourth entry is given as a bare name, not a path.
    const QStringList listed = files + QStringList{QStringLiteral("local.dat")};
    const ZipAttachmentResult result = CreateZipAttachment(zipPath, listed);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QVERIFY(!result.folderMissing);

    const QJsonArray entries = zipEntries(root->file(zipName));
    // Three files from init plus local.dat, in the listed order.
    QCOMPARE(entries.size(), 4);
    const QStringList names = {QStringLiteral("zebra.jpg"), QStringLiteral("alpha song.mp3"),
                               QStringLiteral("middle.txt"), QStringLiteral("local.dat")};
    const QList<QByteArray> bytes = contents + QList<QByteArray>{"local bytes"};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        QCOMPARE(entry.value(QStringLiteral("name")).toString(), names.at(i));
        QCOMPARE(QByteArray::fromBase64(entry.value(QStringLiteral("data")).toString().toLatin1()),
                 bytes.at(i));
    }
    // Text that shrinks is deflated.
    QCOMPARE(entries.at(0).toObject().value(QStringLiteral("method")).toInt(), 8);
    // Only the two large files are checked for method 8. middle.txt is 90 bytes and may be stored.
    QCOMPARE(entries.at(1).toObject().value(QStringLiteral("method")).toInt(), 8);
}

void TestZipAttachment::zipReplacesAnEarlierOne()
{
    const QString zipPath = root->file(QStringLiteral("Attach.zip"));
    QVERIFY(CreateZipAttachment(zipPath, files).ok());
    // The second call lists one file: a single entry proves the old archive was replaced, not
    // added to.
    QVERIFY(CreateZipAttachment(zipPath, {files.at(2)}).ok());
    const QJsonArray entries = zipEntries(zipPath);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.at(0).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("middle.txt"));
}

void TestZipAttachment::equalNamesGetFreeNames_data()
{
    QTest::addColumn<QStringList>("listed"); // under the root; a repeat is the same file
    QTest::addColumn<QStringList>("names");  // the entries, in order

    // Splits a space-separated list.
    const auto l = [](const char *text) { return QString::fromLatin1(text).split(u' '); };
    QTest::newRow("two folders") << l("Cam1/IMG_0001.jpg Cam2/IMG_0001.jpg")
                                 << l("IMG_0001.jpg IMG_0001-2.jpg");
    // The third file's own name is already taken by the second entry, so "-2" is inserted again
    // before the extension.
    QTest::newRow("a name that looks numbered")
        << l("Cam1/IMG_0001.jpg Cam2/IMG_0001.jpg Cam3/IMG_0001-2.jpg")
        << l("IMG_0001.jpg IMG_0001-2.jpg IMG_0001-2-2.jpg");
    // Names differing only in case clash too. The new name keeps the file's own case.
    QTest::newRow("names differing in case")
        << l("Cam1/IMG_0001.jpg Cam2/img_0001.JPG") << l("IMG_0001.jpg img_0001-2.JPG");
    // Without an extension, the suffix goes at the end.
    QTest::newRow("no extension") << l("Cam1/README Cam2/README") << l("README README-2");
    // The same path listed twice gives one entry, not a numbered copy.
    QTest::newRow("one file twice") << l("Cam1/IMG_0001.jpg Cam2/IMG_0001.jpg Cam1/IMG_0001.jpg")
                                    << l("IMG_0001.jpg IMG_0001-2.jpg");
}

void TestZipAttachment::equalNamesGetFreeNames()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, names);

    QStringList paths;
    QList<QByteArray> expected;
    for (const QString &file : std::as_const(listed)) {
        const QString path = root->file(file);
        // Each distinct path is written once. Each file gets its own word and length, so mixed-up
        // bytes would show. expected thus has one item per distinct file.
        if (!paths.contains(path)) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            expected << compressible(500 + int(expected.size()), qPrintable(file));
            QVERIFY(writeFile(path, expected.last()));
        }
        // Repeats are still passed to CreateZipAttachment.
        paths << path;
    }
    const QString zipPath = root->file(QStringLiteral("Attach.zip"));
    const ZipAttachmentResult result = CreateZipAttachment(zipPath, paths);
    QVERIFY2(result.ok(), qPrintable(result.error));

    const QJsonArray entries = zipEntries(zipPath);
    QCOMPARE(entries.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        QCOMPARE(entry.value(QStringLiteral("name")).toString(), names.at(i));
        QCOMPARE(QByteArray::fromBase64(entry.value(QStringLiteral("data")).toString().toLatin1()),
                 expected.at(i));
    }
    // Info-ZIP unpacks them side by side.
    QProcess unzip;
    // The names must not clash on disk either: unzip exits 0 and leaves exactly the expected
    // files.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), zipPath, QStringLiteral("-d"),
                                          root->file(QStringLiteral("out"))});
    QVERIFY(unzip.waitForFinished(60000));
    QCOMPARE(unzip.exitCode(), 0);
    // QDir::Name and QStringList::sort both order case-sensitively, so the two lists are
    // comparable.
    QCOMPARE(QDir(root->file(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name), [&] {
        QStringList sorted = names;
        sorted.sort();
        return sorted;
    }());
}

void TestZipAttachment::missingFolderIsReportedAndNothingWritten_data()
{
    QTest::addColumn<QString>("relative");

    QTest::newRow("folder missing") << QStringLiteral("NoSuchFolder/Attach.zip");
    QTest::newRow("deeper folder missing") << QStringLiteral("Pictures/Gone/Deeper/Attach.zip");
    // A file standing where the folder should be counts as a missing folder too.
    QTest::newRow("a file where the folder should be")
        << QStringLiteral("Pictures/middle.txt/Attach.zip");
}

void TestZipAttachment::missingFolderIsReportedAndNothingWritten()
{
    QFETCH(QString, relative);

    // Snapshot of the root, including hidden entries, so any created folder or temporary file
    // would show afterwards.
    const QStringList before = QDir(root->path()).entryList(QDir::AllEntries | QDir::Hidden);
    const ZipAttachmentResult result = CreateZipAttachment(root->file(relative), files);
    QVERIFY(result.folderMissing);
    QVERIFY(!result.ok());
    QVERIFY(!QFileInfo::exists(root->file(relative)));
    QCOMPARE(QDir(root->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
}

void TestZipAttachment::missingListedFileLeavesNoZipBehind()
{
    const QString zipPath = root->file(QStringLiteral("Attach.zip"));
    const QString missing = root->file(QStringLiteral("Pictures/not-there.jpg"));
    const ZipAttachmentResult result =
        CreateZipAttachment(zipPath, {files.at(0), missing, files.at(1)});
    QVERIFY(!result.ok());
    // folderMissing stays false; only the error, which names the missing path, tells the caller
    // what happened.
    QVERIFY(!result.folderMissing);
    QVERIFY2(result.error.contains(missing), qPrintable(result.error));
    QVERIFY(!QFileInfo::exists(zipPath));
    // Nor any half-written file beside it.
    QCOMPARE(QDir(root->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({QStringLiteral("Music"), QStringLiteral("Pictures")}));
}

QTEST_GUILESS_MAIN(TestZipAttachment)
#include "tst_zipattachment.moc"
