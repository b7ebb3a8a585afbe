// SPDX-License-Identifier: GPL-3.0-or-later
// This installation's TLS key and self-signed certificate. They are made on first use (an EC
// P-256 key, a certificate valid for twenty years) and kept owner-only in the key folder. Nobody
// vouches for the certificate: a peer is trusted because it proves the shared password bound to
// the TLS session in which it shows this certificate.
#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class LinkIdentity
{
public:
    static constexpr const char *kKeyFile = "LinkKey.pem";
    static constexpr const char *kCertificateFile = "LinkCertificate.pem";

    // Loads the pair from folder, making it first when either file is missing. Returns an error
    // text, empty on success.
    QString load(const QString &folder);
    bool isValid() const { return !m_key.isNull() && !m_certificate.isNull(); }
    const QSslKey &key() const { return m_key; }
    const QSslCertificate &certificate() const { return m_certificate; }

private:
    QSslKey m_key;
    QSslCertificate m_certificate;
};

// SHA-256 of the certificate's DER form.
QByteArray certificateFingerprint(const QSslCertificate &certificate);
