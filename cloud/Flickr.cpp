// SPDX-License-Identifier: GPL-3.0-or-later
#include "cloud/Flickr.h"

#include "platform/services/SystemServices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QOAuth1Signature>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// The service name handed to each CloudCall call in this file.
const QString kService = QStringLiteral("Flickr");
// Flickr takes photos up to 200 MB.
constexpr qint64 kMaxUploadBytes = 200 * 1024 * 1024;

// QUrl::toPercentEncoding leaves only letters, digits and - . _ ~ as they are, the encoding OAuth
// 1 signs with: a space becomes %20 and a plus %2B.
QString encoded(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A query whose every value is fully percent-encoded ("+" stays a plus).
QString queryText(const QUrlQuery &params)
{
    // Values are decoded first and encoded again, so a title a+b c is sent as a%2Bb%20c whatever
    // form it was added in.
    QStringList pairs;
    const auto items = params.queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items)
        pairs.append(encoded(name) + QLatin1Char('=') + encoded(value));
    return pairs.join(QLatin1Char('&'));
}

// Flickr's JSON gives many texts as an object with a _content member; this takes either that or a
// plain string, and yields an empty string for anything else.
QString content(const QJsonValue &value)
{
    return value.isObject() ? value.toObject().value(QLatin1String("_content")).toString()
                            : value.toString();
}

// Numbers may arrive as JSON strings or JSON numbers; either is read, and a missing or unreadable
// value becomes 0.
double number(const QJsonValue &value)
{
    return value.isString() ? value.toString().toDouble() : value.toDouble();
}

// The most a list page may hold.
constexpr int kPerPage = 500;

// Whether a paged list has a page after page: it says so, the last page was not empty, and a
// service that keeps announcing pages is not followed past maxPages.
bool morePages(const QJsonObject &list, int page, qsizetype received, int maxPages)
{
    // With pages 3 and maxPages 5, page 3 ends the list; with pages 9 and maxPages 2, page 2 does.
    // An empty page ends it whatever pages says.
    return received > 0 && page < maxPages &&
           page < static_cast<int>(number(list.value(QLatin1String("pages"))));
}

} // namespace

Flickr::Flickr(const QString &rootPath, QObject *parent)
    : CloudSignIn(parent), m_limits(CloudCall::readLimits(rootPath)),
      m_tokenFile(QDir(rootPath).filePath(QStringLiteral("flickr.ini"))),
      m_manager(new QNetworkAccessManager(this))
{
    const auto setting = [&rootPath](const char *key) { return CloudCall::setting(rootPath, key); };
    m_apiKey = setting("Cloud/FlickrApiKey");
    m_apiSecret = setting("Cloud/FlickrApiSecret");
    m_oauthUrl = setting("Cloud/FlickrOAuthUrl");
    m_restUrl = QUrl(setting("Cloud/FlickrApiUrl"));
    m_uploadUrl = QUrl(setting("Cloud/FlickrUploadUrl"));
    m_redirect.setPort(static_cast<quint16>(setting("Cloud/FlickrRedirectPort").toUInt()));
    connect(&m_redirect, &CloudRedirect::answered, this, &Flickr::finishAuthorization);
}

Flickr::~Flickr() = default;

// Both the key and the secret must be set; an empty result means the credentials allow
// authorisation and calls to go ahead.
QString Flickr::credentialsError() const
{
    if (!m_apiKey.isEmpty() && !m_apiSecret.isEmpty())
        return {};
    return tr("Flickr needs the application's credentials: fill in Cloud/FlickrApiKey and "
              "Cloud/FlickrApiSecret in Settings.ini.");
}

// Keys absent from the file leave the matching members empty, and an empty m_token is what every
// call takes as signed out.
void Flickr::loadTokens()
{
    const QMap<QString, QString> values = m_tokenFile.load();
    m_token = values.value(QStringLiteral("oauth_token"));
    m_tokenSecret = values.value(QStringLiteral("oauth_token_secret"));
    m_userId = values.value(QStringLiteral("user_nsid"));
    m_userName = values.value(QStringLiteral("username"));
}

QString Flickr::saveTokens() const
{
    return m_tokenFile.save({{QStringLiteral("oauth_token"), m_token},
                             {QStringLiteral("oauth_token_secret"), m_tokenSecret},
                             {QStringLiteral("user_nsid"), m_userId},
                             {QStringLiteral("username"), m_userName}});
}

// The members are cleared even when clearing the file fails; the file's result is returned.
QString Flickr::clearTokens()
{
    m_token.clear();
    m_tokenSecret.clear();
    m_userId.clear();
    m_userName.clear();
    return m_tokenFile.clear();
}

// Returns only the oauth_* items plus oauth_signature, for the Authorization header; params are
// signed but stay with the caller, which sends them in the URL or body. The HMAC key joins the
// application secret and tokenSecret, which is empty while asking for a request token. Any verb
// other than POST is signed as GET.
QUrlQuery Flickr::signedParameters(const QByteArray &verb, const QUrl &url, const QUrlQuery &params,
                                   const QString &token, const QString &tokenSecret,
                                   const QUrlQuery &oauthExtra) const
{
    QUrlQuery oauth = oauthExtra;
    oauth.addQueryItem(QStringLiteral("oauth_consumer_key"), m_apiKey);
    // A fresh random nonce and the current time make each signed request distinct.
    oauth.addQueryItem(QStringLiteral("oauth_nonce"),
                       QString::number(QRandomGenerator::system()->generate64(), 36));
    oauth.addQueryItem(QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1"));
    oauth.addQueryItem(QStringLiteral("oauth_timestamp"),
                       QString::number(QDateTime::currentSecsSinceEpoch()));
    oauth.addQueryItem(QStringLiteral("oauth_version"), QStringLiteral("1.0"));
    // The request-token step has no token yet, so the item is left out rather than sent empty.
    if (!token.isEmpty())
        oauth.addQueryItem(QStringLiteral("oauth_token"), token);

    QMultiMap<QString, QVariant> all;
    const auto items = params.queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items)
        all.insert(name, value);
    const auto own = oauth.queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : own)
        all.insert(name, value);
    // The signed base URL carries no query; parameters enter the signature only through all.
    QUrl base = url;
    base.setQuery(QString());
    const QOAuth1Signature signature(base, m_apiSecret, tokenSecret,
                                     verb == "POST" ? QOAuth1Signature::HttpRequestMethod::Post
                                                    : QOAuth1Signature::HttpRequestMethod::Get,
                                     all);
    oauth.addQueryItem(QStringLiteral("oauth_signature"),
                       QString::fromLatin1(signature.hmacSha1().toBase64()));
    return oauth;
}

namespace {

// Each name and value is percent-encoded and the value quoted, giving OAuth
// oauth_consumer_key="...", oauth_nonce="..." and so on, comma-separated.
QByteArray authorizationHeader(const QUrlQuery &oauth)
{
    QStringList parts;
    const auto items = oauth.queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items)
        parts.append(encoded(name) + QStringLiteral("=\"") + encoded(value) + QLatin1Char('"'));
    return "OAuth " + parts.join(QStringLiteral(", ")).toLatin1();
}

} // namespace

// Serves both the request-token and access-token steps: a GET whose parameters (oauth_callback or
// oauth_verifier in oauthExtra) travel only in the signed header. The form-encoded answer is
// passed on still encoded, so callers read it with FullyDecoded. An answer lacking the token or
// its secret counts as an error even when the transfer succeeded.
void Flickr::requestToken(const QUrl &url, const QUrlQuery &oauthExtra, const QString &token,
                          const QString &tokenSecret,
                          std::function<void(const QUrlQuery &, const QString &)> done)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", authorizationHeader(signedParameters(
                                              "GET", url, {}, token, tokenSecret, oauthExtra)));
    CloudCall::send(m_manager, request, "GET", {}, m_limits, kService, this,
                    [done](const CloudReply &reply) {
                        const QUrlQuery answer(QString::fromUtf8(reply.body));
                        QString error = reply.error;
                        if (error.isEmpty() &&
                            (answer.queryItemValue(QStringLiteral("oauth_token")).isEmpty() ||
                             answer.queryItemValue(QStringLiteral("oauth_token_secret")).isEmpty()))
                            error = tr("Flickr gave no token.");
                        done(answer, error);
                    });
}

// The order matters: any running sign-in is cancelled, the listener starts so its port is known
// for oauth_callback, a request token is fetched, and only then is the browser opened. Until the
// request token arrives m_requestToken is empty, so the listener turns every request away.
void Flickr::authorize()
{
    if (const QString missing = credentialsError(); !missing.isEmpty()) {
        emit authorizationFailed(missing);
        return;
    }
    cancelAuthorization();
    // Only the answer that carries this sign-in's request token ends it; a page that merely
    // knows the port cannot.
    const QString failure = m_redirect.start([this](const QVariantMap &answer) {
        return !m_requestToken.isEmpty() &&
               answer.value(QStringLiteral("oauth_token")).toString() == m_requestToken;
    });
    if (!failure.isEmpty()) {
        emit authorizationFailed(failure);
        return;
    }
    // Taken after cancelAuthorization() has raised the counter; a later cancel or authorize
    // changes m_attempt, and the answer below is then dropped.
    const int attempt = m_attempt;
    QUrlQuery params;
    // callback() reports the port actually bound, so a port setting of 0 still yields a usable
    // address.
    params.addQueryItem(QStringLiteral("oauth_callback"), m_redirect.callback());
    requestToken(QUrl(m_oauthUrl + QStringLiteral("/request_token")), params, {}, {},
                 [this, attempt](const QUrlQuery &answer, const QString &error) {
                     if (attempt != m_attempt)
                         return; // given up meanwhile
                     if (!error.isEmpty()) {
                         cancelAuthorization();
                         emit authorizationFailed(error);
                         return;
                     }
                     // Once these are set, the listener's predicate can match the browser's
                     // answer.
                     m_requestToken =
                         answer.queryItemValue(QStringLiteral("oauth_token"), QUrl::FullyDecoded);
                     m_requestSecret = answer.queryItemValue(QStringLiteral("oauth_token_secret"),
                                                             QUrl::FullyDecoded);
                     QUrl page(m_oauthUrl + QStringLiteral("/authorize"));
                     QUrlQuery query;
                     query.addQueryItem(QStringLiteral("oauth_token"), m_requestToken);
                     query.addQueryItem(QStringLiteral("perms"), QStringLiteral("write"));
                     // queryText has already encoded the values, so StrictMode takes them as they
                     // are.
                     page.setQuery(queryText(query), QUrl::StrictMode);
                     // When the page cannot be opened the listener is stopped, so it does not wait
                     // for an answer that cannot come.
                     if (!appUrlOpener().open(page)) {
                         cancelAuthorization();
                         emit authorizationFailed(tr("The web browser cannot be opened."));
                     }
                 });
}

// Reached through the listener's queued answered signal, so the check against the current request
// token is made again here.
void Flickr::finishAuthorization(const QVariantMap &callback)
{
    // Given up, or another sign-in begun, while the answer waited in the event loop.
    if (m_requestToken.isEmpty() ||
        callback.value(QStringLiteral("oauth_token")).toString() != m_requestToken)
        return;
    const QString verifier = callback.value(QStringLiteral("oauth_verifier")).toString();
    // Taking the request token out at once makes a second delivery of the same answer fail the
    // check above; the token and its secret sign the access-token request below.
    const QString token = std::exchange(m_requestToken, {});
    const QString secret = std::exchange(m_requestSecret, {});
    // An answer without a verifier ends the sign-in here; the listener has already stopped.
    if (verifier.isEmpty()) {
        emit authorizationFailed(tr("Flickr did not grant access."));
        return;
    }
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("oauth_verifier"), verifier);
    const int attempt = m_attempt;
    // The access token is kept in memory only; it reaches flickr.ini when saveTokens() is called.
    requestToken(QUrl(m_oauthUrl + QStringLiteral("/access_token")), params, token, secret,
                 [this, attempt](const QUrlQuery &answer, const QString &error) {
                     if (attempt != m_attempt)
                         return; // given up meanwhile
                     if (!error.isEmpty()) {
                         emit authorizationFailed(error);
                         return;
                     }
                     const auto value = [&answer](const char *key) {
                         return answer.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
                     };
                     m_token = value("oauth_token");
                     m_tokenSecret = value("oauth_token_secret");
                     m_userId = value("user_nsid");
                     m_userName = value("username");
                     emit accessTokenReceived();
                 });
}

// Raising m_attempt makes every token request still in flight drop its answer, and clearing the
// request token makes a queued answer fail finishAuthorization's check.
void Flickr::cancelAuthorization()
{
    ++m_attempt;
    m_redirect.stop();
    m_requestToken.clear();
    m_requestSecret.clear();
}

quint16 Flickr::listeningPort() const
{
    return m_redirect.port();
}

// The same as callMethodWithStatus, without the HTTP status.
void Flickr::callMethod(const QByteArray &verb, const QString &method, const QUrlQuery &extra,
                        std::function<void(const QJsonObject &, const QString &)> done)
{
    callMethodWithStatus(
        verb, method, extra,
        [done](const QJsonObject &o, const QString &error, int) { done(o, error); });
}

// Failures found before sending report status 0. When Flickr itself refuses (stat other than ok),
// the parsed object comes with the error, so callers can read its code, as geoLocation does.
void Flickr::callMethodWithStatus(
    const QByteArray &verb, const QString &method, const QUrlQuery &extra,
    std::function<void(const QJsonObject &, const QString &, int)> done)
{
    const QString missing = credentialsError();
    if (!missing.isEmpty()) {
        done({}, missing, 0);
        return;
    }
    if (m_token.isEmpty()) {
        done({}, tr("There is no Flickr access token; authorise the program first."), 0);
        return;
    }
    QUrlQuery params = extra;
    params.addQueryItem(QStringLiteral("method"), method);
    // nojsoncallback=1 asks Flickr for a bare JSON document, which the reply handler parses.
    params.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    params.addQueryItem(QStringLiteral("nojsoncallback"), QStringLiteral("1"));
    QUrl target = m_restUrl;
    QByteArray body;
    // A POST carries the parameters as a form body, a GET in the query; either way the same params
    // are signed against the bare m_restUrl.
    if (verb == "POST")
        body = queryText(params).toLatin1();
    else
        target.setQuery(queryText(params), QUrl::StrictMode);
    QNetworkRequest request(target);
    request.setRawHeader("Authorization", authorizationHeader(signedParameters(
                                              verb, m_restUrl, params, m_token, m_tokenSecret)));
    if (verb == "POST")
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
    CloudCall::send(
        m_manager, request, verb, body, m_limits, kService, this, [done](const CloudReply &reply) {
            if (!reply.error.isEmpty()) {
                done({}, reply.error, reply.status);
                return;
            }
            QJsonParseError parse;
            const QJsonDocument document = QJsonDocument::fromJson(reply.body, &parse);
            if (parse.error != QJsonParseError::NoError || !document.isObject()) {
                done({}, tr("Flickr sent an answer that is not valid JSON."), reply.status);
                return;
            }
            const QJsonObject o = document.object();
            if (o.value(QLatin1String("stat")).toString() != QLatin1String("ok")) {
                done(o,
                     tr("Flickr refused the request (code %1): %2")
                         .arg(o.value(QLatin1String("code")).toInt())
                         .arg(o.value(QLatin1String("message")).toString()),
                     reply.status);
                return;
            }
            done(o, {}, reply.status);
        });
}

// A flickr.test.login call that succeeds means the tokens work; with no token nothing is sent.
void Flickr::testTokens(std::function<void(bool, const QString &)> done)
{
    if (m_token.isEmpty()) {
        done(false, tr("There is no Flickr access token."));
        return;
    }
    callMethod("GET", QStringLiteral("flickr.test.login"), {},
               [done](const QJsonObject &, const QString &error) { done(error.isEmpty(), error); });
}

// Errors are split by HTTP status: one that CloudCall::serviceUnavailable accepts gives
// Unavailable, anything else SignInNeeded.
void Flickr::checkAccess(std::function<void(CloudAccess, const QString &)> done)
{
    if (m_token.isEmpty()) {
        done(CloudAccess::SignInNeeded, {});
        return;
    }
    callMethodWithStatus("GET", QStringLiteral("flickr.test.login"), {},
                         [done](const QJsonObject &, const QString &error, int status) {
                             if (error.isEmpty())
                                 done(CloudAccess::Good, {});
                             else if (CloudCall::serviceUnavailable(status))
                                 done(CloudAccess::Unavailable, error);
                             else
                                 done(CloudAccess::SignInNeeded, error);
                         });
}

// Nothing is renewed: the tokens held are only tested, and a failure asks for a new authorisation.
void Flickr::refreshAccess(std::function<void(const QString &)> done)
{
    testTokens([done](bool good, const QString &error) {
        done(good ? QString()
                  : tr("The Flickr access cannot be renewed; authorise the program again (%1)")
                        .arg(error));
    });
}

// On success the user's id and name also replace m_userId and m_userName in memory; on failure the
// result holds the error and empty fields.
void Flickr::accountInfo(std::function<void(const FlickrAccountResult &)> done)
{
    callMethod("GET", QStringLiteral("flickr.test.login"), {},
               [this, done](const QJsonObject &o, const QString &error) {
                   FlickrAccountResult result;
                   result.error = error;
                   const QJsonObject user = o.value(QLatin1String("user")).toObject();
                   if (error.isEmpty()) {
                       result.userId = user.value(QLatin1String("id")).toString();
                       result.userName = content(user.value(QLatin1String("username")));
                       m_userId = result.userId;
                       m_userName = result.userName;
                   }
                   done(result);
               });
}

void Flickr::listSets(std::function<void(const FlickrSetsResult &)> done)
{
    nextSetsPage(1, {}, std::move(done));
}

// Each page asks for the next from its own callback, carrying the sets gathered so far by value.
// An error on any page discards the pages already gathered and reports only the error.
void Flickr::nextSetsPage(int page, FlickrSetsResult collected,
                          std::function<void(const FlickrSetsResult &)> done)
{
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("page"), QString::number(page));
    params.addQueryItem(QStringLiteral("per_page"), QString::number(kPerPage));
    callMethod("GET", QStringLiteral("flickr.photosets.getList"), params,
               [this, page, collected, done](const QJsonObject &o, const QString &error) mutable {
                   if (!error.isEmpty()) {
                       done({{}, error});
                       return;
                   }
                   const QJsonObject list = o.value(QLatin1String("photosets")).toObject();
                   const QJsonArray sets = list.value(QLatin1String("photoset")).toArray();
                   for (const QJsonValue &set : sets) {
                       const QJsonObject s = set.toObject();
                       collected.sets.append({s.value(QLatin1String("id")).toString(),
                                              content(s.value(QLatin1String("title"))),
                                              content(s.value(QLatin1String("description")))});
                   }
                   // With pages 4 and maxPages 3, pages 1 to 3 are fetched, up to 1500 sets, and
                   // the rest is left out.
                   if (morePages(list, page, sets.size(), m_limits.maxPages))
                       nextSetsPage(page + 1, collected, done);
                   else
                       done(collected);
               });
}

void Flickr::listSetPhotos(const QString &setId,
                           std::function<void(const FlickrPhotosResult &)> done)
{
    nextSetPhotosPage(setId, 1, {}, std::move(done));
}

// Pages like nextSetsPage; extras=description asks that each photo in the list carry its
// description.
void Flickr::nextSetPhotosPage(const QString &setId, int page, FlickrPhotosResult collected,
                               std::function<void(const FlickrPhotosResult &)> done)
{
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("photoset_id"), setId);
    params.addQueryItem(QStringLiteral("extras"), QStringLiteral("description"));
    params.addQueryItem(QStringLiteral("page"), QString::number(page));
    params.addQueryItem(QStringLiteral("per_page"), QString::number(kPerPage));
    callMethod(
        "GET", QStringLiteral("flickr.photosets.getPhotos"), params,
        [this, setId, page, collected, done](const QJsonObject &o, const QString &error) mutable {
            if (!error.isEmpty()) {
                done({{}, error});
                return;
            }
            const QJsonObject set = o.value(QLatin1String("photoset")).toObject();
            const QJsonArray photos = set.value(QLatin1String("photo")).toArray();
            for (const QJsonValue &photo : photos) {
                const QJsonObject p = photo.toObject();
                FlickrPhoto entry;
                entry.id = p.value(QLatin1String("id")).toString();
                entry.title = content(p.value(QLatin1String("title")));
                entry.description = content(p.value(QLatin1String("description")));
                collected.photos.append(entry);
            }
            if (morePages(set, page, photos.size(), m_limits.maxPages))
                nextSetPhotosPage(setId, page + 1, collected, done);
            else
                done(collected);
        });
}

void Flickr::geoLocation(const QString &photoId,
                         std::function<void(const FlickrPhotoResult &)> done)
{
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("photo_id"), photoId);
    callMethod("GET", QStringLiteral("flickr.photos.geo.getLocation"), params,
               [photoId, done](const QJsonObject &o, const QString &error) {
                   // On any other error the photo object is empty, so both coordinates come back
                   // as 0 beside the error; with code 2 the error is cleared and the coordinates
                   // are 0 as well.
                   FlickrPhotoResult result;
                   result.photo.id = photoId;
                   // Code 2: the photo has no location, which is no fault.
                   if (o.value(QLatin1String("code")).toInt() != 2)
                       result.error = error;
                   const QJsonObject location = o.value(QLatin1String("photo"))
                                                    .toObject()
                                                    .value(QLatin1String("location"))
                                                    .toObject();
                   result.photo.latitude = number(location.value(QLatin1String("latitude")));
                   result.photo.longitude = number(location.value(QLatin1String("longitude")));
                   done(result);
               });
}

void Flickr::photoInfo(const QString &photoId, std::function<void(const FlickrPhotoResult &)> done)
{
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("photo_id"), photoId);
    callMethod("GET", QStringLiteral("flickr.photos.getInfo"), params,
               [photoId, done](const QJsonObject &o, const QString &error) {
                   // Title and description come back empty when the call fails; the id is set
                   // either way.
                   FlickrPhotoResult result;
                   result.error = error;
                   result.photo.id = photoId;
                   const QJsonObject photo = o.value(QLatin1String("photo")).toObject();
                   result.photo.title = content(photo.value(QLatin1String("title")));
                   result.photo.description = content(photo.value(QLatin1String("description")));
                   done(result);
               });
}

void Flickr::photoTags(const QString &photoId, std::function<void(const FlickrPhotoResult &)> done)
{
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("photo_id"), photoId);
    callMethod("GET", QStringLiteral("flickr.tags.getListPhoto"), params,
               [photoId, done](const QJsonObject &o, const QString &error) {
                   FlickrPhotoResult result;
                   result.error = error;
                   result.photo.id = photoId;
                   // The raw form of each tag is kept; a missing list yields no tags.
                   const QJsonArray tags = o.value(QLatin1String("photo"))
                                               .toObject()
                                               .value(QLatin1String("tags"))
                                               .toObject()
                                               .value(QLatin1String("tag"))
                                               .toArray();
                   for (const QJsonValue &tag : tags)
                       result.photo.tags.append(
                           tag.toObject().value(QLatin1String("raw")).toString());
                   done(result);
               });
}

void Flickr::photoSizes(const QString &photoId, std::function<void(const FlickrSizesResult &)> done)
{
    QUrlQuery params;
    params.addQueryItem(QStringLiteral("photo_id"), photoId);
    callMethod(
        "GET", QStringLiteral("flickr.photos.getSizes"), params,
        [done](const QJsonObject &o, const QString &error) {
            FlickrSizesResult result;
            result.error = error;
            const QJsonArray sizes =
                o.value(QLatin1String("sizes")).toObject().value(QLatin1String("size")).toArray();
            // Width and height may come as strings and are truncated to int; label and source are
            // kept as given.
            for (const QJsonValue &size : sizes) {
                const QJsonObject s = size.toObject();
                result.sizes.append({s.value(QLatin1String("label")).toString(),
                                     static_cast<int>(number(s.value(QLatin1String("width")))),
                                     static_cast<int>(number(s.value(QLatin1String("height")))),
                                     s.value(QLatin1String("source")).toString()});
            }
            done(result);
        });
}

// Credentials, token and file are checked before anything is sent; a file above 200 MB gets the
// same message as one that cannot be opened. The whole file is read into memory for the multipart
// body.
void Flickr::addAndUploadPhoto(const QString &setId, const QString &filePath, const QString &title,
                               const QString &description,
                               std::function<void(const FlickrUploadResult &)> done)
{
    const QString missing = credentialsError();
    if (!missing.isEmpty() || m_token.isEmpty()) {
        done({{},
              missing.isEmpty()
                  ? tr("There is no Flickr access token; authorise the program first.")
                  : missing});
        return;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxUploadBytes) {
        done({{}, tr("The photo \"%1\" cannot be read for the upload.").arg(filePath)});
        return;
    }
    QUrlQuery fields;
    fields.addQueryItem(QStringLiteral("title"), title);
    fields.addQueryItem(QStringLiteral("description"), description);
    QNetworkRequest request(m_uploadUrl);
    // The signature is built from the same title and description fields that the body sends as
    // form parts.
    request.setRawHeader(
        "Authorization",
        authorizationHeader(signedParameters("POST", m_uploadUrl, fields, m_token, m_tokenSecret)));
    // The photo itself is not signed; the other fields are.
    const QByteArray boundary =
        "corvano-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    // A random base-36 boundary makes a clash with the photo's bytes unlikely.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArray("multipart/form-data; boundary=") + boundary);
    QByteArray body;
    // Each part is --boundary, its headers, a blank line, the data and CRLF; the closing
    // --boundary-- follows the last part.
    const auto add = [&body, &boundary](const QByteArray &headers, const QByteArray &data) {
        body += "--" + boundary + "\r\n" + headers + "\r\n" + data + "\r\n";
    };
    const auto items = fields.queryItems(QUrl::FullyDecoded);
    for (const auto &[name, value] : items)
        add("Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n", value.toUtf8());
    // A file name is no field of ours to smuggle quotes or line breaks into the headers.
    QString fileName = QFileInfo(filePath).fileName();
    // A file named a"b.jpg is sent as ab.jpg.
    fileName.remove(QRegularExpression(QStringLiteral("[\"\\r\\n]")));
    // The part is always labelled image/jpeg, whatever the file holds.
    add("Content-Disposition: form-data; name=\"photo\"; filename=\"" + fileName.toUtf8() +
            "\"\r\nContent-Type: image/jpeg\r\n",
        file.readAll());
    body += "--" + boundary + "--\r\n";
    CloudCall::send(
        m_manager, request, "POST", body, m_limits, kService, this,
        [this, setId, title, description, done](const CloudReply &reply) {
            QString photoId;
            QString error = reply.error;
            if (error.isEmpty()) {
                // The upload answer is XML: rsp's stat attribute, a photoid element on success, an
                // err element with msg on refusal. A missing ok or photo id is an error even
                // without err.
                QXmlStreamReader xml(reply.body);
                QString status;
                while (!xml.atEnd()) {
                    if (xml.readNext() != QXmlStreamReader::StartElement)
                        continue;
                    if (xml.name() == QLatin1String("rsp"))
                        status = xml.attributes().value(QLatin1String("stat")).toString();
                    else if (xml.name() == QLatin1String("photoid"))
                        photoId = xml.readElementText();
                    else if (xml.name() == QLatin1String("err"))
                        error = tr("Flickr refused the upload: %1")
                                    .arg(xml.attributes().value(QLatin1String("msg")).toString());
                }
                if (error.isEmpty() && (status != QLatin1String("ok") || photoId.isEmpty()))
                    error = tr("Flickr sent an upload answer that cannot be read.");
            }
            if (!error.isEmpty()) {
                done({{}, error});
                return;
            }
            QUrlQuery params;
            params.addQueryItem(QStringLiteral("photoset_id"), setId);
            params.addQueryItem(QStringLiteral("photo_id"), photoId);
            // A failure to add the photo to the set goes only into setError; error stays empty,
            // and the new photo's id, title and description are filled in.
            callMethod(
                "POST", QStringLiteral("flickr.photosets.addPhoto"), params,
                [photoId, title, description, done](const QJsonObject &, const QString &added) {
                    // The photo is on Flickr either way: sending it again would make
                    // a second one.
                    FlickrUploadResult result;
                    result.photo.id = photoId;
                    result.photo.title = title;
                    result.photo.description = description;
                    result.setError = added;
                    done(result);
                });
        });
}

// Images are fetched with the same manager and limits as the API calls.
void Flickr::fetchImage(const QUrl &url, std::function<void(const CloudImageResult &)> done)
{
    CloudCall::fetchImage(m_manager, url, m_limits, kService, this, std::move(done));
}
