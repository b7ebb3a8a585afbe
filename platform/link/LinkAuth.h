// SPDX-License-Identifier: GPL-3.0-or-later
// The password proof of a link connection. Both sides send a Hello with a fresh random nonce;
// the client then sends HMAC-SHA256(password, "corvano-link client" | both nonces | both
// manager identifiers | both certificates' SHA-256 fingerprints), and only when that checks out
// the server answers with the same over "corvano-link server". The password never crosses the
// wire, a proof is worthless in any other session (new nonces), and a relay that terminates TLS
// shows each side another certificate, so the fingerprints, and with them the proofs, differ.
#pragma once

#include <QByteArray>
#include <QString>

struct LinkHello
{
    static constexpr int kNonceBytes = 32;
    static constexpr quint8 kVersion = 1;
    QByteArray nonce;
    QString managerIdentifier;

    static LinkHello fresh(const QString &managerIdentifier);
    QByteArray encode() const;
    static bool decode(QByteArrayView payload, LinkHello &hello);
};

struct LinkProofInput
{
    QByteArray clientNonce, serverNonce;
    QString clientIdentifier, serverIdentifier;
    QByteArray clientFingerprint, serverFingerprint;
};

enum class LinkRole
{
    Client,
    Server
};

QByteArray linkProof(LinkRole role, const QString &password, const LinkProofInput &input);
// Compares in time that does not depend on where the two differ.
bool equalProofs(QByteArrayView a, QByteArrayView b);
