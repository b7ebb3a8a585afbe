// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mailwire/MimeComposer.h"

#include "platform/mailwire/GMimeLibrary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <gmime/gmime.h>

#include <memory>

namespace {

// Looks up text under the "MimeComposer" translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("MimeComposer", text);
}

// A GObject deleter: each GPtr owns one reference and drops it with g_object_unref.
struct Unref
{
    void operator()(void *object) const { g_object_unref(object); }
};
template <typename T> using GPtr = std::unique_ptr<T, Unref>;

// One part after the text: an attached file or a forwarded part, already in memory.
struct Piece
{
    QString name;        // bare name, may be empty for a forwarded part without one
    QByteArray mimeType; // "type/subtype", possibly with parameters
    QByteArray data;
};

// Tab is allowed. CR, LF and the other C0 controls, DEL, and the Unicode line and paragraph
// separators are refused because they could split a header.
bool holdsControl(const QString &text)
{
    for (const QChar c : text) {
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7f ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    }
    return false;
}

// Splits at "," and ";" outside quoted strings, comments and angle brackets, so that a display
// name such as "Example, Ann" stays whole.
QStringList splitEntries(const QString &text)
{
    QStringList entries;
    QString current;
    bool quoted = false;
    // Comments are counted by depth, because parentheses in a comment can nest.
    int comment = 0;
    int angle = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside a quoted string or comment, a backslash copies the next character as it is, so an
        // escaped quote does not end the string.
        if ((quoted || comment > 0) && c == u'\\' && i + 1 < text.size()) {
            current += c;
            current += text.at(++i);
            continue;
        }
        if (quoted) {
            // The closing quote ends the quoted string; it is still appended to the entry below.
            quoted = c != u'"';
        } else if (comment > 0) {
            comment += c == u'(' ? 1 : c == u')' ? -1 : 0;
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'(') {
            comment = 1;
        } else if (c == u'<') {
            ++angle;
        } else if (c == u'>' && angle > 0) {
            --angle;
        } else if ((c == u',' || c == u';') && angle == 0) {
            entries << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last entry is always appended, so empty text gives one empty entry.
    entries << current;
    return entries;
}

bool plausibleAddress(const QString &address)
{
    // lastIndexOf is used, so the address needs at least one character before its last '@' and at
    // least one after it.
    const qsizetype at = address.lastIndexOf(u'@');
    if (at <= 0 || at == address.size() - 1 || !SmtpClient::isSafeCommandText(address))
        return false;
    for (const QChar c : address) {
        if (c.isSpace() || c == u'<' || c == u'>' || c == u',' || c == u';')
            return false;
    }
    return true;
}

// Groups are flattened by recursion into their members. Address kinds that are neither group nor
// mailbox are skipped, and a missing display name becomes "".
void collectMailboxes(InternetAddressList *list, QList<MailAddress> *out)
{
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            collectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)),
                             out);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
            const char *name = internet_address_get_name(address);
            out->append({QString::fromUtf8(name ? name : ""),
                         QString::fromUtf8(internet_address_mailbox_get_addr(
                             INTERNET_ADDRESS_MAILBOX(address)))});
        }
    }
}

// The domain part of the sender's address, to make message ids under a name that is the
// sender's own; "localhost" when it is no plain DNS name.
QString messageIdDomain(const QString &address)
{
    // Without '@', lastIndexOf gives -1, so the whole text is taken as the domain. toAce gives an
    // empty result for a domain it cannot convert.
    const QString domain = address.mid(address.lastIndexOf(u'@') + 1);
    const QString ace = QString::fromLatin1(QUrl::toAce(domain));
    if (ace.isEmpty() || ace.startsWith(u'.') || ace.endsWith(u'.') || ace.startsWith(u'-'))
        return QStringLiteral("localhost");
    // Only ASCII letters and digits, dots and hyphens pass; a non-ASCII domain passes here only in
    // its "xn--" form from toAce.
    for (const QChar c : ace) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'-')
            return QStringLiteral("localhost");
    }
    return ace;
}

// A name that may go into a header: no folders, no control characters.
QString bareName(const QString &name)
{
    // Takes the text after the last '/' or '\\'. When there is neither, max(-1, -1) + 1 is 0 and
    // the whole name stays. For example, "dir\\a.txt" becomes "a.txt".
    QString bare = name.mid(std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')) + 1);
    for (QChar &c : bare) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return bare;
}

GPtr<GMimePart> partWithContent(const QByteArray &data)
{
    // The local references to the stream and wrapper are dropped at return; only the part is
    // handed to the caller.
    GPtr<GMimePart> part(g_mime_part_new());
    GPtr<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(data.constData(), size_t(data.size())));
    GPtr<GMimeDataWrapper> wrapper(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part.get(), wrapper.get());
    return part;
}

GPtr<GMimePart> textPart(const QString &body)
{
    // One kind of line end in, CRLF out (the serializer writes DOS line ends).
    QString text = body;
    // CRLF is replaced before lone CR, so "a\r\nb\rc" becomes "a\nb\nc". In the other order, each
    // CRLF would become two line breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    GPtr<GMimePart> part = partWithContent(text.toUtf8());
    GPtr<GMimeContentType> type(g_mime_content_type_new("text", "plain"));
    g_mime_content_type_set_parameter(type.get(), "charset", "utf-8");
    g_mime_object_set_content_type(GMIME_OBJECT(part.get()), type.get());
    // Under the 7-bit constraint, GMime picks the encoding from the content: plain ASCII can stay
    // as it is, other text gets a transfer encoding.
    g_mime_part_set_content_encoding(part.get(), g_mime_part_get_best_content_encoding(
                                                     part.get(), GMIME_ENCODING_CONSTRAINT_7BIT));
    return part;
}

GPtr<GMimePart> attachmentPart(const Piece &piece)
{
    GPtr<GMimePart> part = partWithContent(piece.data);
    GPtr<GMimeContentType> type(g_mime_content_type_parse(nullptr, piece.mimeType.constData()));
    // Types that cannot be parsed or lack a media type or subtype fall back to
    // application/octet-stream. So do multipart and message types, which would have the receiver
    // read the bytes as MIME structure.
    if (!type || !g_mime_content_type_get_media_type(type.get()) ||
        !g_mime_content_type_get_media_subtype(type.get()) ||
        g_mime_content_type_is_type(type.get(), "multipart", "*") ||
        g_mime_content_type_is_type(type.get(), "message", "*"))
        type.reset(g_mime_content_type_new("application", "octet-stream"));
    g_mime_object_set_content_type(GMIME_OBJECT(part.get()), type.get());
    g_mime_object_set_disposition(GMIME_OBJECT(part.get()), GMIME_DISPOSITION_ATTACHMENT);
    if (!piece.name.isEmpty())
        g_mime_part_set_filename(part.get(), piece.name.toUtf8().constData());
    // Attachments are always base64-encoded, whatever their content.
    g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);
    return part;
}

QByteArray serialize(GMimeObject *object)
{
    GMimeFormatOptions *options = g_mime_format_options_new();
    // DOS line ends give CRLF on the wire, and RFC 2231 parameter encoding carries non-ASCII file
    // names.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    g_mime_format_options_set_param_encoding_method(options, GMIME_PARAM_ENCODING_METHOD_RFC2231);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new());
    const ssize_t written = g_mime_object_write_to_stream(object, options, stream.get());
    g_mime_format_options_free(options);
    if (written < 0)
        return {};
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    // The bytes are copied out before the stream, which owns the byte array, is released at
    // return.
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

// Base64 grows data by a third, plus a line end every 76 characters.
qint64 encodedSize(qint64 bytes)
{
    // Example: 300 bytes give 300/3×4 = 400, plus 300/57 = 5 line ends × 2 = 10, plus 8, for 418.
    // Integer division drops the remainders; the 8 bytes cover them.
    return bytes / 3 * 4 + bytes / 57 * 2 + 8;
}

} // namespace

// Each non-empty entry must yield at least one mailbox, and every mailbox found must look
// plausible. The first failure writes *error and returns an empty list. Blank text gives an empty
// list and leaves *error untouched.
QList<MailAddress> MimeComposer::parseAddressList(const QString &text, QString *error)
{
    initGMimeOnce();
    QList<MailAddress> addresses;
    for (const QString &entry : splitEntries(text)) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty())
            continue;
        QList<MailAddress> found;
        // An entry holding a control character is never parsed, so found stays empty and the entry
        // is refused.
        if (!holdsControl(trimmed)) {
            GPtr<InternetAddressList> list(
                internet_address_list_parse(nullptr, trimmed.toUtf8().constData()));
            if (list)
                collectMailboxes(list.get(), &found);
        }
        bool plausible = !found.isEmpty();
        for (const MailAddress &a : std::as_const(found))
            plausible = plausible && plausibleAddress(a.address);
        if (!plausible) {
            *error = tr("\"%1\" is not a mail address").arg(trimmed);
            return {};
        }
        addresses += found;
    }
    return addresses;
}

SmtpEnvelope MimeComposer::envelopeFor(const OutgoingMail &mail, QString *error)
{
    const auto fieldError = [&](const QString &field, const QString &reason) {
        *error = tr("The %1 field cannot be used: %2.").arg(field, reason);
        return SmtpEnvelope{};
    };
    // The fields hold references to mail's strings, so nothing is copied and the loop can report
    // each field by name.
    const struct
    {
        QString name;
        const QString &value;
    } fields[] = {{QStringLiteral("From"), mail.from},
                  {QStringLiteral("To"), mail.to},
                  {QStringLiteral("CC"), mail.cc}};
    QList<MailAddress> lists[3];
    for (int i = 0; i < 3; ++i) {
        if (holdsControl(fields[i].value))
            return fieldError(fields[i].name, tr("it holds a line break or control character"));
        QString why;
        lists[i] = parseAddressList(fields[i].value, &why);
        // parseAddressList writes only on failure, so a non-empty why is the only sign that
        // parsing failed.
        if (!why.isEmpty())
            return fieldError(fields[i].name, why);
    }
    // For example, "a@x, b@y" in From gives 2 addresses and an empty From gives 0; both are
    // refused.
    if (lists[0].size() != 1)
        return fieldError(QStringLiteral("From"), tr("it must hold exactly one address"));
    SmtpEnvelope envelope;
    envelope.sender = lists[0].first().address;
    QSet<QString> seen;
    // To comes before CC. Duplicates are compared without case, and the first spelling of each
    // address is the one kept.
    for (const QList<MailAddress> &list : {lists[1], lists[2]}) {
        for (const MailAddress &a : list) {
            if (!seen.contains(a.address.toLower())) {
                seen.insert(a.address.toLower());
                envelope.recipients << a.address;
            }
        }
    }
    if (envelope.recipients.isEmpty())
        return fieldError(QStringLiteral("To"), tr("the message has no recipient"));
    return envelope;
}

ComposedMail MimeComposer::compose(const OutgoingMail &mail) const
{
    ComposedMail out;
    // Every failure clears the message and the envelope, so a caller never sees a partly built
    // result next to an error.
    const auto failed = [&](const QString &error) {
        out.error = error;
        out.message.clear();
        out.envelope = {};
        return out;
    };
    if (holdsControl(mail.subject))
        return failed(tr("The Subject field cannot be used: it holds a line break or control "
                         "character."));
    if (holdsControl(mail.replyTo))
        return failed(tr("The Reply-To field cannot be used: it holds a line break or control "
                         "character."));
    QString error;
    out.envelope = envelopeFor(mail, &error);
    if (!error.isEmpty())
        return failed(error);
    const QList<MailAddress> replyTo = parseAddressList(mail.replyTo, &error);
    if (!error.isEmpty())
        return failed(tr("The Reply-To field cannot be used: %1.").arg(error));
    QString unused;
    // first() has an element: envelopeFor has already required exactly one From address and failed
    // otherwise.
    const MailAddress from = parseAddressList(mail.from, &unused).first();

    // Everything is read before anything is built: a missing file stops the send whole.
    QList<Piece> pieces;
    // An allowance for headers and boundaries; the built message is measured again at the end.
    qint64 estimate = encodedSize(mail.body.toUtf8().size()) + 4096;
    const QMimeDatabase mimeTypes;
    for (const QString &path : mail.attachmentPaths) {
        QFile file(path);
        if (!QFileInfo(path).isFile())
            return failed(tr("The attachment %1 does not exist.").arg(path));
        // The size is checked on the path before the file is opened, and the running estimate
        // right after it, so an oversized file is never read.
        if (file.size() > m_limits.maxAttachmentBytes)
            return failed(tr("The attachment %1 is larger than %2 bytes.")
                              .arg(path)
                              .arg(m_limits.maxAttachmentBytes));
        estimate += encodedSize(file.size());
        if (estimate > m_limits.maxMessageBytes)
            return failed(
                tr("The message would be larger than %1 bytes.").arg(m_limits.maxMessageBytes));
        if (!file.open(QIODevice::ReadOnly))
            return failed(
                tr("The attachment %1 cannot be read: %2.").arg(path, file.errorString()));
        // Reading one byte more than the limit catches a file that grew after the size check; the
        // check below refuses it.
        Piece piece{bareName(QFileInfo(path).fileName()),
                    mimeTypes.mimeTypeForFile(path).name().toUtf8(),
                    file.read(m_limits.maxAttachmentBytes + 1)};
        if (piece.data.size() > m_limits.maxAttachmentBytes)
            return failed(tr("The attachment %1 is larger than %2 bytes.")
                              .arg(path)
                              .arg(m_limits.maxAttachmentBytes));
        pieces << piece;
    }
    // Forwarded parts come after the files and pass the same size checks on data already in
    // memory.
    for (const MailAttachment &part : mail.forwarded) {
        if (part.data.size() > m_limits.maxAttachmentBytes)
            return failed(tr("The forwarded part %1 is larger than %2 bytes.")
                              .arg(bareName(part.fileName))
                              .arg(m_limits.maxAttachmentBytes));
        estimate += encodedSize(part.data.size());
        if (estimate > m_limits.maxMessageBytes)
            return failed(
                tr("The message would be larger than %1 bytes.").arg(m_limits.maxMessageBytes));
        // A type from someone else's message goes back onto the wire only when it is clean.
        const QByteArray type = holdsControl(part.contentType)
                                    ? QByteArray("application/octet-stream")
                                    : part.contentType.toUtf8();
        pieces << Piece{bareName(part.fileName), type, part.data};
    }

    initGMimeOnce();
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    const auto add = [&](GMimeAddressType type, const MailAddress &a) {
        // The temporaries from toUtf8 live until the end of the full expression, so their
        // constData stays valid during the call.
        g_mime_message_add_mailbox(message.get(), type,
                                   a.name.isEmpty() ? nullptr : a.name.toUtf8().constData(),
                                   a.address.toUtf8().constData());
    };
    add(GMIME_ADDRESS_TYPE_FROM, from);
    for (const MailAddress &a : replyTo)
        add(GMIME_ADDRESS_TYPE_REPLY_TO, a);
    // To and CC are parsed again here; their errors are ignored because envelopeFor has already
    // accepted both fields.
    for (const MailAddress &a : parseAddressList(mail.to, &unused))
        add(GMIME_ADDRESS_TYPE_TO, a);
    for (const MailAddress &a : parseAddressList(mail.cc, &unused))
        add(GMIME_ADDRESS_TYPE_CC, a);
    g_mime_message_set_subject(message.get(), mail.subject.toUtf8().constData(), "utf-8");
    GDateTime *now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    g_date_time_unref(now);
    // Id128 gives the UUID as 32 hex digits without braces or dashes, followed by '@' and the
    // sender's domain or "localhost".
    const QString id = QUuid::createUuid().toString(QUuid::Id128) + QLatin1Char('@') +
                       messageIdDomain(from.address);
    g_mime_message_set_message_id(message.get(), id.toUtf8().constData());

    GPtr<GMimePart> text = textPart(mail.body);
    // Without pieces, the text part is the whole body. Otherwise a multipart/mixed holds the text
    // first and then every piece in order.
    if (pieces.isEmpty()) {
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(text.get()));
    } else {
        GPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));
        for (const Piece &piece : std::as_const(pieces))
            g_mime_multipart_add(mixed.get(), GMIME_OBJECT(attachmentPart(piece).get()));
        // The pieces' bytes are released here, before serialize makes another copy of the whole
        // message.
        pieces.clear();
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));
    }
    out.message = serialize(GMIME_OBJECT(message.get()));
    if (out.message.isEmpty())
        return failed(tr("The message cannot be built."));
    // The estimate is only approximate, so the size of the built message is checked again.
    if (out.message.size() > m_limits.maxMessageBytes)
        return failed(
            tr("The message would be larger than %1 bytes.").arg(m_limits.maxMessageBytes));
    return out;
}
