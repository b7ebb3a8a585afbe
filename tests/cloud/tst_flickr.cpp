// SPDX-License-Identifier: GPL-3.0-or-later
// The Flickr connector against a stand-in service on loopback (fake_flickr.py), which checks
// the agent text, the API key and every request's HMAC-SHA1 signature itself, and serves https
// with a certificate of a CA made for the run.
#include "cloud/Flickr.h"

#include "CloudFakes.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

// The key and secret are written into the settings by configure and used to sign every request;
// the "wrong application secret" row shows that a different secret makes the fake service answer
// 401 with signature_invalid.
const QString kApiKey = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kApiSecret = QStringLiteral("fedcba9876543210");
// Id of the set that the fake service lists first, titled "Harbour"; the listing, upload and set
// tests all aim at it.
const QString kHarbour = QStringLiteral("72157600000000001");

} // namespace

// One fake service runs for the whole case, started in initTestCase; init renews the fixture and
// writes "ok" settings before each slot, and cleanup puts the fake's failing method, mode and
// picture scheme back, so a slot that changes them leaves nothing behind for the next.
class TestFlickr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void authorisation_data();
    void authorisation();
    void answerOfAnotherSignInIsIgnored();
    void storedTokens_data();
    void storedTokens();
    void listsSetsAndPhotos();
    void followsEveryPage();
    void listsStopAtThePageCap();
    void uploadsIntoSet();
    void uploadedButNotAddedToTheSet();
    void refusedUploadAddsNothing();
    void fetchesPictures_data();
    void fetchesPictures();
    void missingCredentialsSendNothing();
    void serviceErrors_data();
    void serviceErrors();

private:
    // restMode becomes a path segment of the REST URL, which picks how the fake answers ("ok",
    // "status500", "malformed", "cutoff"); with credentials false, key and secret are written
    // empty. The redirect port is 0, and the real port is read back through listeningPort().
    void configure(const QString &restMode, const QString &apiSecret = kApiSecret,
                   bool credentials = true);
    // Writes flickr.ini under the fixture root with the two keys that loadTokens reads.
    void writeTokens(const QString &token, const QString &secret);

    ConnectorFixture m_fixture;
};

void TestFlickr::initTestCase()
{
    // FAKE_FLICKR is a build-time macro; if the service does not start, no test of the case can
    // run.
    QVERIFY(m_fixture.start(QStringLiteral(FAKE_FLICKR)));
}

void TestFlickr::init()
{
    // A fresh fixture for every slot; configure then restores default settings, since some slots
    // rewrite them.
    QVERIFY(m_fixture.renew());
    configure(QStringLiteral("ok"));
}

void TestFlickr::cleanup()
{
    // Clearing the method and mode with empty strings leaves a fake that refuses nothing and
    // answers normally.
    m_fixture.drop();
    QVERIFY(m_fixture.fake.failMethod(QString()));
    QVERIFY(m_fixture.fake.setMode(QString()));
    QVERIFY(m_fixture.fake.setPictureScheme(QStringLiteral("https")));
}

void TestFlickr::configure(const QString &restMode, const QString &apiSecret, bool credentials)
{
    const QString base = m_fixture.fake.base();
    // writeSettings returns an error text, and an empty one means every key was written.
    QCOMPARE(m_fixture.writeSettings({
                 {"Cloud/FlickrApiKey", credentials ? kApiKey : QString()},
                 {"Cloud/FlickrApiSecret", credentials ? apiSecret : QString()},
                 {"Cloud/FlickrOAuthUrl", base + "/services/oauth"},
                 {"Cloud/FlickrApiUrl", base + "/" + restMode + "/services/rest"},
                 {"Cloud/FlickrUploadUrl", base + "/services/upload/"},
                 {"Cloud/FlickrRedirectPort", 0},
             }),
             QString());
}

void TestFlickr::writeTokens(const QString &token, const QString &secret)
{
    m_fixture.writeIni("flickr.ini",
                       {{"tokens/oauth_token", token}, {"tokens/oauth_token_secret", secret}});
}

void TestFlickr::authorisation_data()
{
    QTest::addColumn<QString>("apiSecret");
    QTest::addColumn<QString>("failure");
    // Consent row: no failure is expected and the whole sign-in runs.
    QTest::newRow("consent") << kApiSecret << QString();
    // A secret unlike kApiSecret yields a signature the fake rejects, so the failure comes before
    // any browser page.
    QTest::newRow("wrong application secret") << "0000000000000000"
                                              << "HTTP status 401: signature_invalid";
}

void TestFlickr::authorisation()
{
    QFETCH(QString, apiSecret);
    QFETCH(QString, failure);
    configure(QStringLiteral("ok"), apiSecret);

    Flickr flickr(m_fixture.root());
    QSignalSpy received(&flickr, &Flickr::accessTokenReceived);
    QSignalSpy failed(&flickr, &Flickr::authorizationFailed);
    flickr.authorize();
    // Exactly one of the two signals must fire; QTRY_COMPARE runs the event loop and retries until
    // its default timeout.
    QTRY_COMPARE(received.size() + failed.size(), 1);
    if (!failure.isEmpty()) {
        // The failure text is printed when it lacks the expected words.
        QVERIFY2(failed.first().first().toString().contains(failure),
                 qPrintable(failed.first().first().toString()));
        // Refused before the browser: no page was opened.
        QVERIFY(m_fixture.browser.opened.isEmpty());
        return;
    }
    // Success path: one page was opened, and it asks for write access, which uploads and set
    // changes use.
    QCOMPARE(m_fixture.browser.opened.size(), 1);
    QCOMPARE(QUrlQuery(m_fixture.browser.opened.first()).queryItemValue("perms"),
             QStringLiteral("write"));

    // saveTokens returns an empty text on success; the file then holds the token secret.
    QCOMPARE(flickr.saveTokens(), QString());
    const QString tokenFile = m_fixture.file("flickr.ini");
    const QFile::Permissions mode = QFile::permissions(tokenFile);
    // Owner may read and write; no bit for group or others may be set.
    QVERIFY(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                     QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());

    // The stored tokens sign requests the service accepts.
    Flickr again(m_fixture.root());
    // A second instance with no tokens of its own loads the file just written, so an accepted
    // accountInfo call proves the saved pair signs correctly.
    again.loadTokens();
    Outcome<FlickrAccountResult> account;
    again.accountInfo(account.receiver());
    QTRY_COMPARE(account.calls, 1);
    QCOMPARE(account.value->error, QString());
    QCOMPARE(account.value->userName, QStringLiteral("testperson"));
    QCOMPARE(account.value->userId, QStringLiteral("12345678@N00"));
}

// An answer at the listener's port that carries another request token (a page that merely
// knows the port) gets an error page; the sign-in goes on and the person's consent completes it.
void TestFlickr::answerOfAnotherSignInIsIgnored()
{
    // With Step::Away the browser records the page without finishing the sign-in, so the test can
    // send its own answer first and call visit afterwards.
    m_fixture.browser.step = ScriptedBrowser::Step::Away;
    Flickr flickr(m_fixture.root());
    QSignalSpy received(&flickr, &Flickr::accessTokenReceived);
    QSignalSpy failed(&flickr, &Flickr::authorizationFailed);
    flickr.authorize();
    // The browser is opened once the signed request token has come.
    QTRY_COMPARE(m_fixture.browser.opened.size(), 1);
    const QUrl signInPage = m_fixture.browser.opened.first();
    // The listener is bound once the page is opened; port 0 in the settings means the real port
    // has to be read here.
    const quint16 port = flickr.listeningPort();
    QVERIFY(port > 0);

    // A raw HTTP request to the listener whose oauth_token is not this sign-in's request token.
    RawRequest other(QStringLiteral("127.0.0.1"), port,
                     "GET /?oauth_token=0123456789abcdef&oauth_verifier=stolen HTTP/1.1\r\nHost: "
                     "127.0.0.1:" +
                         QByteArray::number(port) + "\r\n\r\n");
    QTRY_VERIFY(other.done);
    // The listener answers 400 and neither signal fires, so the sign-in stays open.
    QVERIFY2(other.statusLine().startsWith("HTTP/1.1 400"), other.statusLine());
    QCOMPARE(received.size() + failed.size(), 0);

    // Visiting the recorded page completes the real sign-in; lastStatus 200 is what the listener
    // showed the browser.
    m_fixture.browser.visit(signInPage);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(m_fixture.browser.lastStatus, 200);
    QVERIFY(flickr.hasAccessToken());
}

void TestFlickr::storedTokens_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("good");
    // Row "good" is accepted; "wrong secret" signs badly; "revoked" uses a token the fake rejects;
    // "none" writes no file at all.
    QTest::newRow("good") << "stored-token"
                          << "stored-secret" << true;
    QTest::newRow("wrong secret") << "stored-token"
                                  << "other-secret" << false;
    QTest::newRow("revoked") << "revoked-token"
                             << "stored-secret" << false;
    QTest::newRow("none") << QString() << QString() << false;
}

void TestFlickr::storedTokens()
{
    QFETCH(QString, token);
    QFETCH(QString, secret);
    QFETCH(bool, good);
    // No file for the "none" row, so loadTokens finds nothing.
    if (!token.isEmpty())
        writeTokens(token, secret);
    Flickr flickr(m_fixture.root());
    flickr.loadTokens();
    Outcome<bool> test;
    // testTokens reports a bool and a text; only the bool is kept here.
    flickr.testTokens([&test](bool answer, const QString &) { test.receiver()(answer); });
    QTRY_COMPARE(test.calls, 1);
    QCOMPARE(*test.value, good);
    Outcome<QString> renewal;
    // refreshAccess yields an empty text for good tokens and otherwise asks for a new
    // authorisation.
    flickr.refreshAccess(renewal.receiver());
    QTRY_COMPARE(renewal.calls, 1);
    QCOMPARE(renewal.value->isEmpty(), good);
    if (!good)
        QVERIFY2(renewal.value->contains("authorise the program again"),
                 qPrintable(*renewal.value));
}

void TestFlickr::listsSetsAndPhotos()
{
    writeTokens("stored-token", "stored-secret");
    Flickr flickr(m_fixture.root());
    flickr.loadTokens();
    Outcome<FlickrSetsResult> sets;
    flickr.listSets(sets.receiver());
    QTRY_COMPARE(sets.calls, 1);
    QCOMPARE(sets.value->error, QString());
    // The first set in the answer is Harbour, with its id, title and description.
    QCOMPARE(sets.value->sets.first().id, kHarbour);
    QCOMPARE(sets.value->sets.first().title, QStringLiteral("Harbour"));
    QCOMPARE(sets.value->sets.first().description, QStringLiteral("Boats at dawn"));

    Outcome<FlickrPhotosResult> photos;
    flickr.listSetPhotos(kHarbour, photos.receiver());
    QTRY_COMPARE(photos.calls, 1);
    QCOMPARE(photos.value->error, QString());
    const QString id = photos.value->photos.first().id;
    QCOMPARE(id, QStringLiteral("5301"));
    QCOMPARE(photos.value->photos.first().title, QStringLiteral("Red boat"));
    // A refusal in the JSON body of a successful HTTP answer.
    Outcome<FlickrPhotosResult> missing;
    // The fake knows no set "999" and says so in the JSON of a 200 answer; the error carries its
    // code and message.
    flickr.listSetPhotos("999", missing.receiver());
    QTRY_COMPARE(missing.calls, 1);
    QVERIFY2(missing.value->error.contains("(code 1): Photoset not found"),
             qPrintable(missing.value->error));

    Outcome<FlickrPhotoResult> where, info, tags;
    // Three requests in flight at once on one instance; each receiver must be called once.
    flickr.geoLocation(id, where.receiver());
    flickr.photoInfo(id, info.receiver());
    flickr.photoTags(id, tags.receiver());
    QTRY_VERIFY(where.calls == 1 && info.calls == 1 && tags.calls == 1);
    QCOMPARE(where.value->error, QString());
    // QCOMPARE compares doubles fuzzily, so these values come through the JSON parse without loss.
    QCOMPARE(where.value->photo.latitude, 51.507351);
    QCOMPARE(where.value->photo.longitude, -0.127758);
    QCOMPARE(info.value->photo.title, QStringLiteral("Red boat"));
    QCOMPARE(info.value->photo.description, QStringLiteral("Moored by the pier"));
    QCOMPARE(tags.value->photo.tags, QStringList({"boat", "harbour"}));

    Outcome<FlickrSizesResult> sizes;
    flickr.photoSizes(id, sizes.receiver());
    QTRY_COMPARE(sizes.calls, 1);
    // Two sizes; the last, "Original", is 8 pixels wide and its download address points at the
    // fake's /img/photo.
    QCOMPARE(sizes.value->sizes.size(), 2);
    QCOMPARE(sizes.value->sizes.last().label, QStringLiteral("Original"));
    QCOMPARE(sizes.value->sizes.last().width, 8);
    QCOMPARE(sizes.value->sizes.last().downloadUrl, m_fixture.fake.base() + "/img/photo");
}

// The stand-in gives at most two entries a page: a list is whole only when every page is read.
void TestFlickr::followsEveryPage()
{
    writeTokens("stored-token", "stored-secret");
    Flickr flickr(m_fixture.root());
    flickr.loadTokens();
    Outcome<FlickrSetsResult> sets;
    // Three sets at two a page means the second page must be asked for; titles come in page order.
    flickr.listSets(sets.receiver());
    QTRY_COMPARE(sets.calls, 1);
    QCOMPARE(sets.value->error, QString());
    QStringList titles;
    for (const FlickrSet &set : std::as_const(sets.value->sets))
        titles.append(set.title);
    QCOMPARE(titles, QStringList({"Harbour", "Hills", "Market"}));

    Outcome<FlickrPhotosResult> photos;
    // The last set, Market, holds three photos, again over two pages.
    flickr.listSetPhotos(sets.value->sets.last().id, photos.receiver());
    QTRY_COMPARE(photos.calls, 1);
    QCOMPARE(photos.value->error, QString());
    QStringList ids;
    for (const FlickrPhoto &photo : std::as_const(photos.value->photos))
        ids.append(photo.id);
    QCOMPARE(ids, QStringList({"5310", "5311", "5312"}));
}

// A service that announces one more page without end: the list ends at the cap, with what the
// pages held, and no error.
void TestFlickr::listsStopAtThePageCap()
{
    writeTokens("stored-token", "stored-secret");
    Flickr flickr(m_fixture.root());
    flickr.loadTokens();
    // "endless" makes every page announce one more.
    QVERIFY(m_fixture.fake.setMode(QStringLiteral("endless")));
    const int cap = CloudLimits().maxPages;
    // More than one page is needed to show that pages are followed up to the cap.
    QVERIFY(cap > 1);
    // Counted before the listing so that only its requests are measured.
    const int before = m_fixture.fake.requestCount();
    Outcome<FlickrSetsResult> sets;
    flickr.listSets(sets.receiver());
    // A long timeout, since cap pages are fetched one after another.
    QTRY_VERIFY_WITH_TIMEOUT(sets.calls == 1, 120000);
    QCOMPARE(sets.value->error, QString());
    // One request per page, and none after the cap is reached.
    QCOMPARE(m_fixture.fake.requestCount() - before, cap);
    // Every page holds the first two sets again.
    QCOMPARE(sets.value->sets.size(), 2 * cap);
}

void TestFlickr::uploadsIntoSet()
{
    writeTokens("stored-token", "stored-secret");
    Flickr flickr(m_fixture.root());
    flickr.loadTokens();
    // A small solid-colour JPEG; its SHA-256 is taken from the saved file's bytes, the same bytes
    // the upload sends.
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(QColor(230, 200, 20));
    const QString file = m_fixture.file("Sndtoflickr7.jpg");
    QVERIFY(picture.save(file, "JPEG"));
    QFile bytes(file);
    QVERIFY(bytes.open(QIODevice::ReadOnly));
    const QByteArray digest = QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256);

    Outcome<FlickrUploadResult> upload;
    // Characters that OAuth encodes and a form would turn into others.
    flickr.addAndUploadPhoto(kHarbour, file, "Sun & sea+sky", "50% ~ \"yellow\"",
                             upload.receiver());
    QTRY_COMPARE(upload.calls, 1);
    QCOMPARE(upload.value->error, QString());
    QCOMPARE(upload.value->setError, QString());
    // The stand-in holds the bytes that were sent, under the new photo's id.
    QCOMPARE(m_fixture.fake.uploadedDigest(upload.value->photo.id), digest.toHex());
    // The title comes back unchanged, so the & and + survived both the signature and the form
    // body.
    QCOMPARE(upload.value->photo.title, QStringLiteral("Sun & sea+sky"));

    Outcome<FlickrPhotosResult> photos;
    flickr.listSetPhotos(kHarbour, photos.receiver());
    QTRY_COMPARE(photos.calls, 1);
    // The new photo is last in the set, so the add-to-set step ran after the upload.
    QCOMPARE(photos.value->photos.last().id, upload.value->photo.id);
    QCOMPARE(photos.value->photos.last().title, QStringLiteral("Sun & sea+sky"));
    QCOMPARE(photos.value->photos.last().description, QStringLiteral("50% ~ \"yellow\""));
    // A new photo has no location: that is no error, and it lies at 0 0.
    Outcome<FlickrPhotoResult> where;
    flickr.geoLocation(upload.value->photo.id, where.receiver());
    QTRY_COMPARE(where.calls, 1);
    QCOMPARE(where.value->error, QString());
    // Exact 0.0, since no location was set.
    QCOMPARE(where.value->photo.latitude, 0.0);
}

// The photo went up but Flickr did not put it into the set: the result says so, with the new
// photo, so that nobody uploads it once more.
void TestFlickr::uploadedButNotAddedToTheSet()
{
    writeTokens("stored-token", "stored-secret");
    Flickr flickr(m_fixture.root());
    flickr.loadTokens();
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(QColor(90, 30, 160));
    const QString file = m_fixture.file("Sndtoflickr8.jpg");
    QVERIFY(picture.save(file, "JPEG"));
    // The fake refuses flickr.photosets.addPhoto, while the upload itself succeeds.
    QVERIFY(m_fixture.fake.failMethod(QStringLiteral("flickr.photosets.addPhoto")));

    Outcome<FlickrUploadResult> upload;
    flickr.addAndUploadPhoto(kHarbour, file, "Dusk", "Violet", upload.receiver());
    QTRY_COMPARE(upload.calls, 1);
    // error stays empty, because the upload worked; setError alone carries the refusal, code 105,
    // and the photo's id is still returned.
    QCOMPARE(upload.value->error, QString());
    QVERIFY2(upload.value->setError.contains("(code 105)"), qPrintable(upload.value->setError));
    QVERIFY(!upload.value->photo.id.isEmpty());
    QCOMPARE(upload.value->photo.title, QStringLiteral("Dusk"));
    // Flickr has the photo, outside the set.
    Outcome<FlickrPhotoResult> info;
    flickr.photoInfo(upload.value->photo.id, info.receiver());
    QTRY_COMPARE(info.calls, 1);
    QCOMPARE(info.value->error, QString());
    QCOMPARE(info.value->photo.description, QStringLiteral("Violet"));
    Outcome<FlickrPhotosResult> inSet;
    flickr.listSetPhotos(kHarbour, inSet.receiver());
    QTRY_COMPARE(inSet.calls, 1);
    // The new id must appear nowhere in the set.
    for (const FlickrPhoto &photo : std::as_const(inSet.value->photos))
        QVERIFY(photo.id != upload.value->photo.id);
}

// Flickr refuses the upload itself: that is the result, and nothing is added to the set.
void TestFlickr::refusedUploadAddsNothing()
{
    writeTokens("stored-token", "stored-secret");
    Flickr flickr(m_fixture.root());
    flickr.loadTokens();
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 200));
    const QString file = m_fixture.file("Sndtoflickr9.jpg");
    QVERIFY(picture.save(file, "JPEG"));
    Outcome<FlickrPhotosResult> before;
    flickr.listSetPhotos(kHarbour, before.receiver());
    // The set's size before the upload, for the comparison at the end.
    QTRY_COMPARE(before.calls, 1);
    QCOMPARE(before.value->error, QString());
    // "upload" makes the fake refuse the upload request itself.
    QVERIFY(m_fixture.fake.failMethod(QStringLiteral("upload")));
    // Taken after the listing, so the difference counts only the upload's requests.
    const int sentBefore = m_fixture.fake.requestCount();

    Outcome<FlickrUploadResult> upload;
    flickr.addAndUploadPhoto(kHarbour, file, "Sky", "Cyan", upload.receiver());
    QTRY_COMPARE(upload.calls, 1);
    QVERIFY2(upload.value->error.contains("Flickr refused the upload: Service currently "
                                          "unavailable"),
             qPrintable(upload.value->error));
    // No set step was tried, so setError is empty and no photo id is given.
    QCOMPARE(upload.value->setError, QString());
    QVERIFY(upload.value->photo.id.isEmpty());
    // No request to add it to the set followed.
    QCOMPARE(m_fixture.fake.requestCount() - sentBefore, 1);
    Outcome<FlickrPhotosResult> after;
    flickr.listSetPhotos(kHarbour, after.receiver());
    QTRY_COMPARE(after.calls, 1);
    // The set holds as many photos as before.
    QCOMPARE(after.value->photos.size(), before.value->photos.size());
}

void TestFlickr::fetchesPictures_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("photo") << "https"
                           << "photo" << QString();
    // "square" is served but cannot be decoded as a picture.
    QTest::newRow("not a picture") << "https"
                                   << "square"
                                   << "cannot be shown";
    // The same address over plain http is refused by the connector.
    QTest::newRow("plain http") << "http"
                                << "photo"
                                << "not https; the picture was not fetched";
}

void TestFlickr::fetchesPictures()
{
    QFETCH(QString, scheme);
    QFETCH(QString, kind);
    QFETCH(QString, error);
    // No tokens are loaded: fetching a picture needs none.
    Flickr flickr(m_fixture.root());
    const int before = m_fixture.fake.requestCount();
    QUrl address(m_fixture.fake.base() + "/img/" + kind);
    // Replaces the https scheme of the fake's base address for the http row.
    address.setScheme(scheme);
    Outcome<CloudImageResult> fetched;
    flickr.fetchImage(address, fetched.receiver());
    QTRY_COMPARE(fetched.calls, 1);
    // Refused before anything was sent.
    if (scheme != QLatin1String("https"))
        QCOMPARE(m_fixture.fake.requestCount(), before);
    if (!error.isEmpty()) {
        QVERIFY2(fetched.value->error.contains(error), qPrintable(fetched.value->error));
        return;
    }
    QCOMPARE(fetched.value->error, QString());
    // The fake's photo has this colour at (2, 6), so the picture was really decoded.
    QCOMPARE(fetched.value->image.pixelColor(2, 6), QColor(20, 120, 60));
}

void TestFlickr::missingCredentialsSendNothing()
{
    // Empty key and secret, while tokens are still on disk.
    configure(QStringLiteral("ok"), kApiSecret, false);
    writeTokens("stored-token", "stored-secret");
    Flickr flickr(m_fixture.root());
    flickr.loadTokens();
    const int before = m_fixture.fake.requestCount();
    // The count comes from the fake, so it must be readable before comparing.
    QVERIFY(before >= 0);
    QSignalSpy failed(&flickr, &Flickr::authorizationFailed);
    flickr.authorize();
    // No QTRY: the failure is signalled inside authorize, before any request or page.
    QCOMPARE(failed.size(), 1);
    const QString words = failed.first().first().toString();
    // The message names both settings keys to fill in.
    QVERIFY2(words.contains("Cloud/FlickrApiKey") && words.contains("Cloud/FlickrApiSecret"),
             qPrintable(words));
    Outcome<FlickrSetsResult> sets;
    flickr.listSets(sets.receiver());
    // listSets also fails without sending, and its error names the key setting.
    QTRY_COMPARE(sets.calls, 1);
    QVERIFY(sets.value->error.contains("Cloud/FlickrApiKey"));
    QVERIFY(m_fixture.browser.opened.isEmpty());
    // The fake saw no request at all.
    QCOMPARE(m_fixture.fake.requestCount(), before);
}

void TestFlickr::serviceErrors_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("error");
    // A 500 status from the REST path in "status500" mode.
    QTest::newRow("server error") << "status500"
                                  << "stored-token"
                                  << "HTTP status 500";
    // The fake rejects this token with 401 token_rejected.
    QTest::newRow("refused token") << "ok"
                                   << "revoked-token"
                                   << "HTTP status 401: token_rejected";
    // A 200 answer whose body is not JSON.
    QTest::newRow("malformed JSON") << "malformed"
                                    << "stored-token"
                                    << "not valid JSON";
    // An answer that ends before its announced length.
    QTest::newRow("cut off") << "cutoff"
                             << "stored-token"
                             << "cut off";
}

void TestFlickr::serviceErrors()
{
    QFETCH(QString, mode);
    QFETCH(QString, token);
    QFETCH(QString, error);
    // Mode picks the REST path and so how the fake answers.
    configure(mode);
    writeTokens(token, "stored-secret");
    Flickr flickr(m_fixture.root());
    flickr.loadTokens();
    Outcome<FlickrSetsResult> sets;
    flickr.listSets(sets.receiver());
    QTRY_COMPARE(sets.calls, 1);
    QVERIFY2(sets.value->error.contains(error), qPrintable(sets.value->error));
    // On error no partial list is returned.
    QVERIFY(sets.value->sets.isEmpty());
    // Reported once: a later exchange finishes without a second report of the first.
    int later = 0;
    // A second exchange after the error; its receiver must run once.
    flickr.testTokens([&later](bool, const QString &) { ++later; });
    QTRY_COMPARE(later, 1);
    // The first receiver is not called again by the later exchange.
    QCOMPARE(sets.calls, 1);
}

// QTEST_GUILESS_MAIN uses a QCoreApplication; QImage decoding works without a GUI application, and
// the moc include is needed because the Q_OBJECT class lives in this .cpp file.
QTEST_GUILESS_MAIN(TestFlickr)
#include "tst_flickr.moc"
