// SPDX-License-Identifier: GPL-3.0-or-later
// Any byte stream, cut into pieces whose sizes come from the input too: the reader never takes
// more than it asked for, never hands on more body than the head announced or a limit allows,
// and stops for good after an error.
#include "platform/link/LinkFrame.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int piece = 1 + data[0] % 64;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const FrameLimits limits{300, 2000, 64};
    FrameReader reader(limits);
    qsizetype at = 0;
    qint64 body = 0;
    bool inBody = false;
    while (true) {
        const qint64 want = reader.wanted();
        if (want < 0 || (want > 0 && at == stream.size()))
            break;
        const QByteArrayView chunk = stream.sliced(at, qMin<qsizetype>(piece, stream.size() - at));
        qsizetype consumed = -1;
        const FrameReader::Event event = reader.feed(chunk, &consumed);
        if (consumed < 0 || consumed > chunk.size() || consumed > qMax<qint64>(want, 0))
            std::abort();
        switch (event) {
        case FrameReader::Event::ResourceHead:
            if (inBody || reader.bodyLength() > limits.limitFor(reader.kind()) ||
                reader.description().isEmpty() ||
                reader.description().toUtf8().size() > limits.maxDescriptionBytes)
                std::abort();
            inBody = true;
            body = 0;
            break;
        case FrameReader::Event::Body:
        case FrameReader::Event::BodyEnd:
            if (!inBody)
                std::abort();
            body += consumed;
            if (body > reader.bodyLength() ||
                (event == FrameReader::Event::BodyEnd && body != reader.bodyLength()))
                std::abort();
            inBody = event == FrameReader::Event::Body;
            break;
        case FrameReader::Event::Control:
            if (inBody || reader.controlPayload().size() > FrameLimits::kMaxControlBytes)
                std::abort();
            break;
        case FrameReader::Event::Error:
            if (reader.wanted() != -1 || reader.error().isEmpty())
                std::abort();
            break;
        case FrameReader::Event::None:
            break;
        }
        if (event == FrameReader::Event::Error)
            break;
        at += consumed;
        if (want == 0 && event == FrameReader::Event::None)
            std::abort(); // an empty body must end when nothing is fed
    }
    return 0;
}
