// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/link/LinkFrame.h"

#include "platform/link/WireCodec.h"

#include <QCoreApplication>

// The description's prefix decides the kind, case-sensitively. "Media" is ignored, "File" is a
// package and anything else is a photo.
ResourceKind classifyDescription(const QString &description)
{
    if (description.startsWith(QLatin1String("Media")))
        return ResourceKind::Ignored;
    if (description.startsWith(QLatin1String("File")))
        return ResourceKind::Package;
    return ResourceKind::Photo;
}

// An ignored stream is held to the photo limit.
qint64 FrameLimits::limitFor(ResourceKind kind) const
{
    return kind == ResourceKind::Package ? maxPackageBytes : maxPhotoBytes;
}

// One type byte, a four-byte length, then the payload; the size is cast to 32 bits.
QByteArray encodeControlFrame(FrameType type, QByteArrayView payload)
{
    WireWriter out;
    out.u8(quint8(type));
    out.u32(quint32(payload.size()));
    out.bytes(payload);
    return out.data();
}

// The resource head ends with an eight-byte body length. The body itself follows raw, with no
// frame around it.
QByteArray encodeResourceHead(const QString &description, quint64 bodyLength)
{
    WireWriter out;
    out.u8(quint8(FrameType::Resource));
    out.text(description);
    out.u64(bodyLength);
    return out.data();
}

// Returns -1 after a failure. In a body it returns at most kBodyBlock. Otherwise it returns what
// the current field lacks: a four-byte length with one byte held wants 3.
qint64 FrameReader::wanted() const
{
    if (m_state == State::Failed)
        return -1;
    if (m_state == State::Body)
        return qMin(m_bodyRemaining, kBodyBlock);
    return m_need - m_field.size();
}

void FrameReader::expect(State state, qint64 bytes)
{
    m_state = state;
    m_need = bytes;
    m_field.clear();
}

FrameReader::Event FrameReader::fail(const QString &why)
{
    m_state = State::Failed;
    m_error = why;
    return Event::Error;
}

// Takes no more than wanted(), and *consumed says how much; the caller feeds the rest again. Body
// bytes are not copied, so the caller uses its own data. In a body of length zero an empty feed
// returns BodyEnd.
FrameReader::Event FrameReader::feed(QByteArrayView data, qsizetype *consumed)
{
    const qint64 take = qMax<qint64>(0, qMin<qint64>(data.size(), wanted()));
    if (consumed)
        *consumed = take;
    if (m_state == State::Failed)
        return Event::Error;
    if (m_state == State::Body) {
        m_bodyRemaining -= take;
        if (m_bodyRemaining > 0)
            return take > 0 ? Event::Body : Event::None;
        expect(State::Type, 1);
        return Event::BodyEnd;
    }
    m_field.append(data.data(), take);
    if (m_field.size() < m_need)
        return Event::None;
    return fieldDone();
}

FrameReader::Event FrameReader::fieldDone()
{
    const auto tr = [](const char *text) {
        return QCoreApplication::translate("FrameReader", text);
    };
    switch (m_state) {
    case State::Type: {
        const quint8 type = quint8(m_field[0]);
        m_type = FrameType(type);
        // Resource is tested before the range check, so its value may lie outside
        // Hello..ResourceResult.
        if (type == quint8(FrameType::Resource)) {
            expect(State::DescriptionLength, 2);
            return Event::None;
        }
        if (type < quint8(FrameType::Hello) || type > quint8(FrameType::ResourceResult))
            return fail(tr("unknown frame type"));
        expect(State::ControlLength, 4);
        return Event::None;
    }
    case State::ControlLength: {
        const quint64 length = readBigEndian(m_field.constData(), 4);
        if (length > quint64(FrameLimits::kMaxControlBytes))
            return fail(tr("control frame too long"));
        // A zero-length payload yields Control at once, skipping the payload state.
        if (length == 0) {
            m_payload.clear();
            expect(State::Type, 1);
            return Event::Control;
        }
        expect(State::ControlPayload, qint64(length));
        return Event::None;
    }
    case State::ControlPayload:
        m_payload = m_field;
        expect(State::Type, 1);
        return Event::Control;
    case State::DescriptionLength: {
        const quint64 length = readBigEndian(m_field.constData(), 2);
        if (length == 0)
            return fail(tr("the description is empty"));
        if (length > quint64(m_limits.maxDescriptionBytes))
            return fail(tr("the description is too long"));
        expect(State::Description, qint64(length));
        return Event::None;
    }
    case State::Description:
        if (!isCleanWireText(m_field, m_limits.maxDescriptionBytes))
            return fail(tr("the description is not clean UTF-8 text"));
        m_description = QString::fromUtf8(m_field);
        m_kind = classifyDescription(m_description);
        expect(State::BodyLength, 8);
        return Event::None;
    case State::BodyLength: {
        const quint64 length = readBigEndian(m_field.constData(), 8);
        const qint64 limit = m_limits.limitFor(m_kind);
        // On failure the announced length, clamped to the largest qint64, stays readable through
        // the body length.
        if (length > quint64(limit)) {
            m_bodyLength = length > quint64(std::numeric_limits<qint64>::max())
                               ? std::numeric_limits<qint64>::max()
                               : qint64(length);
            return fail(tr("the stream is longer than the limit of %1 bytes").arg(limit));
        }
        m_bodyLength = m_bodyRemaining = qint64(length);
        m_field.clear();
        m_state = State::Body;
        return Event::ResourceHead;
    }
    // Body bytes are handled in feed(), and a failed reader is never fed, so these states reach
    // the error below.
    case State::Body:
    case State::Failed:
        break;
    }
    return fail(tr("frame reader state"));
}
