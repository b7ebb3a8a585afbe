// SPDX-License-Identifier: GPL-3.0-or-later
// The flickr page of the Share tab without its widgets: connecting and disconnecting, the sets
// and the photos of the chosen one with their location and tags, a chosen photo fetched for the
// received-photo slot, and the upload of the photo to send into the chosen set.
#pragma once

#include "cloud/CloudPage.h"
#include "cloud/Flickr.h"

#include <memory>

class FlickrPage : public CloudPage
{
    Q_OBJECT

public:
    static const QString WorkFilePrefix;

    explicit FlickrPage(QObject *parent = nullptr);
    ~FlickrPage() override;

    // The cells of a photo's row: title, description, location (latitude and longitude in the
    // user's number format, one blank between) and its tags joined by ";".
    static QStringList rowCells(const FlickrPhoto &photo);

    void connectOrDisconnect(const QString &rootPath);

    const QList<FlickrSet> &sets() const { return m_sets; }
    const QList<FlickrPhoto> &photos() const { return m_photos; }

    void chooseSet(int index);
    void choosePhoto(int index);
    // Writes picture to a new work file in folder and uploads it into the set at setIndex with
    // title and description; photoAdded follows on success.
    void upload(int setIndex, const QImage &picture, const QString &title,
                const QString &description, const QString &folder);

Q_SIGNALS:
    void setsChanged();
    void photosChanged();
    void photoAdded(const FlickrPhoto &photo);

private:
    CloudSignIn *signIn() const override { return m_service.get(); }
    void tokenReceived();
    void loadLists() override;

    std::unique_ptr<Flickr> m_service;
    QList<FlickrSet> m_sets;
    QList<FlickrPhoto> m_photos;
};
