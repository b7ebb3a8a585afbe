// SPDX-License-Identifier: GPL-3.0-or-later
// The Share tab's Google and flickr pages of the running program, driven by clicks against the
// loopback stand-ins of both services (fake_google_photos.py, fake_flickr.py), which check the
// agent text, credentials, PKCE and signatures themselves and serve https.
#include "AppFixture.h"
#include "CloudFakes.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "TabPages.h"
#include "TestRoot.h"
#include "cloud/CloudSignIn.h"

#include <QDialog>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTcpSocket>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace {

constexpr int Generous = 20000;

QStringList rowTexts(const QTreeWidget *list, int column)
{
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts.append(list->topLevelItem(i)->text(column));
    return texts;
}

// The Authorize windows on screen.
QList<QDialog *> authorizeWindows()
{
    QList<QDialog *> windows;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(top);
            dialog && dialog->isVisible() && dialog->windowTitle() == QLatin1String("Authorize"))
            windows.append(dialog);
    }
    return windows;
}

QDialog *authorizeWindow()
{
    const QList<QDialog *> windows = authorizeWindows();
    return windows.isEmpty() ? nullptr : windows.constFirst();
}

QString authorizeText(const QDialog *window)
{
    return window->findChild<QLabel *>("AuthorizeText")->text();
}

// The port an Authorize window says the browser's answer is awaited on.
quint16 authorizePort(const QDialog *window)
{
    return quint16(authorizeText(window).section("port ", 1).section(')', 0, 0).toUInt());
}

// The replies of the services' connectors made while it is installed: how many have finished,
// and whether any of them is still there. A reply deletes itself once its finished handler has
// returned to the event loop, so a box opened from inside that handler still finds it.
class ReplyWatch : public QObject
{
public:
    ReplyWatch() { qApp->installEventFilter(this); }
    ~ReplyWatch() override { qApp->removeEventFilter(this); }

    int finished() const { return m_finished; }
    bool allGone() const
    {
        return std::all_of(m_managers.cbegin(), m_managers.cend(), [](const auto &manager) {
            return !manager || manager->template findChildren<QNetworkReply *>().isEmpty();
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *manager = qobject_cast<QNetworkAccessManager *>(watched);
        if (event->type() == QEvent::ChildAdded && manager &&
            qobject_cast<CloudSignIn *>(manager->parent()) && !m_managers.contains(manager)) {
            m_managers.append(manager);
            connect(manager, &QNetworkAccessManager::finished, this, [this] { ++m_finished; });
        }
        return false;
    }

private:
    QList<QPointer<QNetworkAccessManager>> m_managers;
    int m_finished = 0;
};

} // namespace

class TestCloudPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void pagesAtStart();
    void googleAuthorisationRoundTrip();
    void givingUpStopsListening_data();
    void givingUpStopsListening();
    void signInIgnoresAnswersThatDoNotBelong_data();
    void signInIgnoresAnswersThatDoNotBelong();
    void eachAuthorizeWindowEndsItsOwnSignIn();
    void googleStoredTokens_data();
    void googleStoredTokens();
    void disconnectForgetsTokens_data();
    void disconnectForgetsTokens();
    void albumPhotosAndChosenPhoto();
    void googleRenewsWhenTheClockPassesExpiry_data();
    void googleRenewsWhenTheClockPassesExpiry();
    void badPicturesAreReported_data();
    void badPicturesAreReported();
    void googleUploadsIntoTheProgramsAlbum();
    void googleFirstUploadFromANewAccount();
    void failedUploadsAreReported_data();
    void failedUploadsAreReported();
    void missingCredentialsSendNothing_data();
    void missingCredentialsSendNothing();
    void serviceErrorsKeepLists_data();
    void serviceErrorsKeepLists();
    void connectWhenServiceFails_data();
    void connectWhenServiceFails();
    void silentServiceTimesOut_data();
    void silentServiceTimesOut();
    void flickrAuthorisationRoundTrip();
    void flickrSetsPhotosAndChosenPhoto();
    void flickrRowCells_data();
    void flickrRowCells();
    void flickrFailedLookUpLeavesItsCellEmpty_data();
    void flickrFailedLookUpLeavesItsCellEmpty();
    void flickrUploadsIntoTheChosenSet();
    void flickrUploadedButNotAddedToTheSet();
    void saveReceivedPhotoAs_data();
    void saveReceivedPhotoAs();
    void saveOverAFileAsksFirst_data();
    void saveOverAFileAsksFirst();
    void boxesOpenFromTheEventLoop_data();
    void boxesOpenFromTheEventLoop();

private:
    void configure(bool credentials = true, int timeoutSeconds = 60);
    void writeGoogleTokens(const QString &access, qint64 expiresInSeconds,
                           const QString &refresh = QStringLiteral("good-refresh"));
    void writeFlickrTokens(const QString &token, const QString &secret);
    TCorvanoPro1 *start(bool flickr = false);
    // Connect clicked with good stored tokens; returns once the lists are filled.
    bool connectWithTokens(TCorvanoPro1 *main, bool flickr,
                           const QString &googleRefresh = QStringLiteral("good-refresh"));
    // Makes the service fail the given way: a mode of the stand-in, or "closed" for no service
    // at all on its port (nothing listens there any more).
    static bool breakService(FakeService &service, const QString &mode)
    {
        if (mode != QLatin1String("closed"))
            return service.setMode(mode);
        service.stop();
        QTcpSocket probe;
        probe.connectToHost(QUrl(service.base()).host(), quint16(QUrl(service.base()).port()));
        return !probe.waitForConnected(2000);
    }
    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    static void clickRow(QTreeWidget *list, int row)
    {
        QTreeWidgetItem *item = list->topLevelItem(row);
        list->scrollToItem(item);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(item).center());
    }
    // Opens a photo of one colour into the send slot through the Open button.
    QString openSendPhoto(TCorvanoPro1 *main, const QString &name, const QColor &colour);
    bool idle(TCorvanoPro1 *main) const
    {
        return !main->googlePage().isBusy() && !main->flickrPage().isBusy();
    }

    std::unique_ptr<FakeService> m_google;
    std::unique_ptr<FakeService> m_flickr;
    ScriptedBrowser m_browser;
    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ScriptedRandom> m_random;
    std::unique_ptr<RunningApp> m_app;
};

void TestCloudPages::initTestCase()
{
    setAppUrlOpener(&m_browser);
}

void TestCloudPages::cleanupTestCase()
{
    setAppUrlOpener(nullptr);
}

void TestCloudPages::init()
{
    // Fresh services for each test: an upload or a new album stays with its test.
    m_google = std::make_unique<FakeService>();
    m_flickr = std::make_unique<FakeService>();
    QVERIFY(m_google->start(QStringLiteral(FAKE_GOOGLE_PHOTOS)));
    QVERIFY(m_flickr->start(QStringLiteral(FAKE_FLICKR)));
    m_browser.step = ScriptedBrowser::Step::Consent;
    m_browser.opened.clear();
    m_root = std::make_unique<TestRoot>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_random = std::make_unique<ScriptedRandom>();
    m_app = std::make_unique<RunningApp>();
    configure();
    // An account the program has used before: it made two albums.
    QVERIFY(m_google->setAccount(QStringLiteral("returning")));
}

void TestCloudPages::cleanup()
{
    m_app.reset();
    m_random.reset();
    m_dialogs.reset();
    m_root.reset();
    m_flickr.reset();
    m_google.reset();
    QLocale::setDefault(QLocale::system());
}

void TestCloudPages::configure(bool credentials, int timeoutSeconds)
{
    QSettings ini(m_root->file("Settings.ini"), QSettings::IniFormat);
    ini.setValue("Cloud/GoogleClientId", credentials ? "test-client.apps.example" : "");
    ini.setValue("Cloud/GoogleClientSecret", credentials ? "test+secret/1=" : "");
    ini.setValue("Cloud/GoogleAuthUrl", m_google->base() + "/auth");
    ini.setValue("Cloud/GoogleTokenUrl", m_google->base() + "/token");
    ini.setValue("Cloud/GoogleApiUrl", m_google->base() + "/ok/v1");
    ini.setValue("Cloud/GoogleRedirectPort", 0);
    ini.setValue("Cloud/FlickrApiKey", credentials ? "0123456789abcdef0123456789abcdef" : "");
    ini.setValue("Cloud/FlickrApiSecret", credentials ? "fedcba9876543210" : "");
    ini.setValue("Cloud/FlickrOAuthUrl", m_flickr->base() + "/services/oauth");
    ini.setValue("Cloud/FlickrApiUrl", m_flickr->base() + "/ok/services/rest");
    ini.setValue("Cloud/FlickrUploadUrl", m_flickr->base() + "/services/upload/");
    ini.setValue("Cloud/FlickrRedirectPort", 0);
    ini.setValue("Cloud/TimeoutSeconds", timeoutSeconds);
    ini.setValue("Cloud/MaxPictureBytes", 100000);
    ini.setValue("Cloud/CaFile", testCaFile());
}

void TestCloudPages::writeGoogleTokens(const QString &access, qint64 expiresInSeconds,
                                       const QString &refresh)
{
    QSettings ini(m_root->file("GooglePhotos.ini"), QSettings::IniFormat);
    ini.setValue("tokens/access_token", access);
    ini.setValue("tokens/refresh_token", refresh);
    ini.setValue("tokens/expires_at",
                 appClock().now().toUTC().addSecs(expiresInSeconds).toString(Qt::ISODate));
}

void TestCloudPages::writeFlickrTokens(const QString &token, const QString &secret)
{
    QSettings ini(m_root->file("flickr.ini"), QSettings::IniFormat);
    ini.setValue("tokens/oauth_token", token);
    ini.setValue("tokens/oauth_token_secret", secret);
}

TCorvanoPro1 *TestCloudPages::start(bool flickr)
{
    TCorvanoPro1 *main = m_app->start();
    main->TabControl1->setCurrentWidget(main->TabItem3);
    if (flickr)
        main->TabControl3->setCurrentWidget(main->TabItem10);
    return main;
}

bool TestCloudPages::connectWithTokens(TCorvanoPro1 *main, bool flickr,
                                       const QString &googleRefresh)
{
    if (flickr)
        writeFlickrTokens("stored-token", "stored-secret");
    else
        writeGoogleTokens("stored-access", 3600, googleRefresh);
    click(flickr ? main->flickrConnectBtn : main->GConnectBtn);
    QTreeWidget *list = flickr ? main->ListVewSets : main->ListVewAlbs;
    for (int i = 0; i < 400 && (!idle(main) || list->topLevelItemCount() == 0); ++i)
        QTest::qWait(50);
    return idle(main) && list->topLevelItemCount() > 0;
}

QString TestCloudPages::openSendPhoto(TCorvanoPro1 *main, const QString &name, const QColor &colour)
{
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = m_root->file(name);
    if (!picture.save(path))
        return {};
    m_dialogs->openAnswers.enqueue(QStringList{path});
    click(main->ShrOpenBtn);
    return path;
}

// The pages' controls as the window opens: the Google page on top with its buttons beside the
// tabs, Upload and Download disabled, the lists with their columns.
void TestCloudPages::pagesAtStart()
{
    TCorvanoPro1 *main = start();
    QCOMPARE(main->TabControl3->currentWidget(), main->TabItem9);
    QVERIFY(main->GConnectBtn->isVisible());
    QCOMPARE(main->GConnectBtn->text(), QStringLiteral("Connect"));
    QVERIFY(!main->GUploadBtn->isEnabled());
    QVERIFY(!main->GDownloadBtn->isEnabled());
    QVERIFY(!main->GBusyBar->isVisible());
    QCOMPARE(main->ListVewAlbs->headerItem()->text(0), QStringLiteral("Title"));
    QCOMPARE(main->ListVewAlbs->headerItem()->text(1), QStringLiteral("Description"));
    QCOMPARE(main->ListVewPhots->headerItem()->text(0), QStringLiteral("FileName"));
    // The second column takes what the first leaves of the list's width.
    QCOMPARE(main->ListVewAlbs->columnWidth(1),
             main->ListVewAlbs->viewport()->width() - main->ListVewAlbs->columnWidth(0));
    main->TabControl3->setCurrentWidget(main->TabItem10);
    QVERIFY(main->flickrConnectBtn->isVisible());
    QVERIFY(!main->GConnectBtn->isVisible());
    QCOMPARE(main->flickrConnectBtn->text(), QStringLiteral("Connect"));
    QVERIFY(!main->flUploadBtn->isEnabled());
    QVERIFY(!main->flDownloadBtn->isEnabled());
    QCOMPARE(main->ListVewSets->headerItem()->text(0), QStringLiteral("Title"));
    QCOMPARE(main->ListVewPhots2->headerItem()->text(0), QStringLiteral("FileName"));
    QCOMPARE(main->ListVewPhots2->headerItem()->text(1), QStringLiteral("Description"));
    QVERIFY(main->ListVewPhots2->isColumnHidden(2) && main->ListVewPhots2->isColumnHidden(3));
    QCOMPARE(main->ListVewPhots2->columnWidth(1),
             main->ListVewPhots2->viewport()->width() - main->ListVewPhots2->columnWidth(0));
}

// No tokens: Connect opens the Authorize window and the system browser; the consent comes back
// to the loopback listener, the code is exchanged with its PKCE verifier (the stand-in refuses
// any other), the window closes and the albums are listed.
void TestCloudPages::googleAuthorisationRoundTrip()
{
    m_browser.step = ScriptedBrowser::Step::Away;
    TCorvanoPro1 *main = start();
    click(main->GConnectBtn);
    QTRY_VERIFY(authorizeWindow());
    QDialog *window = authorizeWindow();
    QCOMPARE(window->size(), QSize(900, 600));
    QVERIFY(window->findChild<QPushButton *>("AuthorizeCloseBtn"));
    QCOMPARE(window->findChild<QPushButton *>("AuthorizeCloseBtn")->text(),
             QStringLiteral("Close"));
    QCOMPARE(main->GConnectBtn->text(), QStringLiteral("DisConnect"));
    QVERIFY(!main->GConnectBtn->isEnabled());
    QVERIFY(main->GBusyBar->isVisible());
    QCOMPARE(m_browser.opened.size(), 1);
    const QUrlQuery asked(m_browser.opened.first());
    QCOMPARE(asked.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    const QUrl redirect(asked.queryItemValue("redirect_uri", QUrl::FullyDecoded));
    QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
    const QString text = window->findChild<QLabel *>("AuthorizeText")->text();
    QVERIFY2(text.contains("Google Photos") && text.contains(QString::number(redirect.port())),
             qPrintable(text));

    // The person consents in the browser: it follows the service's redirect home.
    m_browser.step = ScriptedBrowser::Step::Consent;
    m_browser.open(m_browser.opened.first());
    QTRY_VERIFY_WITH_TIMEOUT(!authorizeWindow() && idle(main), Generous);
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(main->GConnectBtn->text(), QStringLiteral("Disconnect"));
    QVERIFY(main->GConnectBtn->isEnabled());
    QVERIFY(main->GUploadBtn->isEnabled() && main->GDownloadBtn->isEnabled());
    QCOMPARE(rowTexts(main->ListVewAlbs, 0), QStringList({"Holiday", "Garden"}));
    QSettings tokens(m_root->file("GooglePhotos.ini"), QSettings::IniFormat);
    QVERIFY(!tokens.value("tokens/access_token").toString().isEmpty());
    QVERIFY(!tokens.value("tokens/refresh_token").toString().isEmpty());
}

void TestCloudPages::givingUpStopsListening_data()
{
    QTest::addColumn<bool>("flickr");
    QTest::newRow("google") << false;
    QTest::newRow("flickr") << true;
}

// Closing the Authorize window gives the sign-in up: the listener is gone, the page usable.
void TestCloudPages::givingUpStopsListening()
{
    QFETCH(bool, flickr);
    m_browser.step = ScriptedBrowser::Step::Away;
    TCorvanoPro1 *main = start(flickr);
    QPushButton *connectButton = flickr ? main->flickrConnectBtn : main->GConnectBtn;
    click(connectButton);
    QTRY_VERIFY_WITH_TIMEOUT(authorizeWindow() && m_browser.opened.size() == 1, Generous);
    // The window names the port the answer is awaited on.
    const quint16 port = authorizePort(authorizeWindow());
    QVERIFY(port > 0);
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(probe.waitForConnected());
    }
    click(authorizeWindow()->findChild<QPushButton *>("AuthorizeCloseBtn"));
    QTRY_VERIFY(!authorizeWindow());
    QVERIFY(idle(main));
    QCOMPARE(connectButton->text(), QStringLiteral("Connect"));
    QVERIFY(connectButton->isEnabled());
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(!probe.waitForConnected(2000));
    QCOMPARE(m_dialogs->errors, QStringList());
}

void TestCloudPages::signInIgnoresAnswersThatDoNotBelong_data()
{
    QTest::addColumn<bool>("flickr");
    QTest::newRow("google") << false;
    QTest::newRow("flickr") << true;
}

// While the Authorize window waits, a request to its port that is no answer of this sign-in
// (a web page that knows the port, say) gets an error page; the window stays, nothing is
// reported, and the person's consent in the browser still connects the page.
void TestCloudPages::signInIgnoresAnswersThatDoNotBelong()
{
    QFETCH(bool, flickr);
    m_browser.step = ScriptedBrowser::Step::Away;
    TCorvanoPro1 *main = start(flickr);
    QPushButton *connectButton = flickr ? main->flickrConnectBtn : main->GConnectBtn;
    click(connectButton);
    QTRY_VERIFY_WITH_TIMEOUT(authorizeWindow() && m_browser.opened.size() == 1, Generous);
    const quint16 port = authorizePort(authorizeWindow());
    QVERIFY(port > 0);
    RawRequest other(QStringLiteral("127.0.0.1"), port,
                     "GET /?state=forged&code=stolen&oauth_token=forged&oauth_verifier=stolen "
                     "HTTP/1.1\r\nHost: 127.0.0.1:" +
                         QByteArray::number(port) + "\r\n\r\n");
    QTRY_VERIFY(other.done);
    QVERIFY2(other.statusLine().startsWith("HTTP/1.1 400"), other.statusLine());
    QVERIFY(other.answer.contains("does not answer a sign-in that Corvano Pro is waiting for"));
    QVERIFY(authorizeWindow());
    QCOMPARE(connectButton->text(), QStringLiteral("DisConnect"));
    QCOMPARE(m_dialogs->errors, QStringList());

    m_browser.visit(m_browser.opened.first());
    QTRY_VERIFY_WITH_TIMEOUT(!authorizeWindow() && idle(main), Generous);
    QCOMPARE(m_browser.lastStatus, 200);
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(connectButton->text(), QStringLiteral("Disconnect"));
    QVERIFY((flickr ? main->ListVewSets : main->ListVewAlbs)->topLevelItemCount() > 0);
}

// Each sign-in has its own Authorize window: opening the second service's leaves the first's
// sign-in alone, and closing one gives up only its own.
void TestCloudPages::eachAuthorizeWindowEndsItsOwnSignIn()
{
    m_browser.step = ScriptedBrowser::Step::Away;
    TCorvanoPro1 *main = start();
    click(main->GConnectBtn);
    QTRY_VERIFY_WITH_TIMEOUT(authorizeWindows().size() == 1 && m_browser.opened.size() == 1,
                             Generous);
    const QPointer<QDialog> googleWindow = authorizeWindow();
    const QUrl googleSignIn = m_browser.opened.first();
    main->TabControl3->setCurrentWidget(main->TabItem10);
    click(main->flickrConnectBtn);
    QTRY_VERIFY_WITH_TIMEOUT(authorizeWindows().size() == 2 && m_browser.opened.size() == 2,
                             Generous);
    QVERIFY(googleWindow && googleWindow->isVisible());
    const QList<QDialog *> windows = authorizeWindows();
    const QPointer<QDialog> flickrWindow =
        windows.at(0) == googleWindow ? windows.at(1) : windows.at(0);
    QVERIFY(authorizeText(googleWindow).contains("Google Photos"));
    QVERIFY(authorizeText(flickrWindow).contains("Flickr"));
    QVERIFY(main->googlePage().isAuthorizing() && main->flickrPage().isAuthorizing());
    QCOMPARE(main->GConnectBtn->text(), QStringLiteral("DisConnect"));
    QCOMPARE(main->flickrConnectBtn->text(), QStringLiteral("DisConnect"));

    click(flickrWindow->findChild<QPushButton *>("AuthorizeCloseBtn"));
    QTRY_VERIFY(!flickrWindow || !flickrWindow->isVisible());
    QVERIFY(!main->flickrPage().isAuthorizing());
    QCOMPARE(main->flickrConnectBtn->text(), QStringLiteral("Connect"));
    QVERIFY(googleWindow && googleWindow->isVisible());
    QVERIFY(main->googlePage().isAuthorizing());
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, authorizePort(googleWindow));
        QVERIFY(probe.waitForConnected());
    }

    // Google's sign-in goes on to the end, and closes its own window.
    m_browser.visit(googleSignIn);
    QTRY_VERIFY_WITH_TIMEOUT(authorizeWindows().isEmpty() && idle(main), Generous);
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(main->GConnectBtn->text(), QStringLiteral("Disconnect"));
    QCOMPARE(rowTexts(main->ListVewAlbs, 0), QStringList({"Holiday", "Garden"}));
    QCOMPARE(main->flickrConnectBtn->text(), QStringLiteral("Connect"));
}

void TestCloudPages::googleStoredTokens_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<QString>("refresh");
    QTest::addColumn<int>("expiresIn");
    QTest::addColumn<bool>("signIn"); // the browser is asked
    QTest::newRow("good") << "stored-access"
                          << "good-refresh" << 3600 << false;
    QTest::newRow("expired, renewed") << "old-access"
                                      << "good-refresh" << -60 << false;
    QTest::newRow("expired, renewal refused") << "old-access"
                                              << "revoked-refresh" << -60 << true;
}

// Stored tokens that work, or renew, connect without the browser and list the albums at once,
// as the flickr page does; tokens that cannot be renewed lead to the sign-in.
void TestCloudPages::googleStoredTokens()
{
    QFETCH(QString, access);
    QFETCH(QString, refresh);
    QFETCH(int, expiresIn);
    QFETCH(bool, signIn);
    m_browser.step = ScriptedBrowser::Step::Away;
    {
        QSettings ini(m_root->file("GooglePhotos.ini"), QSettings::IniFormat);
        ini.setValue("tokens/access_token", access);
        ini.setValue("tokens/refresh_token", refresh);
        ini.setValue("tokens/expires_at",
                     QDateTime::currentDateTimeUtc().addSecs(expiresIn).toString(Qt::ISODate));
    }
    TCorvanoPro1 *main = start();
    click(main->GConnectBtn);
    if (signIn) {
        QTRY_VERIFY_WITH_TIMEOUT(authorizeWindow(), Generous);
        QCOMPARE(main->GConnectBtn->text(), QStringLiteral("DisConnect"));
        QCOMPARE(m_browser.opened.size(), 1);
        QVERIFY(!main->GUploadBtn->isEnabled());
        click(authorizeWindow()->findChild<QPushButton *>("AuthorizeCloseBtn"));
        QTRY_VERIFY(idle(main));
        QCOMPARE(main->GConnectBtn->text(), QStringLiteral("Connect"));
        QCOMPARE(m_dialogs->errors, QStringList());
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && main->ListVewAlbs->topLevelItemCount() == 2, Generous);
    QVERIFY(m_browser.opened.isEmpty());
    QVERIFY(!authorizeWindow());
    QCOMPARE(main->GConnectBtn->text(), QStringLiteral("DisConnect"));
    QVERIFY(main->GUploadBtn->isEnabled() && main->GDownloadBtn->isEnabled());
    QCOMPARE(rowTexts(main->ListVewAlbs, 0), QStringList({"Holiday", "Garden"}));
    QCOMPARE(rowTexts(main->ListVewAlbs, 1).first(), m_google->base() + "/img/cover");
    // A renewed token is the one the next start finds.
    QSettings ini(m_root->file("GooglePhotos.ini"), QSettings::IniFormat);
    QCOMPARE(ini.value("tokens/access_token").toString() == access, expiresIn > 0);
    QCOMPARE(m_dialogs->errors, QStringList());
}

void TestCloudPages::disconnectForgetsTokens_data()
{
    QTest::addColumn<bool>("flickr");
    QTest::newRow("google") << false;
    QTest::newRow("flickr") << true;
}

// Disconnect forgets the tokens and leaves Upload enabled; an upload then says it is not
// connected and sends nothing.
void TestCloudPages::disconnectForgetsTokens()
{
    QFETCH(bool, flickr);
    TCorvanoPro1 *main = start(flickr);
    QVERIFY(connectWithTokens(main, flickr));
    QPushButton *connectButton = flickr ? main->flickrConnectBtn : main->GConnectBtn;
    QPushButton *upload = flickr ? main->flUploadBtn : main->GUploadBtn;
    click(connectButton);
    QCOMPARE(connectButton->text(), QStringLiteral("Connect"));
    QSettings tokens(m_root->file(flickr ? "flickr.ini" : "GooglePhotos.ini"),
                     QSettings::IniFormat);
    QVERIFY(
        tokens.value(flickr ? "tokens/oauth_token" : "tokens/access_token").toString().isEmpty());
    QVERIFY(upload->isEnabled());
    QVERIFY(!openSendPhoto(main, "beach.png", Qt::blue).isEmpty());
    clickRow(flickr ? main->ListVewSets : main->ListVewAlbs, 0);
    // Choosing an album would ask the service without tokens: it is refused here.
    QTRY_COMPARE(m_dialogs->errors.size(), 1);
    m_dialogs->errors.clear();
    QTRY_VERIFY(idle(main));
    const int before = (flickr ? m_flickr : m_google)->requestCount();
    click(upload);
    QCOMPARE(m_dialogs->errors.size(), 1);
    QVERIFY2(m_dialogs->errors.first().contains("not connected"),
             qPrintable(m_dialogs->errors.first()));
    QVERIFY(m_dialogs->notices.isEmpty());
    QCOMPARE((flickr ? m_flickr : m_google)->requestCount(), before);
}

// Choosing an album lists its photos; choosing a photo shows it in the received-photo slot
// with its name and caption, and leaves the send slot alone.
void TestCloudPages::albumPhotosAndChosenPhoto()
{
    TCorvanoPro1 *main = start();
    QVERIFY(connectWithTokens(main, false));
    clickRow(main->ListVewAlbs, 0);
    QTRY_COMPARE(main->ListVewPhots->topLevelItemCount(), 3);
    QCOMPARE(rowTexts(main->ListVewPhots, 0),
             QStringList({"Seaside.jpg", "Page.jpg", "Giant.png"}));
    QCOMPARE(rowTexts(main->ListVewPhots, 1).first(), QStringLiteral("The bay at noon"));
    QTRY_VERIFY(idle(main));
    clickRow(main->ListVewPhots, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!main->Image4->pixmap().isNull(), Generous);
    QCOMPARE(main->Image4->pixmap().toImage().pixelColor(3, 5), QColor(200, 40, 10));
    QVERIFY(main->Image4->hasScaledContents());
    QCOMPARE(main->Label24->text(), QStringLiteral("Seaside.jpg"));
    QCOMPARE(main->Edit4->text(), QStringLiteral("The bay at noon"));
    QVERIFY(main->Image3->pixmap().isNull());
    QCOMPARE(main->Label23->text(), QStringLiteral("Photo to Send"));
    QCOMPARE(m_dialogs->errors, QStringList());
}

void TestCloudPages::googleRenewsWhenTheClockPassesExpiry_data()
{
    QTest::addColumn<QString>("refresh");
    QTest::addColumn<QString>("error");
    QTest::newRow("renewed") << "good-refresh" << QString();
    QTest::newRow("renewal refused") << "revoked-refresh"
                                     << "Token has been expired or revoked";
}

// The access token runs out while connected: the next listing renews it first and goes on with
// the new one; a refused renewal is reported once, asks nothing else and leaves the lists alone.
void TestCloudPages::googleRenewsWhenTheClockPassesExpiry()
{
    QFETCH(QString, refresh);
    QFETCH(QString, error);
    HandClock clock(QDateTime(QDate(2031, 3, 30), QTime(0, 30), Qt::UTC));
    TCorvanoPro1 *main = start();
    QVERIFY(connectWithTokens(main, false, refresh));
    clickRow(main->ListVewAlbs, 0);
    QTRY_VERIFY(idle(main) && main->ListVewPhots->topLevelItemCount() == 3);
    const QStringList albumRows = rowTexts(main->ListVewAlbs, 0);
    const QStringList photoRows = rowTexts(main->ListVewPhots, 0);
    QCOMPARE(m_google->grantCount("refresh_token"), 0);
    const int before = m_google->requestCount();

    clock.current = clock.current.addSecs(3601);
    clickRow(main->ListVewAlbs, 1);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) &&
                                 (error.isEmpty() ? main->ListVewPhots->topLevelItemCount() == 0
                                                  : m_dialogs->errors.size() == 1),
                             Generous);
    QCOMPARE(m_google->grantCount("refresh_token"), 1);
    QSettings tokens(m_root->file("GooglePhotos.ini"), QSettings::IniFormat);
    if (!error.isEmpty()) {
        QVERIFY2(m_dialogs->errors.first().contains("cannot be renewed") &&
                     m_dialogs->errors.first().contains(error),
                 qPrintable(m_dialogs->errors.first()));
        // The stale token was not sent.
        QCOMPARE(m_google->requestCount(), before + 1);
        QCOMPARE(rowTexts(main->ListVewAlbs, 0), albumRows);
        QCOMPARE(rowTexts(main->ListVewPhots, 0), photoRows);
        QCOMPARE(tokens.value("tokens/access_token").toString(), QStringLiteral("stored-access"));
        return;
    }
    // The renewal, then the listing with the new token, which the next start finds.
    QCOMPARE(m_google->requestCount(), before + 2);
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(rowTexts(main->ListVewAlbs, 0), albumRows);
    QVERIFY(tokens.value("tokens/access_token").toString() != QLatin1String("stored-access"));
    QCOMPARE(QDateTime::fromString(tokens.value("tokens/expires_at").toString(), Qt::ISODate),
             clock.current.addSecs(3599));
}

void TestCloudPages::badPicturesAreReported_data()
{
    QTest::addColumn<QString>("scheme"); // of the picture addresses the service hands out
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("error");
    QTest::newRow("not a picture") << "https" << 1 << "cannot be shown";
    QTest::newRow("too many pixels") << "https" << 2 << "cannot be shown";
    QTest::newRow("plain http address")
        << "http" << 0 << "Google Photos gave a picture address that is not https";
}

// A picture that cannot be decoded within the limit, is none, or would come over plain http, is
// reported; the slot keeps what it had.
void TestCloudPages::badPicturesAreReported()
{
    QFETCH(QString, scheme);
    QFETCH(int, row);
    QFETCH(QString, error);
    QVERIFY(m_google->setPictureScheme(scheme));
    TCorvanoPro1 *main = start();
    QVERIFY(connectWithTokens(main, false));
    clickRow(main->ListVewAlbs, 0);
    QTRY_VERIFY(idle(main) && main->ListVewPhots->topLevelItemCount() == 3);
    clickRow(main->ListVewPhots, row);
    QTRY_VERIFY_WITH_TIMEOUT(m_dialogs->errors.size() == 1 && idle(main), Generous);
    QVERIFY2(m_dialogs->errors.first().contains(error), qPrintable(m_dialogs->errors.first()));
    QVERIFY(main->Image4->pixmap().isNull());
    QCOMPARE(main->Label24->text(), QStringLiteral("Receive Photo"));
    QVERIFY(main->Edit4->text().isEmpty());
}

// The first upload creates "CorvanoPro Album", lists it and fills it; the second finds it.
// The selected album only enables the upload.
void TestCloudPages::googleUploadsIntoTheProgramsAlbum()
{
    TCorvanoPro1 *main = start();
    QVERIFY(connectWithTokens(main, false));
    const int before = m_google->requestCount();
    click(main->GUploadBtn); // no photo to send: it says so and sends nothing
    QCOMPARE(m_dialogs->errors.size(), 1);
    QVERIFY2(m_dialogs->errors.first().contains("no photo to upload"),
             qPrintable(m_dialogs->errors.first()));
    QVERIFY(idle(main) && m_dialogs->notices.isEmpty());
    QCOMPARE(m_google->requestCount(), before);
    m_dialogs->errors.clear();
    QVERIFY(!openSendPhoto(main, "beach.png", QColor(30, 90, 200)).isEmpty());
    main->Edit3->setText("Blue hour");
    clickRow(main->ListVewAlbs, 1);
    QTRY_VERIFY(idle(main));
    m_random->answers.enqueue(42);
    m_random->answers.enqueue(43);
    click(main->GUploadBtn);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && m_dialogs->notices.size() == 1, Generous);
    QCOMPARE(m_dialogs->notices.first(),
             QStringLiteral("beach.png successfully uploaded to Google Photos."));
    QVERIFY(QFileInfo::exists(main->DWNLDPICTPATH + "SndtoGooglePls42.jpg"));
    QCOMPARE(rowTexts(main->ListVewAlbs, 0),
             QStringList({"Holiday", "Garden", "CorvanoPro Album"}));
    main->Edit3->setText("Blue hour again");
    click(main->GUploadBtn);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && m_dialogs->notices.size() == 2, Generous);
    QCOMPARE(rowTexts(main->ListVewAlbs, 0).count("CorvanoPro Album"), 1);
    QVERIFY(QFileInfo::exists(main->DWNLDPICTPATH + "SndtoGooglePls43.jpg"));
    QCOMPARE(m_dialogs->errors, QStringList());
    // Both photos are in the program's album, with their captions.
    clickRow(main->ListVewAlbs, 2);
    QTRY_VERIFY(idle(main) && main->ListVewPhots->topLevelItemCount() == 2);
    QCOMPARE(rowTexts(main->ListVewPhots, 0),
             QStringList({"SndtoGooglePls42.jpg", "SndtoGooglePls43.jpg"}));
    QCOMPARE(rowTexts(main->ListVewPhots, 1), QStringList({"Blue hour", "Blue hour again"}));
}

// A new account lists no album, and Upload works from the empty list: the first upload makes
// "CorvanoPro Album", which the list then shows, and puts the photo there.
void TestCloudPages::googleFirstUploadFromANewAccount()
{
    QVERIFY(m_google->setAccount(QStringLiteral("new")));
    writeGoogleTokens("stored-access", 3600);
    TCorvanoPro1 *main = start();
    click(main->GConnectBtn);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && main->GConnectBtn->text() == "DisConnect", Generous);
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(main->ListVewAlbs->topLevelItemCount(), 0);
    QVERIFY(main->GUploadBtn->isEnabled());
    QVERIFY(!openSendPhoto(main, "dawn.png", QColor(240, 150, 60)).isEmpty());
    main->Edit3->setText("First light");
    m_random->answers.enqueue(5);
    click(main->GUploadBtn);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && m_dialogs->notices.size() == 1, Generous);
    QCOMPARE(m_dialogs->errors, QStringList());
    QCOMPARE(m_dialogs->notices.first(),
             QStringLiteral("dawn.png successfully uploaded to Google Photos."));
    QCOMPARE(rowTexts(main->ListVewAlbs, 0), QStringList{"CorvanoPro Album"});
    QCOMPARE(m_google->albumCount(), 1);
    clickRow(main->ListVewAlbs, 0);
    QTRY_VERIFY(idle(main) && main->ListVewPhots->topLevelItemCount() == 1);
    QCOMPARE(rowTexts(main->ListVewPhots, 0), QStringList{"SndtoGooglePls5.jpg"});
    QCOMPARE(rowTexts(main->ListVewPhots, 1), QStringList{"First light"});
}

void TestCloudPages::failedUploadsAreReported_data()
{
    QTest::addColumn<bool>("flickr");
    QTest::addColumn<QString>("mode");   // of the whole service
    QTest::addColumn<QString>("method"); // else the one step that fails
    QTest::addColumn<QString>("error");
    QTest::newRow("google") << false << "status500" << QString() << "HTTP status 500";
    QTest::newRow("flickr") << true << "status500" << QString() << "HTTP status 500";
    // The album is found or made; the upload itself fails.
    QTest::newRow("google, the upload itself")
        << false << QString() << "/uploads"
        << "not uploaded to Google Photos: Google Photos answered with HTTP status 500";
    QTest::newRow("flickr, the upload itself")
        << true << QString() << "upload"
        << "not uploaded to Flickr: Flickr refused the upload: Service currently unavailable";
}

// A refused upload is reported as a failure, never as a success, and adds no row.
void TestCloudPages::failedUploadsAreReported()
{
    QFETCH(bool, flickr);
    QFETCH(QString, mode);
    QFETCH(QString, method);
    QFETCH(QString, error);
    TCorvanoPro1 *main = start(flickr);
    QVERIFY(connectWithTokens(main, flickr));
    QTreeWidget *albums = flickr ? main->ListVewSets : main->ListVewAlbs;
    QTreeWidget *photos = flickr ? main->ListVewPhots2 : main->ListVewPhots;
    clickRow(albums, 0);
    QTRY_VERIFY(idle(main) && photos->topLevelItemCount() > 0);
    const int rows = photos->topLevelItemCount();
    QVERIFY(!openSendPhoto(main, "beach.png", Qt::yellow).isEmpty());
    FakeService &service = *(flickr ? m_flickr : m_google);
    QVERIFY(method.isEmpty() ? service.setMode(mode) : service.failMethod(method));
    click(flickr ? main->flUploadBtn : main->GUploadBtn);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && m_dialogs->errors.size() == 1, Generous);
    const QString reported = m_dialogs->errors.first();
    QVERIFY2(reported.contains("was not uploaded") && reported.contains(error),
             qPrintable(reported));
    QVERIFY(m_dialogs->notices.isEmpty());
    QCOMPARE(photos->topLevelItemCount(), rows);
}

void TestCloudPages::missingCredentialsSendNothing_data()
{
    QTest::addColumn<bool>("flickr");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("google") << false
                            << QStringList{"Cloud/GoogleClientId", "Cloud/GoogleClientSecret",
                                           "Settings.ini", "console.cloud.google.com"};
    QTest::newRow("flickr") << true
                            << QStringList{"Cloud/FlickrApiKey", "Cloud/FlickrApiSecret",
                                           "Settings.ini", "flickr.com/services/apps/create"};
}

// Without the application's credentials Connect says which settings to fill and where to
// register the program, and nothing is sent anywhere.
void TestCloudPages::missingCredentialsSendNothing()
{
    QFETCH(bool, flickr);
    QFETCH(QStringList, named);
    configure(false);
    TCorvanoPro1 *main = start(flickr);
    const int before = (flickr ? m_flickr : m_google)->requestCount();
    QPushButton *connectButton = flickr ? main->flickrConnectBtn : main->GConnectBtn;
    click(connectButton);
    QCOMPARE(m_dialogs->errors.size(), 1);
    for (const QString &name : std::as_const(named))
        QVERIFY2(m_dialogs->errors.first().contains(name), qPrintable(m_dialogs->errors.first()));
    QCOMPARE(connectButton->text(), QStringLiteral("Connect"));
    QVERIFY(idle(main));
    QVERIFY(!authorizeWindow());
    QVERIFY(m_browser.opened.isEmpty());
    QCOMPARE((flickr ? m_flickr : m_google)->requestCount(), before);
}

void TestCloudPages::serviceErrorsKeepLists_data()
{
    QTest::addColumn<bool>("flickr");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("error");
    QTest::newRow("google, server error") << false << "status500"
                                          << "HTTP status 500";
    QTest::newRow("google, malformed JSON") << false << "malformed"
                                            << "not valid JSON";
    QTest::newRow("flickr, server error") << true << "status500"
                                          << "HTTP status 500";
    QTest::newRow("flickr, malformed JSON") << true << "malformed"
                                            << "not valid JSON";
    QTest::newRow("google, no network") << false << "closed"
                                        << "Google Photos cannot be reached: Connection refused";
    QTest::newRow("flickr, no network") << true << "closed"
                                        << "Flickr cannot be reached: Connection refused";
}

// A failed listing is reported once, and both lists keep what they showed.
void TestCloudPages::serviceErrorsKeepLists()
{
    QFETCH(bool, flickr);
    QFETCH(QString, mode);
    QFETCH(QString, error);
    TCorvanoPro1 *main = start(flickr);
    QVERIFY(connectWithTokens(main, flickr));
    QTreeWidget *albums = flickr ? main->ListVewSets : main->ListVewAlbs;
    QTreeWidget *photos = flickr ? main->ListVewPhots2 : main->ListVewPhots;
    clickRow(albums, 0);
    QTRY_VERIFY(idle(main) && photos->topLevelItemCount() > 0);
    const QStringList albumRows = rowTexts(albums, 0);
    const QStringList photoRows = rowTexts(photos, 0);
    QVERIFY(breakService(*(flickr ? m_flickr : m_google), mode));
    clickRow(albums, albums->topLevelItemCount() - 1);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && m_dialogs->errors.size() == 1, Generous);
    QVERIFY2(m_dialogs->errors.first().contains(error), qPrintable(m_dialogs->errors.first()));
    QCOMPARE(rowTexts(albums, 0), albumRows);
    QCOMPARE(rowTexts(photos, 0), photoRows);
}

void TestCloudPages::connectWhenServiceFails_data()
{
    QTest::addColumn<bool>("flickr");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("error");
    QTest::newRow("google, silent") << false << "silent"
                                    << "did not answer in time (time-out 1 s)";
    QTest::newRow("google, server error") << false << "status500"
                                          << "HTTP status 500";
    QTest::newRow("flickr, silent") << true << "silent"
                                    << "did not answer in time (time-out 1 s)";
    QTest::newRow("flickr, server error") << true << "status500"
                                          << "HTTP status 500";
    QTest::newRow("google, no network") << false << "closed"
                                        << "Google Photos cannot be reached: Connection refused";
    QTest::newRow("flickr, no network") << true << "closed"
                                        << "Flickr cannot be reached: Connection refused";
}

// Stored tokens that the service cannot judge now (unreachable, no answer, or it fails itself)
// are no reason for a new sign-in: the failure is reported once and the page stays unconnected.
void TestCloudPages::connectWhenServiceFails()
{
    QFETCH(bool, flickr);
    QFETCH(QString, mode);
    QFETCH(QString, error);
    configure(true, 1);
    if (flickr)
        writeFlickrTokens("stored-token", "stored-secret");
    else
        writeGoogleTokens("stored-access", 3600);
    QVERIFY(breakService(*(flickr ? m_flickr : m_google), mode));
    TCorvanoPro1 *main = start(flickr);
    QPushButton *connectButton = flickr ? main->flickrConnectBtn : main->GConnectBtn;
    click(connectButton);
    QVERIFY(!connectButton->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(idle(main), Generous);
    QCOMPARE(m_dialogs->errors.size(), 1);
    QVERIFY2(m_dialogs->errors.first().contains("was not connected") &&
                 m_dialogs->errors.first().contains(error),
             qPrintable(m_dialogs->errors.first()));
    QCOMPARE(connectButton->text(), QStringLiteral("Connect"));
    QVERIFY(!(flickr ? main->flUploadBtn : main->GUploadBtn)->isEnabled());
    QVERIFY(m_browser.opened.isEmpty());
    QVERIFY(!authorizeWindow());
}

void TestCloudPages::silentServiceTimesOut_data()
{
    QTest::addColumn<bool>("flickr");
    QTest::newRow("google") << false;
    QTest::newRow("flickr") << true;
}

// A service that never answers: the window stays usable with the page's buttons disabled and
// its bar running, until the time-out reports it once.
void TestCloudPages::silentServiceTimesOut()
{
    QFETCH(bool, flickr);
    configure(true, 1);
    TCorvanoPro1 *main = start(flickr);
    QVERIFY(connectWithTokens(main, flickr));
    QTreeWidget *albums = flickr ? main->ListVewSets : main->ListVewAlbs;
    QVERIFY((flickr ? m_flickr : m_google)->setMode("silent"));
    clickRow(albums, 0);
    QPushButton *connectButton = flickr ? main->flickrConnectBtn : main->GConnectBtn;
    QVERIFY(!connectButton->isEnabled());
    QVERIFY(!(flickr ? main->flUploadBtn : main->GUploadBtn)->isEnabled());
    QVERIFY((flickr ? main->flBusyBar : main->GBusyBar)->isVisible());
    // The window goes on answering: another tab can be shown meanwhile.
    main->TabControl1->setCurrentWidget(main->TabItem5);
    QCOMPARE(main->TabControl1->currentWidget(), main->TabItem5);
    main->TabControl1->setCurrentWidget(main->TabItem3);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main), Generous);
    QCOMPARE(m_dialogs->errors.size(), 1);
    QVERIFY2(m_dialogs->errors.first().contains("did not answer in time (time-out 1 s)"),
             qPrintable(m_dialogs->errors.first()));
    QVERIFY(connectButton->isEnabled());
    QVERIFY(!(flickr ? main->flBusyBar : main->GBusyBar)->isVisible());
}

// No tokens: the signed request token, the browser's consent back to the loopback listener, the
// access token; the sets are listed to the end of Flickr's pages.
void TestCloudPages::flickrAuthorisationRoundTrip()
{
    TCorvanoPro1 *main = start(true);
    click(main->flickrConnectBtn);
    QCOMPARE(main->flickrConnectBtn->text(), QStringLiteral("DisConnect"));
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && main->ListVewSets->topLevelItemCount() == 3, Generous);
    QCOMPARE(m_dialogs->errors, QStringList());
    QVERIFY(!authorizeWindow());
    QCOMPARE(m_browser.opened.size(), 1);
    QCOMPARE(QUrlQuery(m_browser.opened.first()).queryItemValue("perms"), QStringLiteral("write"));
    QCOMPARE(main->flickrConnectBtn->text(), QStringLiteral("Disconnect"));
    QVERIFY(main->flUploadBtn->isEnabled() && main->flDownloadBtn->isEnabled());
    QCOMPARE(rowTexts(main->ListVewSets, 0), QStringList({"Harbour", "Hills", "Market"}));
    QCOMPARE(rowTexts(main->ListVewSets, 1), QStringList({"Boats at dawn", "", "Saturday stalls"}));
    QSettings tokens(m_root->file("flickr.ini"), QSettings::IniFormat);
    QVERIFY(!tokens.value("tokens/oauth_token").toString().isEmpty());
    QCOMPARE(tokens.value("tokens/username").toString(), QStringLiteral("testperson"));
}

// A set's photos with their location and tags (over two of Flickr's pages); a chosen photo in
// the received-photo slot, fetched at its last listed size.
void TestCloudPages::flickrSetsPhotosAndChosenPhoto()
{
    QLocale::setDefault(QLocale::c());
    TCorvanoPro1 *main = start(true);
    QVERIFY(connectWithTokens(main, true));
    QCOMPARE(main->flickrConnectBtn->text(), QStringLiteral("DisConnect"));
    QVERIFY(m_browser.opened.isEmpty());
    clickRow(main->ListVewSets, 2);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && main->ListVewPhots2->topLevelItemCount() == 3, Generous);
    QCOMPARE(rowTexts(main->ListVewPhots2, 0), QStringList({"Apples", "Cheese", "Flowers"}));
    QCOMPARE(rowTexts(main->ListVewPhots2, 2), QStringList({"0 0", "-33.8688 151.2093", "0 0"}));
    QCOMPARE(rowTexts(main->ListVewPhots2, 3), QStringList({"", "food", "spring;tulip"}));
    clickRow(main->ListVewSets, 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && main->ListVewPhots2->topLevelItemCount() == 1, Generous);
    QCOMPARE(rowTexts(main->ListVewPhots2, 2), QStringList({"51.507351 -0.127758"}));
    QCOMPARE(rowTexts(main->ListVewPhots2, 3), QStringList({"boat;harbour"}));
    clickRow(main->ListVewPhots2, 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && !main->Image4->pixmap().isNull(), Generous);
    QCOMPARE(main->Image4->pixmap().toImage().pixelColor(2, 6), QColor(20, 120, 60));
    QCOMPARE(main->Label24->text(), QStringLiteral("Red boat"));
    QCOMPARE(main->Edit4->text(), QStringLiteral("Moored by the pier"));
    QCOMPARE(m_dialogs->errors, QStringList());
}

void TestCloudPages::flickrRowCells_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("location");
    QTest::newRow("C") << QLocale::c() << "51.5 -0.125";
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "51,5 -0,125";
}

// The location follows the user's number format; tags are joined without a trailing ";".
void TestCloudPages::flickrRowCells()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, location);
    QLocale::setDefault(locale);
    FlickrPhoto photo;
    photo.title = "Quay";
    photo.description = "Evening";
    photo.latitude = 51.5;
    photo.longitude = -0.125;
    photo.tags = QStringList{"a", "b c"};
    QCOMPARE(FlickrPage::rowCells(photo), QStringList({"Quay", "Evening", location, "a;b c"}));
}

// The upload goes into the chosen set; its row follows with location 0 0 and no tags.
void TestCloudPages::flickrFailedLookUpLeavesItsCellEmpty_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("cells");
    QTest::newRow("location") << "flickr.photos.geo.getLocation"
                              << "5311" << 2 << QStringList{"0 0", "", "0 0"};
    QTest::newRow("tags") << "flickr.tags.getListPhoto"
                          << "5312" << 3 << QStringList{"", "food", ""};
    // The set's listing gave the title and the description already.
    QTest::newRow("information") << "flickr.photos.getInfo"
                                 << "5311" << 1 << QStringList{"", "Aged", ""};
}

// One photo's look-up fails: every photo of the set is listed, that photo's cell stays empty
// (or as the listing gave it), and the failure is reported once.
void TestCloudPages::flickrFailedLookUpLeavesItsCellEmpty()
{
    QFETCH(QString, method);
    QFETCH(QString, photo);
    QFETCH(int, column);
    QFETCH(QStringList, cells);
    QLocale::setDefault(QLocale::c());
    TCorvanoPro1 *main = start(true);
    QVERIFY(connectWithTokens(main, true));
    QVERIFY(m_flickr->failMethod(method, photo));
    clickRow(main->ListVewSets, 2);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && m_dialogs->errors.size() == 1, Generous);
    QVERIFY2(m_dialogs->errors.first().contains("Not every detail of the set's photos") &&
                 m_dialogs->errors.first().contains("(code 105)"),
             qPrintable(m_dialogs->errors.first()));
    QCOMPARE(rowTexts(main->ListVewPhots2, 0), QStringList({"Apples", "Cheese", "Flowers"}));
    QCOMPARE(rowTexts(main->ListVewPhots2, column), cells);
}

void TestCloudPages::flickrUploadsIntoTheChosenSet()
{
    QLocale::setDefault(QLocale::c());
    TCorvanoPro1 *main = start(true);
    QVERIFY(connectWithTokens(main, true));
    click(main->flUploadBtn); // no set chosen: nothing happens
    QVERIFY(idle(main) && m_dialogs->notices.isEmpty() && m_dialogs->errors.isEmpty());
    QVERIFY(!openSendPhoto(main, "quay.png", QColor(230, 200, 20)).isEmpty());
    main->Edit3->setText("Yellow quay");
    clickRow(main->ListVewSets, 1);
    QTRY_VERIFY(idle(main));
    QCOMPARE(main->ListVewPhots2->topLevelItemCount(), 0);
    m_random->answers.enqueue(7);
    click(main->flUploadBtn);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && m_dialogs->notices.size() == 1, Generous);
    QCOMPARE(m_dialogs->notices.first(),
             QStringLiteral("quay.png successfully uploaded to flickr."));
    QVERIFY(QFileInfo::exists(main->DWNLDPICTPATH + "Sndtoflickr7.jpg"));
    QCOMPARE(main->ListVewPhots2->topLevelItemCount(), 1);
    const QTreeWidgetItem *row = main->ListVewPhots2->topLevelItem(0);
    QCOMPARE(row->text(0), QStringLiteral("quay.png"));
    QCOMPARE(row->text(1), QStringLiteral("Yellow quay"));
    QCOMPARE(row->text(2), QStringLiteral("0 0"));
    QCOMPARE(row->text(3), QString());
    // The service has it in that set.
    clickRow(main->ListVewSets, 0);
    QTRY_VERIFY(idle(main) && main->ListVewPhots2->topLevelItemCount() == 1);
    clickRow(main->ListVewSets, 1);
    QTRY_VERIFY(idle(main) && main->ListVewPhots2->topLevelItemCount() == 1);
    QCOMPARE(main->ListVewPhots2->topLevelItem(0)->text(1), QStringLiteral("Yellow quay"));
    QCOMPARE(m_dialogs->errors, QStringList());
}

// The photo went up but was not added to the chosen set: the message says exactly that (a
// second upload would make a second photo), and the set's list gets no row.
void TestCloudPages::flickrUploadedButNotAddedToTheSet()
{
    TCorvanoPro1 *main = start(true);
    QVERIFY(connectWithTokens(main, true));
    QVERIFY(!openSendPhoto(main, "quay.png", QColor(230, 200, 20)).isEmpty());
    clickRow(main->ListVewSets, 1);
    QTRY_VERIFY(idle(main));
    QVERIFY(m_flickr->failMethod(QStringLiteral("flickr.photosets.addPhoto")));
    m_random->answers.enqueue(9);
    click(main->flUploadBtn);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && m_dialogs->errors.size() == 1, Generous);
    const QString error = m_dialogs->errors.first();
    QVERIFY2(error.startsWith("quay.png was uploaded to Flickr, but it was not added to the set "
                              "Hills: ") &&
                 error.contains("(code 105)"),
             qPrintable(error));
    QVERIFY(!error.contains("not uploaded"));
    QVERIFY(m_dialogs->notices.isEmpty());
    QCOMPARE(main->ListVewPhots2->topLevelItemCount(), 0);
    QVERIFY(QFileInfo::exists(main->DWNLDPICTPATH + "Sndtoflickr9.jpg"));
}

void TestCloudPages::saveReceivedPhotoAs_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("autorun"); // received photos join the running show
    QTest::addColumn<QString>("error");
    QTest::newRow("no extension") << " kept "
                                  << "kept.jpg" << QByteArray("jpeg") << false << QString();
    QTest::newRow("png, joins the show") << "kept.png"
                                         << "kept.png" << QByteArray("png") << true << QString();
    QTest::newRow("unknown format")
        << "kept.xyz" << QString() << QByteArray() << true << "was not saved";
    QTest::newRow("cancelled") << QString() << QString() << QByteArray() << false << QString();
}

// Download saves the received photo under the chosen name, its format by the extension, and
// adds it to the running show when the option asks for it.
void TestCloudPages::saveReceivedPhotoAs()
{
    QFETCH(QString, answer);
    QFETCH(QString, saved);
    QFETCH(QByteArray, format);
    QFETCH(bool, autorun);
    QFETCH(QString, error);
    TCorvanoPro1 *main = start();
    if (autorun) {
        TabPages::reveal(main->CHKAUTOSLS);
        click(main->CHKAUTOSLS);
        QVERIFY(main->AUTORUN_FLG);
        main->TabControl1->setCurrentWidget(main->TabItem3);
    }
    QVERIFY(connectWithTokens(main, false));
    clickRow(main->ListVewAlbs, 0);
    QTRY_VERIFY(idle(main) && main->ListVewPhots->topLevelItemCount() == 3);
    clickRow(main->ListVewPhots, 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && !main->Image4->pixmap().isNull(), Generous);
    if (answer.isEmpty())
        m_dialogs->saveAnswers.enqueue(std::nullopt);
    else
        m_dialogs->saveAnswers.enqueue(answer.replace("kept", m_root->file("kept")));
    click(main->GDownloadBtn);
    QCOMPARE(m_dialogs->fileRequests.size(), 1);
    const FileDialogRequest request = m_dialogs->fileRequests.last();
    QCOMPARE(request.title, QStringLiteral("Save Photo from Social Network"));
    QCOMPARE(request.filterIndex, 3);
    QCOMPARE(request.fileName, QStringLiteral("Seaside.jpg"));
    QCOMPARE(request.filter, main->WKFILTER);
    if (!error.isEmpty()) {
        QCOMPARE(m_dialogs->errors.size(), 1);
        QVERIFY2(m_dialogs->errors.first().contains(error), qPrintable(m_dialogs->errors.first()));
    } else {
        QCOMPARE(m_dialogs->errors, QStringList());
    }
    // Nothing was there under the name: nothing to ask.
    QCOMPARE(m_dialogs->questions, QStringList());
    if (saved.isEmpty()) {
        QCOMPARE(main->Label24->text(), QStringLiteral("Seaside.jpg"));
        QCOMPARE(main->session().PICTURE_CTN(), 0);
        return;
    }
    const QString path = m_root->file(saved);
    QCOMPARE(main->Label24->text(), path);
    QImageReader reader(path);
    QCOMPARE(reader.format(), format);
    const QImage written = reader.read();
    QCOMPARE(written.size(), QSize(8, 8));
    const QColor centre = written.pixelColor(4, 4);
    QVERIFY(qAbs(centre.red() - 200) < 12 && qAbs(centre.green() - 40) < 12);
    QCOMPARE(main->session().PICTURE_CTN(), autorun ? 1 : 0);
    if (autorun)
        QCOMPARE(main->session().playlist().PICTURE_ARR[0], path);
}

void TestCloudPages::saveOverAFileAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<bool>("link"); // the name is a link to a file elsewhere
    QTest::newRow("No keeps the file") << false << false;
    QTest::newRow("Yes replaces it") << true << false;
    QTest::newRow("No keeps what a link points at") << false << true;
}

// Download over a file that is there asks first: No leaves its bytes and says so on the status
// line, Yes writes the received photo in its place.
void TestCloudPages::saveOverAFileAsksFirst()
{
    QFETCH(bool, yes);
    QFETCH(bool, link);
    const QString earlier = m_root->file("earlier.jpg");
    const QByteArray earlierBytes =
        PictureFiles::encode(PictureFiles::twoHalves({8, 8}, Qt::blue, Qt::blue), "JPG");
    QVERIFY(PictureFiles::write(earlier, earlierBytes));
    const QString path = link ? m_root->file("kept.jpg") : earlier;
    if (link)
        QVERIFY(QFile::link(earlier, path));
    TCorvanoPro1 *main = start();
    QVERIFY(connectWithTokens(main, false));
    clickRow(main->ListVewAlbs, 0);
    QTRY_VERIFY(idle(main) && main->ListVewPhots->topLevelItemCount() == 3);
    clickRow(main->ListVewPhots, 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle(main) && !main->Image4->pixmap().isNull(), Generous);
    m_dialogs->saveAnswers.enqueue(path);
    m_dialogs->askAnswers.enqueue(yes);
    click(main->GDownloadBtn);
    QCOMPARE(m_dialogs->questions,
             QStringList{"File: " + path + " AlreadyExists. Do you want to Replace the File ?"});
    QCOMPARE(m_dialogs->errors, QStringList());
    if (!yes) {
        QCOMPARE(fileContents(earlier), earlierBytes);
        QCOMPARE(main->Label24->text(), QStringLiteral("Seaside.jpg"));
        QVERIFY2(main->Label7->text().contains(path) &&
                     main->Label7->text().contains(QStringLiteral("not saved")),
                 qPrintable(main->Label7->text()));
        return;
    }
    QCOMPARE(main->Label24->text(), path);
    const QImage written(path);
    QCOMPARE(written.size(), QSize(8, 8));
    const QColor centre = written.pixelColor(4, 4);
    QVERIFY(qAbs(centre.red() - 200) < 12 && qAbs(centre.green() - 40) < 12);
}

void TestCloudPages::boxesOpenFromTheEventLoop_data()
{
    QTest::addColumn<bool>("flickr");
    QTest::addColumn<QString>("action"); // after which reply the box comes
    QTest::addColumn<bool>("notice");    // else an error report
    QTest::newRow("google, connecting fails") << false << "connect" << false;
    QTest::newRow("flickr, connecting fails") << true << "connect" << false;
    QTest::newRow("google, listing fails") << false << "list" << false;
    QTest::newRow("flickr, listing fails") << true << "list" << false;
    QTest::newRow("google, uploaded") << false << "upload" << true;
    QTest::newRow("flickr, uploaded") << true << "upload" << true;
}

// A box that follows a service's answer opens from the event loop, once the reply's own
// handler has returned: the box is held open until every reply is gone, which a reply whose
// handler is still running never is.
void TestCloudPages::boxesOpenFromTheEventLoop()
{
    QFETCH(bool, flickr);
    QFETCH(QString, action);
    QFETCH(bool, notice);
    FakeService &service = *(flickr ? m_flickr : m_google);
    TCorvanoPro1 *main = start(flickr);
    QTreeWidget *albums = flickr ? main->ListVewSets : main->ListVewAlbs;
    if (action == QLatin1String("connect")) {
        if (flickr)
            writeFlickrTokens("stored-token", "stored-secret");
        else
            writeGoogleTokens("stored-access", 3600);
    } else {
        QVERIFY(connectWithTokens(main, flickr));
    }
    if (action == QLatin1String("upload")) {
        QVERIFY(!openSendPhoto(main, "beach.png", Qt::green).isEmpty());
        clickRow(albums, 0);
        QTRY_VERIFY(idle(main));
    } else {
        QVERIFY(service.setMode("status500"));
    }
    ReplyWatch watch;
    m_dialogs->holdLimit = Generous;
    m_dialogs->holdUntil = [&watch] { return watch.finished() > 0 && watch.allGone(); };
    if (action == QLatin1String("connect"))
        click(flickr ? main->flickrConnectBtn : main->GConnectBtn);
    else if (action == QLatin1String("list"))
        clickRow(albums, 1);
    else
        click(flickr ? main->flUploadBtn : main->GUploadBtn);
    QTRY_VERIFY_WITH_TIMEOUT(
        idle(main) && m_dialogs->errors.size() + m_dialogs->notices.size() == 1, Generous);
    QCOMPARE((notice ? m_dialogs->notices : m_dialogs->errors).size(), 1);
    // That box took the hold, and let go of it only once the replies were gone.
    QVERIFY(!m_dialogs->holdUntil);
    QCOMPARE(m_dialogs->unscripted, QStringList());
}

CORVANO_TEST_MAIN(TestCloudPages)
#include "tst_cloudpages.moc"
