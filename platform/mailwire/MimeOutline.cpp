// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mailwire/MimeOutline.h"

#include "platform/mailwire/GMimeLibrary.h"
#include "platform/mailwire/MimeAttachmentRule.h"
#include "platform/mailwire/MimeParser.h"

#include <gmime/gmime.h>

#include <optional>

namespace {

// Ordinary mail nests a few containers; more are left to the full parser and its limits.
constexpr int kMaxContainers = 16;
constexpr int kMaxDepth = 8;

bool blank(const QByteArray &raw)
{
    for (const char c : raw) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

bool fewContainers(const QByteArray &raw)
{
    int count = 0;
    // Both letter cases of the usual spellings; the first letter is left out for that.
    for (const char *needle : {"ultipart/", "ULTIPART/", "essage/rfc822", "ESSAGE/RFC822"}) {
        const QByteArray n(needle);
        for (qsizetype at = 0; (at = raw.indexOf(n, at)) >= 0; at += n.size()) {
            if (++count > kMaxContainers)
                return false;
        }
    }
    return true;
}

void noteWarning(gint64, GMimeParserWarning, const gchar *, gpointer unusual)
{
    *static_cast<bool *>(unusual) = true;
}

int headerCount(GMimeObject *object)
{
    GMimeHeaderList *headers = object ? g_mime_object_get_header_list(object) : nullptr;
    return headers ? g_mime_header_list_get_count(headers) : 0;
}

// The answer, or nothing where the structure is out of the ordinary.
std::optional<bool> walk(GMimeObject *object, int depth)
{
    if (!object || depth > kMaxDepth)
        return std::nullopt;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        if (count == 0)
            return std::nullopt;
        for (int i = 0; i < count; ++i) {
            const std::optional<bool> found =
                walk(g_mime_multipart_get_part(multipart, i), depth + 1);
            if (!found || *found)
                return found;
        }
        return false;
    }
    if (GMIME_IS_MESSAGE_PART(object))
        return true;
    if (!GMIME_IS_PART(object))
        return false;
    return isAttachmentPart(GMIME_PART(object));
}

// The message's own header block through its blank line, in either line end; all of raw when it
// has none. Only the header block is looked through.
QByteArray headerBlock(const QByteArray &raw)
{
    for (qsizetype at = raw.indexOf('\n'); at >= 0; at = raw.indexOf('\n', at + 1)) {
        if (raw.size() > at + 1 && raw.at(at + 1) == '\n')
            return raw.left(at + 2);
        if (raw.size() > at + 2 && raw.at(at + 1) == '\r' && raw.at(at + 2) == '\n')
            return raw.left(at + 3);
    }
    return raw;
}

// headersOnly: raw is a header block, which decides alone unless the message is a multipart.
std::optional<bool> outline(const QByteArray &raw, bool headersOnly)
{
    if (blank(raw) || !fewContainers(raw))
        return std::nullopt;
    bool unusual = false;
    GMimeParserOptions *options = g_mime_parser_options_new();
    g_mime_parser_options_set_warning_callback(options, noteWarning, &unusual);
    GMimeStream *stream =
        g_mime_stream_mem_new_with_buffer(raw.constData(), static_cast<size_t>(raw.size()));
    GMimeParser *parser = g_mime_parser_new_with_stream(stream);
    g_mime_parser_set_format(parser, GMIME_FORMAT_MESSAGE);
    GMimeMessage *message = g_mime_parser_construct_message(parser, options);
    std::optional<bool> found;
    if (message) {
        GMimeObject *body = g_mime_message_get_mime_part(message);
        if (headerCount(GMIME_OBJECT(message)) + headerCount(body) > 0 &&
            !(headersOnly && GMIME_IS_MULTIPART(body)))
            found = walk(body, 0);
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    g_mime_parser_options_free(options);
    return unusual ? std::nullopt : found;
}

} // namespace

bool mailHasAttachment(const QByteArray &raw)
{
    initGMimeOnce();
    // A message of one part says all in its header block: its body is not even scanned.
    if (const std::optional<bool> found = outline(headerBlock(raw), true))
        return *found;
    if (const std::optional<bool> found = outline(raw, false))
        return *found;
    return parseMailMessage(raw).message.hasAttachment();
}
