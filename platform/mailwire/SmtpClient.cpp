// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mailwire/SmtpClient.h"

#include "platform/mailwire/MailCurl.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QUrl>

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("SmtpClient", text);
}

struct CurlDeleter
{
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

struct Transfer
{
    CURL *curl = nullptr;
    const QByteArray *message = nullptr;
    qsizetype offset = 0;
    bool tlsChecked = false;
    bool encrypted = false;
    QByteArray refusal;   // the server's latest 4xx or 5xx reply line, for the error text
    qint64 sizeLimit = 0; // what the server's EHLO says it takes (SIZE), 0 when it says nothing
    const std::atomic<bool> *cancelled = nullptr;
    curl_socket_t socket = CURL_SOCKET_BAD;
};

int keepSocket(void *user, curl_socket_t socket, curlsocktype)
{
    static_cast<Transfer *>(user)->socket = socket;
    return CURL_SOCKOPT_OK;
}

// libcurl says QUIT before it lets go of a connection and waits for the answer as long as for any
// other, which a server that has stopped answering never gives. With the socket shut down, that
// wait ends at once.
void giveUpConnection(const Transfer &t)
{
    if (t.socket != CURL_SOCKET_BAD)
        ::shutdown(t.socket, SHUT_RDWR);
}

// libcurl calls this at least once a second, also while it waits for the server.
int checkCancelled(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *t = static_cast<const Transfer *>(user);
    return t->cancelled && t->cancelled->load() ? 1 : 0;
}

// libcurl asks for the message only after the server took DATA, so the connection's TLS state
// is final by then: whether a TLS session carries the message is what "encrypted" means.
size_t readMessage(char *buffer, size_t size, size_t count, void *user)
{
    auto *t = static_cast<Transfer *>(user);
    if (!t->tlsChecked) {
        t->tlsChecked = true;
        curl_tlssessioninfo *info = nullptr;
        t->encrypted = curl_easy_getinfo(t->curl, CURLINFO_TLS_SSL_PTR, &info) == CURLE_OK &&
                       info && info->internals;
    }
    const qsizetype n =
        std::min<qsizetype>(qsizetype(size * count), t->message->size() - t->offset);
    memcpy(buffer, t->message->constData() + t->offset, size_t(n));
    t->offset += n;
    return size_t(n);
}

// Keeps only what the server said; our own commands (the login among them) are never kept.
int watchReplies(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    const QByteArray line = QByteArray(data, qsizetype(std::min<size_t>(size, 300))).trimmed();
    auto *t = static_cast<Transfer *>(user);
    if (line.startsWith("250-SIZE ") || line.startsWith("250 SIZE "))
        t->sizeLimit = line.mid(9).trimmed().toLongLong();
    // The goodbye to QUIT, which libcurl sends after a failure too, does not wipe out the
    // reply that explains the failure.
    if (line.startsWith('4') || line.startsWith('5'))
        t->refusal = line;
    else if (!line.isEmpty() && !line.startsWith("221"))
        t->refusal.clear();
    return 0;
}

QString defaultHeloName()
{
    static const QRegularExpression dnsName(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]{0,251}[A-Za-z0-9])?$"));
    const QString host = QSysInfo::machineHostName();
    return dnsName.match(host).hasMatch() ? host : QStringLiteral("localhost");
}

QString printable(const QByteArray &text)
{
    QString out = QString::fromUtf8(text);
    for (QChar &c : out) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return out.simplified();
}

// The refusal is the server's 4xx or 5xx reply that explains the failure, if it gave one.
QString describeFailure(CURLcode code, const QString &server, const char *detail,
                        const Transfer &transfer, int timeout)
{
    const QByteArray &refusal = transfer.refusal;
    QString reason;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        reason = tr("the server name cannot be found");
        break;
    case CURLE_COULDNT_CONNECT:
        reason = tr("the connection was refused or the server cannot be reached");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        reason = tr("the server did not answer within %1 seconds").arg(timeout);
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        reason = tr("the server's TLS certificate or host name cannot be verified");
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        reason = tr("the TLS connection failed");
        break;
    case CURLE_ABORTED_BY_CALLBACK:
        reason = tr("the send was cancelled");
        break;
    case CURLE_LOGIN_DENIED:
        reason = tr("the server refused the login (user name or password, or AUTH LOGIN not "
                    "offered)");
        break;
    case CURLE_USE_SSL_FAILED:
        reason = tr("the server does not offer an encrypted connection (STARTTLS), so neither "
                    "the login nor the message was sent");
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
        // libcurl reports a refused sender, recipient or message as a failed send. 552 (and
        // the enhanced 5.3.4) is the server's size limit, said before or after the data.
        if (refusal.startsWith("552") || refusal.contains(" 5.3.4 "))
            reason = transfer.sizeLimit > 0
                         ? tr("the message is larger than the server takes (at most %1)")
                               .arg(QLocale().formattedDataSize(transfer.sizeLimit))
                         : tr("the message is larger than the server takes");
        else
            reason = !refusal.isEmpty() ? tr("the server refused the message")
                                        : tr("the server broke off the conversation");
        break;
    default:
        reason = QString::fromUtf8(curl_easy_strerror(code));
        break;
    }
    QStringList details;
    const QString said = printable(detail);
    if (!said.isEmpty())
        details << said;
    if (!refusal.isEmpty())
        details << tr("the server said: %1").arg(printable(refusal));
    if (details.isEmpty())
        details << QString::fromUtf8(curl_easy_strerror(code));
    return tr("Sending mail through %1 failed: %2 (%3).").arg(server, reason, details.join(u"; "));
}

// Nothing that came back from the wire may repeat the password, whatever the server echoes.
QString withoutSecret(QString text, const QString &password)
{
    if (password.size() < 4)
        return text;
    text.replace(password, QStringLiteral("***"));
    text.replace(QString::fromLatin1(password.toUtf8().toBase64()), QStringLiteral("***"));
    return text;
}

} // namespace

SmtpClient::SmtpClient(const MailServer &server, MailTls tls)
    : m_server(server), m_tls(tls), m_heloName(defaultHeloName())
{
}

bool SmtpClient::isSafeCommandText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control ||
            c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

SmtpResult SmtpClient::send(const SmtpEnvelope &envelope, const QByteArray &message) const
{
    SmtpResult result;
    const QString where = QStringLiteral("%1:%2").arg(m_server.host).arg(m_server.port);
    const auto fail = [&](const QString &reason) {
        result.error = tr("Sending mail through %1 failed: %2.").arg(where, reason);
        return result;
    };

    if (!isSafeCommandText(m_server.host) || m_server.port < 1 || m_server.port > 65535)
        return fail(tr("the server name or port is not valid"));
    QUrl url;
    url.setScheme(m_tls == MailTls::Implicit ? QStringLiteral("smtps") : QStringLiteral("smtp"));
    url.setHost(m_server.host, QUrl::StrictMode);
    url.setPort(m_server.port);
    // libcurl takes the EHLO name from the path.
    const QString helo = isSafeCommandText(m_heloName) && !m_heloName.contains(u'/')
                             ? m_heloName
                             : QStringLiteral("localhost");
    url.setPath(QLatin1Char('/') + helo);
    if (!url.isValid() || url.host().isEmpty())
        return fail(tr("the server name or port is not valid"));

    const auto bracketed = [](const QString &address) {
        return (QLatin1Char('<') + address + QLatin1Char('>')).toUtf8();
    };
    const auto badAddress = [](const QString &address) {
        return !SmtpClient::isSafeCommandText(address) || address.contains(u'<') ||
               address.contains(u'>') || address.contains(u' ');
    };
    if (badAddress(envelope.sender))
        return fail(tr("the sender address \"%1\" cannot be used").arg(envelope.sender));
    if (envelope.recipients.isEmpty())
        return fail(tr("the message has no recipient"));
    std::unique_ptr<curl_slist, SlistDeleter> recipients;
    for (const QString &to : envelope.recipients) {
        if (badAddress(to))
            return fail(tr("the recipient address \"%1\" cannot be used").arg(to));
        curl_slist *grown = curl_slist_append(recipients.get(), bracketed(to).constData());
        if (!grown)
            return fail(tr("out of memory"));
        (void)recipients.release();
        recipients.reset(grown);
    }

    initCurlOnce();
    // OpenSSL keeps an error queue per thread that only a thread's clean exit frees; the
    // workers that send live on in their pool, so it goes once the connection is gone.
    const auto releaseTlsState = qScopeGuard([] { OPENSSL_thread_stop(); });
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return fail(tr("the mail library cannot start"));
    CURL *h = curl.get();

    const CaBundle bundle = caBundleWith(m_server.caFile);
    if (!bundle.error.isEmpty())
        return fail(bundle.error.chopped(bundle.error.endsWith(u'.') ? 1 : 0));

    Transfer transfer;
    transfer.curl = h;
    transfer.message = &message;
    transfer.cancelled = m_cancelled;
    char detail[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toEncoded();
    const QByteArray sender = bracketed(envelope.sender);
    const QByteArray user = m_server.user.toUtf8();
    const QByteArray password = m_server.password.toUtf8();
    const long timeout = std::max(1, m_server.timeoutSeconds);

    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Mail goes straight to the server: a proxy variable meant for web traffic does not apply.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // Required: libcurl leaves a server that offers no STARTTLS after EHLO, before AUTH.
    if (m_tls == MailTls::UpgradeIfOffered)
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    else if (m_tls == MailTls::Required)
        curl_easy_setopt(h, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    applyTlsVerification(h, bundle);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, timeout);
    if (m_server.login && !m_server.user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(h, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, sender.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readMessage);
    curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
    // The trace is read only for the server's replies (see watchReplies); nothing is printed.
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, watchReplies);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkCancelled);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_SOCKOPTFUNCTION, keepSocket);
    curl_easy_setopt(h, CURLOPT_SOCKOPTDATA, &transfer);

    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OPERATION_TIMEDOUT || code == CURLE_ABORTED_BY_CALLBACK)
        giveUpConnection(transfer);
    if (code != CURLE_OK) {
        result.tlsNotOffered = code == CURLE_USE_SSL_FAILED;
        result.error = withoutSecret(describeFailure(code, where, detail, transfer, int(timeout)),
                                     m_server.password);
        return result;
    }
    result.encrypted = transfer.encrypted;
    return result;
}
