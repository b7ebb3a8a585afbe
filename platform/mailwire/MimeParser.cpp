// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mailwire/MimeParser.h"

#include "platform/mailwire/GMimeLibrary.h"
#include "platform/mailwire/MimeAttachmentRule.h"

#include <gmime/gmime.h>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimeZone>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("MimeParser", text);
}

// GMime's parser descends once per nested multipart or attached message; a message nesting
// thousands of them is an attack on the stack, not mail.
constexpr int kMaxNestedContainers = 256;
constexpr int kMaxDepth = 64;

// Frees what GLib allocated when the scope ends.
struct GFree
{
    char *p;
    ~GFree() { g_free(p); }
};

template <typename T> struct GRef
{
    T *p;
    ~GRef()
    {
        if (p)
            g_object_unref(p);
    }
};

int countContainers(const QByteArray &raw)
{
    int count = 0;
    // Both letter cases of the usual spellings; the first letter is left out for that.
    for (const char *needle : {"ultipart/", "ULTIPART/", "essage/rfc822", "ESSAGE/RFC822"}) {
        const QByteArray n(needle);
        for (qsizetype at = 0; (at = raw.indexOf(n, at)) >= 0; at += n.size()) {
            if (++count > kMaxNestedContainers)
                return count;
        }
    }
    return count;
}

QString lfText(const char *text)
{
    QString s = QString::fromUtf8(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

QByteArray streamBytes(GMimeStream *stream)
{
    GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    if (!bytes)
        return {};
    return QByteArray(reinterpret_cast<const char *>(bytes->data),
                      static_cast<qsizetype>(bytes->len));
}

QString mimeType(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("application/octet-stream");
    GFree text{g_mime_content_type_get_mime_type(type)};
    return QString::fromUtf8(text.p).toLower();
}

// A part without a name of its own still needs one the list and the store can show.
QString fallbackName(const QString &type)
{
    if (type == u"message/rfc822")
        return QStringLiteral("message.eml");
    if (type == u"image/jpeg")
        return QStringLiteral("image.jpg");
    if (type == u"image/png")
        return QStringLiteral("image.png");
    if (type == u"image/gif")
        return QStringLiteral("image.gif");
    if (type.startsWith(u"text/"))
        return QStringLiteral("attachment.txt");
    return QStringLiteral("attachment.bin");
}

QStringList addressList(InternetAddressList *list)
{
    QStringList out;
    if (!list)
        return out;
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        GFree text{internet_address_to_string(address, nullptr, FALSE)};
        if (text.p && *text.p)
            out.append(QString::fromUtf8(text.p));
    }
    return out;
}

// A bounce's "MAILER DAEMON <>" has no address GMime would keep: the sender is then the header's
// own text, its empty address left off, so the name shows; "<>" alone stays what it is.
QString senderOf(GMimeMessage *mime)
{
    const QStringList from = addressList(g_mime_message_get_from(mime));
    if (!from.isEmpty())
        return from.join(QStringLiteral(", "));
    const char *value = g_mime_object_get_header(GMIME_OBJECT(mime), "From");
    QString text = value ? QString::fromUtf8(value).simplified() : QString();
    if (text.isEmpty())
        return text;
    static const QRegularExpression emptyAddress(QStringLiteral("\\s*<\\s*>$"));
    QString name = text;
    name.remove(emptyAddress);
    if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"')) {
        name = name.mid(1, name.size() - 2);
        name.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    }
    return name.isEmpty() ? text : name;
}

void addText(const QString &content, MailMessage &message, bool topLevel)
{
    if (topLevel)
        message.bodyText = content;
    else
        message.textParts.append(content);
}

// A multipart whose boundary never comes, or that names none, holds its whole body in the
// prologue: that is the text the sender wrote, in whatever charset it came.
QString rawBody(GMimeMultipart *multipart)
{
    QByteArray bytes = g_mime_multipart_get_prologue(multipart);
    const QByteArray epilogue = g_mime_multipart_get_epilogue(multipart);
    if (!bytes.isEmpty() && !epilogue.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    bytes += epilogue;
    GFree text{g_mime_utils_decode_8bit(nullptr, bytes.constData(), size_t(bytes.size()))};
    return text.p ? lfText(text.p) : QString();
}

void addAttachment(GMimeObject *object, const char *name, MailMessage &message)
{
    MailAttachment attachment;
    attachment.contentType = mimeType(object);
    attachment.fileName =
        name && *name ? QString::fromUtf8(name) : fallbackName(attachment.contentType);
    GRef<GMimeStream> stream{g_mime_stream_mem_new()};
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner)
            g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, stream.p);
    } else if (GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(object))) {
        // Decodes the transfer encoding (base64, quoted-printable, ...).
        g_mime_data_wrapper_write_to_stream(content, stream.p);
    }
    attachment.data = streamBytes(stream.p);
    message.attachments.append(attachment);
}

void walk(GMimeObject *object, MailMessage &message, bool topLevel, int depth)
{
    if (!object || depth > kMaxDepth)
        return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        if (count == 0) {
            addText(rawBody(multipart), message, topLevel);
            return;
        }
        for (int i = 0; i < count; ++i)
            walk(g_mime_multipart_get_part(multipart, i), message, false, depth + 1);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        addAttachment(object, g_mime_object_get_content_disposition_parameter(object, "filename"),
                      message);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart *part = GMIME_PART(object);
    if (isAttachmentPart(part)) {
        addAttachment(object, g_mime_part_get_filename(part), message);
        return;
    }
    GFree text{g_mime_text_part_get_text(GMIME_TEXT_PART(object))};
    addText(text.p ? lfText(text.p) : QString(), message, topLevel);
}

int headerCount(GMimeObject *object)
{
    GMimeHeaderList *headers = object ? g_mime_object_get_header_list(object) : nullptr;
    return headers ? g_mime_header_list_get_count(headers) : 0;
}

// Where GMime found the message's own header block to end (-1: at the end of the input), and the
// first line in that block that is no header at all.
struct HeaderBlock
{
    gint64 end = -1;
    gint64 firstStrayLine = -1;
};

void noteWarning(gint64 offset, GMimeParserWarning code, const gchar *, gpointer data)
{
    auto *block = static_cast<HeaderBlock *>(data);
    if (code == GMIME_CRIT_INVALID_HEADER_NAME && offset >= 0 && block->firstStrayLine < 0)
        block->firstStrayLine = offset;
}

GMimeMessage *construct(const QByteArray &raw, HeaderBlock &block)
{
    block = HeaderBlock();
    GMimeParserOptions *options = g_mime_parser_options_new();
    g_mime_parser_options_set_warning_callback(options, noteWarning, &block);
    GRef<GMimeStream> stream{
        g_mime_stream_mem_new_with_buffer(raw.constData(), static_cast<size_t>(raw.size()))};
    GRef<GMimeParser> parser{g_mime_parser_new_with_stream(stream.p)};
    g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
    GMimeMessage *message = g_mime_parser_construct_message(parser.p, options);
    block.end = g_mime_parser_get_headers_end(parser.p);
    g_mime_parser_options_free(options);
    return message;
}

bool hasHeaderAfter(GMimeObject *object, gint64 offset)
{
    GMimeHeaderList *headers = object ? g_mime_object_get_header_list(object) : nullptr;
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        if (g_mime_header_get_offset(g_mime_header_list_get_header_at(headers, i)) > offset)
            return true;
    }
    return false;
}

// A header block without its blank line runs into the text, which GMime then drops as lines
// that are no headers. When no header follows the first such line, the text begins there; a
// stray line with headers after it is a fault inside the block and stays dropped.
qsizetype bodyStartWithoutBlankLine(GMimeMessage *mime, const HeaderBlock &block, qsizetype size)
{
    const gint64 at = block.firstStrayLine;
    if (!mime || at <= 0 || at > size || (block.end >= 0 && at >= block.end))
        return -1;
    if (hasHeaderAfter(GMIME_OBJECT(mime), at) ||
        hasHeaderAfter(g_mime_message_get_mime_part(mime), at))
        return -1;
    return qsizetype(at);
}

} // namespace

MimeParseResult parseMailMessage(const QByteArray &raw)
{
    initGMimeOnce();
    MimeParseResult result;
    if (raw.trimmed().isEmpty()) {
        result.error = tr("the message has no header.");
        return result;
    }
    if (countContainers(raw) > kMaxNestedContainers) {
        result.error = tr("the message holds more nested parts than can be read.");
        return result;
    }
    HeaderBlock block;
    GRef<GMimeMessage> parsed{construct(raw, block)};
    const qsizetype bodyStart = bodyStartWithoutBlankLine(parsed.p, block, raw.size());
    if (bodyStart > 0) {
        // The blank line the sender left out, in the message's own line ends.
        QByteArray mended = raw;
        const bool crlf = bodyStart >= 2 && raw.at(bodyStart - 2) == '\r';
        mended.insert(bodyStart, crlf ? "\r\n" : "\n");
        g_object_unref(parsed.p);
        parsed.p = construct(mended, block);
    }
    GMimeMessage *mime = parsed.p;
    // A message whose only header is its Content-Type has it on its MIME part.
    if (!mime ||
        headerCount(GMIME_OBJECT(mime)) + headerCount(g_mime_message_get_mime_part(mime)) == 0) {
        result.error = tr("the message has no readable header.");
        return result;
    }

    MailMessage &message = result.message;
    message.from = senderOf(mime);
    message.to = addressList(g_mime_message_get_to(mime));
    message.cc = addressList(g_mime_message_get_cc(mime));
    if (const char *subject = g_mime_message_get_subject(mime))
        message.subject = QString::fromUtf8(subject);
    if (GDateTime *date = g_mime_message_get_date(mime)) {
        const int offset = static_cast<int>(g_date_time_get_utc_offset(date) / G_TIME_SPAN_SECOND);
        message.date = QDateTime::fromSecsSinceEpoch(g_date_time_to_unix(date), QTimeZone(offset));
    }
    walk(g_mime_message_get_mime_part(mime), message, true, 0);
    return result;
}
