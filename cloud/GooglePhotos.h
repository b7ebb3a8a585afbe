// SPDX-License-Identifier: GPL-3.0-or-later
// Google Photos through its Library API, as far as a program may use it: the albums it created,
// their photos, new albums and uploads. Authorisation as native apps do it: the system browser,
// the redirect caught on loopback, an authorisation code with PKCE (S256) and state.
// Every call is asynchronous and ends in exactly one callback with a result struct.
#pragma once

#include "cloud/CloudCall.h"
#include "cloud/CloudRedirect.h"
#include "cloud/CloudSignIn.h"
#include "cloud/TokenFile.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

struct GoogleAlbum
{
    QString id;
    QString title;
    QString imageUrl; // the cover picture's base address
};

struct GooglePhoto
{
    QString id;
    QString fileName;
    QString summary;
    QString imageUrl; // the base address; see GooglePhotos::sizedUrl
};

struct GoogleAlbumsResult
{
    QList<GoogleAlbum> albums;
    QString error;
};

struct GooglePhotosResult
{
    QList<GooglePhoto> photos;
    QString error;
};

struct GoogleAlbumResult
{
    GoogleAlbum album;
    QString error;
};

struct GoogleUploadResult
{
    GooglePhoto photo;
    QString error;
};

class GooglePhotos : public CloudSignIn
{
    Q_OBJECT

public:
    // Reads the credentials, addresses and limits from rootPath's Settings.ini; the tokens live
    // in rootPath's GooglePhotos.ini.
    explicit GooglePhotos(const QString &rootPath, QObject *parent = nullptr);
    ~GooglePhotos() override;

    static QStringList scopes();

    // Empty when the client id and secret are set; otherwise the sentence naming the settings.
    QString credentialsError() const;

    void loadTokens();
    QString saveTokens() const;
    QString clearTokens();
    bool hasAccessToken() const { return !m_accessToken.isEmpty(); }
    // true when the access token has run out (or its end is unknown) and wants renewing.
    bool accessExpired() const;

    // true when the stored access token is unexpired and the service accepts it.
    void testTokens(std::function<void(bool good, const QString &error)> done);
    // Tests the stored tokens and renews them when they are refused or expired; error says why
    // when the answer is not Good.
    void checkAccess(std::function<void(CloudAccess access, const QString &error)> done);
    // Renews the access token with the refresh token; empty error on success.
    void refreshAccess(std::function<void(const QString &error)> done);
    void authorize() override;
    void cancelAuthorization() override;
    quint16 listeningPort() const override;

    void listAlbums(std::function<void(const GoogleAlbumsResult &)> done);
    void listAlbumPhotos(const QString &albumId,
                         std::function<void(const GooglePhotosResult &)> done);
    void createAlbum(const QString &title, std::function<void(const GoogleAlbumResult &)> done);
    void uploadPhoto(const QString &albumId, const QString &filePath, const QString &description,
                     std::function<void(const GoogleUploadResult &)> done);
    // Fetches a picture over https, capped in bytes and decoded with an allocation limit.
    void fetchImage(const QUrl &url, std::function<void(const CloudImageResult &)> done);

    // A base address asked for a picture that fits width x height.
    static QUrl sizedUrl(const QString &baseUrl, int width, int height);

private:
    QNetworkRequest apiRequest(const QString &path) const;
    // done gets the error (empty on success) and the HTTP status of the answer (0: none).
    void requestToken(const QList<std::pair<QString, QString>> &fields,
                      std::function<void(const QString &error, int status)> done);
    // page counts from 1.
    void nextAlbumsPage(const QString &pageToken, int page, GoogleAlbumsResult collected,
                        std::function<void(const GoogleAlbumsResult &)> done);
    void nextPhotosPage(const QString &albumId, const QString &pageToken, int page,
                        GooglePhotosResult collected,
                        std::function<void(const GooglePhotosResult &)> done);
    void finishAuthorization(const QVariantMap &callback);

    QString m_clientId;
    QString m_clientSecret;
    QUrl m_authUrl;
    QUrl m_tokenUrl;
    QString m_apiUrl;
    CloudRedirect m_redirect{QStringLiteral("Google")};
    CloudLimits m_limits;
    TokenFile m_tokenFile;
    QNetworkAccessManager *m_manager = nullptr;
    QString m_accessToken;
    QString m_refreshToken;
    QDateTime m_expiresAt;
    QString m_state;
    QByteArray m_verifier;
    QString m_redirectUri;
};
