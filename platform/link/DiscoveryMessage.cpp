// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/link/DiscoveryMessage.h"

#include "platform/link/WireCodec.h"

namespace {
// Only the first four bytes of this array are written and compared, so its terminating null is
// never sent.
constexpr char kMagic[] = "CVLD";
constexpr quint8 kVersion = 1;
} // namespace

// Query and Goodbye carry just the header and the sender's identifier. Answer appends its texts,
// the port, and a profile count written before the profiles themselves.
QByteArray DiscoveryMessage::encode() const
{
    WireWriter out;
    out.bytes(QByteArrayView(kMagic, 4));
    out.u8(kVersion);
    out.u8(quint8(kind));
    out.text(managerIdentifier);
    if (kind == Kind::Answer) {
        out.text(managerText);
        out.text(hostName);
        out.u16(tcpPort);
        out.u16(quint16(profiles.size()));
        for (const DiscoveryProfile &profile : profiles) {
            out.text(profile.identifier);
            out.text(profile.text);
        }
    }
    return out.data();
}

bool DiscoveryMessage::decode(QByteArrayView datagram, DiscoveryMessage &message)
{
    // Anything larger than kMaxDatagram is refused before any field is read.
    if (datagram.size() > kMaxDatagram)
        return false;
    WireReader in(datagram);
    QByteArray magic;
    quint8 version = 0;
    quint8 kind = 0;
    if (!in.bytes(4, magic) || magic != QByteArrayView(kMagic, 4) || !in.u8(version) ||
        version != kVersion || !in.u8(kind))
        return false;
    // Values outside Query..Goodbye (1..3) are refused, so result.kind always holds a named
    // enumerator.
    if (kind < quint8(Kind::Query) || kind > quint8(Kind::Goodbye))
        return false;
    // Fields go into a local copy that is assigned to message only at the end, so a failed decode
    // leaves the caller's message unchanged.
    DiscoveryMessage result;
    result.kind = Kind(kind);
    if (!in.text(result.managerIdentifier, kMaxText) || result.managerIdentifier.isEmpty())
        return false;
    if (result.kind == Kind::Answer) {
        quint16 count = 0;
        // An answer fails on a port of 0 or more than kMaxProfiles profiles. For example, a count
        // of 33 is refused before any profile is read.
        if (!in.text(result.managerText, kMaxText) || !in.text(result.hostName, kMaxText) ||
            !in.u16(result.tcpPort) || result.tcpPort == 0 || !in.u16(count) ||
            count > kMaxProfiles)
            return false;
        for (int i = 0; i < count; ++i) {
            DiscoveryProfile profile;
            if (!in.text(profile.identifier, kMaxText) || profile.identifier.isEmpty() ||
                !in.text(profile.text, kMaxText))
                return false;
            result.profiles.append(profile);
        }
    }
    // A complete message followed by any extra byte is still rejected.
    if (!in.atEnd())
        return false;
    message = result;
    return true;
}
