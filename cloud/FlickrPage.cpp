// SPDX-License-Identifier: GPL-3.0-or-later
#include "cloud/FlickrPage.h"

#include "platform/services/AppSettings.h"
#include "platform/services/SystemServices.h"

#include <QDir>
#include <QLocale>

#include <memory>

namespace {

// What the three look-ups of each listed photo bring together.
struct PhotoDetails
{
    // The listing's photos, copied once and then filled in place by each look-up's callback at its
    // own index. The finished list replaces m_photos as a whole, never piece by piece.
    QList<FlickrPhoto> photos;
    // Look-ups still awaited: three per photo. It counts down once for every answer, failed or
    // not, and the answer that brings it to zero publishes the list. Example: a set of 4 photos
    // starts it at 12.
    int pending = 0;
    // Only the first failure is kept, so one report covers however many look-ups failed.
    QString firstError; // of the look-ups that failed
};

} // namespace

// The name prefix handed to writeWorkFile for the work file of each upload.
const QString FlickrPage::WorkFilePrefix = QStringLiteral("Sndtoflickr");

FlickrPage::FlickrPage(QObject *parent) : CloudPage(QStringLiteral("Flickr"), parent) {}

FlickrPage::~FlickrPage() = default;

// A default QLocale is built on each call, so the numbers follow the locale current at that
// moment. An unknown location gives an empty cell. Example: 48.8566 and 2.3522 under a German
// locale become "48,8566 2,3522".
QStringList FlickrPage::rowCells(const FlickrPhoto &photo)
{
    const QLocale locale;
    const QString location =
        photo.locationKnown
            ? locale.toString(photo.latitude, 'g', QLocale::FloatingPointShortest) +
                  QLatin1Char(' ') +
                  locale.toString(photo.longitude, 'g', QLocale::FloatingPointShortest)
            : QString();
    return {photo.title, photo.description, location, photo.tags.join(QLatin1Char(';'))};
}

// When the button does not show ConnectText, a press means disconnect: the button is reset and the
// tokens are cleared, but m_service is kept. Otherwise a new Flickr is built from rootPath, and
// the unique_ptr destroys any earlier one together with its connections. Missing credentials stop
// this before any network call.
void FlickrPage::connectOrDisconnect(const QString &rootPath)
{
    // A press while a call is running is ignored.
    if (isBusy())
        return;
    if (connectText() != ConnectText) {
        setConnectText(ConnectText);
        // When no connect was ever tried, m_service is null and there are no tokens to clear.
        if (const QString error = m_service ? m_service->clearTokens() : QString();
            !error.isEmpty())
            report(error);
        return;
    }
    m_service = std::make_unique<Flickr>(rootPath);
    connect(m_service.get(), &Flickr::accessTokenReceived, this, &FlickrPage::tokenReceived);
    connect(m_service.get(), &Flickr::authorizationFailed, this, &FlickrPage::authorizationFailed);
    if (const QString missing = m_service->credentialsError(); !missing.isEmpty()) {
        report(tr("%1\nApply for an API key for Corvano Pro on Flickr's App Garden "
                  "(https://www.flickr.com/services/apps/create/) and copy its key and secret "
                  "into %2.")
                   .arg(missing, QDir::toNativeSeparators(AppSettings(rootPath).fileName())));
        return;
    }
    // The stored tokens are loaded first, so that checkAccess tests them rather than empty
    // members.
    m_service->loadTokens();
    beginCall();
    m_service->checkAccess(
        [this](CloudAccess access, const QString &error) { accessChecked(access, error); });
}

void FlickrPage::tokenReceived()
{
    // A token signal that arrives when the page is no longer authorising is ignored.
    if (!isAuthorizing())
        return;
    setAuthorizing(false);
    // The tokens are saved at once. They are saved again only after accountInfo succeeds. The page
    // is marked connected whether or not the account could be read.
    if (const QString saved = m_service->saveTokens(); !saved.isEmpty())
        report(saved);
    beginCall();
    m_service->accountInfo([this](const FlickrAccountResult &account) {
        // The account's name and number go into the token file beside the tokens.
        if (account.error.isEmpty())
            m_service->saveTokens();
        else
            report(tr("The Flickr account was not read: %1").arg(account.error));
        connected(AuthorizedText);
        endCall();
    });
}

// On failure, m_sets keeps its earlier contents and setsChanged is not emitted.
void FlickrPage::loadLists()
{
    beginCall();
    m_service->listSets([this](const FlickrSetsResult &result) {
        if (result.error.isEmpty()) {
            m_sets = result.sets;
            emit setsChanged();
        } else {
            report(tr("The sets were not listed: %1").arg(result.error));
        }
        endCall();
    });
}

void FlickrPage::chooseSet(int index)
{
    // An out-of-range index, a missing service or a running call does nothing.
    if (isBusy() || !m_service || index < 0 || index >= m_sets.size())
        return;
    beginCall();
    m_service->listSetPhotos(m_sets.at(index).id, [this](const FlickrPhotosResult &listed) {
        if (!listed.error.isEmpty()) {
            report(tr("The set's photos were not listed: %1").arg(listed.error));
            endCall();
            return;
        }
        // An empty set is published at once. With pending at zero no look-up would run, so nothing
        // else would ever end the call.
        if (listed.photos.isEmpty()) {
            m_photos.clear();
            emit photosChanged();
            endCall();
            return;
        }
        // Every photo's location, information and tags are asked at once; the list changes
        // when all have come. A look-up that fails leaves its cells as the listing gave them
        // (title and description) or empty (location, tags), and is reported once for all.
        auto details = std::make_shared<PhotoDetails>();
        details->photos = listed.photos;
        details->pending = int(listed.photos.size()) * 3;
        // This lambda is shared by every look-up. take copies the fetched fields into the photo at
        // index i, and lost marks what a failure leaves unknown. The shared_ptr keeps details
        // alive until the last callback has run, whichever look-up that is.
        const auto arrived = [this, details](qsizetype i, const FlickrPhotoResult &result,
                                             auto take, auto lost) {
            if (result.error.isEmpty()) {
                take(details->photos[i], result.photo);
            } else {
                lost(details->photos[i]);
                if (details->firstError.isEmpty())
                    details->firstError = result.error;
            }
            if (--details->pending > 0)
                return;
            m_photos = details->photos;
            emit photosChanged();
            if (!details->firstError.isEmpty())
                report(tr("Not every detail of the set's photos could be read; the photos are "
                          "listed without them: %1")
                           .arg(details->firstError));
            endCall();
        };
        // A failed information or tags look-up changes nothing: the listing's title and
        // description stay, and the tags stay empty.
        const auto keep = [](FlickrPhoto &) {};
        for (qsizetype i = 0; i < listed.photos.size(); ++i) {
            const QString id = listed.photos.at(i).id;
            // Only the location look-up has a real lost step. It clears locationKnown, so rowCells
            // shows an empty cell.
            m_service->geoLocation(id, [arrived, i](const FlickrPhotoResult &r) {
                arrived(
                    i, r,
                    [](FlickrPhoto &to, const FlickrPhoto &from) {
                        to.latitude = from.latitude;
                        to.longitude = from.longitude;
                    },
                    [](FlickrPhoto &to) { to.locationKnown = false; });
            });
            m_service->photoInfo(id, [arrived, i, keep](const FlickrPhotoResult &r) {
                arrived(
                    i, r,
                    [](FlickrPhoto &to, const FlickrPhoto &from) {
                        to.title = from.title;
                        to.description = from.description;
                    },
                    keep);
            });
            m_service->photoTags(id, [arrived, i, keep](const FlickrPhotoResult &r) {
                arrived(
                    i, r, [](FlickrPhoto &to, const FlickrPhoto &from) { to.tags = from.tags; },
                    keep);
            });
        }
    });
}

void FlickrPage::choosePhoto(int index)
{
    // The photo is copied and captured by value, so both callbacks use it rather than an index
    // into m_photos.
    if (isBusy() || !m_service || index < 0 || index >= m_photos.size())
        return;
    const FlickrPhoto photo = m_photos.at(index);
    beginCall();
    m_service->photoSizes(photo.id, [this, photo](const FlickrSizesResult &sizes) {
        QString error = sizes.error;
        // A successful answer that lists no sizes is treated as a failure, because sizes.last()
        // below needs at least one entry.
        if (error.isEmpty() && sizes.sizes.isEmpty())
            error = tr("Flickr lists no size of it.");
        if (!error.isEmpty()) {
            report(tr("The photo %1 was not shown: %2").arg(photo.title, error));
            endCall();
            return;
        }
        // The last size is the largest.
        m_service->fetchImage(
            QUrl(sizes.sizes.last().downloadUrl), [this, photo](const CloudImageResult &result) {
                if (result.error.isEmpty())
                    emit photoShown(result.image, photo.title, photo.description);
                else
                    report(tr("The photo %1 was not shown: %2").arg(photo.title, result.error));
                endCall();
            });
    });
}

// A bad index or a running call is ignored silently. A missing token is reported before any file
// is written. On success the new photo is appended to m_photos with photoAdded rather than
// photosChanged.
void FlickrPage::upload(int setIndex, const QImage &picture, const QString &title,
                        const QString &description, const QString &folder)
{
    if (isBusy() || setIndex < 0 || setIndex >= m_sets.size())
        return;
    if (!m_service || !m_service->hasAccessToken()) {
        report(tr("Flickr is not connected: press Connect first."));
        return;
    }
    // A write error stops the upload before any network call.
    const WorkFile work = writeWorkFile(picture, folder, WorkFilePrefix, appRandom().upTo(999));
    if (!work.error.isEmpty()) {
        report(work.error);
        return;
    }
    // The set's title is taken before the call, so the failure message still names the set.
    const QString setTitle = m_sets.at(setIndex).title;
    beginCall();
    m_service->addAndUploadPhoto(
        m_sets.at(setIndex).id, work.path, title, description,
        [this, title, setTitle](const FlickrUploadResult &result) {
            if (!result.error.isEmpty()) {
                report(tr("The photo was not uploaded to Flickr: %1").arg(result.error));
            } else if (!result.setError.isEmpty()) {
                // Said as it is, so that nobody uploads it once more to get it into the set.
                report(tr("%1 was uploaded to Flickr, but it was not added to the set %2: %3")
                           .arg(title, setTitle, result.setError));
            } else {
                m_photos.append(result.photo);
                emit photoAdded(result.photo);
            }
            endCall();
        });
}
