// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/link/LinkAuth.h"

#include "platform/link/DiscoveryMessage.h"
#include "platform/link/WireCodec.h"

#include <QMessageAuthenticationCode>

#include <openssl/crypto.h>
#include <openssl/rand.h>

LinkHello LinkHello::fresh(const QString &managerIdentifier)
{
    LinkHello hello;
    hello.nonce.resize(kNonceBytes);
    // RAND_bytes returns 1 on success; any other result stops the process, so no hello is ever
    // built without random bytes.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(hello.nonce.data()), kNonceBytes) != 1)
        qFatal("the random source failed");
    hello.managerIdentifier = managerIdentifier;
    return hello;
}

// The nonce is written with its fixed kNonceBytes size, and decode reads back exactly that many
// bytes before the identifier.
QByteArray LinkHello::encode() const
{
    WireWriter out;
    out.u8(kVersion);
    out.bytes(nonce);
    out.text(managerIdentifier);
    return out.data();
}

bool LinkHello::decode(QByteArrayView payload, LinkHello &hello)
{
    WireReader in(payload);
    quint8 version = 0;
    LinkHello result;
    // The identifier must be non-empty and within DiscoveryMessage::kMaxText, and no bytes may
    // remain. Only then is result copied into hello.
    if (!in.u8(version) || version != kVersion || !in.bytes(kNonceBytes, result.nonce) ||
        !in.text(result.managerIdentifier, DiscoveryMessage::kMaxText) ||
        result.managerIdentifier.isEmpty() || !in.atEnd())
        return false;
    hello = result;
    return true;
}

QByteArray linkProof(LinkRole role, const QString &password, const LinkProofInput &input)
{
    // The password's UTF-8 bytes are the HMAC key and never part of the hashed data.
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password.toUtf8());
    WireWriter data;
    // The role label differs per direction, so identical inputs yield different client and server
    // proofs. Both sides must append these fields in this same order for the proofs to match.
    data.text(role == LinkRole::Client ? QStringLiteral("corvano-link client")
                                       : QStringLiteral("corvano-link server"));
    data.bytes(input.clientNonce);
    data.bytes(input.serverNonce);
    data.text(input.clientIdentifier);
    data.text(input.serverIdentifier);
    data.bytes(input.clientFingerprint);
    data.bytes(input.serverFingerprint);
    mac.addData(data.data());
    return mac.result();
}

bool equalProofs(QByteArrayView a, QByteArrayView b)
{
    // A length mismatch returns false at once; CRYPTO_memcmp returns 0 only when every byte
    // matches.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}
