// SPDX-License-Identifier: GPL-3.0-or-later
// The frames of a link connection (inside TLS). Every frame starts with its type byte.
//   control frame:  type (1..15), u32 payload length (at most kMaxControlBytes), payload
//   resource frame: type 16, u16 description length, description (UTF-8), u64 body length, body
// FrameReader takes a connection's bytes in any pieces and says what they complete. It asks for
// exactly the bytes that finish the field it is on, so a resource's length is checked against
// its limit before a byte of its body has been taken from the connection.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

enum class FrameType : quint8
{
    Hello = 1,          // u8 version, 32-byte nonce, text manager identifier
    Proof = 2,          // 32-byte HMAC
    Denied = 3,         // text reason; the connection closes
    ProfilesQuery = 4,  // empty
    ProfilesAnswer = 5, // u16 count, then text identifier and text per profile
    Ping = 6,           // empty
    Pong = 7,           // empty
    Target = 8,         // text profile identifier: the next resource goes to it
    ResourceResult = 9, // empty: the whole resource arrived; otherwise the refusal
    Resource = 16,
};

// How a receiver treats a resource, by the first letters of its description.
enum class ResourceKind
{
    Ignored,
    Package,
    Photo
};
ResourceKind classifyDescription(const QString &description);

struct FrameLimits
{
    qint64 maxPhotoBytes = 0;
    qint64 maxPackageBytes = 0;
    int maxDescriptionBytes = 0;
    static constexpr int kMaxControlBytes = 64 * 1024;
    qint64 limitFor(ResourceKind kind) const;
};

QByteArray encodeControlFrame(FrameType type, QByteArrayView payload = {});
// The frame's head; the body follows it as bodyLength raw bytes.
QByteArray encodeResourceHead(const QString &description, quint64 bodyLength);

class FrameReader
{
public:
    enum class Event
    {
        None,         // the bytes went into a field that is not complete yet
        Control,      // controlType() and controlPayload() hold a whole control frame
        ResourceHead, // a resource was accepted: description(), kind(), bodyLength()
        Body,         // the bytes fed were body bytes; more follow
        BodyEnd,      // the bytes fed were the last of the body (or the body is empty)
        Error,        // error() says why; the connection must be closed
    };
    static constexpr qint64 kBodyBlock = 256 * 1024;

    explicit FrameReader(const FrameLimits &limits) : m_limits(limits) {}

    // How many bytes to feed next: in a head exactly what completes the field, in a body the
    // rest of it up to one block; 0 in a body means "feed nothing to end it"; -1 after an error.
    qint64 wanted() const;
    // Takes at most wanted() bytes (the rest is left to the caller) and says what they complete.
    Event feed(QByteArrayView data, qsizetype *consumed = nullptr);

    FrameType controlType() const { return m_type; }
    const QByteArray &controlPayload() const { return m_payload; }
    const QString &description() const { return m_description; }
    ResourceKind kind() const { return m_kind; }
    qint64 bodyLength() const { return m_bodyLength; }
    qint64 bodyRemaining() const { return m_bodyRemaining; }
    const QString &error() const { return m_error; }

private:
    enum class State
    {
        Type,
        ControlLength,
        ControlPayload,
        DescriptionLength,
        Description,
        BodyLength,
        Body,
        Failed
    };
    Event fail(const QString &why);
    Event fieldDone();
    void expect(State state, qint64 bytes);

    FrameLimits m_limits;
    State m_state = State::Type;
    qint64 m_need = 1;
    QByteArray m_field;
    QByteArray m_payload;
    FrameType m_type = FrameType::Hello;
    QString m_description;
    ResourceKind m_kind = ResourceKind::Photo;
    qint64 m_bodyLength = 0;
    qint64 m_bodyRemaining = 0;
    QString m_error;
};
