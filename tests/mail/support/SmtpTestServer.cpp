// SPDX-License-Identifier: GPL-3.0-or-later
#include "SmtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");
QString supportFile(const char *name)
{
    return QStringLiteral(MAIL_SUPPORT_DIR "/") + QLatin1String(name);
}
} // namespace

// Every failure sets m_error and returns early, leaving m_ports empty. Unlike Pop3TestServer, each
// instance makes its own CA in its own folder.
SmtpTestServer::SmtpTestServer(bool onPort465)
{
    QProcess ca;
    ca.start(QStringLiteral("bash"),
             {supportFile("make-test-ca"), m_dir.filePath(QStringLiteral("ca"))});
    // Fails on a timeout after 120 s, a crash or a non-zero exit code.
    if (!ca.waitForFinished(120000) || ca.exitStatus() != QProcess::NormalExit ||
        ca.exitCode() != 0) {
        m_error = QStringLiteral("make-test-ca failed: ") +
                  QString::fromLocal8Bit(ca.readAllStandardError());
        return;
    }
    QDir(m_dir.path()).mkpath(QStringLiteral("out"));
    // Inside the tests' own network namespace the implicit-TLS server may take its real port.
    const QString implicitPort = onPort465 && qEnvironmentVariableIsSet("CORVANO_IN_NETNS")
                                     ? QStringLiteral("465")
                                     : QStringLiteral("0");
    // The script's stderr goes to the test's stderr; its stdout carries the ready line read below.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(kPython,
                    {supportFile("smtp-test-server"), QStringLiteral("--certs"),
                     m_dir.filePath(QStringLiteral("ca")), QStringLiteral("--out"),
                     m_dir.filePath(QStringLiteral("out")), QStringLiteral("--user"), user(),
                     QStringLiteral("--password"), password(), QStringLiteral("--implicit-port"),
                     implicitPort, QStringLiteral("--size-limit"), QString::number(sizeLimit())});
    // Waits for the first complete stdout line, each wait allowing up to 60 s.
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(60000)) {
            // Tells an exited script from one that never produced a line in time.
            m_error =
                m_process.state() == QProcess::NotRunning
                    ? QStringLiteral("smtp-test-server exited with code %1")
                          .arg(m_process.exitCode())
                    : QStringLiteral("smtp-test-server did not start: ") + m_process.errorString();
            return;
        }
    }
    // The expected form is "ready" followed by name=port words: "ready x=2525 y=2526" maps x to
    // 2525 and y to 2526.
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    const QStringList words = line.split(u' ');
    if (words.value(0) != QStringLiteral("ready")) {
        m_error = QStringLiteral("smtp-test-server said: ") + line;
        return;
    }
    // A word without '=' maps to port 0, because toInt() of an empty string is 0.
    for (const QString &word : words.mid(1))
        m_ports.insert(word.section(u'=', 0, 0), word.section(u'=', 1).toInt());
}

SmtpTestServer::~SmtpTestServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing stdin is the only stop request sent; after 30 s the process is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

MailServer SmtpTestServer::server(const QString &name, bool login) const
{
    MailServer server;
    server.host = QStringLiteral("127.0.0.1");
    // port(name) looks up the ports read from the ready line.
    server.port = port(name);
    server.caFile = caFile();
    server.login = login;
    server.user = user();
    server.password = password();
    server.timeoutSeconds = 30;
    return server;
}

QList<ReceivedMail> SmtpTestServer::received() const
{
    QDir out(m_dir.filePath(QStringLiteral("out")));
    QStringList names = out.entryList({QStringLiteral("*.json")}, QDir::Files);
    // Files are ordered by the number before the first dot, so "10.json" follows "9.json" rather
    // than "1.json".
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return a.section(u'.', 0, 0).toInt() < b.section(u'.', 0, 0).toInt();
    });
    QList<ReceivedMail> mails;
    for (const QString &name : std::as_const(names)) {
        QFile file(out.filePath(name));
        // An unreadable file is skipped.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Invalid JSON yields an empty object, whose mail is still appended with empty fields.
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        ReceivedMail mail;
        mail.server = o.value(QStringLiteral("server")).toString();
        mail.mailFrom = o.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue &v : o.value(QStringLiteral("rcpt_tos")).toArray())
            mail.rcptTos << v.toString();
        mail.tls = o.value(QStringLiteral("tls")).toBool();
        mail.authenticated = o.value(QStringLiteral("authenticated")).toBool();
        mail.mechanism = o.value(QStringLiteral("mechanism")).toString();
        // The message bytes are stored base64-encoded in the JSON.
        mail.data = QByteArray::fromBase64(o.value(QStringLiteral("data")).toString().toLatin1());
        mails << mail;
    }
    return mails;
}

// Feeds the message to the read-message script on stdin and returns its stdout parsed as a JSON
// object. A timeout after 120 s, a non-zero exit or output that is not a JSON object gives an
// empty object.
QJsonObject readWithPython(const QByteArray &message)
{
    QProcess reader;
    reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    reader.start(kPython, {supportFile("read-message")});
    reader.write(message);
    reader.closeWriteChannel();
    if (!reader.waitForFinished(120000) || reader.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}
