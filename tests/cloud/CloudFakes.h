// SPDX-License-Identifier: GPL-3.0-or-later
// What the cloud tests share: the stand-ins' certificate authority, a stand-in service started
// from its script, the person at the browser, a request written by hand to the sign-in's
// listener, a connector test's fixture, and a callback's outcome.
#pragma once

#include "platform/services/AppSettings.h"
#include "platform/services/SystemServices.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QVariantMap>

#include <memory>
#include <optional>

inline const QByteArray kAgent =
    QByteArrayLiteral("Mozilla/5.001 (windows; U; NT4.0; en-US; rv:1.0) Gecko/25250101");

// The stand-ins serve https with a certificate of a CA made once a run (make-test-ca beside the
// scripts): ca.pem, server.pem and server.key in this folder; empty when it could not be made.
inline QString testCaFolder()
{
    static QTemporaryDir folder;
    static const bool made = [] {
        QProcess make;
        make.start(QStringLiteral(CLOUD_TEST_DIR "/make-test-ca"), {folder.path()});
        return folder.isValid() && make.waitForFinished() &&
               make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
    }();
    return made ? folder.path() : QString();
}

// The CA file the program is told to trust (Cloud/CaFile).
inline QString testCaFile()
{
    return QDir(testCaFolder()).filePath(QStringLiteral("ca.pem"));
}

// The test's own requests to the stand-ins trust their CA too.
inline QSslConfiguration testTls()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslCertificate::fromPath(testCaFile()));
    return tls;
}

// A stand-in service on loopback: the script prints its port and serves https until killed.
class FakeService
{
public:
    bool start(const QString &script)
    {
        if (testCaFolder().isEmpty())
            return false;
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        // -B: the shared module beside the scripts leaves no compiled copy in the sources.
        m_process.setArguments({QStringLiteral("-B"), script, testCaFolder()});
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted())
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead())
                return false;
        }
        m_port = m_process.readLine().trimmed().toInt();
        return m_port > 0;
    }
    ~FakeService() { stop(); }
    // Ends the service: its port is closed, nothing listens there any more.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished();
    }
    QString base() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    // How the service's "ok" API behaves from now on: "status500", "malformed", "silent" (never
    // answers), "endless" (every list page announces another), or "" for as it should.
    bool setMode(const QString &mode) const
    {
        return !ask(QStringLiteral("/_mode?to=") + mode).isEmpty();
    }
    // The scheme of the picture addresses the service hands out from now on.
    bool setPictureScheme(const QString &scheme) const
    {
        return !ask(QStringLiteral("/_imagescheme?to=") + scheme).isEmpty();
    }
    // The Google stand-in only: the account is "new" (it lists no album, as the service lists
    // only the albums the program made) or "returning" (the program made Holiday, with three
    // photos, and Garden, empty). Its owner's own album is there either way, never listed.
    bool setAccount(const QString &account) const
    {
        return !ask(QStringLiteral("/_account?to=") + account).isEmpty();
    }
    // One step fails from now on, as the service does when it cannot answer, and the others
    // work: for Flickr a REST method for photo ("*": any), or "upload" for the upload itself
    // (code 105 either way); for Google a resource of its API, such as "/uploads" (HTTP status
    // 500). An empty method makes every step work again.
    bool failMethod(const QString &method, const QString &photo = QStringLiteral("*")) const
    {
        return !ask(method.isEmpty()
                        ? QStringLiteral("/_failmethod")
                        : QStringLiteral("/_failmethod?name=%1&photo=%2").arg(method, photo))
                    .isEmpty();
    }
    // The Google stand-in only: at most limit albums or photos a list page (0: as many as asked
    // for).
    bool setPageLimit(int limit) const
    {
        return !ask(QStringLiteral("/_pagelimit?to=%1").arg(limit)).isEmpty();
    }
    // The Flickr stand-in only: the SHA-256 of the bytes uploaded as photo id, in hex; empty
    // when it has no such upload.
    QByteArray uploadedDigest(const QString &id) const
    {
        return ask(QStringLiteral("/_uploaded?id=") + id).value("sha256").toString().toLatin1();
    }
    // How many requests the service has seen; -1 when it does not answer.
    int requestCount() const { return ask(QStringLiteral("/_count")).value("requests").toInt(-1); }
    // The Google stand-in only: token requests of grant type, album list pages served, albums
    // held, album photo pages served, photos an album holds; -1 when it does not answer.
    int grantCount(const QString &grant) const
    {
        const QJsonObject counts = ask(QStringLiteral("/_count"));
        return counts.isEmpty() ? -1 : counts.value("grants").toObject().value(grant).toInt(0);
    }
    int albumPages() const { return ask(QStringLiteral("/_count")).value("albumPages").toInt(-1); }
    int albumCount() const { return ask(QStringLiteral("/_count")).value("albums").toInt(-1); }
    int itemPages() const { return ask(QStringLiteral("/_count")).value("itemPages").toInt(-1); }
    int itemCount(const QString &albumId) const
    {
        return ask(QStringLiteral("/_count"))
            .value("albumItems")
            .toObject()
            .value(albumId)
            .toInt(-1);
    }

private:
    // The service's JSON answer to a control address; empty when it does not answer.
    QJsonObject ask(const QString &path) const
    {
        QNetworkAccessManager manager;
        QNetworkRequest request{QUrl(base() + path)};
        request.setSslConfiguration(testTls());
        QNetworkReply *reply = manager.get(request);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        const bool answered = finished.wait();
        reply->deleteLater();
        if (!answered || reply->error() != QNetworkReply::NoError)
            return {};
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    QProcess m_process;
    int m_port = 0;
};

// The person at the browser: gives consent (follows the service's redirect back to the loopback
// listener), or refuses it there. Like a browser it follows a redirect from the service's https
// to the listener's plain http on loopback.
class ScriptedBrowser final : public UrlOpener
{
public:
    enum class Step
    {
        Consent,
        Refused,
        Away // the page is opened and nobody answers it
    };

    bool open(const QUrl &url) override
    {
        opened.append(url);
        if (step == Step::Away)
            return true;
        QUrl target = url;
        const QUrlQuery query(url);
        const QUrl redirect(
            query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        if (step == Step::Refused) {
            target = redirect;
            QUrlQuery answer;
            answer.addQueryItem(QStringLiteral("error"), QStringLiteral("access_denied"));
            answer.addQueryItem(QStringLiteral("state"),
                                query.queryItemValue(QStringLiteral("state")));
            target.setQuery(answer);
        }
        visit(target);
        return true;
    }

    // Shows url, following up to three redirects; the last page's status and text follow.
    void visit(const QUrl &url, int hops = 0)
    {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, kAgent);
        request.setSslConfiguration(testTls());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = manager.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, hops] {
            reply->deleteLater();
            const QUrl next = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
            if (next.isValid() && hops < 3) {
                visit(reply->url().resolved(next), hops + 1);
                return;
            }
            lastStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            lastPage = QString::fromUtf8(reply->readAll());
            ++pagesShown;
        });
    }

    Step step = Step::Consent;
    QList<QUrl> opened;
    int pagesShown = 0;
    int lastStatus = 0;
    QString lastPage;
    QNetworkAccessManager manager;
};

// One request written by hand to the sign-in's listener, such as a browser would never send: to
// another Host, another path, or with an answer of another sign-in. What came back (or that the
// connection was refused) arrives from the event loop: wait for done.
class RawRequest
{
public:
    RawRequest(const QString &address, quint16 port, const QByteArray &request)
    {
        QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket,
                         [this, request] { m_socket.write(request); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket,
                         [this] { answer += m_socket.readAll(); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] { done = true; });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &m_socket,
                         [this](QAbstractSocket::SocketError error) {
                             refused = error == QAbstractSocket::ConnectionRefusedError;
                             if (m_socket.state() != QAbstractSocket::ConnectedState)
                                 done = true;
                         });
        m_socket.connectToHost(address, port);
    }

    // The answer's status line, such as "HTTP/1.1 400 Bad Request".
    QByteArray statusLine() const { return answer.left(answer.indexOf("\r\n")); }

    QByteArray answer;
    bool done = false;
    bool refused = false;

private:
    QTcpSocket m_socket;
};

Q_DECLARE_METATYPE(ScriptedBrowser::Step)

// What a connector's test works against: its stand-in and the scripted browser for the whole test
// case, and a fresh root folder for every test function.
class ConnectorFixture
{
public:
    ~ConnectorFixture() { setAppUrlOpener(nullptr); }

    // Once a test case: starts the stand-in; the browser takes the system's place.
    bool start(const QString &script)
    {
        setAppUrlOpener(&browser);
        return fake.start(script);
    }
    // Before each test function: an empty root folder, a browser that consents and has opened
    // nothing.
    bool renew()
    {
        m_root = std::make_unique<QTemporaryDir>();
        browser.step = ScriptedBrowser::Step::Consent;
        browser.opened.clear();
        return m_root->isValid();
    }
    void drop() { m_root.reset(); }

    QString root() const { return m_root->path(); }
    QString file(const QString &name) const { return QDir(root()).filePath(name); }

    // The root's Settings.ini: the defaults, pictures capped at 100000 bytes, the stand-ins' CA
    // trusted, then values (the service's addresses on the stand-in, its credentials, its
    // redirect port). Empty on success, else why the defaults could not be written.
    QString writeSettings(const QVariantMap &values) const
    {
        const AppSettings settings(root());
        if (const QString error = settings.ensureDefaults(); !error.isEmpty())
            return error;
        QVariantMap all{{"Cloud/MaxPictureBytes", 100000}, {"Cloud/CaFile", testCaFile()}};
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            all.insert(it.key(), it.value());
        setValues(settings.fileName(), all);
        return {};
    }
    // Sets values in the root's INI file name (a token file).
    void writeIni(const QString &name, const QVariantMap &values) const
    {
        setValues(file(name), values);
    }

    FakeService fake;
    ScriptedBrowser browser;

private:
    static void setValues(const QString &path, const QVariantMap &values)
    {
        QSettings ini(path, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            ini.setValue(it.key(), it.value());
    }

    std::unique_ptr<QTemporaryDir> m_root;
};

// The program's clock while it lives, moved by the test by hand.
class HandClock final : public Clock
{
public:
    explicit HandClock(const QDateTime &at) : current(at) { setAppClock(this); }
    ~HandClock() override { setAppClock(nullptr); }
    QDateTime now() const override { return current; }
    QDateTime current;
};

// One callback's value and how often it ran.
template <typename T> struct Outcome
{
    std::optional<T> value;
    int calls = 0;
    auto receiver()
    {
        return [this](const T &v) {
            ++calls;
            value = v;
        };
    }
};
