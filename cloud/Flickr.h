// SPDX-License-Identifier: GPL-3.0-or-later
// Flickr through its REST API (JSON answers) and upload endpoint, every request signed with
// OAuth 1.0a HMAC-SHA1. Authorisation: the system browser, the callback caught on loopback.
// Every call is asynchronous and ends in exactly one callback with a result struct.
#pragma once

#include "cloud/CloudCall.h"
#include "cloud/CloudRedirect.h"
#include "cloud/CloudSignIn.h"
#include "cloud/TokenFile.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QUrlQuery>

class QNetworkAccessManager;

struct FlickrSet
{
    QString id;
    QString title;
    QString description;
};

struct FlickrPhoto
{
    QString id;
    QString title;
    QString description;
    double latitude = 0;
    double longitude = 0;
    // false when the look-up of the location failed: it is unknown, not 0 0.
    bool locationKnown = true;
    QStringList tags;
};

struct FlickrSize
{
    QString label;
    int width = 0;
    int height = 0;
    QString downloadUrl;
};

struct FlickrAccountResult
{
    QString userId;
    QString userName;
    QString error;
};

struct FlickrSetsResult
{
    QList<FlickrSet> sets;
    QString error;
};

struct FlickrPhotosResult
{
    QList<FlickrPhoto> photos;
    QString error;
};

// One photo's location, information or tags, or a new photo: the fields that were fetched.
struct FlickrPhotoResult
{
    FlickrPhoto photo;
    QString error;
};

// An upload into a set: the new photo (its id empty when nothing was uploaded) and why not, or
// why an uploaded photo is not in the set.
struct FlickrUploadResult
{
    FlickrPhoto photo;
    QString error;    // nothing was uploaded
    QString setError; // uploaded, but not added to the set
};

struct FlickrSizesResult
{
    QList<FlickrSize> sizes;
    QString error;
};

class Flickr : public CloudSignIn
{
    Q_OBJECT

public:
    // Reads the credentials, addresses and limits from rootPath's Settings.ini; the tokens live
    // in rootPath's flickr.ini.
    explicit Flickr(const QString &rootPath, QObject *parent = nullptr);
    ~Flickr() override;

    // Empty when the API key and secret are set; otherwise the sentence naming the settings.
    QString credentialsError() const;

    void loadTokens();
    QString saveTokens() const;
    QString clearTokens();
    bool hasAccessToken() const { return !m_token.isEmpty(); }

    // true when the service accepts the stored tokens.
    void testTokens(std::function<void(bool good, const QString &error)> done);
    // Tests the stored tokens (Flickr's do not expire); error says why when the answer is not
    // Good.
    void checkAccess(std::function<void(CloudAccess access, const QString &error)> done);
    // Flickr's tokens do not expire: this only confirms them; a refused token needs a new
    // authorisation.
    void refreshAccess(std::function<void(const QString &error)> done);
    void authorize() override;
    void cancelAuthorization() override;
    quint16 listeningPort() const override;

    void accountInfo(std::function<void(const FlickrAccountResult &)> done);
    void listSets(std::function<void(const FlickrSetsResult &)> done);
    void listSetPhotos(const QString &setId, std::function<void(const FlickrPhotosResult &)> done);
    void geoLocation(const QString &photoId, std::function<void(const FlickrPhotoResult &)> done);
    void photoInfo(const QString &photoId, std::function<void(const FlickrPhotoResult &)> done);
    void photoTags(const QString &photoId, std::function<void(const FlickrPhotoResult &)> done);
    void photoSizes(const QString &photoId, std::function<void(const FlickrSizesResult &)> done);
    // Uploads the file and adds it to the set; the new photo carries title and description.
    void addAndUploadPhoto(const QString &setId, const QString &filePath, const QString &title,
                           const QString &description,
                           std::function<void(const FlickrUploadResult &)> done);
    void fetchImage(const QUrl &url, std::function<void(const CloudImageResult &)> done);

private:
    // The OAuth parameters of a request (with oauthExtra, such as the callback or verifier),
    // signed over them and params.
    QUrlQuery signedParameters(const QByteArray &verb, const QUrl &url, const QUrlQuery &params,
                               const QString &token, const QString &tokenSecret,
                               const QUrlQuery &oauthExtra = {}) const;
    void callMethod(const QByteArray &verb, const QString &method, const QUrlQuery &params,
                    std::function<void(const QJsonObject &, const QString &)> done);
    // The same, with the HTTP status of the answer (0: none).
    void callMethodWithStatus(const QByteArray &verb, const QString &method,
                              const QUrlQuery &params,
                              std::function<void(const QJsonObject &, const QString &, int)> done);
    void requestToken(const QUrl &url, const QUrlQuery &oauthExtra, const QString &token,
                      const QString &tokenSecret,
                      std::function<void(const QUrlQuery &, const QString &)> done);
    void nextSetsPage(int page, FlickrSetsResult collected,
                      std::function<void(const FlickrSetsResult &)> done);
    void nextSetPhotosPage(const QString &setId, int page, FlickrPhotosResult collected,
                           std::function<void(const FlickrPhotosResult &)> done);
    void finishAuthorization(const QVariantMap &callback);

    QString m_apiKey;
    QString m_apiSecret;
    QString m_oauthUrl;
    QUrl m_restUrl;
    QUrl m_uploadUrl;
    CloudRedirect m_redirect{QStringLiteral("Flickr")};
    CloudLimits m_limits;
    TokenFile m_tokenFile;
    QNetworkAccessManager *m_manager = nullptr;
    QString m_token;
    QString m_tokenSecret;
    QString m_userId;
    QString m_userName;
    QString m_requestToken;
    QString m_requestSecret;
    // Counts sign-ins begun and given up: an answer for an earlier one is dropped.
    int m_attempt = 0;
};
