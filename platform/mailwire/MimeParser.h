// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a received message (the answer to RETR, or to TOP n 0 for the headers alone) into a
// MailMessage. The parser is GMime's; its headers stay inside the source file.
#pragma once

#include "platform/mailwire/MailTypes.h"

#include <QByteArray>
#include <QString>

struct MimeParseResult
{
    MailMessage message;
    QString error; // empty on success
    bool ok() const { return error.isEmpty(); }
};

// Parts are walked in message order, nested multiparts included: a part with a file name, an
// "attachment" disposition or a content that is not text is an attachment; every other part is a
// text part, converted to UTF-8 with LF line ends. A message that is a single text part has its
// text in bodyText. The input is the size bound: nothing allocated grows past a small multiple
// of it, and nesting deeper than a reader could follow is cut off.
// Mail as it arrives, not only as it should be: a multipart without parts (its boundary never
// comes, or it names none) is a text part of its raw body; a header block that runs into the text
// without a blank line ends at its first line that is no header, when no header follows it; a
// sender GMime cannot read as an address ("MAILER DAEMON <>") is the header's text with the empty
// address left off. A message needs one header to be read, a Content-Type alone will do.
MimeParseResult parseMailMessage(const QByteArray &raw);
