// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/link/LinkIdentity.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostInfo>

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

namespace {

// Looks up text under the "LinkIdentity" translation context, so these free functions can be
// translated without a QObject.
QString tr(const char *text)
{
    return QCoreApplication::translate("LinkIdentity", text);
}

// One deleter type with an overload for each OpenSSL type, so OpenSslPtr<T> calls the matching
// free function for whatever T it holds.
struct OpenSslFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
    void operator()(X509 *certificate) const { X509_free(certificate); }
    void operator()(BIO *bio) const { BIO_free(bio); }
};
template <typename T> using OpenSslPtr = std::unique_ptr<T, OpenSslFree>;

// A memory BIO's data is not NUL-terminated, so the length from BIO_get_mem_data is passed along
// and the bytes are copied into a QByteArray.
QByteArray bioContents(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// PEM texts of a new key and a certificate signed by it; empty on failure.
bool makePair(QByteArray &keyPem, QByteArray &certificatePem)
{
    // Both the key and the empty certificate are checked before either is used; the unique
    // pointers free whichever was made on every return path.
    OpenSslPtr<EVP_PKEY> key(EVP_EC_gen("P-256"));
    OpenSslPtr<X509> certificate(X509_new());
    if (!key || !certificate)
        return false;
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        return false;
    // With the top bit clear, the 16 random bytes read as a non-negative value that needs at most
    // 16 content octets in DER.
    serial[0] &= 0x7f; // a positive serial number
    // The BIGNUM is freed right away whether or not the conversion worked; the certificate's
    // serial is a separate ASN.1 integer that the conversion writes into.
    BIGNUM *number = BN_bin2bn(serial, sizeof serial, nullptr);
    const bool serialSet =
        number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    // The host name is cut to 40 bytes, so the common name stays within 53 bytes including the
    // 13-byte prefix.
    const QByteArray commonName = "Corvano link " + QHostInfo::localHostName().toUtf8().left(40);
    X509_NAME *name = X509_get_subject_name(certificate.get());
    // Version value 2 means X.509 v3. Validity starts one day back and ends 20 × 365 days ahead.
    // The issuer is set to the subject, which makes the certificate self-signed. Signing comes
    // last because any change after it would void the signature.
    if (!serialSet || X509_set_version(certificate.get(), 2) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24 * 3600) ||
        !X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 20L * 365 * 24 * 3600) ||
        X509_set_pubkey(certificate.get(), key.get()) != 1 ||
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char *>(commonName.constData()),
                                   int(commonName.size()), -1, 0) != 1 ||
        X509_set_issuer_name(certificate.get(), name) != 1 ||
        X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0)
        return false;

    // The key's PEM is written with no cipher and no passphrase, so load() can read it back
    // without one.
    OpenSslPtr<BIO> keyBio(BIO_new(BIO_s_mem()));
    OpenSslPtr<BIO> certificateBio(BIO_new(BIO_s_mem()));
    if (!keyBio || !certificateBio ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) !=
            1 ||
        PEM_write_bio_X509(certificateBio.get(), certificate.get()) != 1)
        return false;
    // The PEM bytes are copied out here; the BIOs that hold them are freed when the function
    // returns.
    keyPem = bioContents(keyBio.get());
    certificatePem = bioContents(certificateBio.get());
    return true;
}

// Writes a new owner-only file; it never exists with wider permissions, not even for a moment.
bool writeOwnerOnly(const QString &path, const QByteArray &data)
{
    // encodeName converts the path to the local 8-bit file-name encoding that POSIX open expects.
    const QByteArray native = QFile::encodeName(path);
    // The 0600 mode only applies when open creates the file, and it is reduced by the umask. An
    // existing file is truncated but keeps its old mode.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // fchmod on the open descriptor narrows an already existing file to 0600 before any secret
    // byte is written into it.
    bool ok = ::fchmod(fd, 0600) == 0;
    qsizetype written = 0;
    // write may take only part of the buffer, so the loop continues from the offset already
    // written. A return of 0 or -1 ends the loop as a failure.
    while (ok && written < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        ok = n > 0;
        written += n > 0 ? n : 0;
    }
    // close runs even after a failed write, because it is evaluated first. Its own error also
    // counts, since some write errors only show up at close.
    ok = ::close(fd) == 0 && ok;
    return ok;
}

} // namespace

// When either file is missing, a new pair is made and both files are rewritten, so a lone leftover
// key or certificate is replaced by a matching pair.
QString LinkIdentity::load(const QString &folder)
{
    const QDir dir(folder);
    const QString keyPath = dir.filePath(QString::fromLatin1(kKeyFile));
    const QString certificatePath = dir.filePath(QString::fromLatin1(kCertificateFile));
    if (!QFile::exists(keyPath) || !QFile::exists(certificatePath)) {
        QByteArray keyPem;
        QByteArray certificatePem;
        if (!makePair(keyPem, certificatePem))
            return tr("The link's key could not be made.");
        if (!writeOwnerOnly(keyPath, keyPem) || !writeOwnerOnly(certificatePath, certificatePem))
            return tr("The link's key cannot be written to \"%1\".").arg(folder);
    }
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return tr("The link's key cannot be read from \"%1\".").arg(folder);
    // An older copy may have been made with wider permissions by hand.
    QFile::setPermissions(keyPath, QFile::ReadOwner | QFile::WriteOwner);
    // A PEM that is damaged or holds a non-EC key gives a null QSslKey, and a bad certificate
    // gives a null QSslCertificate. isValid() catches both.
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    m_certificate = QSslCertificate(certificateFile.readAll(), QSsl::Pem);
    // Removing both files is enough to recover: the next load() finds them missing and makes a new
    // pair.
    if (!isValid())
        return tr("The link's key in \"%1\" is damaged; remove %2 and %3 to make a new one.")
            .arg(folder, QString::fromLatin1(kKeyFile), QString::fromLatin1(kCertificateFile));
    return {};
}

// Hashing the DER form gives the same 32 bytes for a certificate however its PEM text is wrapped.
QByteArray certificateFingerprint(const QSslCertificate &certificate)
{
    return QCryptographicHash::hash(certificate.toDer(), QCryptographicHash::Sha256);
}
