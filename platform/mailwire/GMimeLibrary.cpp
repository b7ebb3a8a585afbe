// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mailwire/GMimeLibrary.h"

#include <gmime/gmime.h>

#include <mutex>

// call_once runs g_mime_init a single time even when threads race; a caller that arrives during
// the call waits until it has finished.
void initGMimeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}
