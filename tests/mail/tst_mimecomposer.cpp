// SPDX-License-Identifier: GPL-3.0-or-later
// The message the EMail tab sends, as bytes: its headers and address lists, encoded names and
// subjects, the text, attached files and forwarded parts, and what stops it from being built.
// Every message is read back by Python's email package, a reader independent of the writer.
#include "SmtpTestServer.h"
#include "TestRoot.h"

#include "platform/mailwire/MimeComposer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

namespace {

// Builds one address in the shape readWithPython reports it, {name, address}; an empty name stands
// for an address written without a display name.
QJsonObject person(const QString &name, const QString &address)
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("address"), address}};
}

// A message that composes without error: a sender with a display name, one recipient, an ASCII
// subject and an LF-ended body. Each test changes the fields its case is about.
OutgoingMail plainMail()
{
    OutgoingMail mail;
    mail.from = QStringLiteral("Ann Example <ann@example.com>");
    mail.to = QStringLiteral("bob@example.com");
    mail.subject = QStringLiteral("Photos");
    mail.body = QStringLiteral("Hello Bob,\nhere they are.\n");
    return mail;
}

// Returns the bytes written so the caller can keep them as the expected attachment content, or an
// empty array when the file can't be opened or is written short; callers test for empty.
QByteArray writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return bytes;
}

// A seeded QRandomGenerator gives the same bytes for the same seed on every run, and bounded(256)
// draws from all byte values 0 to 255, not just printable ones.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// readWithPython hands each part's decoded payload back as base64 text under "data"; this turns it
// into raw bytes for exact comparison.
QByteArray partData(const QJsonObject &part)
{
    return QByteArray::fromBase64(part.value(QStringLiteral("data")).toString().toLatin1());
}

} // namespace

class TestMimeComposer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A new TestRoot is made before each test function and reset after it; the attachment files
    // below are named through its file() and path().
    void init() { root = std::make_unique<TestRoot>(); }
    void cleanup() { root.reset(); }

    void addressListsKeepEveryAddressAndName_data();
    void addressListsKeepEveryAddressAndName();
    void envelopeIsFromAddressAndEveryToAndCc();
    void nonAsciiSubjectAndNamesAreEncoded_data();
    void nonAsciiSubjectAndNamesAreEncoded();
    void messageWithoutPartsIsPlainUtf8Text();
    void dateAndMessageIdUseTheSendersOwnDomain_data();
    void dateAndMessageIdUseTheSendersOwnDomain();
    void linesEndInCrLf();

    void attachedFilesArriveByteForByteUnderBareNames();
    void forwardedPartsFollowTheFiles();
    void missingAttachmentStopsTheMessage();
    void oversizedMessageIsRefused_data();
    void oversizedMessageIsRefused();

    void lineBreakInAHeaderFieldIsRefused_data();
    void lineBreakInAHeaderFieldIsRefused();
    void unreadableAddressIsNamed_data();
    void unreadableAddressIsNamed();

private:
    std::unique_ptr<TestRoot> root;
};

void TestMimeComposer::addressListsKeepEveryAddressAndName_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QJsonArray>("expected");

    QTest::newRow("comma") << QStringLiteral("bob@example.com, carl@example.com")
                           << QJsonArray{person({}, QStringLiteral("bob@example.com")),
                                         person({}, QStringLiteral("carl@example.com"))};
    // A trailing separator must not produce an empty third entry.
    QTest::newRow("semicolon, trailing one as the options fill leaves it")
        << QStringLiteral("bob@example.com;carl@example.com;")
        << QJsonArray{person({}, QStringLiteral("bob@example.com")),
                      person({}, QStringLiteral("carl@example.com"))};
    // The comma inside the quoted name must not split the entry, and the quotes must not remain in
    // the decoded name.
    QTest::newRow("display names, one with a comma inside quotes")
        << QStringLiteral("Bob Example <bob@example.com>; \"Example, Carl\" <carl@example.com>")
        << QJsonArray{person(QStringLiteral("Bob Example"), QStringLiteral("bob@example.com")),
                      person(QStringLiteral("Example, Carl"), QStringLiteral("carl@example.com"))};
    QTest::newRow("non-ASCII display names")
        << QStringLiteral("Jörg Müller <joerg@example.com>, 山田太郎 <taro@example.com>")
        << QJsonArray{person(QStringLiteral("Jörg Müller"), QStringLiteral("joerg@example.com")),
                      person(QStringLiteral("山田太郎"), QStringLiteral("taro@example.com"))};
    // Empty entries between repeated separators are dropped, and a bare <address> comes back with
    // an empty name.
    QTest::newRow("mixed separators and blanks")
        << QStringLiteral(" bob@example.com ;; , <carl@example.com> ")
        << QJsonArray{person({}, QStringLiteral("bob@example.com")),
                      person({}, QStringLiteral("carl@example.com"))};
}

// One field string goes into To, CC and Reply-To, so each row checks that all three lists are
// parsed alike. From keeps plainMail's value and must come back unchanged, and Python's defects
// list must be empty, so the header passes Python's parser without complaint, not merely well
// enough to be read.
void TestMimeComposer::addressListsKeepEveryAddressAndName()
{
    QFETCH(QString, field);
    QFETCH(QJsonArray, expected);

    OutgoingMail mail = plainMail();
    mail.to = field;
    mail.cc = field;
    mail.replyTo = field;
    const ComposedMail composed = MimeComposer().compose(mail);
    QVERIFY2(composed.ok(), qPrintable(composed.error));
    const QJsonObject read = readWithPython(composed.message);
    QCOMPARE(read.value(QStringLiteral("to")).toArray(), expected);
    QCOMPARE(read.value(QStringLiteral("cc")).toArray(), expected);
    QCOMPARE(read.value(QStringLiteral("reply_to")).toArray(), expected);
    QCOMPARE(read.value(QStringLiteral("from")).toArray(),
             QJsonArray{person(QStringLiteral("Ann Example"), QStringLiteral("ann@example.com"))});
    QCOMPARE(read.value(QStringLiteral("defects")).toArray(), QJsonArray());
}

void TestMimeComposer::envelopeIsFromAddressAndEveryToAndCc()
{
    OutgoingMail mail = plainMail();
    mail.replyTo = QStringLiteral("reply@example.com");
    mail.to = QStringLiteral("Bob <bob@example.com>; carl@example.com");
    mail.cc = QStringLiteral("dora@example.com, Bob Again <BOB@example.com>");
    const ComposedMail composed = MimeComposer().compose(mail);
    QVERIFY2(composed.ok(), qPrintable(composed.error));
    // The envelope sender is the bare address from From, with the display name "Ann Example"
    // dropped.
    QCOMPARE(composed.envelope.sender, QStringLiteral("ann@example.com"));
    // Reply-To is no recipient; an address given twice is sent to once.
    QCOMPARE(composed.envelope.recipients,
             QStringList({QStringLiteral("bob@example.com"), QStringLiteral("carl@example.com"),
                          QStringLiteral("dora@example.com")}));

    // With To and CC both empty only Reply-To is left, and it counts as no recipient, so
    // composition fails and leaves message empty.
    mail.to.clear();
    mail.cc.clear();
    const ComposedMail nobody = MimeComposer().compose(mail);
    QVERIFY(!nobody.ok());
    QVERIFY2(nobody.error.contains(QStringLiteral("no recipient")), qPrintable(nobody.error));
    QVERIFY(nobody.message.isEmpty());

    mail = plainMail();
    // From must hold exactly one address; two are refused with an error that names the field.
    mail.from = QStringLiteral("ann@example.com, bea@example.com");
    const ComposedMail twoSenders = MimeComposer().compose(mail);
    QVERIFY2(twoSenders.error.contains(QStringLiteral("The From field")),
             qPrintable(twoSenders.error));
    QVERIFY(twoSenders.message.isEmpty());
}

void TestMimeComposer::nonAsciiSubjectAndNamesAreEncoded_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("name");

    QTest::newRow("ASCII") << QStringLiteral("Send Slide Show - Summer") << QStringLiteral("Ann");
    QTest::newRow("German") << QStringLiteral("Grüße aus Köln") << QStringLiteral("Jörg Müller");
    QTest::newRow("Japanese") << QStringLiteral("夏の写真") << QStringLiteral("山田太郎");
    // A subject this long can't fit on one header line within the limit checked below, so the row
    // makes the composer fold it.
    QTest::newRow("long enough to be folded")
        << QStringLiteral("Ein sehr langer Betreff über die Ferien am Meer, mit vielen Wörtern, "
                          "die über eine Zeile hinausgehen – ÄÖÜ äöü ß")
        << QStringLiteral("Zoë Ångström-Øster");
}

void TestMimeComposer::nonAsciiSubjectAndNamesAreEncoded()
{
    QFETCH(QString, subject);
    QFETCH(QString, name);

    OutgoingMail mail = plainMail();
    mail.subject = subject;
    mail.from = name + QStringLiteral(" <ann@example.com>");
    const ComposedMail composed = MimeComposer().compose(mail);
    QVERIFY2(composed.ok(), qPrintable(composed.error));
    const QByteArray head = composed.message.left(composed.message.indexOf("\r\n\r\n"));
    // Every header byte below 0x80 means non-ASCII subjects and names must be carried encoded, not
    // as raw UTF-8.
    for (const char c : head)
        QVERIFY2(uchar(c) < 0x80, "a header holds an 8-bit byte");
    // 998 is the line length limit of RFC 5322; splitting on '\n' leaves the '\r' on each piece,
    // so the check counts it as one of the 998.
    for (const QByteArray &line : head.split('\n'))
        QVERIFY2(line.size() <= 998, "a header line is longer than the limit");
    // The header Python decodes must equal the original subject and name, so the encoding loses
    // nothing.
    const QJsonObject read = readWithPython(composed.message);
    QCOMPARE(read.value(QStringLiteral("subject")).toString(), subject);
    QCOMPARE(read.value(QStringLiteral("from")).toArray(),
             QJsonArray{person(name, QStringLiteral("ann@example.com"))});
}

void TestMimeComposer::messageWithoutPartsIsPlainUtf8Text()
{
    OutgoingMail mail = plainMail();
    // The body has umlauts, an en dash and a line holding only ".", and its decoded payload must
    // still equal the body's UTF-8 bytes exactly.
    mail.body = QStringLiteral("Hallo,\nhier ist der Text – mit Umlauten: äöü.\n.\nEnde\n");
    const ComposedMail composed = MimeComposer().compose(mail);
    QVERIFY2(composed.ok(), qPrintable(composed.error));
    const QJsonObject read = readWithPython(composed.message);
    // With no attachments the message is a single text/plain part, not multipart, and carries no
    // Content-Disposition.
    QCOMPARE(read.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
    QCOMPARE(read.value(QStringLiteral("mime_version")).toString(), QStringLiteral("1.0"));
    const QJsonArray parts = read.value(QStringLiteral("parts")).toArray();
    QCOMPARE(parts.size(), 1);
    const QJsonObject text = parts.at(0).toObject();
    QCOMPARE(text.value(QStringLiteral("charset")).toString(), QStringLiteral("utf-8"));
    QCOMPARE(text.value(QStringLiteral("disposition")).toString(), QString());
    // Python's decoder gives text lines with LF ends; the wire form is checked in linesEndInCrLf.
    QCOMPARE(partData(text), mail.body.toUtf8());
}

void TestMimeComposer::dateAndMessageIdUseTheSendersOwnDomain_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("domain");

    QTest::newRow("the sender's domain")
        << QStringLiteral("Ann <ann@mail.example.com>") << QStringLiteral("mail.example.com");
    // The non-ASCII domain is expected in its punycode form, since the header is ASCII only.
    QTest::newRow("an international domain in its ASCII form")
        << QStringLiteral("ann@bücher.example") << QStringLiteral("xn--bcher-kva.example");
    QTest::newRow("an address literal gives localhost")
        << QStringLiteral("ann@[192.0.2.1]") << QStringLiteral("localhost");
}

void TestMimeComposer::dateAndMessageIdUseTheSendersOwnDomain()
{
    QFETCH(QString, from);
    QFETCH(QString, domain);

    OutgoingMail mail = plainMail();
    mail.from = from;
    // The Date header holds whole seconds, so the lower bound is moved back one second here and
    // another at the check, and the upper bound sits one second past the moment of checking.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const ComposedMail first = MimeComposer().compose(mail);
    const ComposedMail second = MimeComposer().compose(mail);
    QVERIFY2(first.ok(), qPrintable(first.error));
    QVERIFY2(second.ok(), qPrintable(second.error));
    const QJsonObject one = readWithPython(first.message);
    const QJsonObject two = readWithPython(second.message);

    // A Message-ID must be 32 lowercase hex digits, "@", and the domain; two compositions must
    // give different ids.
    static const QRegularExpression idForm(QStringLiteral("^<[0-9a-f]{32}@([^>]+)>$"));
    const QRegularExpressionMatch id =
        idForm.match(one.value(QStringLiteral("message_id")).toString());
    QVERIFY2(id.hasMatch(), qPrintable(one.value(QStringLiteral("message_id")).toString()));
    QCOMPARE(id.captured(1), domain);
    QVERIFY(one.value(QStringLiteral("message_id")) != two.value(QStringLiteral("message_id")));

    const QDateTime date =
        QDateTime::fromString(one.value(QStringLiteral("date")).toString(), Qt::RFC2822Date);
    QVERIFY2(date.isValid(), qPrintable(one.value(QStringLiteral("date")).toString()));
    QVERIFY(date >= before.addSecs(-1));
    QVERIFY(date <= QDateTime::currentDateTimeUtc().addSecs(1));
}

void TestMimeComposer::linesEndInCrLf()
{
    OutgoingMail mail = plainMail();
    // The body mixes an LF, a CRLF, a lone CR and no final break; each kind must leave as CRLF.
    mail.body = QStringLiteral("one\ntwo\r\nthree\rfour");
    mail.attachmentPaths << root->file(QStringLiteral("notes.txt"));
    QVERIFY(!writeFile(mail.attachmentPaths.first(), "a\nb\n").isEmpty());
    const ComposedMail composed = MimeComposer().compose(mail);
    QVERIFY2(composed.ok(), qPrintable(composed.error));
    // bareLf finds an LF with no CR before it, and bareCr a CR with no LF after it; fromLatin1
    // maps each byte to one character, so the patterns see the raw bytes.
    static const QRegularExpression bareLf(QStringLiteral("[^\\r]\\n"));
    static const QRegularExpression bareCr(QStringLiteral("\\r[^\\n]"));
    const QString text = QString::fromLatin1(composed.message);
    QVERIFY(!text.contains(bareLf));
    QVERIFY(!text.contains(bareCr));
    const QJsonArray parts =
        readWithPython(composed.message).value(QStringLiteral("parts")).toArray();
    // Turning CRLF back into LF must give four lines, which shows the lone CR became a line break
    // too and nothing was added or dropped.
    QCOMPARE(partData(parts.at(0).toObject()).replace("\r\n", "\n"),
             QByteArray("one\ntwo\nthree\nfour"));
    // An attached file is sent as it is on disk, line ends and all.
    QCOMPARE(partData(parts.at(1).toObject()), QByteArray("a\nb\n"));
}

void TestMimeComposer::attachedFilesArriveByteForByteUnderBareNames()
{
    QVERIFY(QDir(root->path()).mkpath(QStringLiteral("Pictures/Summer")));
    // The PNG is written by QImage, so the attachment is a real image file whose type must come
    // out as image/png.
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    const QString png = root->file(QStringLiteral("Pictures/Summer/beach.png"));
    QVERIFY(picture.save(png));
    const QByteArray pngBytes = fileContents(png);
    // 70001 leaves a remainder of 2 when divided by 3, so its base64 ends in one "=" pad, and the
    // size spans many encoded lines.
    const QByteArray zipBytes =
        writeFile(root->file(QStringLiteral("Transfer2.Zip")), randomBytes(70001, 7));
    const QByteArray accented =
        writeFile(root->file(QStringLiteral("Pictures/Grüße vom Strand.pdf")),
                  "%PDF-1.4\n" + randomBytes(300, 9));
    QVERIFY(!zipBytes.isEmpty() && !accented.isEmpty());

    OutgoingMail mail = plainMail();
    // The listed names as the tab has them: a full path, a bare name in the working folder.
    mail.attachmentPaths = {png, QStringLiteral("Transfer2.Zip"),
                            root->file(QStringLiteral("Pictures/Grüße vom Strand.pdf"))};
    const ComposedMail composed = MimeComposer().compose(mail);
    QVERIFY2(composed.ok(), qPrintable(composed.error));
    const QJsonObject read = readWithPython(composed.message);
    QCOMPARE(read.value(QStringLiteral("content_type")).toString(),
             QStringLiteral("multipart/mixed"));
    const QJsonArray parts = read.value(QStringLiteral("parts")).toArray();
    // Four parts: the text first, then the three files in the order they were listed.
    QCOMPARE(parts.size(), 4);

    const QJsonObject text = parts.at(0).toObject();
    QCOMPARE(text.value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
    QCOMPARE(text.value(QStringLiteral("filename")).toString(), QString());
    // Inside the multipart message the text part is expected with CRLF line ends.
    QCOMPARE(partData(text), QByteArray("Hello Bob,\r\nhere they are.\r\n"));

    const struct
    {
        QString name;
        QString type;
        QByteArray bytes;
    } expected[] = {
        {QStringLiteral("beach.png"), QStringLiteral("image/png"), pngBytes},
        {QStringLiteral("Transfer2.Zip"), QStringLiteral("application/zip"), zipBytes},
        {QStringLiteral("Grüße vom Strand.pdf"), QStringLiteral("application/pdf"), accented}};
    // The type is expected from the extension whatever its case, so ".Zip" gives application/zip,
    // and each file name comes back without its folders.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject part = parts.at(i + 1).toObject();
        QCOMPARE(part.value(QStringLiteral("filename")).toString(), expected[i].name);
        QCOMPARE(part.value(QStringLiteral("content_type")).toString(), expected[i].type);
        QCOMPARE(part.value(QStringLiteral("disposition")).toString(),
                 QStringLiteral("attachment"));
        QCOMPARE(part.value(QStringLiteral("transfer_encoding")).toString(),
                 QStringLiteral("base64"));
        QCOMPARE(partData(part), expected[i].bytes);
    }
    // The non-ASCII name travels as an RFC 2231 parameter: the whole message is 7-bit.
    QVERIFY(composed.message.contains("filename*="));
    for (const char c : composed.message)
        QVERIFY2(uchar(c) < 0x80, "the message holds an 8-bit byte");
    // The folder name "Summer" from the PNG's path must appear nowhere in the message, so the full
    // path isn't written into any header.
    QVERIFY(!composed.message.contains("Summer"));
}

void TestMimeComposer::forwardedPartsFollowTheFiles()
{
    const QByteArray fileBytes =
        writeFile(root->file(QStringLiteral("a.jpg")), randomBytes(500, 1));
    QVERIFY(!fileBytes.isEmpty());
    OutgoingMail mail = plainMail();
    mail.attachmentPaths = {root->file(QStringLiteral("a.jpg"))};
    // Each forwarded entry is a name, a MIME type and the data; the last three test a path with a
    // line break, an empty name with a type that can't be read, and a type with an injected
    // header.
    mail.forwarded = {
        {QStringLiteral("report.pdf"), QStringLiteral("application/pdf"), randomBytes(2000, 2)},
        // A name from someone else's message: only its last component is kept.
        {QStringLiteral("../../etc/évil\nname.txt"), QStringLiteral("text/plain; charset=utf-8"),
         QByteArray("forwarded text\n")},
        {QString(), QStringLiteral("not a type"), randomBytes(10, 3)},
        {QStringLiteral("x.bin"), QStringLiteral("image/png;\r\nBcc: eve@example.com"),
         randomBytes(10, 4)},
    };
    const ComposedMail composed = MimeComposer().compose(mail);
    QVERIFY2(composed.ok(), qPrintable(composed.error));
    const QJsonArray parts =
        readWithPython(composed.message).value(QStringLiteral("parts")).toArray();
    // Six parts: the text, the one attached file, then the four forwarded parts in their given
    // order, after the files.
    QCOMPARE(parts.size(), 6);
    QCOMPARE(parts.at(1).toObject().value(QStringLiteral("filename")).toString(),
             QStringLiteral("a.jpg"));
    QCOMPARE(partData(parts.at(1).toObject()), fileBytes);

    // "../../etc/évil\nname.txt" keeps only "évil name.txt" with its line break turned into "_";
    // an empty name gives no filename; a type that can't be read, or one with a line break,
    // becomes application/octet-stream, and "text/plain; charset=utf-8" is reported by Python
    // without its parameter.
    const QStringList names = {QStringLiteral("report.pdf"), QStringLiteral("évil_name.txt"),
                               QString(), QStringLiteral("x.bin")};
    const QStringList types = {QStringLiteral("application/pdf"), QStringLiteral("text/plain"),
                               QStringLiteral("application/octet-stream"),
                               QStringLiteral("application/octet-stream")};
    for (int i = 0; i < 4; ++i) {
        const QJsonObject part = parts.at(i + 2).toObject();
        QCOMPARE(part.value(QStringLiteral("filename")).toString(), names.at(i));
        QCOMPARE(part.value(QStringLiteral("content_type")).toString(), types.at(i));
        QCOMPARE(partData(part), mail.forwarded.at(i).data);
    }
    // The Bcc line hidden in the last type must not reach the message.
    QVERIFY(!composed.message.contains("eve@example.com"));
}

void TestMimeComposer::missingAttachmentStopsTheMessage()
{
    QVERIFY(!writeFile(root->file(QStringLiteral("here.jpg")), "x").isEmpty());
    OutgoingMail mail = plainMail();
    const QString missing = root->file(QStringLiteral("gone.jpg"));
    // The first file exists and the second doesn't; one missing file refuses the whole message,
    // with the missing path named in the error.
    mail.attachmentPaths = {root->file(QStringLiteral("here.jpg")), missing};
    const ComposedMail composed = MimeComposer().compose(mail);
    QVERIFY(!composed.ok());
    QVERIFY2(composed.error.contains(missing), qPrintable(composed.error));
    QVERIFY(composed.message.isEmpty());
    // The envelope is left empty as well, so a failed composition returns nothing that could be
    // sent.
    QVERIFY(composed.envelope.recipients.isEmpty());
}

void TestMimeComposer::oversizedMessageIsRefused_data()
{
    QTest::addColumn<qint64>("maxMessage");
    QTest::addColumn<qint64>("maxAttachment");
    QTest::addColumn<QString>("reason");

    // big.bin has 10000 bytes, one more than the 9999 attachment limit, while small.bin fits.
    QTest::newRow("one file over the attachment limit")
        << qint64(10'000'000) << qint64(9999)
        << QStringLiteral("big.bin is larger than 9999 bytes");
    // The files total 19000 raw bytes, under 20000, but base64 alone makes them 12000 + 13336 =
    // 25336 characters, so this row expects the limit to apply to the composed message.
    QTest::newRow("files together over the message limit")
        << qint64(20000) << qint64(10'000'000)
        << QStringLiteral("message would be larger than 20000 bytes");
}

void TestMimeComposer::oversizedMessageIsRefused()
{
    QFETCH(qint64, maxMessage);
    QFETCH(qint64, maxAttachment);
    QFETCH(QString, reason);

    QVERIFY(!writeFile(root->file(QStringLiteral("big.bin")), randomBytes(10000, 4)).isEmpty());
    QVERIFY(!writeFile(root->file(QStringLiteral("small.bin")), randomBytes(9000, 5)).isEmpty());
    OutgoingMail mail = plainMail();
    mail.attachmentPaths = {root->file(QStringLiteral("small.bin")),
                            root->file(QStringLiteral("big.bin"))};
    // The limits are passed as {maximum message size, maximum attachment size}; the default
    // constructor used elsewhere takes none.
    const ComposedMail composed = MimeComposer({maxMessage, maxAttachment}).compose(mail);
    QVERIFY(!composed.ok());
    QVERIFY2(composed.error.contains(reason), qPrintable(composed.error));
    QVERIFY(composed.message.isEmpty());
    // The same files within the limits go out.
    QVERIFY(MimeComposer({100000, 20000}).compose(mail).ok());
}

void TestMimeComposer::lineBreakInAHeaderFieldIsRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");

    // Each row puts a CRLF, a bare LF or a bare CR into one field, followed by a Bcc line; all
    // three kinds must be refused.
    const QString smuggled = QStringLiteral("\r\nBcc: eve@example.com");
    QTest::newRow("From") << QStringLiteral("From") << QStringLiteral("ann@example.com") + smuggled;
    QTest::newRow("Reply-To") << QStringLiteral("Reply-To")
                              << QStringLiteral("ann@example.com") + smuggled;
    QTest::newRow("To") << QStringLiteral("To") << QStringLiteral("bob@example.com") + smuggled;
    QTest::newRow("CC, a bare LF")
        << QStringLiteral("CC") << QStringLiteral("carl@example.com\nBcc: eve@example.com");
    QTest::newRow("Subject") << QStringLiteral("Subject") << QStringLiteral("Hi") + smuggled;
    QTest::newRow("Subject, a bare CR") << QStringLiteral("Subject") << QStringLiteral("Hi\rthere");
    // A line break is refused even inside a quoted display name, where an address-list parser
    // might otherwise keep it as part of the name.
    QTest::newRow("To, inside a display name")
        << QStringLiteral("To")
        << QStringLiteral("\"Bob\r\nBcc: eve@example.com\" <bob@example.com>");
}

void TestMimeComposer::lineBreakInAHeaderFieldIsRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, value);

    OutgoingMail mail = plainMail();
    // Maps the row's field label onto the OutgoingMail member; any other label means Subject.
    if (field == QStringLiteral("From"))
        mail.from = value;
    else if (field == QStringLiteral("Reply-To"))
        mail.replyTo = value;
    else if (field == QStringLiteral("To"))
        mail.to = value;
    else if (field == QStringLiteral("CC"))
        mail.cc = value;
    else
        mail.subject = value;
    const ComposedMail composed = MimeComposer().compose(mail);
    QVERIFY(!composed.ok());
    // The error names the field by the label the rows use, such as "The CC field", and says why,
    // with "line break".
    QVERIFY2(composed.error.contains(QStringLiteral("The %1 field").arg(field)),
             qPrintable(composed.error));
    QVERIFY2(composed.error.contains(QStringLiteral("line break")), qPrintable(composed.error));
    QVERIFY(composed.message.isEmpty());
    // With the message empty the injected Bcc can't appear; this guards against a partial message
    // being returned with the error.
    QVERIFY(!composed.message.contains("eve@example.com"));
}

void TestMimeComposer::unreadableAddressIsNamed_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("named");

    // The first entry is valid, yet the second, "carl", still stops the message and is quoted in
    // the error.
    QTest::newRow("no at sign") << QStringLiteral("bob@example.com; carl")
                                << QStringLiteral("carl");
    QTest::newRow("a name without address")
        << QStringLiteral("Carl Example") << QStringLiteral("Carl Example");
    QTest::newRow("nothing before the at sign")
        << QStringLiteral("@example.com") << QStringLiteral("@example.com");
}

void TestMimeComposer::unreadableAddressIsNamed()
{
    QFETCH(QString, to);
    QFETCH(QString, named);

    OutgoingMail mail = plainMail();
    mail.to = to;
    const ComposedMail composed = MimeComposer().compose(mail);
    QVERIFY(!composed.ok());
    QVERIFY2(composed.error.contains(QStringLiteral("The To field")), qPrintable(composed.error));
    // The bad entry is quoted in double quotes, so a user can find it in a long list.
    QVERIFY2(composed.error.contains(QLatin1Char('"') + named + QLatin1Char('"')),
             qPrintable(composed.error));
    QVERIFY(composed.message.isEmpty());
}

QTEST_MAIN(TestMimeComposer)
#include "tst_mimecomposer.moc"
