// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a received message has an attachment, read from its structure: the parts' headers are
// looked at, their contents neither decoded nor converted (nor, for a message of one part, even
// scanned), which costs a small fraction of reading the whole message. The answer is
// parseMailMessage's (the same rule for what is an attachment); a message out of the ordinary
// (parser warnings, a multipart without parts, deep nesting, no header) is read by parseMailMessage
// itself.
#pragma once

#include <QByteArray>

bool mailHasAttachment(const QByteArray &raw);
