// SPDX-License-Identifier: GPL-3.0-or-later
// One HTTP exchange with a cloud service: the program's agent text, a time-out, a size cap, and
// every way it can fail put into one sentence. Nothing here logs a header or a body.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <QVariantMap>

#include <functional>

class QNetworkAccessManager;
class QOAuthHttpServerReplyHandler;

struct CloudReply
{
    int status = 0;
    QByteArray body;
    QString contentType;
    QString error; // empty on success (a 2xx status with the whole body)
};

struct CloudImageResult
{
    QImage image;
    QString error;
};

// What stored tokens are worth when connecting: they give access (perhaps once renewed), a new
// sign-in is needed, or the service could not tell (unreachable, silent, failing itself).
enum class CloudAccess
{
    Good,
    SignInNeeded,
    Unavailable
};

struct CloudLimits
{
    int timeoutMs = 60000;
    qint64 maxBytes = 16 * 1024 * 1024;
};

namespace CloudCall {

// The agent text every request carries.
QByteArray agent();

// Sends verb (GET, POST) with body; done runs once, on the receiver's thread, unless receiver is
// destroyed first. service names the service in error texts.
void send(QNetworkAccessManager *manager, QNetworkRequest request, const QByteArray &verb,
          const QByteArray &body, const CloudLimits &limits, const QString &service,
          QObject *receiver, std::function<void(const CloudReply &)> done);

// Whether a failed exchange says nothing about the credentials it carried: no answer at all, or
// the service failing itself.
inline bool serviceUnavailable(int status)
{
    return status == 0 || status >= 500;
}

// The service's own words from a JSON error body (Google's {"error":{"message"}} or OAuth's
// {"error","error_description"}); empty when it has none.
QString errorMessageOf(const QByteArray &body);

// Fetches a picture without credentials, capped at limits.maxBytes and decoded with an
// allocation limit of the same size.
void fetchImage(QNetworkAccessManager *manager, const QUrl &url, const CloudLimits &limits,
                const QString &service, QObject *receiver,
                std::function<void(const CloudImageResult &)> done);

} // namespace CloudCall

// The loopback listener a sign-in in the browser answers to, one at a time. service names the
// service in its error text; port is where it listens (0: any free port).
class CloudRedirect
{
public:
    explicit CloudRedirect(const QString &service) : m_service(service) {}

    void setPort(quint16 port) { m_port = port; }
    // Listens afresh (an earlier listener stops) with owner as the listener's parent; the
    // browser's answer goes to onAnswer. Returns why not: credentialsError when the credentials
    // are missing (nothing is opened then), or that the port cannot be had; empty when listening.
    QString start(const QString &credentialsError, QObject *owner,
                  std::function<void(const QVariantMap &)> onAnswer);
    // Stops listening; a late answer is not passed on.
    void stop();
    bool isListening() const { return m_listener != nullptr; }
    // The address the browser is sent back to.
    QString callback() const;
    // The port listened on, or the one set while not listening.
    quint16 port() const;

private:
    QString m_service;
    quint16 m_port = 0;
    QOAuthHttpServerReplyHandler *m_listener = nullptr;
};
