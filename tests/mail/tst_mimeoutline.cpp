// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a message has an attachment, read from its structure alone for the listing's badge:
// the same answer as reading the whole message, for mail as programs write it, for malformed
// mail (read whole instead) and for hostile nesting.
#include "platform/mailwire/MimeOutline.h"
#include "platform/mailwire/MimeParser.h"

#include <QFile>
#include <QTest>

namespace {

// Reads a sample message from the MAIL_FIXTURES folder given at build time, or returns an empty
// array when the file can't be opened.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(MAIL_FIXTURES "/") + QString::fromLatin1(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A header block ending in CRLF with no blank line, so each caller appends its own Content-Type
// and then the blank line.
const QByteArray kHeaders = "From: a@example.com\r\nTo: b@example.com\r\nSubject: s\r\n"
                            "MIME-Version: 1.0\r\n";

// A multipart/mixed of a text part and the given part.
QByteArray mixedWith(const QByteArray &part)
{
    // Boundary "b": the text part first, the given part second, then the closing "--b--".
    return kHeaders +
           "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
           "--b\r\nContent-Type: text/plain\r\n\r\ntext\r\n--b\r\n" +
           part + "\r\n--b--\r\n";
}

// depth multiparts inside each other around one part.
QByteArray nested(int depth, const QByteArray &innermost)
{
    // Each level opens with its own boundary b0, b1, … and the closers follow innermost first; for
    // depth 2 the part sits after "--b1", and "--b1--" then "--b0--" close it.
    QByteArray message = kHeaders;
    for (int i = 0; i < depth; ++i)
        message += "Content-Type: multipart/mixed; boundary=b" + QByteArray::number(i) +
                   "\r\n\r\n--b" + QByteArray::number(i) + "\r\n";
    message += innermost + "\r\n";
    for (int i = depth - 1; i >= 0; --i)
        message += "--b" + QByteArray::number(i) + "--\r\n";
    return message;
}

} // namespace

class TestMimeOutline : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersAsTheWholeMessageDoes_data();
    void answersAsTheWholeMessageDoes();
};

void TestMimeOutline::answersAsTheWholeMessageDoes_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<bool>("attachment");

    // These samples are expected to report no attachment; several are malformed, such as a
    // multipart without a boundary or headers with no blank line after them.
    for (const char *name :
         {"alternative.eml", "plain.eml", "content-type-only.eml", "null-sender-named.eml",
          "multipart-other-boundary.eml", "header-block-stray-line.eml",
          "headers-without-blank-line.eml", "multipart-boundary-never-appears.eml",
          "multipart-without-boundary.eml", "report-without-boundary.eml"})
        QTest::newRow(name) << fixture(name) << false;
    for (const char *name : {"nested-inline.eml", "rfc2231-names.eml", "transfer-package.eml",
                             "nested-alternative-boundary-never-appears.eml"})
        QTest::newRow(name) << fixture(name) << true;

    QTest::newRow("one part: a document")
        << kHeaders + "Content-Type: application/pdf\r\n\r\nJVBERi0=\r\n"
        << true;
    QTest::newRow("one part: text with a file name, LF line ends")
        << QByteArray("From: a@example.com\nContent-Type: text/plain; name=a.txt\n\ntext\n")
        << true;
    QTest::newRow("one part: text marked attachment")
        << kHeaders + "Content-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nt\r\n"
        << true;
    QTest::newRow("one part: a message")
        << kHeaders + "Content-Type: message/rfc822\r\n\r\nSubject: inner\r\n\r\ntext\r\n"
        << true;
    // "multipart/mixed" inside a text body must not be taken as structure.
    QTest::newRow("one part: text, no blank line before a multipart word")
        << kHeaders + "Content-Type: text/plain\r\n\r\nsee multipart/mixed\r\n\r\n"
        << false;
    // An inline picture counts as an attachment even without a file name.
    QTest::newRow("inline picture without a name")
        << mixedWith("Content-Type: image/png\r\nContent-Disposition: inline\r\n"
                     "Content-Transfer-Encoding: base64\r\n\r\niVBORw0KGgo=")
        << true;
    QTest::newRow("text part with a file name")
        << mixedWith("Content-Type: text/plain; name=notes.txt\r\n\r\nnotes") << true;
    QTest::newRow("text part as attachment")
        << mixedWith("Content-Type: text/plain\r\nContent-Disposition: attachment\r\n\r\nnotes")
        << true;
    QTest::newRow("attached message")
        << mixedWith("Content-Type: message/rfc822\r\n\r\nFrom: c@example.com\r\nSubject: "
                     "inner\r\n\r\ninner text")
        << true;
    // A second text version, here HTML, is no attachment.
    QTest::newRow("two text versions")
        << mixedWith("Content-Type: text/html\r\n\r\n<p>text</p>") << false;
    // The header runs straight into the first boundary with no blank line, and the PDF part after
    // it must still be found.
    QTest::newRow("parts after headers without their blank line")
        << kHeaders + "Content-Type: multipart/mixed; boundary=b\r\n--b\r\n"
                      "Content-Type: application/pdf; name=a.pdf\r\n\r\nJVBERi0=\r\n--b--\r\n"
        << true;
    QTest::newRow("deep, without attachment")
        << nested(20, "Content-Type: text/plain\r\n\r\ntext") << false;
    QTest::newRow("deep, with attachment")
        << nested(20, "Content-Type: application/pdf\r\n\r\nJVBERi0=") << true;
    // A PDF 400 levels down is expected to give false, while the same PDF 20 levels down gives
    // true.
    QTest::newRow("hostile nesting")
        << nested(400, "Content-Type: application/pdf\r\n\r\nx") << false;
    // A message that starts with a blank line has no header, and like an empty array it reports no
    // attachment.
    QTest::newRow("no header") << QByteArray("\r\nno header at all\r\n") << false;
    QTest::newRow("nothing") << QByteArray() << false;
}

void TestMimeOutline::answersAsTheWholeMessageDoes()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, attachment);
    // Both the full parse and mailHasAttachment, which reads only the structure, must give the
    // row's answer, so the two always agree on these inputs.
    QCOMPARE(parseMailMessage(raw).message.hasAttachment(), attachment);
    QCOMPARE(mailHasAttachment(raw), attachment);
}

QTEST_GUILESS_MAIN(TestMimeOutline)
#include "tst_mimeoutline.moc"
