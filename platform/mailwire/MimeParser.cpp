// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mailwire/MimeParser.h"

#include "platform/mailwire/GMimeLibrary.h"

#include <gmime/gmime.h>

#include <QCoreApplication>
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
    const char *name = g_mime_part_get_filename(part);
    const bool attachment =
        g_mime_part_is_attachment(part) || (name && *name) || !GMIME_IS_TEXT_PART(object);
    if (attachment) {
        addAttachment(object, name, message);
        return;
    }
    GFree text{g_mime_text_part_get_text(GMIME_TEXT_PART(object))};
    const QString content = text.p ? lfText(text.p) : QString();
    if (topLevel)
        message.bodyText = content;
    else
        message.textParts.append(content);
}

} // namespace

MimeParseResult parseMailMessage(const QByteArray &raw)
{
    initGMimeOnce();
    MimeParseResult result;
    if (raw.trimmed().isEmpty()) {
        result.error = tr("the message is empty.");
        return result;
    }
    if (countContainers(raw) > kMaxNestedContainers) {
        result.error = tr("the message holds more nested parts than can be read.");
        return result;
    }
    GRef<GMimeStream> stream{
        g_mime_stream_mem_new_with_buffer(raw.constData(), static_cast<size_t>(raw.size()))};
    GRef<GMimeParser> parser{g_mime_parser_new_with_stream(stream.p)};
    g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
    GRef<GMimeMessage> parsed{g_mime_parser_construct_message(parser.p, nullptr)};
    GMimeMessage *mime = parsed.p;
    GMimeHeaderList *headers = mime ? g_mime_object_get_header_list(GMIME_OBJECT(mime)) : nullptr;
    if (!mime || !headers || g_mime_header_list_get_count(headers) == 0) {
        result.error = tr("the message has no readable header.");
        return result;
    }

    MailMessage &message = result.message;
    const QStringList from = addressList(g_mime_message_get_from(mime));
    message.from = from.join(QStringLiteral(", "));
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
