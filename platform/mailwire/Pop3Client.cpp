// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mailwire/Pop3Client.h"

#include "platform/mailwire/MailCurl.h"

#include <QCoreApplication>

#include <curl/curl.h>

#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace {

constexpr int kDefaultMaxIdleSeconds = 118;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString tr(const char *text)
{
    return QCoreApplication::translate("Pop3Client", text);
}

// The part of the answer line after "+OK ", split on blanks.
QList<QByteArray> okFields(const QByteArray &line)
{
    QByteArray rest = line.trimmed();
    if (!rest.startsWith("+OK"))
        return {};
    return rest.mid(3).simplified().split(' ');
}

} // namespace

struct Pop3Client::Private
{
    CURL *curl = nullptr;
    MailServer server;
    MailTls tls = MailTls::Implicit;
    QByteArray url;
    bool open = false;
    bool encrypted = false;
    bool connecting = false;
    int maxIdleSeconds = kDefaultMaxIdleSeconds;
    qint64 lastUsedMs = 0; // when the last command ended
    std::function<bool()> abortCheck;

    // Per command.
    QByteArray body;
    qint64 cap = 0;
    bool overCap = false;
    QByteArray lastReply; // the last "+OK" or "-ERR" line the server sent
    bool sawTls = false;
    CURLcode lastCode = CURLE_OK;
    bool reconnectRefused = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    static size_t onBody(char *data, size_t size, size_t count, void *self)
    {
        auto *d = static_cast<Private *>(self);
        const size_t n = size * count;
        if (d->body.size() + static_cast<qint64>(n) > d->cap) {
            d->overCap = true;
            return 0;
        }
        d->body.append(data, static_cast<qsizetype>(n));
        return n;
    }

    static size_t onReply(char *data, size_t size, size_t count, void *self)
    {
        auto *d = static_cast<Private *>(self);
        const size_t n = size * count;
        // Capability lines and the like pass here too; only an answer's status line is kept,
        // and no more of it than a status needs.
        if (n >= 3 && (qstrncmp(data, "+OK", 3) == 0 || qstrncmp(data, "-ERR", 4) == 0))
            d->lastReply = QByteArray(data, static_cast<qsizetype>(qMin<size_t>(n, 512)));
        return n;
    }

    static int onDebug(CURL *, curl_infotype type, char *, size_t, void *self)
    {
        // Only whether TLS records flow is noted; no text of the exchange (which holds the
        // login) is looked at or kept.
        if (type == CURLINFO_SSL_DATA_IN || type == CURLINFO_SSL_DATA_OUT)
            static_cast<Private *>(self)->sawTls = true;
        return 0;
    }

    // A session has one connection. Once it is gone, libcurl would open another and log in
    // again on its own (in the clear, where that was allowed once); no second socket is given.
    static curl_socket_t onOpenSocket(void *self, curlsocktype, curl_sockaddr *address)
    {
        auto *d = static_cast<Private *>(self);
        if (!d->connecting) {
            d->reconnectRefused = true;
            return CURL_SOCKET_BAD;
        }
        return ::socket(address->family, address->socktype, address->protocol);
    }

    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto *d = static_cast<Private *>(self);
        return d->abortCheck && d->abortCheck() ? 1 : 0;
    }

    // The server has closed the connection (or reset it): nothing is left to read but its end.
    static bool hungUp(curl_socket_t socket)
    {
        char next;
        const ssize_t n = ::recv(socket, &next, 1, MSG_PEEK | MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }

    QString failure(const QString &reason) const
    {
        if (server.host.isEmpty())
            return tr("Mail server: %1").arg(reason);
        return tr("Mail server %1: %2").arg(server.host, reason);
    }

    QString reasonFor(CURLcode code) const
    {
        const QString detail = QString::fromUtf8(errorBuffer).trimmed();
        switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return tr("the server name cannot be resolved.");
        case CURLE_COULDNT_CONNECT:
            return tr("the connection to port %1 cannot be made.").arg(server.port);
        case CURLE_OPERATION_TIMEDOUT:
            return tr("the server did not answer in time.");
        case CURLE_PEER_FAILED_VERIFICATION:
            return tr("the server's certificate cannot be verified (%1); the connection was "
                      "refused.")
                .arg(detail);
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
            return tr("the secure connection cannot be made (%1).").arg(detail);
        case CURLE_LOGIN_DENIED:
            return tr("the server refused the user name or password.");
        case CURLE_USE_SSL_FAILED:
            return tr("the server does not offer an encrypted connection (STLS), so the user "
                      "name and password were not sent.");
        case CURLE_ABORTED_BY_CALLBACK:
            return tr("the command was cancelled.");
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            return tr("the connection was broken off (%1).")
                .arg(detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail);
        case CURLE_WRITE_ERROR:
            if (overCap)
                return tr("the answer is larger than %1 bytes.").arg(cap);
            break;
        case CURLE_WEIRD_SERVER_REPLY:
            if (lastReply.startsWith("-ERR"))
                return tr("the server refused the command (%1).")
                    .arg(QString::fromUtf8(lastReply.mid(4).trimmed()));
            break;
        default:
            break;
        }
        return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) + u'.'
                                : detail + u'.';
    }

    void closeHandle()
    {
        if (curl)
            curl_easy_cleanup(curl);
        curl = nullptr;
        open = false;
    }

    // Runs one command on the kept connection. The answer's body goes to `body` (at most cap
    // bytes); noBody: a one-line answer.
    QString perform(const QByteArray &command, bool noBody, qint64 maxBytes, qint64 expected = 0)
    {
        if (!open || !curl)
            return failure(tr("no session is open."));
        body = QByteArray();
        if (expected > 0)
            body.reserve(static_cast<qsizetype>(qMin(expected, maxBytes)));
        lastReply.clear();
        overCap = false;
        sawTls = false;
        reconnectRefused = false;
        cap = maxBytes;
        errorBuffer[0] = 0;
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command.constData());
        curl_easy_setopt(curl, CURLOPT_NOBODY, noBody ? 1L : 0L);
        const CURLcode code = curl_easy_perform(curl);
        lastCode = code;
        lastUsedMs = steadyMs();
        long connects = 0;
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
        if (reconnectRefused || (connects > 0 && !connecting)) {
            // The kept connection had gone (closed by the server, or idle past the connection
            // age): another connection would be another session, not this one.
            closeHandle();
            return failure(tr("the server ended the session."));
        }
        curl_socket_t socket = CURL_SOCKET_BAD;
        const bool connected =
            curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
            socket != CURL_SOCKET_BAD;
        if (code != CURLE_OK) {
            // A refused command makes libcurl end the connection (with QUIT); an aborted
            // transfer ends it without. Either way the session is over.
            if (!connected)
                closeHandle();
            return failure(reasonFor(code));
        }
        if (!connected || hungUp(socket)) {
            // libcurl takes a multi-line answer that ends with the connection as complete; a
            // whole one ends with its own last line, and the server waits for the next command.
            closeHandle();
            return failure(tr("the connection was broken off before the answer was complete."));
        }
        return {};
    }
};

Pop3Client::Pop3Client() : d(std::make_unique<Private>())
{
    initCurlOnce();
}

Pop3Client::~Pop3Client()
{
    quit();
}

bool Pop3Client::isOpen() const
{
    return d->open;
}

QString Pop3Client::host() const
{
    return d->server.host;
}

void Pop3Client::setAbortCheck(std::function<bool()> check)
{
    d->abortCheck = std::move(check);
}

Pop3Connected Pop3Client::connect(const MailServer &server, MailTls tls)
{
    quit();
    d->server = server;
    d->tls = tls;
    Pop3Connected result;
    const QString hostError = checkMailHost(server.host);
    if (!hostError.isEmpty()) {
        result.error = d->failure(hostError);
        return result;
    }
    if (!isWireSafe(server.user) || !isWireSafe(server.password)) {
        result.error = d->failure(tr("the user name or password holds a line break or a "
                                     "control character."));
        return result;
    }
    const CaBundle bundle = caBundleWith(server.caFile);
    if (!bundle.error.isEmpty()) {
        result.error = d->failure(bundle.error);
        return result;
    }
    d->url = mailUrl(tls == MailTls::Implicit ? "pop3s" : "pop3", server.host, server.port);

    CURL *curl = curl_easy_init();
    if (!curl) {
        result.error = d->failure(tr("the network library cannot start."));
        return result;
    }
    d->curl = curl;
    const long timeout = server.timeoutSeconds > 0 ? server.timeoutSeconds : 60;
    curl_easy_setopt(curl, CURLOPT_URL, d->url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "pop3,pop3s");
    curl_easy_setopt(curl, CURLOPT_USERNAME, server.user.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, server.password.toUtf8().constData());
    // Required: libcurl leaves a server that offers no STLS after CAPA, before USER and PASS.
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     tls == MailTls::UpgradeIfOffered ? static_cast<long>(CURLUSESSL_TRY)
                                                      : static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_MAXAGE_CONN, static_cast<long>(d->maxIdleSeconds));
    applyTlsVerification(curl, bundle);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, timeout);
    // A stalled transfer ends after the time-out; a slow but moving one goes on.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, d->errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Private::onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, d.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Private::onReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, d.get());
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Private::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, d.get());
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, &Private::onOpenSocket);
    curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, d.get());
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Private::onDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, d.get());
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

    d->open = true;
    d->encrypted = false;
    d->connecting = true;
    const QString error = d->perform("NOOP", true, 0);
    d->connecting = false;
    if (!error.isEmpty()) {
        result.tlsNotOffered = d->lastCode == CURLE_USE_SSL_FAILED;
        d->closeHandle();
        result.error = error;
        return result;
    }
    d->encrypted = d->sawTls;
    result.encrypted = d->encrypted;
    // The trace served only to see TLS at the login; every later chunk would pass through it.
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
    return result;
}

Pop3Count Pop3Client::stat()
{
    Pop3Count result;
    result.error = d->perform("STAT", true, 0);
    if (!result.ok())
        return result;
    const QList<QByteArray> fields = okFields(d->lastReply);
    bool countOk = false;
    bool sizeOk = false;
    if (fields.size() >= 2) {
        result.count = fields.at(0).toInt(&countOk);
        result.totalBytes = fields.at(1).toLongLong(&sizeOk);
    }
    if (!countOk || !sizeOk || result.count < 0)
        result.error = d->failure(tr("the answer to STAT cannot be read."));
    return result;
}

Pop3Count Pop3Client::size(int number)
{
    Pop3Count result;
    result.error = d->perform("LIST " + QByteArray::number(number), true, 0);
    if (!result.ok())
        return result;
    const QList<QByteArray> fields = okFields(d->lastReply);
    bool sizeOk = false;
    if (fields.size() >= 2 && fields.at(0).toInt() == number)
        result.totalBytes = fields.at(1).toLongLong(&sizeOk);
    result.count = 1;
    if (!sizeOk || result.totalBytes < 0)
        result.error = d->failure(tr("the answer to LIST cannot be read."));
    return result;
}

Pop3Data Pop3Client::top(int number, int lines, qint64 maxBytes)
{
    Pop3Data result;
    result.error =
        d->perform("TOP " + QByteArray::number(number) + ' ' + QByteArray::number(qMax(0, lines)),
                   false, maxBytes);
    if (result.ok())
        result.data = std::move(d->body);
    d->body = QByteArray();
    return result;
}

Pop3Data Pop3Client::retr(int number, qint64 maxBytes)
{
    return retr(number, maxBytes, size(number));
}

Pop3Data Pop3Client::retr(int number, qint64 maxBytes, const Pop3Count &announced)
{
    Pop3Data result;
    if (!announced.ok()) {
        result.error = announced.error;
        return result;
    }
    if (announced.totalBytes > maxBytes) {
        result.error = d->failure(tr("message %1 has %2 bytes, more than the %3 bytes allowed.")
                                      .arg(number)
                                      .arg(announced.totalBytes)
                                      .arg(maxBytes));
        return result;
    }
    // A server that sends more than it announced is still held to the cap.
    result.error =
        d->perform("RETR " + QByteArray::number(number), false, maxBytes, announced.totalBytes);
    if (result.ok())
        result.data = std::move(d->body);
    d->body = QByteArray();
    return result;
}

Pop3Result Pop3Client::dele(int number)
{
    Pop3Result result;
    result.error = d->perform("DELE " + QByteArray::number(number), true, 0);
    return result;
}

Pop3Result Pop3Client::noop()
{
    Pop3Result result;
    result.error = d->perform("NOOP", true, 0);
    return result;
}

Pop3Result Pop3Client::keepAlive()
{
    Pop3Result result;
    if (!d->open || steadyMs() - d->lastUsedMs < qint64(d->maxIdleSeconds) * 1000 / 2)
        return result;
    result.error = d->perform("NOOP", true, 0);
    return result;
}

void Pop3Client::setMaxIdleSeconds(int seconds)
{
    d->maxIdleSeconds = qMax(1, seconds);
    if (d->curl)
        curl_easy_setopt(d->curl, CURLOPT_MAXAGE_CONN, static_cast<long>(d->maxIdleSeconds));
}

int Pop3Client::maxIdleSeconds() const
{
    return d->maxIdleSeconds;
}

void Pop3Client::quit(int responseSeconds)
{
    if (!d->curl)
        return;
    if (responseSeconds > 0)
        curl_easy_setopt(d->curl, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                         static_cast<long>(responseSeconds));
    // Closing the handle closes its connection, and libcurl ends a POP3 connection with QUIT.
    d->closeHandle();
}
