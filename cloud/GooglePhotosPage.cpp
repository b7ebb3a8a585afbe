// SPDX-License-Identifier: GPL-3.0-or-later
#include "cloud/GooglePhotosPage.h"

#include "platform/services/AppSettings.h"
#include "platform/services/SystemServices.h"

#include <QDir>

namespace {

// The size a chosen photo is asked for: enough for any slot, far below the byte cap.
constexpr int kShownSize = 2048;

} // namespace

// The exact title that upload searches for among the listed albums and gives to the album it
// creates. Photos are never uploaded into an album under any other title.
const QString GooglePhotosPage::UploadAlbumTitle = QStringLiteral("CorvanoPro Album");
// The name prefix that writeWorkFile gives to each work file written for an upload.
const QString GooglePhotosPage::WorkFilePrefix = QStringLiteral("SndtoGooglePls");

GooglePhotosPage::GooglePhotosPage(QObject *parent)
    : CloudPage(QStringLiteral("Google Photos"), parent)
{
}

GooglePhotosPage::~GooglePhotosPage() = default;

void GooglePhotosPage::connectOrDisconnect(const QString &rootPath)
{
    // A connect or disconnect pressed while a call is running is dropped, not queued.
    if (isBusy())
        return;
    // Any text other than ConnectText means connected or asking, so this press disconnects. The
    // stored tokens are cleared through the service if there is one, and the button text returns
    // to ConnectText before any clearing error is reported. The service object stays until the
    // next connect replaces it.
    if (connectText() != ConnectText) {
        const QString error = m_service ? m_service->clearTokens() : QString();
        setConnectText(ConnectText);
        if (!error.isEmpty())
            report(error);
        return;
    }
    // The credentials and addresses are read afresh at every connect.
    m_service = std::make_unique<GooglePhotos>(rootPath);
    // Replacing m_service destroys the previous service along with its connections, so each
    // connect wires the new one afresh. accessTokenReceived is what ends a browser sign-in,
    // through tokenReceived.
    connect(m_service.get(), &GooglePhotos::accessTokenReceived, this,
            &GooglePhotosPage::tokenReceived);
    connect(m_service.get(), &GooglePhotos::authorizationFailed, this,
            &GooglePhotosPage::authorizationFailed);
    // Without a client id and secret, nothing can be asked of the service. The report adds where
    // to register and which settings file to edit. No call is begun, so the page stays idle.
    if (const QString missing = m_service->credentialsError(); !missing.isEmpty()) {
        report(tr("%1\nRegister Corvano Pro as a desktop application in the Google Cloud "
                  "console (https://console.cloud.google.com/apis/credentials), enable the "
                  "Photos Library API there, and copy its client ID and secret into %2.")
                   .arg(missing, QDir::toNativeSeparators(AppSettings(rootPath).fileName())));
        return;
    }
    // Tokens are loaded from the file first so that checkAccess tests them, renewing them if they
    // are refused or expired; its answer goes to accessChecked.
    m_service->loadTokens();
    beginCall();
    m_service->checkAccess(
        [this](CloudAccess access, const QString &error) { accessChecked(access, error); });
}

// Only a failed save is reported, and it does not undo the access that was confirmed.
void GooglePhotosPage::accessConfirmed()
{
    // A renewed token is the one the next start finds.
    if (const QString saved = m_service->saveTokens(); !saved.isEmpty())
        report(saved);
}

void GooglePhotosPage::tokenReceived()
{
    // Tokens that arrive when no browser sign-in is under way, such as after the person gave it
    // up, are ignored. The flag is cleared before saving, so a second arrival does nothing.
    if (!isAuthorizing())
        return;
    setAuthorizing(false);
    if (const QString saved = m_service->saveTokens(); !saved.isEmpty())
        report(saved);
    connected(AuthorizedText);
}

void GooglePhotosPage::withAccess(std::function<void()> call)
{
    // Every listing and upload passes through here. Without an access token nothing is asked, and
    // the person is told to connect.
    if (!m_service || !m_service->hasAccessToken()) {
        report(tr("Google Photos is not connected: press Connect first."));
        return;
    }
    // An unexpired token runs call at once, without marking a call of its own.
    if (!m_service->accessExpired()) {
        call();
        return;
    }
    beginCall();
    // The service is captured as a raw pointer along with a copy of call, so the callback saves
    // the tokens of the service that renewed them.
    GooglePhotos *service = m_service.get();
    service->refreshAccess([this, service, call](const QString &error) {
        if (error.isEmpty()) {
            if (const QString saved = service->saveTokens(); !saved.isEmpty())
                report(saved);
            // call runs before endCall, so any call it begins starts while this renewal is still
            // marked. After a failed renewal, call never runs.
            call();
        } else {
            report(error);
        }
        endCall();
    });
}

void GooglePhotosPage::loadLists()
{
    withAccess([this] {
        beginCall();
        m_service->listAlbums([this](const GoogleAlbumsResult &result) {
            // On error, m_albums keeps its previous contents and albumsChanged is not emitted.
            if (result.error.isEmpty()) {
                m_albums = result.albums;
                emit albumsChanged();
            } else {
                report(tr("The albums were not listed: %1").arg(result.error));
            }
            endCall();
        });
    });
}

void GooglePhotosPage::chooseAlbum(int index)
{
    // Out-of-range indexes are ignored, including the -1 for no selection, and so is any choice
    // made while busy. The album id is copied now because m_albums may change before withAccess
    // runs call.
    if (isBusy() || index < 0 || index >= m_albums.size())
        return;
    const QString albumId = m_albums.at(index).id;
    withAccess([this, albumId] {
        beginCall();
        m_service->listAlbumPhotos(albumId, [this](const GooglePhotosResult &result) {
            if (result.error.isEmpty()) {
                m_photos = result.photos;
                emit photosChanged();
            } else {
                report(tr("The album's photos were not listed: %1").arg(result.error));
            }
            endCall();
        });
    });
}

void GooglePhotosPage::choosePhoto(int index)
{
    // This does not go through withAccess, so an expired token is not renewed first; m_service is
    // checked here instead.
    if (isBusy() || !m_service || index < 0 || index >= m_photos.size())
        return;
    // The photo is copied, so its name and summary in the callback survive a refill of m_photos.
    const GooglePhoto photo = m_photos.at(index);
    beginCall();
    // Passing kShownSize for both sides asks for a picture that fits within 2048 x 2048.
    m_service->fetchImage(
        GooglePhotos::sizedUrl(photo.imageUrl, kShownSize, kShownSize),
        [this, photo](const CloudImageResult &result) {
            if (result.error.isEmpty())
                emit photoShown(result.image, photo.fileName, photo.summary);
            else
                report(tr("The photo %1 was not shown: %2").arg(photo.fileName, result.error));
            endCall();
        });
}

void GooglePhotosPage::upload(const QImage &picture, const QString &description,
                              const QString &folder)
{
    if (isBusy())
        return;
    if (!m_service || !m_service->hasAccessToken()) {
        report(tr("Google Photos is not connected: press Connect first."));
        return;
    }
    // The work file is written before access is checked. Its path, not the image, is what both the
    // upload and the uploaded signal carry.
    const WorkFile work = writeWorkFile(picture, folder, WorkFilePrefix, appRandom().upTo(999));
    if (!work.error.isEmpty()) {
        report(work.error);
        return;
    }
    withAccess([this, file = work.path, description] {
        // Only m_albums is searched, by exact title, and the first match wins.
        for (const GoogleAlbum &album : std::as_const(m_albums)) {
            if (album.title == UploadAlbumTitle) {
                // When the album is found, the upload begins directly and no album call is made.
                uploadInto(album.id, file, description);
                return;
            }
        }
        beginCall();
        m_service->createAlbum(
            UploadAlbumTitle, [this, file, description](const GoogleAlbumResult &created) {
                if (created.error.isEmpty()) {
                    // Listed at once, so that the next upload finds it rather than making another.
                    m_albums.append(created.album);
                    emit albumsChanged();
                    uploadInto(created.album.id, file, description);
                } else {
                    report(tr("The photo was not uploaded: the album %1 was not created: %2")
                               .arg(UploadAlbumTitle, created.error));
                }
                // endCall comes after uploadInto, whose own beginCall has already run, so the
                // upload's call starts before the album call ends.
                endCall();
            });
    });
}

void GooglePhotosPage::uploadInto(const QString &albumId, const QString &file,
                                  const QString &description)
{
    // Each upload is a call of its own, ended in its callback whatever the outcome.
    beginCall();
    m_service->uploadPhoto(
        albumId, file, description, [this, file](const GoogleUploadResult &result) {
            if (result.error.isEmpty())
                emit uploaded(file);
            else
                report(tr("The photo was not uploaded to Google Photos: %1").arg(result.error));
            endCall();
        });
}
