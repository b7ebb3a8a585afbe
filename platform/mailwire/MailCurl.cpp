// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mailwire/MailCurl.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

// Looks up text under the "MailCurl" translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("MailCurl", text);
}

// CA bundles are a few hundred kilobytes; anything far larger is not one.
constexpr qint64 kMaxCaBytes = 16 * 1024 * 1024;

// The size is checked before reading, and the read is also capped at kMaxCaBytes, so a file that
// grows after the check still yields at most that many bytes.
bool readBounded(const QString &path, QByteArray *out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxCaBytes)
        return false;
    *out = file.read(kMaxCaBytes);
    return true;
}

} // namespace

void initCurlOnce()
{
    static std::once_flag once;
    // curl_global_init runs only once however many threads call this, because once_flag guards it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// 253 is the longest a DNS name can be. Brackets are stripped first. A colon marks an IPv6
// literal, which allows ':' but not '_'. For example, "[::1]" is accepted, while "::1%eth0" is
// refused for its '%'.
QString checkMailHost(const QString &host)
{
    if (host.isEmpty())
        return tr("no server name is set.");
    if (host.size() > 253)
        return tr("the server name is too long.");
    QString bare = host;
    if (bare.startsWith(u'[') && bare.endsWith(u']'))
        bare = bare.mid(1, bare.size() - 2);
    const bool ipv6 = bare.contains(u':');
    for (const QChar c : bare) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' ||
                        (!ipv6 && c == u'_') || (ipv6 && c == u':');
        if (!ok)
            return tr("the server name \"%1\" holds characters a host name cannot have.")
                .arg(host.left(80));
    }
    return {};
}

bool isWireSafe(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QByteArray mailUrl(const char *scheme, const QString &host, int port)
{
    QByteArray name = host.toLatin1();
    if (name.contains(':') && !name.startsWith('['))
        name = '[' + name + ']';
    return QByteArray(scheme) + "://" + name + ':' + QByteArray::number(port) + '/';
}

CaBundle caBundleWith(const QString &extraCaFile)
{
    CaBundle bundle;
    QByteArray systemFile;
    // A throwaway easy handle is used only to ask libcurl for its built-in CA folder and CA file.
    // The folder is kept only if it exists as a directory.
    if (CURL *probe = curl_easy_init()) {
        char *path = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAPATH, &path) == CURLE_OK && path &&
            QFileInfo(QString::fromLocal8Bit(path)).isDir())
            bundle.folder = path;
        path = nullptr;
        if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path)
            systemFile = path;
        curl_easy_cleanup(probe);
    }
    // Without an extra file, pem stays empty and the connection uses libcurl's own defaults.
    if (extraCaFile.isEmpty())
        return bundle;
    QByteArray extra;
    // A file is only taken as a CA file if it holds at least one PEM certificate marker.
    if (!readBounded(extraCaFile, &extra) || !extra.contains("-----BEGIN CERTIFICATE-----")) {
        bundle.error = tr("the CA certificate file \"%1\" cannot be read.").arg(extraCaFile);
        return bundle;
    }
    // Without a folder, libcurl takes one CA file: the system bundle it would use by itself,
    // then the extra one.
    QByteArray system;
    // The system bundle is read only when there is no folder. If the read fails, system stays
    // empty and pem holds the extra certificates alone.
    if (bundle.folder.isEmpty() && !systemFile.isEmpty())
        readBounded(QString::fromLocal8Bit(systemFile), &system);
    // A trailing newline is added so that the extra file's first BEGIN line starts on a line of
    // its own.
    if (!system.isEmpty() && !system.endsWith('\n'))
        system.append('\n');
    bundle.pem = system + extra;
    return bundle;
}

void applyTlsVerification(CURL *curl, const CaBundle &trust)
{
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // A value of 2 makes libcurl check that the certificate's name matches the host, not just that
    // it exists.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trust.folder.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_CAPATH, trust.folder.constData());
        // The folder holds the bundle's certificates: the bundle is not read as well.
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    }
    // CURL_BLOB_COPY makes libcurl copy the bytes, so trust may be destroyed once this call
    // returns. The blob is added alongside the folder when both are set.
    if (!trust.pem.isEmpty()) {
        curl_blob blob{};
        blob.data = const_cast<char *>(trust.pem.constData());
        blob.len = static_cast<size_t>(trust.pem.size());
        blob.flags = CURL_BLOB_COPY;
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    }
}
