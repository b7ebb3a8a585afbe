// SPDX-License-Identifier: GPL-3.0-or-later
#include "cloud/GooglePhotos.h"

#include "platform/services/SystemServices.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

const QString kService = QStringLiteral("Google Photos");
// Photos uploads are at most 200 MB.
constexpr qint64 kMaxUploadBytes = 200 * 1024 * 1024;
// The smallest album list, which tells whether the access token works. Every album list says
// that it asks only for what the program made: that is all a program may see.
const QString kProbePath = QStringLiteral("/albums?pageSize=1&excludeNonAppCreatedData=true");

// A free function in the anonymous namespace, so the helpers below translate in the "GooglePhotos"
// context.
QString tr(const char *text)
{
    return QCoreApplication::translate("GooglePhotos", text);
}

// Each byte is drawn from the system generator and the result is returned as unpadded base64url,
// so it fits into a query without escaping. Example: 24 bytes give 32 characters, and 48 bytes
// give 64.
QByteArray randomUrlSafe(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char &c : raw)
        c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The JSON object of a successful answer, or an error when it is none.
QJsonObject jsonObjectOf(const QByteArray &body, QString *error)
{
    // On a parse error or a non-object document, error is set and the returned object is empty. On
    // success error is left untouched, so callers pass a string that is still empty.
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        *error = tr("Google Photos sent an answer that is not valid JSON.");
    return document.object();
}

QByteArray jsonBody(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Missing fields become empty strings. An empty object, as from a failed parse, gives an album
// with an empty id, which createAlbum treats as failure.
GoogleAlbum albumOf(const QJsonObject &o)
{
    return {o.value(QLatin1String("id")).toString(), o.value(QLatin1String("title")).toString(),
            o.value(QLatin1String("coverPhotoBaseUrl")).toString()};
}

// The fields are given in the order of GooglePhoto's members, and missing ones become empty
// strings.
GooglePhoto photoOf(const QJsonObject &o)
{
    return {o.value(QLatin1String("id")).toString(), o.value(QLatin1String("filename")).toString(),
            o.value(QLatin1String("description")).toString(),
            o.value(QLatin1String("baseUrl")).toString()};
}

} // namespace

// The settings are read only here. The redirect port comes from Cloud/GoogleRedirectPort, and a
// missing or non-numeric value becomes 0 through toUInt. The answered connection is what lets the
// loopback answer reach finishAuthorization.
GooglePhotos::GooglePhotos(const QString &rootPath, QObject *parent)
    : CloudSignIn(parent), m_limits(CloudCall::readLimits(rootPath)),
      m_tokenFile(QDir(rootPath).filePath(QStringLiteral("GooglePhotos.ini"))),
      m_manager(new QNetworkAccessManager(this))
{
    const auto setting = [&rootPath](const char *key) { return CloudCall::setting(rootPath, key); };
    m_clientId = setting("Cloud/GoogleClientId");
    m_clientSecret = setting("Cloud/GoogleClientSecret");
    m_authUrl = QUrl(setting("Cloud/GoogleAuthUrl"));
    m_tokenUrl = QUrl(setting("Cloud/GoogleTokenUrl"));
    m_apiUrl = setting("Cloud/GoogleApiUrl");
    m_redirect.setPort(static_cast<quint16>(setting("Cloud/GoogleRedirectPort").toUInt()));
    connect(&m_redirect, &CloudRedirect::answered, this, &GooglePhotos::finishAuthorization);
}

GooglePhotos::~GooglePhotos() = default;

// These scopes allow append-only uploading plus reading and editing only what the program created.
// authorize sends them joined by blanks.
QStringList GooglePhotos::scopes()
{
    return {QStringLiteral("https://www.googleapis.com/auth/photoslibrary.appendonly"),
            QStringLiteral("https://www.googleapis.com/auth/photoslibrary.readonly.appcreateddata"),
            QStringLiteral("https://www.googleapis.com/auth/photoslibrary.edit.appcreateddata")};
}

QString GooglePhotos::credentialsError() const
{
    if (!m_clientId.isEmpty() && !m_clientSecret.isEmpty())
        return {};
    return tr("Google Photos needs the application's credentials: fill in Cloud/GoogleClientId and "
              "Cloud/GoogleClientSecret in Settings.ini.");
}

// A missing or unparsable expires_at gives an invalid QDateTime. accessExpired counts that as
// expired, so such a token is renewed before it is used.
void GooglePhotos::loadTokens()
{
    const QMap<QString, QString> values = m_tokenFile.load();
    m_accessToken = values.value(QStringLiteral("access_token"));
    m_refreshToken = values.value(QStringLiteral("refresh_token"));
    m_expiresAt = QDateTime::fromString(values.value(QStringLiteral("expires_at")), Qt::ISODate);
}

// requestToken stores the expiry in UTC, so the ISO text keeps the same instant in any time zone.
QString GooglePhotos::saveTokens() const
{
    return m_tokenFile.save({{QStringLiteral("access_token"), m_accessToken},
                             {QStringLiteral("refresh_token"), m_refreshToken},
                             {QStringLiteral("expires_at"), m_expiresAt.toString(Qt::ISODate)}});
}

// The members are cleared even when the file cannot be. The file's error, if any, is what is
// returned.
QString GooglePhotos::clearTokens()
{
    m_accessToken.clear();
    m_refreshToken.clear();
    m_expiresAt = {};
    return m_tokenFile.clear();
}

// An unset expiry counts as expired. The comparison uses appClock's now, not the system clock
// directly.
bool GooglePhotos::accessExpired() const
{
    return !m_expiresAt.isValid() || m_expiresAt <= appClock().now();
}

// path is appended to the configured API address as plain text. It therefore starts with "/" and
// may carry its own query, as kProbePath does. The access token is read when the request is built.
QNetworkRequest GooglePhotos::apiRequest(const QString &path) const
{
    QNetworkRequest request{QUrl(m_apiUrl + path)};
    request.setRawHeader("Authorization", "Bearer " + m_accessToken.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return request;
}

// An empty or expired token fails here without a request; otherwise the probe alone decides.
// Unlike checkAccess, it never tries a renewal.
void GooglePhotos::testTokens(std::function<void(bool, const QString &)> done)
{
    if (m_accessToken.isEmpty()) {
        done(false, tr("There is no Google Photos access token."));
        return;
    }
    if (accessExpired()) {
        done(false, tr("The Google Photos access token has expired."));
        return;
    }
    CloudCall::send(m_manager, apiRequest(kProbePath), "GET", {}, m_limits, kService, this,
                    [done](const CloudReply &reply) { done(reply.error.isEmpty(), reply.error); });
}

// The form carries the client id and secret first, then fields. On success it stores the access
// token, the refresh token if one was sent, and the expiry. done gets an empty error and the HTTP
// status, or the error with the status (0 when no request was sent). Example: expires_in 3599
// stores now plus 3599 seconds; when it is missing, 3600 is used.
void GooglePhotos::requestToken(const QList<std::pair<QString, QString>> &fields,
                                std::function<void(const QString &, int)> done)
{
    const QString missing = credentialsError();
    if (!missing.isEmpty()) {
        done(missing, 0);
        return;
    }
    // Every value fully percent-encoded: a "+" in a secret stays a plus.
    QList<std::pair<QString, QString>> all{{QStringLiteral("client_id"), m_clientId},
                                           {QStringLiteral("client_secret"), m_clientSecret}};
    all.append(fields);
    QByteArray form;
    // Example: the value "a+b c" is sent as "a%2Bb%20c". No "&" comes before the first pair.
    for (const auto &[name, value] : all)
        form += (form.isEmpty() ? "" : "&") + QUrl::toPercentEncoding(name) + '=' +
                QUrl::toPercentEncoding(value);
    QNetworkRequest request(m_tokenUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    CloudCall::send(m_manager, request, "POST", form, m_limits, kService, this,
                    [this, done](const CloudReply &reply) {
                        if (!reply.error.isEmpty()) {
                            done(reply.error, reply.status);
                            return;
                        }
                        QString error;
                        const QJsonObject o = jsonObjectOf(reply.body, &error);
                        const QString access = o.value(QLatin1String("access_token")).toString();
                        // An answer that parses but has no access_token is still a failure.
                        if (error.isEmpty() && access.isEmpty())
                            error = tr("Google Photos gave no access token.");
                        if (!error.isEmpty()) {
                            done(error, reply.status);
                            return;
                        }
                        m_accessToken = access;
                        // A renewal keeps the refresh token it was given unless a new one comes.
                        const QString refresh = o.value(QLatin1String("refresh_token")).toString();
                        if (!refresh.isEmpty())
                            m_refreshToken = refresh;
                        const int seconds = o.value(QLatin1String("expires_in")).toInt(3600);
                        // Kept in UTC: the token file must mean the same instant in any time zone.
                        m_expiresAt = appClock().now().toUTC().addSecs(seconds);
                        done({}, reply.status);
                    });
}

// An empty or expired token goes straight to renewal. Otherwise the probe runs, and only a failure
// that is not an outage leads to renewal. Renewal without a refresh token answers SignInNeeded
// with no text. An outage status in either step gives Unavailable instead of SignInNeeded.
void GooglePhotos::checkAccess(std::function<void(CloudAccess, const QString &)> done)
{
    // renew captures done by value and is itself copied into the probe's callback, so it can still
    // run after checkAccess has returned.
    const auto renew = [this, done] {
        if (m_refreshToken.isEmpty()) {
            done(CloudAccess::SignInNeeded, {});
            return;
        }
        requestToken({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                      {QStringLiteral("refresh_token"), m_refreshToken}},
                     [done](const QString &error, int status) {
                         if (error.isEmpty())
                             done(CloudAccess::Good, {});
                         else
                             done(CloudCall::serviceUnavailable(status) ? CloudAccess::Unavailable
                                                                        : CloudAccess::SignInNeeded,
                                  error);
                     });
    };
    if (m_accessToken.isEmpty() || accessExpired()) {
        renew();
        return;
    }
    CloudCall::send(m_manager, apiRequest(kProbePath), "GET", {}, m_limits, kService, this,
                    [done, renew](const CloudReply &reply) {
                        if (reply.error.isEmpty())
                            done(CloudAccess::Good, {});
                        else if (CloudCall::serviceUnavailable(reply.status))
                            done(CloudAccess::Unavailable, reply.error);
                        else
                            renew();
                    });
}

// This renews even when the current token is still valid. done gets an empty string on success, or
// the error wrapped in a sentence.
void GooglePhotos::refreshAccess(std::function<void(const QString &)> done)
{
    if (m_refreshToken.isEmpty()) {
        done(tr("There is no Google Photos refresh token; authorise the program again."));
        return;
    }
    requestToken({{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                  {QStringLiteral("refresh_token"), m_refreshToken}},
                 [done](const QString &error, int) {
                     done(error.isEmpty()
                              ? error
                              : tr("The Google Photos access cannot be renewed: %1").arg(error));
                 });
}

// This is the PKCE S256 flow. It starts the loopback listener, makes a fresh state and verifier,
// and sends the SHA-256 of the verifier as the challenge. access_type offline asks for a refresh
// token. The listener starts first because its callback address goes into redirect_uri. If the
// browser cannot be opened, the listener is stopped before the failure is emitted.
void GooglePhotos::authorize()
{
    if (const QString missing = credentialsError(); !missing.isEmpty()) {
        emit authorizationFailed(missing);
        return;
    }
    // Only the answer that carries this sign-in's state ends it; a page that merely knows the
    // port cannot.
    const QString failure = m_redirect.start([this](const QVariantMap &answer) {
        return !m_state.isEmpty() && answer.value(QStringLiteral("state")).toString() == m_state;
    });
    if (!failure.isEmpty()) {
        emit authorizationFailed(failure);
        return;
    }
    // The exact callback address is kept, because the code exchange in finishAuthorization sends
    // the same redirect_uri.
    m_redirectUri = m_redirect.callback();
    // A new state on each sign-in makes answers to earlier sign-ins fail the match, both in
    // start's filter and in finishAuthorization.
    m_state = QString::fromLatin1(randomUrlSafe(24));
    // 48 bytes give 64 characters, within the 43 to 128 that PKCE allows for a verifier.
    m_verifier = randomUrlSafe(48);
    const QByteArray challenge =
        QCryptographicHash::hash(m_verifier, QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("client_id"), m_clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), m_redirectUri);
    query.addQueryItem(QStringLiteral("scope"), scopes().join(QLatin1Char(' ')));
    query.addQueryItem(QStringLiteral("state"), m_state);
    query.addQueryItem(QStringLiteral("code_challenge"), QString::fromLatin1(challenge));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
    QUrl url = m_authUrl;
    url.setQuery(query);
    if (!appUrlOpener().open(url)) {
        cancelAuthorization();
        emit authorizationFailed(tr("The web browser cannot be opened."));
    }
}

// The state is cleared at once, so a repeated answer cannot start a second exchange. std::exchange
// empties the verifier on the success path, and the failure path clears it too.
void GooglePhotos::finishAuthorization(const QVariantMap &callback)
{
    // Given up, or another sign-in begun, while the answer waited in the event loop.
    if (m_state.isEmpty() || callback.value(QStringLiteral("state")).toString() != m_state)
        return;
    m_state.clear();
    const QString code = callback.value(QStringLiteral("code")).toString();
    const QString denied = callback.value(QStringLiteral("error")).toString();
    if (!denied.isEmpty() || code.isEmpty()) {
        m_verifier.clear();
        emit authorizationFailed(tr("Google Photos did not grant access."));
        return;
    }
    const QString verifier = QString::fromLatin1(std::exchange(m_verifier, {}));
    requestToken({{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                  {QStringLiteral("code"), code},
                  {QStringLiteral("code_verifier"), verifier},
                  {QStringLiteral("redirect_uri"), m_redirectUri}},
                 [this](const QString &error, int) {
                     if (error.isEmpty())
                         emit accessTokenReceived();
                     else
                         emit authorizationFailed(error);
                 });
}

// Clearing m_state also makes finishAuthorization drop an answer that is already queued.
void GooglePhotos::cancelAuthorization()
{
    m_redirect.stop();
    m_state.clear();
    m_verifier.clear();
}

quint16 GooglePhotos::listeningPort() const
{
    return m_redirect.port();
}

// Paging starts at page 1 with no token.
void GooglePhotos::listAlbums(std::function<void(const GoogleAlbumsResult &)> done)
{
    nextAlbumsPage({}, 1, {}, std::move(done));
}

// collected is passed by value into each reply, growing by one page at a time. A failing page
// discards everything gathered, so done gets either all albums or none with an error. Example:
// with maxPages 3, paging stops after the third page even if a next token comes.
void GooglePhotos::nextAlbumsPage(const QString &pageToken, int page, GoogleAlbumsResult collected,
                                  std::function<void(const GoogleAlbumsResult &)> done)
{
    QString path = QStringLiteral("/albums?pageSize=50&excludeNonAppCreatedData=true");
    if (!pageToken.isEmpty())
        path +=
            QStringLiteral("&pageToken=") + QString::fromLatin1(QUrl::toPercentEncoding(pageToken));
    CloudCall::send(m_manager, apiRequest(path), "GET", {}, m_limits, kService, this,
                    [this, page, collected, done](const CloudReply &reply) mutable {
                        collected.error = reply.error;
                        const QJsonObject o = collected.error.isEmpty()
                                                  ? jsonObjectOf(reply.body, &collected.error)
                                                  : QJsonObject();
                        if (!collected.error.isEmpty()) {
                            collected.albums.clear();
                            done(collected);
                            return;
                        }
                        const QJsonArray albums = o.value(QLatin1String("albums")).toArray();
                        for (const QJsonValue &album : albums)
                            collected.albums.append(albumOf(album.toObject()));
                        // A service that keeps announcing pages is not followed for ever.
                        const QString next = o.value(QLatin1String("nextPageToken")).toString();
                        if (next.isEmpty() || page >= m_limits.maxPages)
                            done(collected);
                        else
                            nextAlbumsPage(next, page + 1, collected, done);
                    });
}

void GooglePhotos::listAlbumPhotos(const QString &albumId,
                                   std::function<void(const GooglePhotosResult &)> done)
{
    nextPhotosPage(albumId, {}, 1, {}, std::move(done));
}

// The paging works as for albums, but as a POST search that carries the album id and the page
// token in the JSON body, 100 items per page.
void GooglePhotos::nextPhotosPage(const QString &albumId, const QString &pageToken, int page,
                                  GooglePhotosResult collected,
                                  std::function<void(const GooglePhotosResult &)> done)
{
    QJsonObject search{{QStringLiteral("albumId"), albumId}, {QStringLiteral("pageSize"), 100}};
    if (!pageToken.isEmpty())
        search.insert(QStringLiteral("pageToken"), pageToken);
    CloudCall::send(m_manager, apiRequest(QStringLiteral("/mediaItems:search")), "POST",
                    jsonBody(search), m_limits, kService, this,
                    [this, albumId, page, collected, done](const CloudReply &reply) mutable {
                        collected.error = reply.error;
                        const QJsonObject o = collected.error.isEmpty()
                                                  ? jsonObjectOf(reply.body, &collected.error)
                                                  : QJsonObject();
                        if (!collected.error.isEmpty()) {
                            collected.photos.clear();
                            done(collected);
                            return;
                        }
                        const QJsonArray items = o.value(QLatin1String("mediaItems")).toArray();
                        for (const QJsonValue &item : items)
                            collected.photos.append(photoOf(item.toObject()));
                        const QString next = o.value(QLatin1String("nextPageToken")).toString();
                        if (next.isEmpty() || page >= m_limits.maxPages)
                            done(collected);
                        else
                            nextPhotosPage(albumId, next, page + 1, collected, done);
                    });
}

// A reply without an album id counts as failure, even when the request itself succeeded.
void GooglePhotos::createAlbum(const QString &title,
                               std::function<void(const GoogleAlbumResult &)> done)
{
    const QJsonObject album{
        {QStringLiteral("album"), QJsonObject{{QStringLiteral("title"), title}}}};
    CloudCall::send(m_manager, apiRequest(QStringLiteral("/albums")), "POST", jsonBody(album),
                    m_limits, kService, this, [done](const CloudReply &reply) {
                        GoogleAlbumResult result;
                        result.error = reply.error;
                        if (result.error.isEmpty())
                            result.album = albumOf(jsonObjectOf(reply.body, &result.error));
                        if (result.error.isEmpty() && result.album.id.isEmpty())
                            result.error = tr("Google Photos did not create the album.");
                        done(result);
                    });
}

// The upload has two steps. The raw bytes go to /uploads, whose answer is an upload token.
// batchCreate then makes the media item in the album with the description and the file name. The
// file is read whole into memory, and one over kMaxUploadBytes is refused with the same message as
// an unreadable one.
void GooglePhotos::uploadPhoto(const QString &albumId, const QString &filePath,
                               const QString &description,
                               std::function<void(const GoogleUploadResult &)> done)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxUploadBytes) {
        done({{}, tr("The photo \"%1\" cannot be read for the upload.").arg(filePath)});
        return;
    }
    const QByteArray bytes = file.readAll();
    const QString fileName = QFileInfo(filePath).fileName();
    QNetworkRequest request = apiRequest(QStringLiteral("/uploads"));
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/octet-stream"));
    // The type comes from the file's contents as QImageReader sees them, e.g. "png" gives
    // "image/png". Unrecognised content is sent as image/jpeg.
    const QByteArray format = QImageReader::imageFormat(filePath);
    request.setRawHeader("X-Goog-Upload-Content-Type",
                         format.isEmpty() ? QByteArrayLiteral("image/jpeg") : "image/" + format);
    request.setRawHeader("X-Goog-Upload-Protocol", "raw");
    CloudCall::send(
        m_manager, request, "POST", bytes, m_limits, kService, this,
        [this, albumId, description, fileName, done](const CloudReply &uploaded) {
            // The upload's answer body is the token itself, not JSON, so it is only trimmed.
            const QString token = QString::fromUtf8(uploaded.body).trimmed();
            if (!uploaded.error.isEmpty() || token.isEmpty()) {
                done({{},
                      uploaded.error.isEmpty() ? tr("Google Photos gave no upload token.")
                                               : uploaded.error});
                return;
            }
            const QJsonObject item{{QStringLiteral("description"), description},
                                   {QStringLiteral("simpleMediaItem"),
                                    QJsonObject{{QStringLiteral("uploadToken"), token},
                                                {QStringLiteral("fileName"), fileName}}}};
            const QJsonObject create{{QStringLiteral("albumId"), albumId},
                                     {QStringLiteral("newMediaItems"), QJsonArray{item}}};
            CloudCall::send(
                m_manager, apiRequest(QStringLiteral("/mediaItems:batchCreate")), "POST",
                jsonBody(create), m_limits, kService, this, [done](const CloudReply &reply) {
                    GoogleUploadResult result;
                    result.error = reply.error;
                    const QJsonObject o = result.error.isEmpty()
                                              ? jsonObjectOf(reply.body, &result.error)
                                              : QJsonObject();
                    // Only the first result is read, since exactly one item was sent. After a
                    // failed request o is empty, so first is empty too, and the error already set
                    // keeps it from being used.
                    const QJsonObject first =
                        o.value(QLatin1String("newMediaItemResults")).toArray().first().toObject();
                    // A result without mediaItem carries the service's status message, which
                    // becomes part of the error.
                    if (result.error.isEmpty() && !first.contains(QLatin1String("mediaItem"))) {
                        const QString words = first.value(QLatin1String("status"))
                                                  .toObject()
                                                  .value(QLatin1String("message"))
                                                  .toString();
                        result.error = tr("Google Photos did not add the photo: %1").arg(words);
                    }
                    if (result.error.isEmpty())
                        result.photo = photoOf(first.value(QLatin1String("mediaItem")).toObject());
                    done(result);
                });
        });
}

// Example: width 800 and height 600 give baseUrl followed by "=w800-h600".
QUrl GooglePhotos::sizedUrl(const QString &baseUrl, int width, int height)
{
    return QUrl(baseUrl + QStringLiteral("=w%1-h%2").arg(width).arg(height));
}

void GooglePhotos::fetchImage(const QUrl &url, std::function<void(const CloudImageResult &)> done)
{
    CloudCall::fetchImage(m_manager, url, m_limits, kService, this, std::move(done));
}
