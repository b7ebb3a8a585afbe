// SPDX-License-Identifier: GPL-3.0-or-later
// Any datagram: decoding never reads out of bounds, and whatever decodes encodes back to the very
// same bytes (the format has one spelling for each message).
#include "platform/link/DiscoveryMessage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView datagram(reinterpret_cast<const char *>(data), qsizetype(size));
    DiscoveryMessage message;
    if (DiscoveryMessage::decode(datagram, message)) {
        if (message.encode() != datagram)
            std::abort();
    }
    return 0;
}
