// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pop3TestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The uid and gid that the userdb in the generated configuration gives the mail user; the maildir
// must belong to them.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Binds an ephemeral loopback port, then frees it when probe goes out of scope, so another process
// may take the port before Dovecot binds it. Returns 0 when no bind succeeds.
int freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// Inside the private network namespace the well-known port is ours; another test of the same
// run may hold it for a moment.
bool waitUntilBindable(int port, int ms)
{
    // Polls every 50 ms with a throwaway listener until a bind succeeds or ms run out. At least
    // one attempt is made, even with ms of 0.
    QDeadlineTimer deadline(ms);
    do {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
            return true;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return false;
}

// A port answers once a TCP connect succeeds within 200 ms; nothing is read or written.
bool answers(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return socket.waitForConnected(200);
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // True only when every byte was written; WriteOnly truncates an existing file.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Gives path and everything below it, hidden entries included, to nobody:nogroup, recursing into
// folders. It stops at the first failure, and chown to another owner needs root.
bool chownTree(const QString &path)
{
    if (::chown(QFile::encodeName(path).constData(), kNobody, kNogroup) != 0)
        return false;
    const QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir()
                ? !chownTree(entry.filePath())
                : ::chown(QFile::encodeName(entry.filePath()).constData(), kNobody, kNogroup) != 0)
            return false;
    }
    return true;
}

// One CA and its certificates for the whole test program: making keys is the slow part.
QString testCaFolder(QString *error)
{
    // Static, so the CA is made once, on the first call, and its folder lives until the program
    // exits. made holds the error text, empty on success, and later calls return that same result
    // without trying again.
    static QTemporaryDir folder;
    static QString made = [] {
        if (!folder.isValid())
            return QStringLiteral("no temporary folder for the CA");
        QProcess ca;
        ca.start(QStringLiteral(MAIL_SUPPORT_DIR "/make-test-ca"), {folder.path()});
        if (!ca.waitForFinished(60000) || ca.exitCode() != 0)
            return QStringLiteral("make-test-ca failed: ") +
                   QString::fromUtf8(ca.readAllStandardError());
        return QString();
    }();
    *error = made;
    // On failure the returned path is empty and error holds the reason.
    return made.isEmpty() ? folder.path() : QString();
}

} // namespace

Pop3TestServer::Pop3TestServer(Certificate certificate, TlsPort tlsPort)
    : m_certificate(certificate), m_wantedTlsPort(tlsPort)
{
}

Pop3TestServer::~Pop3TestServer()
{
    // Asks Dovecot to stop, waits up to 10 s, then kills it and waits up to 5 s more.
    if (m_dovecot.state() != QProcess::NotRunning) {
        m_dovecot.terminate();
        if (!m_dovecot.waitForFinished(10000)) {
            m_dovecot.kill();
            m_dovecot.waitForFinished(5000);
        }
    }
}

bool Pop3TestServer::fail(const QString &why)
{
    m_error = why;
    return false;
}

QString Pop3TestServer::caFile() const
{
    QString unused;
    // The error is ignored; if the CA could not be made, this yields just "/ca.pem".
    return testCaFolder(&unused) + QStringLiteral("/ca.pem");
}

MailServer Pop3TestServer::server(int port) const
{
    MailServer server;
    server.host = QStringLiteral("localhost");
    server.port = port;
    server.user = user();
    server.password = password();
    server.caFile = caFile();
    server.timeoutSeconds = 30;
    return server;
}

int Pop3TestServer::messagesOnServer() const
{
    int count = 0;
    // Counts files in both cur and new; tmp is not counted.
    for (const char *sub : {"mail/cur", "mail/new"})
        count += static_cast<int>(
            QDir(m_dir.filePath(QString::fromLatin1(sub))).entryList(QDir::Files).size());
    return count;
}

QByteArray Pop3TestServer::simpleMessage(int index, const QByteArray &bodyLine)
{
    const QByteArray n = QByteArray::number(index);
    // Minutes and seconds of the Date come from index, so indexes 0..3599 get distinct times:
    // index 75 gives 10:01:15.
    QByteArray message = "From: Sender " + n + " <sender" + n +
                         "@example.com>\n"
                         "To: Alice <alice@example.com>\n"
                         "Subject: Message " +
                         n +
                         "\n"
                         "Date: Sun, 13 Dec 2026 10:" +
                         QByteArray::number(index / 60 % 60).rightJustified(2, '0') + ":" +
                         QByteArray::number(index % 60).rightJustified(2, '0') +
                         " +0100\n"
                         "Message-ID: <" +
                         n +
                         "@mail.example.com>\n"
                         "MIME-Version: 1.0\n"
                         "Content-Type: text/plain; charset=utf-8\n"
                         "\n"
                         "Body of message " +
                         n + "\n";
    if (!bodyLine.isEmpty())
        message += bodyLine + "\n";
    return message;
}

bool Pop3TestServer::start(const QList<QByteArray> &messages)
{
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString root = m_dir.path();
    // Dovecot's mail process runs as nobody and must reach the maildir.
    QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther);
    QString caError;
    const QString caFolder = testCaFolder(&caError);
    if (caFolder.isEmpty())
        return fail(caError);

    // Dovecot's base and state folders and the three maildir folders, made before the messages are
    // written into cur.
    for (const char *sub : {"run", "state", "mail/cur", "mail/new", "mail/tmp"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    // Maildir file names that sort in the given order; Dovecot numbers them so.
    for (int i = 0; i < messages.size(); ++i) {
        // Message i = 0 becomes "mail/cur/1700000000.M1P1.corvano-test:2,S"; the ":2,S" suffix is
        // the maildir flag for a seen message.
        const QString name =
            QStringLiteral("mail/cur/%1.M%2P1.corvano-test:2,S").arg(1700000000 + i).arg(i + 1);
        if (!writeFile(m_dir.filePath(name), messages.at(i)))
            return fail(QStringLiteral("cannot write ") + name);
    }
    if (!chownTree(m_dir.filePath(QStringLiteral("mail"))))
        return fail(QStringLiteral("cannot give the maildir to nobody (the tests run as root)"));
    // A passwd-file line: user, {PLAIN} password, then the remaining empty fields.
    const QByteArray passwd = user().toUtf8() + ":{PLAIN}" + password().toUtf8() + "::::::\n";
    if (!writeFile(m_dir.filePath(QStringLiteral("passwd")), passwd))
        return fail(QStringLiteral("cannot write the password file"));

    m_plainPort = freeLoopbackPort();
    // Checked after the plain port is picked, so WellKnown outside the namespace fails even when a
    // port was found.
    if (m_wantedTlsPort == TlsPort::WellKnown && !qEnvironmentVariableIsSet("CORVANO_IN_NETNS"))
        return fail(QStringLiteral("port 995 is used only inside a private network namespace"));
    const bool tls = m_certificate != Certificate::None;
    // No TLS port without TLS, 995 for WellKnown, else a free one.
    m_tlsPort = !tls ? 0 : m_wantedTlsPort == TlsPort::WellKnown ? 995 : freeLoopbackPort();
    if (m_plainPort == 0 || (tls && m_tlsPort == 0))
        return fail(QStringLiteral("no free loopback port"));
    // Base name of the certificate and key files in the CA folder; for Certificate::None the lines
    // that use it are removed below.
    const QString certificate = m_certificate == Certificate::Localhost ? QStringLiteral("server")
                                                                        : QStringLiteral("other");
    // %1 is the root folder, %2 the certificate name, %3 the plain port, %4 the TLS port and %5
    // the CA folder; arg() fills the lowest remaining number first.
    QString conf = QStringLiteral(R"(base_dir = %1/run
state_dir = %1/state
log_path = %1/dovecot.log
protocols = pop3
listen = 127.0.0.1
ssl = yes
ssl_cert = <%5/%2.pem
ssl_key = <%5/%2.key
disable_plaintext_auth = yes
auth_mechanisms = plain
passdb {
  driver = passwd-file
  args = scheme=PLAIN %1/passwd
}
userdb {
  driver = static
  args = uid=65534 gid=65534 home=%1/mail
}
mail_location = maildir:%1/mail
first_valid_uid = 1
service pop3-login {
  inet_listener pop3 {
    port = %3
  }
  inet_listener pop3s {
    port = %4
    ssl = yes
  }
}
)")
                       .arg(root, certificate)
                       .arg(m_plainPort)
                       .arg(m_tlsPort)
                       .arg(caFolder);
    if (!tls) {
        // Port 0 turns the TLS listener off.
        conf.replace(QRegularExpression(QStringLiteral("ssl = yes\nssl_cert.*\nssl_key.*\n"
                                                       "disable_plaintext_auth = yes")),
                     QStringLiteral("ssl = no\ndisable_plaintext_auth = no"));
        // The pop3s listener keeps only its zero port.
        conf.replace(QStringLiteral("port = 0\n    ssl = yes"), QStringLiteral("port = 0"));
    }
    const QString confPath = m_dir.filePath(QStringLiteral("dovecot.conf"));
    if (!writeFile(confPath, conf.toUtf8()))
        return fail(QStringLiteral("cannot write the Dovecot configuration"));

    // Up to 20 starts, because each lost race for a port makes Dovecot exit.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Port 995 is fixed, so the loop waits for it to come free instead of picking another one.
        if (m_tlsPort == 995 && !waitUntilBindable(995, 30000))
            return fail(QStringLiteral("port 995 stays taken"));
        m_dovecot.setProcessChannelMode(QProcess::MergedChannels);
        m_dovecot.start(QStringLiteral("dovecot"),
                        {QStringLiteral("-c"), confPath, QStringLiteral("-F")});
        if (!m_dovecot.waitForStarted(10000))
            return fail(QStringLiteral("dovecot does not start: ") + m_dovecot.errorString());
        QDeadlineTimer ready(20000);
        // Polls every 20 ms for up to 20 s while Dovecot runs. With no TLS, only the plain port
        // must answer.
        while (m_dovecot.state() == QProcess::Running && !ready.hasExpired()) {
            if (answers(m_plainPort) && (m_tlsPort == 0 || answers(m_tlsPort)))
                return true;
            QThread::msleep(20);
        }
        // A Dovecot that runs but does not answer is not retried.
        if (m_dovecot.state() == QProcess::Running)
            return fail(QStringLiteral("dovecot does not answer on its ports"));
        // Another test took the port between the check and the start: once more.
        m_dovecot.waitForFinished(1000);
    }
    // Reached after 20 exits; the merged output shows Dovecot's last complaint.
    return fail(QStringLiteral("dovecot stopped: ") + QString::fromUtf8(m_dovecot.readAll()));
}
