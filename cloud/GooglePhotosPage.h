// SPDX-License-Identifier: GPL-3.0-or-later
// The Google page of the Share tab without its widgets: connecting and disconnecting, the
// albums the program may see and the photos of the chosen one, a chosen photo fetched for the
// received-photo slot, and the upload of the photo to send into "CorvanoPro Album".
#pragma once

#include "cloud/CloudPage.h"
#include "cloud/GooglePhotos.h"

#include <memory>

class GooglePhotosPage : public CloudPage
{
    Q_OBJECT

public:
    static const QString UploadAlbumTitle;
    static const QString WorkFilePrefix;

    explicit GooglePhotosPage(QObject *parent = nullptr);
    ~GooglePhotosPage() override;

    // Disconnects when connected (or asking); otherwise reads the credentials and tokens of
    // rootPath, and connects with the stored tokens, renewed if need be, or through the browser.
    void connectOrDisconnect(const QString &rootPath);

    const QList<GoogleAlbum> &albums() const { return m_albums; }
    const QList<GooglePhoto> &photos() const { return m_photos; }

    void chooseAlbum(int index);
    void choosePhoto(int index);
    // Writes picture to a new work file in folder and uploads it into the upload album,
    // creating that album first when it is not listed; uploaded follows on success.
    void upload(const QImage &picture, const QString &description, const QString &folder);

Q_SIGNALS:
    void albumsChanged();
    void photosChanged();
    void uploaded(const QString &workFile);

private:
    CloudSignIn *signIn() const override { return m_service.get(); }
    void accessConfirmed() override;
    void tokenReceived();
    void loadLists() override;
    // Runs call once the access token is fresh; a renewal that fails is reported.
    void withAccess(std::function<void()> call);
    void uploadInto(const QString &albumId, const QString &file, const QString &description);

    std::unique_ptr<GooglePhotos> m_service;
    QList<GoogleAlbum> m_albums;
    QList<GooglePhoto> m_photos;
};
