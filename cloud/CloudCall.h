// SPDX-License-Identifier: GPL-3.0-or-later
// One HTTP exchange with a cloud service: the program's agent text, a time-out, a size cap, and
// every way it can fail put into one sentence. Nothing here logs a header or a body.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <functional>

class QNetworkAccessManager;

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
    // The largest picture fetched, in bytes.
    qint64 maxPictureBytes = 104857600;
    // A list is not followed past this many pages, however many more the service announces.
    int maxPages = 200;
    // The system's CA certificates and an extra CA file's; null: the default configuration.
    QSslConfiguration tls;
    // Why no request can be sent (the extra CA file cannot be used); empty when they can.
    QString error;
};

namespace CloudCall {

// The agent text every request carries.
QByteArray agent();

// The limits and the trust that rootPath's Settings.ini sets: Cloud/TimeoutSeconds,
// Cloud/MaxPictureBytes and Cloud/CaFile (a PEM file of CA certificates trusted besides the
// system's). A missing file gives the defaults.
CloudLimits readLimits(const QString &rootPath);

// The value of key in rootPath's Settings.ini, or its default when the file is missing.
QString setting(const QString &rootPath, const char *key);

// Sends verb (GET, POST) with body; done runs once, from receiver's event loop after the reply's
// own handler has returned, unless receiver is destroyed first. service names the service in
// error texts.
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

// Fetches a picture without credentials, only over https, capped at limits.maxPictureBytes and
// decoded with an allocation limit of the same size; done runs as send's does.
void fetchImage(QNetworkAccessManager *manager, const QUrl &url, const CloudLimits &limits,
                const QString &service, QObject *receiver,
                std::function<void(const CloudImageResult &)> done);

} // namespace CloudCall
