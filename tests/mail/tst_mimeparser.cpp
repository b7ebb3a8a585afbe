// SPDX-License-Identifier: GPL-3.0-or-later
// Messages as mail programs write them, read into MailMessage: addresses, decoded names, parts in
// order through nested multiparts; malformed mail as it arrives, read for what it holds; and
// hostile messages that must be read without harm.
#include "mail/AttachmentStore.h"
#include "platform/mailwire/MimeParser.h"

#include <QFile>
#include <QTest>
#include <QTimeZone>

namespace {

// Reads a file from the fixture folder. MAIL_FIXTURES must be a string literal so that it can join
// "/" at compile time. A missing or unreadable file gives an empty array, and the slots that check
// isEmpty turn that into a failure rather than a parse refusal.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(MAIL_FIXTURES "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Collects attachment file names in the order the parser stored them, so comparing the list also
// checks part order.
QStringList names(const MailMessage &message)
{
    QStringList out;
    for (const MailAttachment &attachment : message.attachments)
        out.append(attachment.fileName);
    return out;
}

// The text the message panel shows: the last text part, else the message's own body.
QString shownText(const MailMessage &message)
{
    return message.textParts.isEmpty() ? message.bodyText : message.textParts.constLast();
}

// Builds a two-part multipart/mixed message. Its second part carries the given Content-Disposition
// parameter and the base64 body "QUJD", which the test below expects to decode to "ABC". Only the
// name parameter differs between rows.
QByteArray withAttachmentName(const QByteArray &dispositionParameter)
{
    return "From: a@example.com\r\nSubject: hostile\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n"
           "--b\r\nContent-Type: application/octet-stream\r\n"
           "Content-Disposition: attachment; " +
           dispositionParameter + "\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD\r\n--b--\r\n";
}

} // namespace

// Each slot feeds bytes to parseMailMessage and checks the MailMessage fields. A slot ending in
// _data fills the rows for the slot of the same name, which QTest runs once per row.
class TestMimeParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsAddressesSubjectAndDate();
    void alternativePartsKeepTheirOrder();
    void nestedMixedWithInlineImage();
    void decodesNamesInOtherCharsets();
    void packageAttachmentKeepsItsName();
    void singlePartMessageHasABody();
    void malformedMailShowsWhatItHolds_data();
    void malformedMailShowsWhatItHolds();

    void hostileNamesAreReadAndMadeSafe_data();
    void hostileNamesAreReadAndMadeSafe();
    void hugeHeaderIsRead();
    void truncatedMessageIsReadAsFarAsItGoes();
    void deepNestingIsRefused();
    void messagesWithoutHeadersAreRefused_data();
    void messagesWithoutHeadersAreRefused();
};

void TestMimeParser::readsAddressesSubjectAndDate()
{
    const MimeParseResult parsed = parseMailMessage(fixture("alternative.eml"));
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    const MailMessage &m = parsed.message;
    // From holds the display name and the angle-bracket address together in one string.
    QCOMPARE(m.from, QStringLiteral("Jürgen Müller <juergen@example.com>"));
    QCOMPARE(m.to, (QStringList{QStringLiteral("Alice <alice@example.com>"),
                                QStringLiteral("bob@example.org")}));
    // The comma inside the quoted display name does not split the list, and the quotes stay in the
    // result.
    QCOMPARE(m.cc, QStringList{QStringLiteral("\"Carol, the Editor\" <carol@example.net>")});
    QCOMPARE(m.subject, QStringLiteral("Grüße aus München"));
    const QDateTime expected(QDate(2026, 12, 8), QTime(14, 5, 9), QTimeZone(3600));
    QCOMPARE(m.date, expected);
    // QDateTime equality compares only the instant, so the comparison above would also pass for
    // the same moment in UTC. This check is what shows that the +3600 s offset from the Date
    // header was kept.
    QCOMPARE(m.date.offsetFromUtc(), 3600);
}

void TestMimeParser::alternativePartsKeepTheirOrder()
{
    // Here .message is read without checking ok(), so a parse failure would show up as the size
    // mismatch below.
    const MailMessage m = parseMailMessage(fixture("alternative.eml")).message;
    QCOMPARE(m.textParts.size(), 2);
    // CRLF from the wire becomes "\n" in decoded text parts. The next two checks show the same for
    // the HTML alternative.
    QCOMPARE(m.textParts.at(0), QStringLiteral("Hallo Alice,\nschöne Grüße.\n"));
    QVERIFY(m.textParts.at(1).startsWith(QStringLiteral("<html><body><p>Hallo Alice,</p>")));
    QVERIFY(!m.textParts.at(1).contains(u'\r'));
    // A multipart message leaves bodyText empty and puts its text into textParts, so shownText
    // picks the last part, the HTML.
    QVERIFY(m.bodyText.isEmpty());
    QVERIFY(!m.hasAttachment());
}

void TestMimeParser::nestedMixedWithInlineImage()
{
    const MailMessage m = parseMailMessage(fixture("nested-inline.eml")).message;
    QCOMPARE(m.textParts.size(), 2);
    QCOMPARE(m.textParts.at(0).trimmed(), QStringLiteral("See the logo below."));
    // Inline parts count as attachments too. The image comes before the PDF, matching their order
    // in the file.
    QCOMPARE(names(m), (QStringList{QStringLiteral("logo.png"), QStringLiteral("Report.pdf")}));
    QCOMPARE(m.attachments.at(0).contentType, QStringLiteral("image/png"));
    // The picture decodes whole, to its last chunk.
    QVERIFY(m.attachments.at(0).data.startsWith("\x89PNG\r\n\x1a\n"));
    QVERIFY(m.attachments.at(0).data.endsWith("IEND\xae\x42\x60\x82"));
    // 66 is the full decoded size; the truncation test below relies on a cut copy being smaller
    // than this.
    QCOMPARE(m.attachments.at(0).data.size(), 66);
    QCOMPARE(m.attachments.at(1).data,
             QByteArray("%PDF-1.4\n1 0 obj<<>>endobj\ntrailer<<>>\n%%EOF\n"));
    // -5 * 3600 = -18000 seconds, five hours west of UTC.
    QCOMPARE(m.date.offsetFromUtc(), -5 * 3600);
}

void TestMimeParser::decodesNamesInOtherCharsets()
{
    const MailMessage m = parseMailMessage(fixture("rfc2231-names.eml")).message;
    QCOMPARE(names(m),
             (QStringList{QStringLiteral("München Bild.jpg"), QStringLiteral("日本語のメモ.txt"),
                          QStringLiteral("Łódź.bin")}));
    QCOMPARE(m.textParts, QStringList{QStringLiteral("Grüße aus München")});
    QCOMPARE(m.attachments.at(1).data, QByteArray("日本"));
    // The size argument is needed because the data starts with a NUL byte; the char* constructor
    // alone would stop there and give an empty array.
    QCOMPARE(m.attachments.at(2).data, QByteArray("\x00\x01\x02", 3));
}

void TestMimeParser::packageAttachmentKeepsItsName()
{
    const MailMessage m = parseMailMessage(fixture("transfer-package.eml")).message;
    QCOMPARE(names(m), QStringList{QStringLiteral("Transfer2.Zip")});
    QCOMPARE(m.attachments.at(0).contentType, QStringLiteral("application/zip"));
    // The literal is split after \x04 because a hex escape takes every hex digit that follows, and
    // "c" is one. In a single literal, \x04c would become one escape.
    QCOMPARE(m.attachments.at(0).data, QByteArray("PK\x03\x04"
                                                  "corvano transfer package bytes"));
    QCOMPARE(m.from, QStringLiteral("Corvano Pro <me@example.com>"));
}

void TestMimeParser::singlePartMessageHasABody()
{
    const MailMessage m = parseMailMessage(fixture("plain.eml")).message;
    // A single-part message fills bodyText rather than textParts, the reverse of the multipart
    // case.
    QCOMPARE(m.bodyText, QStringLiteral("Just one line of text.\nAnd a second.\n"));
    QVERIFY(m.textParts.isEmpty());
    QVERIFY(!m.hasAttachment());
    // QTimeZone(0) is UTC.
    QCOMPARE(m.date, QDateTime(QDate(2026, 12, 12), QTime(7, 15, 30), QTimeZone(0)));
}

// Each fixture is a fault met in real mail; the columns are what the message panel then shows.
void TestMimeParser::malformedMailShowsWhatItHolds_data()
{
    // Each row is parsed twice below, once with LF and once with CRLF line ends, and both must
    // give the same fields.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("attachments");
    // With the boundary never found, the whole body is shown as text and no attachment is split
    // off.
    QTest::newRow("multipart whose boundary never appears")
        << "multipart-boundary-never-appears.eml"
        << "Nora Lind <nora@example.com>"
        << "Photos for Saturday"
        << "Hi Alice,\nthe photos follow in a second mail.\nNora\n"
        << 0;
    // The body's own delimiter lines do not match the declared boundary, so they appear verbatim
    // in the text instead of being read as parts.
    QTest::newRow("multipart whose parts use another boundary")
        << "multipart-other-boundary.eml"
        << "trips@example.org"
        << "Packing list"
        << "--written\nContent-Type: text/plain; charset=utf-8\n\nTent, stove, two cameras.\n"
           "--written--\n"
        << 0;
    // Without a boundary the body is read as one text part, and its Latin-1 bytes must still
    // decode to the umlauts of the expected string.
    QTest::newRow("multipart naming no boundary, Latin-1 text")
        << "multipart-without-boundary.eml"
        << "Karl <karl@example.de>"
        << "Bilder" << QStringLiteral("Grüße aus München,\ndie Bilder kommen morgen.\n") << 0;
    // Only the inner alternative is broken; the rest still yields the shown text and the one
    // attachment.
    QTest::newRow("nested alternative whose boundary never appears")
        << "nested-alternative-boundary-never-appears.eml"
        << "Office <office@example.com>"
        << "Minutes and invoice"
        << "The minutes are below, the invoice is attached." << 1;
    QTest::newRow("report naming no boundary")
        << "report-without-boundary.eml"
        << "Mail Delivery System <MAILER-DAEMON@mx.example.net>"
        << "Undelivered Mail Returned to Sender"
        << "This is the mail system at host mx.example.net.\n"
           "Your message could not be delivered to nobody@example.org.\n"
        << 0;
    // The empty address "<>" is dropped and only the display name is shown.
    QTest::newRow("named sender with an empty address")
        << "null-sender-named.eml"
        << "MAILER DAEMON"
        << "Delivery Status Notification (Failure)"
        << "The message to nobody@example.org was not delivered.\n"
        << 0;
    QTest::newRow("encoded name with an empty address")
        << "null-sender-encoded.eml" << QStringLiteral("Système de messagerie") << "Non remis"
        << QStringLiteral("Le message n'a pas pu être remis.\n") << 0;
    // With no name to show, "<>" itself is kept as the sender.
    QTest::newRow("empty address alone") << "null-sender-bare.eml"
                                         << "<>"
                                         << "Returned mail"
                                         << "The message was returned.\n"
                                         << 0;
    // The body is found even without the separating blank line. The blank line inside the expected
    // text belongs to the body.
    QTest::newRow("headers without the blank line")
        << "headers-without-blank-line.eml"
        << "Ben <ben@example.com>"
        << "Tomorrow"
        << "Hello Alice, see you at the harbour at nine.\nBen\n\nBring the camera.\n"
        << 0;
    // A non-header line inside the header block still leaves From, Subject and the body readable.
    QTest::newRow("stray line among the headers") << "header-block-stray-line.eml"
                                                  << "Ben <ben@example.com>"
                                                  << "Stray line"
                                                  << "The text after the headers.\n"
                                                  << 0;
    // One header is enough for the message to be accepted, with the missing From and Subject read
    // as empty strings. Contrast this with the rows refused in messagesWithoutHeadersAreRefused.
    QTest::newRow("Content-Type the only header") << "content-type-only.eml"
                                                  << ""
                                                  << ""
                                                  << "A note with no other header.\n"
                                                  << 0;
}

void TestMimeParser::malformedMailShowsWhatItHolds()
{
    QFETCH(QString, file);
    QFETCH(QString, from);
    QFETCH(QString, subject);
    QFETCH(QString, text);
    QFETCH(int, attachments);
    const QByteArray stored = fixture(qPrintable(file));
    // Catches a missing fixture, which fixture() turns into an empty array.
    QVERIFY(!stored.isEmpty());
    // The stored form must hold no CR; otherwise replace() would turn an existing CRLF into CR CR
    // LF and the second pass would not be the CRLF form.
    QVERIFY(!stored.contains('\r'));
    // As the file holds it, and as it comes off a POP3 server.
    for (const QByteArray &raw : {stored, QByteArray(stored).replace("\n", "\r\n")}) {
        const MimeParseResult parsed = parseMailMessage(raw);
        QVERIFY2(parsed.ok(), qPrintable(parsed.error));
        QCOMPARE(parsed.message.from, from);
        QCOMPARE(parsed.message.subject, subject);
        // shownText falls back to bodyText, so the text column holds what the panel shows
        // whichever way the parser filed the text.
        QCOMPARE(shownText(parsed.message), text);
        QCOMPARE(parsed.message.attachments.size(), attachments);
    }
}

void TestMimeParser::hostileNamesAreReadAndMadeSafe_data()
{
    QTest::addColumn<QByteArray>("parameter");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<QString>("safe");
    // The decoded name keeps the path, and safeName reduces it to its last component.
    QTest::newRow("traversal") << QByteArray("filename=\"../../etc/passwd\"")
                               << QStringLiteral("../../etc/passwd") << QStringLiteral("passwd");
    QTest::newRow("encoded separators and line break")
        << QByteArray("filename*=UTF-8''..%2F..%2Fa%0D%0Ab%01.txt")
        << QStringLiteral("../../a\r\nb\x01.txt") << QStringLiteral("ab.txt");
    // A name made only of dots leaves nothing after reduction, so safeName falls back to
    // "attachment".
    QTest::newRow("only dots") << QByteArray("filename=\"..\"") << QStringLiteral("..")
                               << QStringLiteral("attachment");
    const QByteArray longName(10000, 'n');
    // The parser keeps all 10,004 characters. safeName cuts them to 196 'n' plus ".jpg", 200
    // characters in all, keeping the extension.
    QTest::newRow("10,000 characters")
        << QByteArray("filename=\"" + longName + ".jpg\"") << QString::fromLatin1(longName + ".jpg")
        << QString(QString(196, u'n') + QStringLiteral(".jpg"));
}

void TestMimeParser::hostileNamesAreReadAndMadeSafe()
{
    QFETCH(QByteArray, parameter);
    QFETCH(QString, decoded);
    QFETCH(QString, safe);
    const MimeParseResult parsed = parseMailMessage(withAttachmentName(parameter));
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    // Exactly one attachment, because the text/plain part is not counted.
    QCOMPARE(parsed.message.attachments.size(), 1);
    QCOMPARE(parsed.message.attachments.at(0).fileName, decoded);
    QCOMPARE(parsed.message.attachments.at(0).data, QByteArray("ABC"));
    QCOMPARE(AttachmentStore::safeName(decoded), safe);
}

void TestMimeParser::hugeHeaderIsRead()
{
    // 4 * 1024 * 1024 = 4,194,304 bytes of subject plus 20,000 filler headers. The subject must
    // come back at full length.
    const QByteArray subject(4 * 1024 * 1024, 's');
    QByteArray raw = "From: a@example.com\r\nSubject: " + subject + "\r\n";
    for (int i = 0; i < 20000; ++i)
        raw += "X-Filler-" + QByteArray::number(i) + ": value\r\n";
    raw += "\r\nbody\r\n";
    const MimeParseResult parsed = parseMailMessage(raw);
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.message.subject.size(), subject.size());
    // The body after the oversized header block is still found, with CRLF turned into "\n".
    QCOMPARE(parsed.message.bodyText, QStringLiteral("body\n"));
}

void TestMimeParser::truncatedMessageIsReadAsFarAsItGoes()
{
    const QByteArray whole = fixture("nested-inline.eml");
    QVERIFY(!whole.isEmpty());
    // Cut inside the image's base64, so no boundary after it ever closes.
    const qsizetype cut = whole.indexOf("iVBOR") + 20;
    const MimeParseResult parsed = parseMailMessage(whole.left(cut));
    QVERIFY2(parsed.ok(), qPrintable(parsed.error));
    QCOMPARE(parsed.message.subject, QStringLiteral("Pictures of the outing"));
    // Both text parts lie before the cut and survive. The PDF lay after it and is absent.
    QCOMPARE(parsed.message.textParts.size(), 2);
    QCOMPARE(names(parsed.message), QStringList{QStringLiteral("logo.png")});
    QVERIFY(parsed.message.attachments.at(0).data.size() < 66);
    // Every shorter cut of the headers reads or fails cleanly.
    for (qsizetype at = 0; at < whole.indexOf("\n\n"); at += 7)
        parseMailMessage(whole.left(at));
}

void TestMimeParser::deepNestingIsRefused()
{
    QByteArray raw = "From: a@example.com\r\nSubject: deep\r\n";
    // Each round opens a multipart whose only part header is the next round's Content-Type, giving
    // 5000 levels. The parser must stop with an error about nesting instead of descending all the
    // way.
    for (int i = 0; i < 5000; ++i)
        raw += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) + "\r\n\r\n--b" +
               QByteArray::number(i) + "\r\n";
    raw += "Content-Type: text/plain\r\n\r\nbottom\r\n";
    const MimeParseResult parsed = parseMailMessage(raw);
    QVERIFY(!parsed.ok());
    QVERIFY(parsed.error.contains(QStringLiteral("nested")));
}

void TestMimeParser::messagesWithoutHeadersAreRefused_data()
{
    QTest::addColumn<QByteArray>("raw");
    // None of these rows has a header line, unlike the accepted "headers without the blank line"
    // row, and each must fail with a non-empty error.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank lines") << QByteArray("\r\n\r\n\r\n");
    QTest::newRow("body alone") << QByteArray("\r\nno header at all, only text\r\n");
    // The first line has no colon, so it cannot be read as a header.
    QTest::newRow("text from the first line") << QByteArray("no header at all\r\nonly text\r\n");
}

void TestMimeParser::messagesWithoutHeadersAreRefused()
{
    QFETCH(QByteArray, raw);
    const MimeParseResult parsed = parseMailMessage(raw);
    QVERIFY(!parsed.ok());
    QVERIFY(!parsed.error.isEmpty());
}

QTEST_GUILESS_MAIN(TestMimeParser)
#include "tst_mimeparser.moc"
