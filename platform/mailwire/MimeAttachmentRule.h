// SPDX-License-Identifier: GPL-3.0-or-later
// What makes a leaf part an attachment, one rule for reading a message and for telling from its
// structure alone whether it has one. For the mail sources only: it speaks GMime.
#pragma once

#include <gmime/gmime.h>

// A part with a file name, an "attachment" disposition or a content that is not text.
inline bool isAttachmentPart(GMimePart *part)
{
    const char *name = g_mime_part_get_filename(part);
    return g_mime_part_is_attachment(part) || (name && *name) || !GMIME_IS_TEXT_PART(part);
}
