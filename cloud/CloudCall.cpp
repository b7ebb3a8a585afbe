// SPDX-License-Identifier: GPL-3.0-or-later
#include "cloud/CloudCall.h"

#include "platform/services/AppSettings.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>

#include <memory>

namespace {

// A CA file holds a few certificates, never megabytes.
constexpr qint64 kMaxCaFileBytes = 1024 * 1024;

// A free function in place of QObject::tr, so these texts are translated in the CloudCall context.
QString tr(const char *text)
{
    return QCoreApplication::translate("CloudCall", text);
}

// Runs done with result from the event loop, unless receiver is destroyed first. Every result
// comes this way, an answer as well as a failure found before sending: what done starts (a
// question or error box above all) never runs inside a reply's, socket's or timer's callback.
template <typename Result>
void finishLater(QObject *receiver, std::function<void(const Result &)> done, Result result)
{
    // The lambda owns done and result. A queued call with receiver as its context is dropped if
    // receiver is destroyed before the event loop reaches it.
    QMetaObject::invokeMethod(
        receiver, [done = std::move(done), result = std::move(result)] { done(result); },
        Qt::QueuedConnection);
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
    // A body that is not a JSON object gives an empty object here, so the result is empty.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QJsonValue error = object.value(QLatin1String("error"));
    if (error.isObject())
        return error.toObject().value(QLatin1String("message")).toString();
    if (error.isString()) {
        const QString description = object.value(QLatin1String("error_description")).toString();
        // With a string error, error_description is preferred, and the error code itself is the
        // fall-back.
        return description.isEmpty() ? error.toString() : description;
    }
    return {};
}

QString CloudCall::setting(const QString &rootPath, const char *key)
{
    const AppSettings settings(rootPath);
    const QString name = QString::fromLatin1(key);
    // When Settings.ini is absent, the value comes from AppSettings::defaultValue rather than from
    // an AppSettings without a file.
    return QFileInfo::exists(settings.fileName()) ? settings.text(name)
                                                  : AppSettings::defaultValue(name);
}

CloudLimits CloudCall::readLimits(const QString &rootPath)
{
    CloudLimits limits;
    const qint64 seconds = setting(rootPath, "Cloud/TimeoutSeconds").toLongLong();
    // Only 1 to 3600 seconds is taken: 30 gives 30000 ms, while 0, a negative number, text or 7200
    // keeps the 60000 default.
    if (seconds > 0 && seconds <= 3600)
        limits.timeoutMs = static_cast<int>(seconds * 1000);
    const qint64 pictureBytes = setting(rootPath, "Cloud/MaxPictureBytes").toLongLong();
    // Zero, a negative number or text keeps the default cap.
    if (pictureBytes > 0)
        limits.maxPictureBytes = pictureBytes;
    const QString caFile = setting(rootPath, "Cloud/CaFile");
    // With no CA file, tls stays null, so send leaves the request's own configuration in place.
    if (caFile.isEmpty())
        return limits;
    QFile file(caFile);
    QList<QSslCertificate> extra;
    // The file counts as unreadable when it cannot be opened, is over 1 MiB or holds no PEM
    // certificate. Error is then set, and every send with these limits is refused.
    if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxCaFileBytes)
        extra = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (extra.isEmpty()) {
        limits.error = tr("The CA certificate file \"%1\" named by Cloud/CaFile in Settings.ini "
                          "cannot be read.")
                           .arg(caFile);
        return limits;
    }
    // Read once a run: parsing the system's store takes the better part of a second.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    limits.tls = QSslConfiguration::defaultConfiguration();
    // The extra certificates are trusted on top of the system's, not instead of them.
    limits.tls.setCaCertificates(system + extra);
    return limits;
}

void CloudCall::send(QNetworkAccessManager *manager, QNetworkRequest request,
                     const QByteArray &verb, const QByteArray &body, const CloudLimits &limits,
                     const QString &service, QObject *receiver,
                     std::function<void(const CloudReply &)> done)
{
    // Even a refusal arrives through finishLater, so done never runs inside send itself.
    if (!limits.error.isEmpty()) {
        CloudReply refused;
        refused.error = limits.error;
        finishLater(receiver, std::move(done), refused);
        return;
    }
    if (!limits.tls.isNull())
        request.setSslConfiguration(limits.tls);
    request.setHeader(QNetworkRequest::UserAgentHeader, agent());
    // This is a transfer time-out: the reply is aborted after timeoutMs without any data, not
    // after timeoutMs in total.
    request.setTransferTimeout(limits.timeoutMs);
    // Only the address asked for: a redirect could carry the bearer token elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager->sendCustomRequest(request, verb, body);
    // Both handlers below share this flag: the progress handler sets it before aborting, and the
    // finished handler reads it.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge, max = limits.maxBytes](qint64 received, qint64 total) {
                         // total is the announced length (-1 when unknown), so an oversized answer
                         // can be refused from its header before the body arrives; received
                         // catches one that announces nothing.
                         if (received > max || total > max) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    QPointer<QObject> alive(receiver);
    QObject::connect(reply, &QNetworkReply::finished, reply, [=] {
        // deleteLater deletes the reply only after this handler returns, so the reply can still be
        // read below.
        reply->deleteLater();
        CloudReply result;
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        // A reply ended by its time-out is closed: there is nothing to read.
        if (!*tooLarge && reply->isOpen())
            result.body = reply->readAll();
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        const QNetworkReply::NetworkError code = reply->error();
        // The size check comes first because abort() also leaves OperationCanceledError, which
        // would otherwise be reported as a time-out.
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
        // alive turns null once receiver is destroyed, so nothing is queued on a destroyed object.
        if (alive)
            finishLater(alive.data(), done, std::move(result));
    });
}

void CloudCall::fetchImage(QNetworkAccessManager *manager, const QUrl &url,
                           const CloudLimits &limits, const QString &service, QObject *receiver,
                           std::function<void(const CloudImageResult &)> done)
{
    // The address comes from the service's answer: over plain http anyone on the way could
    // read which photo is looked at, or put another picture in its place.
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        CloudImageResult refused;
        refused.error =
            tr("%1 gave a picture address that is not https; the picture was not fetched.")
                .arg(service);
        finishLater(receiver, std::move(done), refused);
        return;
    }
    CloudLimits pictureLimits = limits;
    // The picture goes through send with the picture cap in place of maxBytes, so the size check
    // and the allocation limit below both use this number.
    pictureLimits.maxBytes = limits.maxPictureBytes;
    send(manager, QNetworkRequest(url), "GET", {}, pictureLimits, service, receiver,
         [done, limits = pictureLimits, service](const CloudReply &reply) {
             CloudImageResult result;
             result.error = reply.error;
             if (!result.error.isEmpty()) {
                 // send has already delivered this through the event loop, so done runs directly
                 // here.
                 done(result);
                 return;
             }
             QBuffer buffer;
             buffer.setData(reply.body);
             buffer.open(QIODevice::ReadOnly);
             QImageReader reader(&buffer);
             reader.setAutoTransform(true);
             // QImageReader's allocation limit is in megabytes: 104857600 bytes gives 100, and a
             // cap under 1 MiB still allows 1.
             reader.setAllocationLimit(
                 static_cast<int>(std::max<qint64>(1, limits.maxBytes / (1024 * 1024))));
             result.image = reader.read();
             if (result.image.isNull())
                 result.error = tr("The picture from %1 cannot be shown: %2")
                                    .arg(service, reader.errorString());
             done(result);
         });
}
