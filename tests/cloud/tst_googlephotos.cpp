// SPDX-License-Identifier: GPL-3.0-or-later
// The Google Photos connector against a stand-in service on loopback (fake_google_photos.py),
// which checks the agent text, the client credentials, the scopes and the PKCE verifier itself,
// and serves https with a certificate of a CA made for the run.
#include "cloud/GooglePhotos.h"

#include "CloudFakes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QSettings>

// Registers CloudAccess with the meta-type system, which QTest::addColumn and QFETCH need to carry
// it as the verdict column of storedTokens_data.
Q_DECLARE_METATYPE(CloudAccess)

namespace {

// configure writes these as the client credentials on every test unless it is told otherwise.
// missingCredentialsSendNothing writes empty ones instead, to show that nothing is sent without
// them.
const QString kClientId = QStringLiteral("test-client.apps.example");
// Characters a form encoding would change unless fully percent-encoded.
const QString kClientSecret = QStringLiteral("test+secret/1=");

// The names of listed entries in order; distinct gets how many different ids they carry.
template <typename Entry>
QStringList namesOf(const QList<Entry> &entries, QString Entry::*name, int *distinct)
{
    // Names keep the listed order and any repeats, while ids collapse repeats. For entries with
    // ids a, b, a, the function returns three names and sets distinct to 2, so a caller comparing
    // both counts against the expected total catches an entry listed twice. Entry must have an id
    // member, and distinct must not be null.
    QStringList names;
    QSet<QString> ids;
    for (const Entry &entry : entries) {
        names.append(entry.*name);
        ids.insert(entry.id);
    }
    *distinct = static_cast<int>(ids.size());
    return names;
}

// The rows of a paging test: the stand-in's list pages hold at most pageLimit entries (0: as many
// as asked for).
void addPageLimits()
{
    // Both paging tests share these rows, so albums and album photos are each listed at one, two
    // and three a page, and once with no limit.
    QTest::addColumn<int>("pageLimit");
    QTest::newRow("one a page") << 1;
    QTest::newRow("two a page") << 2;
    QTest::newRow("three a page") << 3;
    QTest::newRow("one page") << 0;
}

// The pages held entries take at most limit a page (0: asked, the page size the program asks
// for).
int pagesFor(int held, int limit, int asked)
{
    // This is a ceiling division. With held 5 and limit 2, perPage is 2 and (5 + 1) / 2 gives 3
    // pages. With limit 0 and asked 50, (5 + 49) / 50 gives 1 page. With held 0 it gives 0 pages.
    const int perPage = limit > 0 ? limit : asked;
    return (held + perPage - 1) / perPage;
}

} // namespace

// One fixture serves the whole run: the fake is started once in initTestCase, and init and cleanup
// put its per-test state back, so each test sees the same starting point.
class TestGooglePhotos : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void authorisation_data();
    void authorisation();
    void answersThatDoNotBelongAreIgnored_data();
    void answersThatDoNotBelongAreIgnored();
    void storedTokens_data();
    void storedTokens();
    void clearingForgetsTokens();
    void expiryFollowsTheClock();
    void listsAlbumsAndPhotos();
    void newAccountListsOnlyWhatTheProgramMade();
    void listsAlbumsAcrossPages_data();
    void listsAlbumsAcrossPages();
    void listsAlbumPhotosAcrossPages_data();
    void listsAlbumPhotosAcrossPages();
    void listsStopAtThePageCap();
    void uploads_data();
    void uploads();
    void failedUploadStepsAddNothing_data();
    void failedUploadStepsAddNothing();
    void fetchesPictures_data();
    void fetchesPictures();
    void missingCredentialsSendNothing();
    void trustsTheSystemAndTheSetCa_data();
    void trustsTheSystemAndTheSetCa();
    void serviceErrors_data();
    void serviceErrors();

private:
    // This is the fake's address. configure builds the auth, token and API URLs from it, and the
    // listing tests expect picture URLs under it.
    QString base() const { return m_fixture.fake.base(); }
    // apiMode becomes a path segment of the API URL. credentials false writes empty client id and
    // secret.
    void configure(const QString &apiMode, bool credentials = true);
    void writeTokens(const QString &access, const QString &refresh, qint64 expiresInSeconds);

    // This holds the fake service, the scripted browser and the settings root that each
    // GooglePhotos instance is built on.
    ConnectorFixture m_fixture;
};

void TestGooglePhotos::initTestCase()
{
    // A failure here stops the run before any test, since every test talks to this process.
    QVERIFY(m_fixture.start(QStringLiteral(FAKE_GOOGLE_PHOTOS)));
}

void TestGooglePhotos::init()
{
    // The order matters: renew comes first, then configure writes the "ok" API mode with
    // credentials, then the "returning" account is chosen. The listing tests expect that account
    // to hold the Holiday and Garden albums. Tests that need another mode or account call
    // configure or setAccount again.
    QVERIFY(m_fixture.renew());
    configure(QStringLiteral("ok"));
    QVERIFY(m_fixture.fake.setAccount(QStringLiteral("returning")));
}

void TestGooglePhotos::cleanup()
{
    // The fake lives for the whole run, so each knob a test may turn (page limit, failing method,
    // mode, picture scheme) is reset here. Otherwise it would carry into the next test.
    m_fixture.drop();
    QVERIFY(m_fixture.fake.setPageLimit(0));
    // An empty method name means no request is made to fail.
    QVERIFY(m_fixture.fake.failMethod(QString()));
    QVERIFY(m_fixture.fake.setMode(QString()));
    QVERIFY(m_fixture.fake.setPictureScheme(QStringLiteral("https")));
}

void TestGooglePhotos::configure(const QString &apiMode, bool credentials)
{
    // writeSettings returns an error text, which is empty on success. For apiMode "status500", the
    // API URL is base/status500/v1, so the fake chooses its behaviour from the path. The redirect
    // port 0 is written, and the listening port actually used is read back from listeningPort().
    QCOMPARE(m_fixture.writeSettings({
                 {"Cloud/GoogleClientId", credentials ? kClientId : QString()},
                 {"Cloud/GoogleClientSecret", credentials ? kClientSecret : QString()},
                 {"Cloud/GoogleAuthUrl", base() + "/auth"},
                 {"Cloud/GoogleTokenUrl", base() + "/token"},
                 {"Cloud/GoogleApiUrl", base() + "/" + apiMode + "/v1"},
                 {"Cloud/GoogleRedirectPort", 0},
             }),
             QString());
}

void TestGooglePhotos::writeTokens(const QString &access, const QString &refresh,
                                   qint64 expiresInSeconds)
{
    // The expiry is taken from appClock(), so a HandClock in scope sets it too. A negative count
    // writes a time already past: -60 is one minute ago, and 3600 is one hour ahead. The value is
    // stored in UTC ISO form.
    m_fixture.writeIni(
        "GooglePhotos.ini",
        {{"tokens/access_token", access},
         {"tokens/refresh_token", refresh},
         {"tokens/expires_at",
          appClock().now().toUTC().addSecs(expiresInSeconds).toString(Qt::ISODate)}});
}

void TestGooglePhotos::authorisation_data()
{
    // Each row pairs what the scripted browser does on the sign-in page with whether a token
    // should arrive, and with the text a refusal must contain.
    QTest::addColumn<ScriptedBrowser::Step>("step");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QString>("failure");
    QTest::newRow("consent") << ScriptedBrowser::Step::Consent << true << QString();
    QTest::newRow("refused") << ScriptedBrowser::Step::Refused << false << "did not grant access";
}

void TestGooglePhotos::authorisation()
{
    QFETCH(ScriptedBrowser::Step, step);
    QFETCH(bool, granted);
    QFETCH(QString, failure);
    // This is set before authorize, because the browser acts on the page as soon as the connector
    // opens it.
    m_fixture.browser.step = step;

    GooglePhotos photos(m_fixture.root());
    QSignalSpy received(&photos, &GooglePhotos::accessTokenReceived);
    QSignalSpy failed(&photos, &GooglePhotos::authorizationFailed);
    photos.authorize();
    // The test waits for either outcome. Exactly one signal, never both, must follow one
    // authorize.
    QTRY_COMPARE(received.size() + failed.size(), 1);

    QCOMPARE(m_fixture.browser.opened.size(), 1);
    // The URL the browser was given is the only record of what the program asked for. Scopes,
    // challenge method and redirect are each checked from it.
    const QUrlQuery asked(m_fixture.browser.opened.first());
    // The scopes are sent space-separated and must match GooglePhotos::scopes() in the same order.
    QCOMPARE(asked.queryItemValue("scope", QUrl::FullyDecoded).split(' '), GooglePhotos::scopes());
    QCOMPARE(asked.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    // The redirect must name the literal loopback address, which the listener also checks for (see
    // answersThatDoNotBelongAreIgnored).
    QVERIFY(QUrl(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded)).host() ==
            QStringLiteral("127.0.0.1"));

    QCOMPARE(received.size(), granted ? 1 : 0);
    if (!granted) {
        // first().first() is the first argument of the first emission, the failure text. It is
        // printed when the check fails.
        QVERIFY2(failed.first().first().toString().contains(failure),
                 qPrintable(failed.first().first().toString()));
        QVERIFY(!photos.hasAccessToken());
        return;
    }
    // The fake issued the token only for the verifier whose S256 is the challenge; it works.
    QCOMPARE(photos.saveTokens(), QString());
    // The token file is read back from the settings root the connector was built on.
    const QString tokenFile = m_fixture.file("GooglePhotos.ini");
    // Owner-only: no group or other bits.
    const QFile::Permissions mode = QFile::permissions(tokenFile);
    // The owner must still be able to read and write the file, or a later loadTokens or saveTokens
    // would fail.
    QVERIFY(mode.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(mode & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                     QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    // A second instance reading the saved file, with the service accepting its token, shows that
    // the saved tokens round-trip and are usable.
    GooglePhotos again(m_fixture.root());
    again.loadTokens();
    Outcome<bool> test;
    // The Outcome receiver records the number of calls and the last value. Here it keeps only the
    // boolean answer.
    again.testTokens([&test](bool good, const QString &) { test.receiver()(good); });
    QTRY_COMPARE(test.calls, 1);
    QVERIFY(*test.value);
}

void TestGooglePhotos::answersThatDoNotBelongAreIgnored_data()
{
    QTest::addColumn<QString>("address");
    // STATE and PORT stand for the sign-in's own.
    QTest::addColumn<QByteArray>("request");
    // The status of the page that came back; empty: the connection was refused.
    QTest::addColumn<QByteArray>("status");
    // Placeholders are filled per run in the test body, because the state and port differ each
    // time.
    const QByteArray host = "Host: 127.0.0.1:PORT\r\n\r\n";
    // A wrong or absent state gets 400 whatever the Host. The rows that carry the real state test
    // the Host, path, method and address checks on their own.
    QTest::newRow("another state")
        << "127.0.0.1"
        << "GET /?code=stolen&state=not-the-one HTTP/1.1\r\n" + host << QByteArray("400");
    QTest::newRow("no state") << "127.0.0.1"
                              << "GET /?code=stolen HTTP/1.1\r\n" + host << QByteArray("400");
    // A web page that points a name of its own at loopback: the browser names it as the Host.
    QTest::newRow("another host")
        << "127.0.0.1"
        << QByteArray("GET /?code=stolen&state=STATE HTTP/1.1\r\nHost: photos.example:PORT\r\n\r\n")
        << QByteArray("421");
    QTest::newRow("two hosts") << "127.0.0.1"
                               << QByteArray("GET /?code=stolen&state=STATE HTTP/1.1\r\nHost: "
                                             "127.0.0.1:PORT\r\nHost: photos.example\r\n\r\n")
                               << QByteArray("421");
    // The right state on another path gets 404, and a POST to the right path gets 405.
    QTest::newRow("another path") << "127.0.0.1"
                                  << "GET /favicon.ico?code=stolen&state=STATE HTTP/1.1\r\n" + host
                                  << QByteArray("404");
    QTest::newRow("not a GET") << "127.0.0.1"
                               << "POST /?code=stolen&state=STATE HTTP/1.1\r\n" + host
                               << QByteArray("405");
    // Bytes that are not an HTTP request line get 400.
    QTest::newRow("not HTTP") << "127.0.0.1" << QByteArray("hello\r\n\r\n") << QByteArray("400");
    // 127.0.0.2 is loopback too, yet not 127.0.0.1: a listener on every address would take it,
    // as it would a request from the network.
    QTest::newRow("another address")
        << "127.0.0.2"
        << "GET /?code=stolen&state=STATE HTTP/1.1\r\n" + host << QByteArray();
}

// While the browser is out, anything else that reaches the listener's port gets an error page,
// or no connection at all, and the sign-in goes on: the person's consent still completes it.
void TestGooglePhotos::answersThatDoNotBelongAreIgnored()
{
    QFETCH(QString, address);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    // Away opens the sign-in page without acting on it, which leaves the sign-in pending while the
    // test sends its own request to the listener.
    m_fixture.browser.step = ScriptedBrowser::Step::Away;
    GooglePhotos photos(m_fixture.root());
    QSignalSpy received(&photos, &GooglePhotos::accessTokenReceived);
    QSignalSpy failed(&photos, &GooglePhotos::authorizationFailed);
    photos.authorize();
    QCOMPARE(m_fixture.browser.opened.size(), 1);
    const QUrl signInPage = m_fixture.browser.opened.first();
    // The port is read once authorize has returned, when the listener is known to be up.
    const quint16 port = photos.listeningPort();
    QVERIFY(port > 0);
    // The state comes from the sign-in URL the program built. This gives rows like "another path"
    // the correct state, so only the path is wrong.
    request.replace("STATE", QUrlQuery(signInPage).queryItemValue("state").toLatin1())
        .replace("PORT", QByteArray::number(port));

    // A raw socket is used so the test controls every byte, including duplicate Host headers.
    RawRequest other(address, port, request);
    QTRY_VERIFY(other.done);
    // An empty status means the socket could not connect at all.
    if (status.isEmpty())
        QVERIFY(other.refused);
    else
        QVERIFY2(other.statusLine().startsWith("HTTP/1.1 " + status), other.statusLine());
    // No signal means the intruding request neither completed nor cancelled the sign-in.
    QCOMPARE(received.size() + failed.size(), 0);

    // Only now does the person's consent arrive, and it must still succeed with a 200 page.
    m_fixture.browser.visit(signInPage);
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(m_fixture.browser.lastStatus, 200);
    QVERIFY(photos.hasAccessToken());
}

void TestGooglePhotos::storedTokens_data()
{
    // apiMode chooses the fake's API behaviour, and access and refresh are the stored tokens.
    // expiresIn is in seconds from now, and renewalError is the text refreshAccess must report, if
    // any.
    QTest::addColumn<QString>("apiMode");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("refresh");
    QTest::addColumn<int>("expiresIn");
    QTest::addColumn<CloudAccess>("verdict"); // of checkAccess
    QTest::addColumn<int>("renewals");        // token renewals checkAccess asks for
    QTest::addColumn<bool>("goodAtOnce");     // testTokens
    QTest::addColumn<QString>("renewalError");
    // "revoked-access" has an hour left by the clock but is refused by the service, so checkAccess
    // renews it once and testTokens says no. "old-access" at -60 has already run out by the clock.
    QTest::newRow("good") << "ok"
                          << "stored-access"
                          << "good-refresh" << 3600 << CloudAccess::Good << 0 << true << QString();
    QTest::newRow("expired, renewed")
        << "ok"
        << "old-access"
        << "good-refresh" << -60 << CloudAccess::Good << 1 << false << QString();
    QTest::newRow("revoked, renewed")
        << "ok"
        << "revoked-access"
        << "good-refresh" << 3600 << CloudAccess::Good << 1 << false << QString();
    QTest::newRow("expired, renewal refused")
        << "ok"
        << "old-access"
        << "revoked-refresh" << -60 << CloudAccess::SignInNeeded << 1 << false
        << "expired or revoked";
    // With no tokens at all, no file is written (see the empty check in the body), so checkAccess
    // asks for a sign-in without contacting the token endpoint.
    QTest::newRow("none") << "ok" << QString() << QString() << 0 << CloudAccess::SignInNeeded << 0
                          << false << "authorise the program again";
    // The service failing says nothing about the tokens: no reason to renew them or sign in again.
    QTest::newRow("server error") << "status500"
                                  << "stored-access"
                                  << "good-refresh" << 3600 << CloudAccess::Unavailable << 0
                                  << false << QString();
}

// What stored tokens are worth: checkAccess's verdict (renewing them when the service refuses
// them or they have run out), testTokens's answer, and a renewal by refreshAccess that the next
// test and the token file take up.
void TestGooglePhotos::storedTokens()
{
    QFETCH(QString, apiMode);
    QFETCH(QString, access);
    QFETCH(QString, refresh);
    QFETCH(int, expiresIn);
    QFETCH(CloudAccess, verdict);
    QFETCH(int, renewals);
    QFETCH(bool, goodAtOnce);
    QFETCH(QString, renewalError);
    // This overrides the "ok" mode init wrote, for the server-error row.
    configure(apiMode);
    // The "none" row leaves the token file unwritten.
    if (!access.isEmpty())
        writeTokens(access, refresh, expiresIn);

    {
        // This instance only judges checkAccess. The rows that renew here still expect testTokens
        // below to say no, which shows the file read below still holds the tokens written above.
        GooglePhotos checked(m_fixture.root());
        checked.loadTokens();
        // The fake's grant count runs across tests, so only the change from this value is compared
        // with renewals. A negative value means the count could not be read.
        const int grantsBefore = m_fixture.fake.grantCount("refresh_token");
        QVERIFY(grantsBefore >= 0);
        int calls = 0;
        // This starts as Unavailable, so the verdict check relies on calls reaching 1 to show the
        // callback ran.
        CloudAccess found = CloudAccess::Unavailable;
        QString error;
        checked.checkAccess([&](CloudAccess answer, const QString &why) {
            ++calls;
            found = answer;
            error = why;
        });
        QTRY_COMPARE(calls, 1);
        QCOMPARE(found, verdict);
        if (verdict == CloudAccess::Good)
            QCOMPARE(error, QString());
        // A failing service is reported with its status, not as a token problem.
        if (verdict == CloudAccess::Unavailable)
            QVERIFY2(error.contains("HTTP status 500"), qPrintable(error));
        // Renewal happens only when the token ran out or was refused: 0 for "good" and "server
        // error", and 1 for the expired and revoked rows.
        QCOMPARE(m_fixture.fake.grantCount("refresh_token") - grantsBefore, renewals);
    }

    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    int tests = 0;
    bool good = false;
    // The lambda is kept so the same test can run again after a renewal, with tests counting both
    // runs.
    const auto test = [&] {
        photos.testTokens([&](bool answer, const QString &) {
            ++tests;
            good = answer;
        });
    };
    test();
    QTRY_COMPARE(tests, 1);
    QCOMPARE(good, goodAtOnce);
    // Good tokens need nothing more. When the service itself fails, renewal says nothing about the
    // tokens.
    if (goodAtOnce || verdict == CloudAccess::Unavailable)
        return;

    Outcome<QString> renewal;
    // The receiver gets an error text, which is empty when renewal succeeded.
    photos.refreshAccess(renewal.receiver());
    QTRY_COMPARE(renewal.calls, 1);
    // "revoked-refresh" and "none" fail here with their own texts, and no renewed token is
    // checked.
    if (!renewalError.isEmpty()) {
        QVERIFY2(renewal.value->contains(renewalError), qPrintable(*renewal.value));
        return;
    }
    QCOMPARE(*renewal.value, QString());
    // A successful refreshAccess updates this instance's token in place, so the next test must now
    // say yes.
    test();
    QTRY_COMPARE(tests, 2);
    QVERIFY(good);
    // The renewed token is what a saved file holds, with the refresh token kept.
    QCOMPARE(photos.saveTokens(), QString());
    // The file is read back to check that the renewed access token replaced the old one and that
    // the refresh token was carried over.
    QSettings ini(m_fixture.file("GooglePhotos.ini"), QSettings::IniFormat);
    QVERIFY(ini.value("tokens/access_token").toString() != access);
    QCOMPARE(ini.value("tokens/refresh_token").toString(), refresh);
}

void TestGooglePhotos::clearingForgetsTokens()
{
    // The expiry is an hour ahead, so hasAccessToken depends only on whether tokens are held, not
    // on time.
    writeTokens("stored-access", "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    QVERIFY(photos.hasAccessToken());
    // clearTokens returns an error text, which is empty on success.
    QCOMPARE(photos.clearTokens(), QString());
    QVERIFY(!photos.hasAccessToken());
    // A fresh instance shows that clearing removed the stored tokens too, not only those in
    // memory.
    GooglePhotos again(m_fixture.root());
    again.loadTokens();
    QVERIFY(!again.hasAccessToken());
    Outcome<QString> renewal;
    // With no refresh token, renewal fails, and its text asks for a new authorisation.
    again.refreshAccess(renewal.receiver());
    QTRY_COMPARE(renewal.calls, 1);
    QVERIFY2(renewal.value->contains("authorise the program again"), qPrintable(*renewal.value));
}

// The token's end is judged by the program's clock, and a renewed token ends by it too.
void TestGooglePhotos::expiryFollowsTheClock()
{
    // While it is in scope, the HandClock is what appClock() reads. writeTokens below therefore
    // stores 01:30 UTC on that date as the expiry.
    HandClock clock(QDateTime(QDate(2031, 3, 30), QTime(0, 30), Qt::UTC));
    writeTokens("stored-access", "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    QVERIFY(!photos.accessExpired());
    // 3601 seconds later the clock reads 01:30:01, one second past the stored expiry.
    clock.current = clock.current.addSecs(3601);
    QVERIFY(photos.accessExpired());
    // This is taken before testTokens, so that an unchanged count shows expiry was judged locally.
    const int before = m_fixture.fake.requestCount();
    Outcome<bool> test;
    QString error;
    photos.testTokens([&](bool good, const QString &why) {
        error = why;
        test.receiver()(good);
    });
    QTRY_COMPARE(test.calls, 1);
    QVERIFY(!*test.value);
    QVERIFY2(error.contains("has expired"), qPrintable(error));
    // Judged without asking the service.
    QCOMPARE(m_fixture.fake.requestCount(), before);

    Outcome<QString> renewal;
    // Renewal succeeds, and the new expiry is set from the same hand clock.
    photos.refreshAccess(renewal.receiver());
    QTRY_COMPARE(renewal.calls, 1);
    QCOMPARE(*renewal.value, QString());
    QVERIFY(!photos.accessExpired());
    QCOMPARE(photos.saveTokens(), QString());
    QSettings ini(m_fixture.file("GooglePhotos.ini"), QSettings::IniFormat);
    // The stand-in grants 3599 seconds.
    QCOMPARE(QDateTime::fromString(ini.value("tokens/expires_at").toString(), Qt::ISODate),
             clock.current.addSecs(3599));
    // Advancing exactly 3599 seconds lands on the expiry itself, and the token already counts as
    // expired at that second.
    clock.current = clock.current.addSecs(3599);
    QVERIFY(photos.accessExpired());
}

void TestGooglePhotos::listsAlbumsAndPhotos()
{
    writeTokens("stored-access", "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    Outcome<GoogleAlbumsResult> albums;
    photos.listAlbums(albums.receiver());
    QTRY_COMPARE(albums.calls, 1);
    QCOMPARE(albums.value->error, QString());
    // The "returning" account lists Holiday first, with its cover URL under the fake's /img path.
    QVERIFY(!albums.value->albums.isEmpty());
    const GoogleAlbum holiday = albums.value->albums.first();
    QCOMPARE(holiday.title, QStringLiteral("Holiday"));
    QCOMPARE(holiday.imageUrl, base() + "/img/cover");

    Outcome<GooglePhotosResult> items;
    // The photo listing is keyed by the id of the album listed above.
    photos.listAlbumPhotos(holiday.id, items.receiver());
    QTRY_COMPARE(items.calls, 1);
    QCOMPARE(items.value->error, QString());
    QCOMPARE(items.value->photos.first().fileName, QStringLiteral("Seaside.jpg"));
    QCOMPARE(items.value->photos.first().summary, QStringLiteral("The bay at noon"));
    QCOMPARE(items.value->photos.first().imageUrl, base() + "/img/photo");
}

// A new account lists no album, though its owner has one of their own: the service lists only
// the albums the program made. The album the program makes is listed from then on.
void TestGooglePhotos::newAccountListsOnlyWhatTheProgramMade()
{
    // This replaces init's "returning" account for this test only.
    QVERIFY(m_fixture.fake.setAccount(QStringLiteral("new")));
    writeTokens("stored-access", "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    Outcome<GoogleAlbumsResult> before;
    photos.listAlbums(before.receiver());
    QTRY_COMPARE(before.calls, 1);
    QCOMPARE(before.value->error, QString());
    QVERIFY(before.value->albums.isEmpty());

    Outcome<GoogleAlbumResult> created;
    // The created album's id is compared below with the one the list returns.
    photos.createAlbum("CorvanoPro Album", created.receiver());
    QTRY_COMPARE(created.calls, 1);
    QCOMPARE(created.value->error, QString());
    Outcome<GoogleAlbumsResult> after;
    photos.listAlbums(after.receiver());
    QTRY_COMPARE(after.calls, 1);
    QCOMPARE(after.value->error, QString());
    QCOMPARE(after.value->albums.size(), 1);
    QCOMPARE(after.value->albums.first().title, QStringLiteral("CorvanoPro Album"));
    // The listing must show the same album by id, not only by title.
    QCOMPARE(after.value->albums.first().id, created.value->album.id);
}

void TestGooglePhotos::listsAlbumsAcrossPages_data()
{
    addPageLimits();
}

// However few albums a page holds, the list goes on to the last page: every album once, in the
// service's order.
void TestGooglePhotos::listsAlbumsAcrossPages()
{
    QFETCH(int, pageLimit);
    writeTokens("stored-access", "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    // Titles carry the row's tag, so the albums each row makes differ from those of other rows.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    const QStringList made{tag + " 1", tag + " 2", tag + " 3"};
    for (const QString &title : made) {
        Outcome<GoogleAlbumResult> created;
        photos.createAlbum(title, created.receiver());
        QTRY_COMPARE(created.calls, 1);
        QCOMPARE(created.value->error, QString());
    }
    // The page limit is set after the albums are made, so only the listing below runs under it.
    QVERIFY(m_fixture.fake.setPageLimit(pageLimit));
    // The count comes from the fake rather than being assumed. It is at least the account's two
    // albums plus the three just made.
    const int held = m_fixture.fake.albumCount();
    // Page requests are counted across the run, so only the difference made by this listing is
    // compared.
    const int pagesBefore = m_fixture.fake.albumPages();
    QVERIFY(held >= 5 && pagesBefore >= 0);

    Outcome<GoogleAlbumsResult> albums;
    photos.listAlbums(albums.receiver());
    QTRY_COMPARE(albums.calls, 1);
    QCOMPARE(albums.value->error, QString());
    int distinct = 0;
    const QStringList titles = namesOf(albums.value->albums, &GoogleAlbum::title, &distinct);
    QCOMPARE(titles.size(), held);
    QCOMPARE(distinct, held);
    // The account's own albums come first, and the three made here come last, in the order they
    // were created.
    QCOMPARE(titles.mid(0, 2), QStringList({"Holiday", "Garden"}));
    QCOMPARE(titles.mid(held - 3), made);
    // The program asks for 50 a page.
    QCOMPARE(m_fixture.fake.albumPages() - pagesBefore, pagesFor(held, pageLimit, 50));
}

void TestGooglePhotos::listsAlbumPhotosAcrossPages_data()
{
    addPageLimits();
}

// However few photos a page holds, an album's photos go on to the last page: every photo once,
// in the album's order.
void TestGooglePhotos::listsAlbumPhotosAcrossPages()
{
    QFETCH(int, pageLimit);
    writeTokens("stored-access", "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    const QString album = QStringLiteral("album-holiday");
    // Unlike the album test, nothing is added here, so held is the album's own photo count.
    QVERIFY(m_fixture.fake.setPageLimit(pageLimit));
    const int held = m_fixture.fake.itemCount(album);
    const int pagesBefore = m_fixture.fake.itemPages();
    QVERIFY(held >= 3 && pagesBefore >= 0);

    Outcome<GooglePhotosResult> items;
    photos.listAlbumPhotos(album, items.receiver());
    QTRY_COMPARE(items.calls, 1);
    QCOMPARE(items.value->error, QString());
    int distinct = 0;
    const QStringList names = namesOf(items.value->photos, &GooglePhoto::fileName, &distinct);
    QCOMPARE(names.size(), held);
    QCOMPARE(distinct, held);
    // With three photos: limit 1 gives 3 pages, limit 2 gives 2, and limit 3 or limit 0 gives 1.
    QCOMPARE(names.mid(0, 3), QStringList({"Seaside.jpg", "Page.jpg", "Giant.png"}));
    // The program asks for 100 a page.
    QCOMPARE(m_fixture.fake.itemPages() - pagesBefore, pagesFor(held, pageLimit, 100));
}

// A service that announces one more page without end: the list ends at the cap, with what the
// pages held, and no error.
void TestGooglePhotos::listsStopAtThePageCap()
{
    writeTokens("stored-access", "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    // In this mode every page claims another follows, so only the program's own cap can end the
    // listing.
    QVERIFY(m_fixture.fake.setMode(QStringLiteral("endless")));
    // The cap is read from CloudLimits, so the test follows any change to it. It must exceed one
    // page for the count check to mean anything.
    const int cap = CloudLimits().maxPages;
    QVERIFY(cap > 1);

    const int albumPages = m_fixture.fake.albumPages();
    Outcome<GoogleAlbumsResult> albums;
    photos.listAlbums(albums.receiver());
    // The timeout is long because the listing makes cap requests one after another.
    QTRY_VERIFY_WITH_TIMEOUT(albums.calls == 1, 120000);
    QCOMPARE(albums.value->error, QString());
    // Exactly cap pages are fetched, never one more.
    QCOMPARE(m_fixture.fake.albumPages() - albumPages, cap);
    // Every page holds the account's two albums again.
    QCOMPARE(albums.value->albums.size(), 2 * cap);

    const int itemPages = m_fixture.fake.itemPages();
    Outcome<GooglePhotosResult> items;
    photos.listAlbumPhotos(QStringLiteral("album-holiday"), items.receiver());
    QTRY_VERIFY_WITH_TIMEOUT(items.calls == 1, 120000);
    QCOMPARE(items.value->error, QString());
    QCOMPARE(m_fixture.fake.itemPages() - itemPages, cap);
    // Each page repeats the album's three photos, so the result holds three times the cap.
    QCOMPARE(items.value->photos.size(), 3 * cap);
}

void TestGooglePhotos::uploads_data()
{
    QTest::addColumn<bool>("newAlbum");
    QTest::newRow("into a new album") << true;
    QTest::newRow("into an existing album") << false;
}

void TestGooglePhotos::uploads()
{
    QFETCH(bool, newAlbum);
    writeTokens("stored-access", "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();

    // This is used when no album is created: an album the "returning" account already holds.
    QString albumId = QStringLiteral("album-holiday");
    if (newAlbum) {
        Outcome<GoogleAlbumResult> created;
        photos.createAlbum("CorvanoPro Album", created.receiver());
        QTRY_COMPARE(created.calls, 1);
        QCOMPARE(created.value->error, QString());
        QCOMPARE(created.value->album.title, QStringLiteral("CorvanoPro Album"));
        albumId = created.value->album.id;
    }

    // A small solid picture keeps the upload short. The digest is taken of the file as saved,
    // which is what the program sends.
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 200));
    const QString file = m_fixture.file("SndtoGooglePls42.jpg");
    QVERIFY(picture.save(file, "JPEG"));
    QFile bytes(file);
    QVERIFY(bytes.open(QIODevice::ReadOnly));
    const QByteArray digest = QCryptographicHash::hash(bytes.readAll(), QCryptographicHash::Sha256);

    Outcome<GoogleUploadResult> upload;
    photos.uploadPhoto(albumId, file, "Blue hour", upload.receiver());
    QTRY_COMPARE(upload.calls, 1);
    QCOMPARE(upload.value->error, QString());
    // The fake names an item after the bytes it received.
    QCOMPARE(upload.value->photo.id, "item-" + digest.toHex().left(16));
    QCOMPARE(upload.value->photo.fileName, QStringLiteral("SndtoGooglePls42.jpg"));

    Outcome<GooglePhotosResult> items;
    photos.listAlbumPhotos(albumId, items.receiver());
    QTRY_COMPARE(items.calls, 1);
    // The upload is added at the end of the album, with the description given to uploadPhoto.
    QCOMPARE(items.value->photos.last().id, upload.value->photo.id);
    QCOMPARE(items.value->photos.last().summary, QStringLiteral("Blue hour"));
}

void TestGooglePhotos::failedUploadStepsAddNothing_data()
{
    // When the byte upload fails, the batchCreate request is never sent, so one request is made.
    // When batchCreate fails, two are made.
    QTest::addColumn<QString>("resource"); // the step that fails
    QTest::addColumn<int>("sent");         // requests the upload made
    QTest::newRow("the bytes") << "/uploads" << 1;
    QTest::newRow("the new photo") << "/mediaItems:batchCreate" << 2;
}

// Either step of an upload can fail: the failure is the result, with no photo, and the album
// holds what it held.
void TestGooglePhotos::failedUploadStepsAddNothing()
{
    QFETCH(QString, resource);
    QFETCH(int, sent);
    writeTokens("stored-access", "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 90));
    const QString file = m_fixture.file("SndtoGooglePls8.jpg");
    QVERIFY(picture.save(file, "JPEG"));
    const QString album = QStringLiteral("album-garden");
    // The album's count is read before the failure is armed, so the check below compares like with
    // like.
    const int held = m_fixture.fake.itemCount(album);
    QVERIFY(held >= 0);
    QVERIFY(m_fixture.fake.failMethod(resource));
    // This count is taken after all setup, so the difference counts only the upload's requests.
    const int before = m_fixture.fake.requestCount();

    Outcome<GoogleUploadResult> upload;
    photos.uploadPhoto(album, file, "Pink", upload.receiver());
    QTRY_COMPARE(upload.calls, 1);
    QVERIFY2(upload.value->error.contains("HTTP status 500: Internal error encountered."),
             qPrintable(upload.value->error));
    QVERIFY(upload.value->photo.id.isEmpty());
    QCOMPARE(m_fixture.fake.requestCount() - before, sent);
    // A failed step leaves the album as it was.
    QCOMPARE(m_fixture.fake.itemCount(album), held);
}

void TestGooglePhotos::fetchesPictures_data()
{
    // The scheme column lets one row ask for plain http. The kind column chooses the picture path
    // the fake serves.
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");
    QTest::newRow("photo") << "https"
                           << "photo" << QString();
    QTest::newRow("not a picture") << "https"
                                   << "notpicture"
                                   << "cannot be shown";
    QTest::newRow("too many pixels") << "https"
                                     << "huge"
                                     << "cannot be shown";
    QTest::newRow("too many bytes") << "https"
                                    << "oversize"
                                    << "more than 100000 bytes";
    QTest::newRow("missing") << "https"
                             << "gone"
                             << "HTTP status 404";
    QTest::newRow("plain http") << "http"
                                << "photo"
                                << "not https; the picture was not fetched";
}

void TestGooglePhotos::fetchesPictures()
{
    QFETCH(QString, scheme);
    QFETCH(QString, kind);
    QFETCH(QString, error);
    // No tokens are loaded, and the photo row still succeeds, so fetching a picture needs no
    // access token.
    GooglePhotos photos(m_fixture.root());
    const int before = m_fixture.fake.requestCount();
    QUrl address(base() + "/img/" + kind);
    // Only the "plain http" row changes this. cleanup also puts the fake's picture scheme back to
    // https.
    address.setScheme(scheme);
    Outcome<CloudImageResult> fetched;
    // The address goes through sizedUrl with 1024 by 768 before fetching, as the program does for
    // display.
    photos.fetchImage(GooglePhotos::sizedUrl(address.toString(), 1024, 768), fetched.receiver());
    QTRY_COMPARE(fetched.calls, 1);
    // Refused before anything was sent.
    if (scheme != QLatin1String("https"))
        QCOMPARE(m_fixture.fake.requestCount(), before);
    if (!error.isEmpty()) {
        QVERIFY2(fetched.value->error.contains(error), qPrintable(fetched.value->error));
        QVERIFY(fetched.value->image.isNull());
        return;
    }
    QCOMPARE(fetched.value->error, QString());
    // The decoded image is checked by its size and one pixel, which shows the bytes were decoded
    // as a picture.
    QCOMPARE(fetched.value->image.size(), QSize(8, 8));
    QCOMPARE(fetched.value->image.pixelColor(3, 5), QColor(200, 40, 10));
}

void TestGooglePhotos::missingCredentialsSendNothing()
{
    // Empty credentials, with tokens that have run out, mean renewal would otherwise need the
    // token endpoint.
    configure(QStringLiteral("ok"), false);
    writeTokens("old-access", "good-refresh", -60);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    const int before = m_fixture.fake.requestCount();
    QVERIFY(before >= 0);

    QSignalSpy failed(&photos, &GooglePhotos::authorizationFailed);
    photos.authorize();
    // QCOMPARE without waiting: the failure is signalled before authorize returns.
    QCOMPARE(failed.size(), 1);
    const QString words = failed.first().first().toString();
    // The message names both settings keys, so the person knows what to set.
    QVERIFY2(words.contains("Cloud/GoogleClientId") && words.contains("Cloud/GoogleClientSecret"),
             qPrintable(words));
    Outcome<QString> renewal;
    photos.refreshAccess(renewal.receiver());
    QTRY_COMPARE(renewal.calls, 1);
    QVERIFY(renewal.value->contains("Cloud/GoogleClientId"));

    // Neither sign-in nor renewal contacted anything: the browser was never opened and the fake
    // counted no request.
    QVERIFY(m_fixture.browser.opened.isEmpty());
    QCOMPARE(m_fixture.fake.requestCount(), before);
}

void TestGooglePhotos::trustsTheSystemAndTheSetCa_data()
{
    // standInsCa true writes testCaFile() as Cloud/CaFile. Otherwise the caFile column is written,
    // where empty means no extra CA.
    QTest::addColumn<bool>("standInsCa"); // Cloud/CaFile names the stand-ins' CA
    QTest::addColumn<QString>("caFile");  // else this
    QTest::addColumn<QString>("error");
    QTest::newRow("the stand-ins' CA set") << true << QString() << QString();
    // Without the run's CA, the fake's certificate cannot be verified, and the list fails with an
    // unreachable-service text.
    QTest::newRow("only the system's CAs") << false << QString() << "cannot be reached";
    QTest::newRow("no such CA file") << false << "missing.pem"
                                     << "\"missing.pem\" named by Cloud/CaFile";
}

// The service's certificate is verified against the system's CAs and the CA file the settings
// name; a CA file that cannot be read stops every request before it is sent.
void TestGooglePhotos::trustsTheSystemAndTheSetCa()
{
    QFETCH(bool, standInsCa);
    QFETCH(QString, caFile);
    QFETCH(QString, error);
    // This writes only Cloud/CaFile to Settings.ini. The API URLs written by init's configure stay
    // in force.
    m_fixture.writeIni("Settings.ini", {{"Cloud/CaFile", standInsCa ? testCaFile() : caFile}});
    writeTokens("stored-access", "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    const int before = m_fixture.fake.requestCount();
    Outcome<GoogleAlbumsResult> albums;
    photos.listAlbums(albums.receiver());
    QTRY_COMPARE(albums.calls, 1);
    if (error.isEmpty()) {
        QCOMPARE(albums.value->error, QString());
        // The "returning" account holds two albums, so the listing went through in full.
        QCOMPARE(albums.value->albums.size(), 2);
        return;
    }
    QVERIFY2(albums.value->error.contains(error), qPrintable(albums.value->error));
    // Nothing of the request reached the service.
    QCOMPARE(m_fixture.fake.requestCount(), before);
}

void TestGooglePhotos::serviceErrors_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("error");
    // A status error carries the service's message. The 401 row uses a token the fake never
    // issued.
    QTest::newRow("server error") << "status500"
                                  << "stored-access"
                                  << "HTTP status 500: Internal error encountered.";
    QTest::newRow("unknown token") << "ok"
                                   << "forged-access"
                                   << "HTTP status 401: Request had invalid authentication";
    // The malformed and cutoff modes reply with status success but with a bad body: invalid JSON,
    // or a reply that ends early.
    QTest::newRow("malformed JSON") << "malformed"
                                    << "stored-access"
                                    << "not valid JSON";
    QTest::newRow("cut off") << "cutoff"
                             << "stored-access"
                             << "cut off";
}

void TestGooglePhotos::serviceErrors()
{
    QFETCH(QString, mode);
    QFETCH(QString, access);
    QFETCH(QString, error);
    // The API mode is what makes the fake answer badly. The token endpoint is not involved.
    configure(mode);
    writeTokens(access, "good-refresh", 3600);
    GooglePhotos photos(m_fixture.root());
    photos.loadTokens();
    Outcome<GoogleAlbumsResult> albums;
    photos.listAlbums(albums.receiver());
    QTRY_COMPARE(albums.calls, 1);
    QVERIFY2(albums.value->error.contains(error), qPrintable(albums.value->error));
    // On any failure the list is empty, never partial.
    QVERIFY(albums.value->albums.isEmpty());
    // Reported once: a later exchange finishes without a second report of the first.
    int later = 0;
    // Running another exchange to its end gives a late second callback from the failed listing
    // time to arrive, so the unchanged count means it never did.
    photos.testTokens([&later](bool, const QString &) { ++later; });
    QTRY_COMPARE(later, 1);
    QCOMPARE(albums.calls, 1);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. QImage works there, so no GUI
// application is needed.
QTEST_GUILESS_MAIN(TestGooglePhotos)
#include "tst_googlephotos.moc"
