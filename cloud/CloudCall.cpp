// SPDX-License-Identifier: GPL-3.0-or-later
#include "cloud/CloudCall.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuthHttpServerReplyHandler>
#include <QPointer>

#include <memory>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("CloudCall", text);
}

} // namespace

QByteArray CloudCall::agent()
{
    return QByteArrayLiteral("Mozilla/5.001 (windows; U; NT4.0; en-US; rv:1.0) Gecko/25250101");
}

QString CloudCall::errorMessageOf(const QByteArray &body)
{
    // OAuth 1.0a services answer in form encoding.
    if (body.startsWith("oauth_problem="))
        return QString::fromLatin1(body.mid(14, 64)).section(QLatin1Char('&'), 0, 0);
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isObject())
        return error.toObject().value(QLatin1String("message")).toString();
    if (error.isString()) {
        const QString description = object.value(QLatin1String("error_description")).toString();
        return description.isEmpty() ? error.toString() : description;
    }
    return {};
}

void CloudCall::send(QNetworkAccessManager *manager, QNetworkRequest request,
                     const QByteArray &verb, const QByteArray &body, const CloudLimits &limits,
                     const QString &service, QObject *receiver,
                     std::function<void(const CloudReply &)> done)
{
    request.setHeader(QNetworkRequest::UserAgentHeader, agent());
    request.setTransferTimeout(limits.timeoutMs);
    // Only the address asked for: a redirect could carry the bearer token elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager->sendCustomRequest(request, verb, body);
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge, max = limits.maxBytes](qint64 received, qint64 total) {
                         if (received > max || total > max) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    QPointer<QObject> alive(receiver);
    QObject::connect(reply, &QNetworkReply::finished, reply, [=] {
        reply->deleteLater();
        CloudReply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // A reply ended by its time-out is closed: there is nothing to read.
        if (!*tooLarge && reply->isOpen())
            result.body = reply->readAll();
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        const QNetworkReply::NetworkError code = reply->error();
        if (*tooLarge) {
            result.error = tr("%1 sent more than %2 bytes; the answer was refused.")
                               .arg(service)
                               .arg(limits.maxBytes);
        } else if (code == QNetworkReply::OperationCanceledError ||
                   code == QNetworkReply::TimeoutError) {
            result.error = tr("%1 did not answer in time (time-out %2 s).")
                               .arg(service)
                               .arg(limits.timeoutMs / 1000);
        } else if (result.status >= 300 || (result.status == 0 && code != QNetworkReply::NoError)) {
            const QString words = errorMessageOf(result.body);
            if (result.status == 0)
                result.error = tr("%1 cannot be reached: %2").arg(service, reply->errorString());
            else if (words.isEmpty())
                result.error =
                    tr("%1 answered with HTTP status %2.").arg(service).arg(result.status);
            else
                result.error = tr("%1 answered with HTTP status %2: %3")
                                   .arg(service)
                                   .arg(result.status)
                                   .arg(words);
        } else if (code != QNetworkReply::NoError ||
                   (announced > 0 && result.body.size() < announced)) {
            result.error = tr("The answer of %1 was cut off.").arg(service);
        }
        if (alive)
            done(result);
    });
}

void CloudCall::fetchImage(QNetworkAccessManager *manager, const QUrl &url,
                           const CloudLimits &limits, const QString &service, QObject *receiver,
                           std::function<void(const CloudImageResult &)> done)
{
    send(manager, QNetworkRequest(url), "GET", {}, limits, service, receiver,
         [done, limits, service](const CloudReply &reply) {
             CloudImageResult result;
             result.error = reply.error;
             if (!result.error.isEmpty()) {
                 done(result);
                 return;
             }
             QBuffer buffer;
             buffer.setData(reply.body);
             buffer.open(QIODevice::ReadOnly);
             QImageReader reader(&buffer);
             reader.setAutoTransform(true);
             reader.setAllocationLimit(
                 static_cast<int>(std::max<qint64>(1, limits.maxBytes / (1024 * 1024))));
             result.image = reader.read();
             if (result.image.isNull())
                 result.error = tr("The picture from %1 cannot be shown: %2")
                                    .arg(service, reader.errorString());
             done(result);
         });
}

QString CloudRedirect::start(const QString &credentialsError, QObject *owner,
                             std::function<void(const QVariantMap &)> onAnswer)
{
    if (!credentialsError.isEmpty())
        return credentialsError;
    stop();
    auto *listener = new QOAuthHttpServerReplyHandler(m_port, owner);
    if (!listener->isListening()) {
        delete listener;
        return tr("The program cannot listen for the %1 answer on port %2.")
            .arg(m_service)
            .arg(m_port);
    }
    listener->setCallbackText(tr("Corvano Pro has the answer; you may close this page."));
    QObject::connect(listener, &QAbstractOAuthReplyHandler::callbackReceived, owner,
                     std::move(onAnswer));
    m_listener = listener;
    return {};
}

void CloudRedirect::stop()
{
    if (!m_listener)
        return;
    m_listener->close();
    m_listener->deleteLater();
    m_listener = nullptr;
}

QString CloudRedirect::callback() const
{
    return m_listener ? m_listener->callback() : QString();
}

quint16 CloudRedirect::port() const
{
    return m_listener ? m_listener->port() : m_port;
}
