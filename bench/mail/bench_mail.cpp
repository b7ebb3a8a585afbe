// SPDX-License-Identifier: GPL-3.0-or-later
// Receiving on loopback: the newest 1,000 of 1,000 messages of about 50 KB from a real Dovecot,
// listed through MailReceiver (TOP n 0, LIST n, RETR n each, on one STLS session, every message's
// headers read by the MIME parser and its parts looked at for the attachment mark), against one
// curl process sending the same commands over one connection to the same server in the same
// run. The anchor is the curl tool rather than a hand-written libcurl loop: it is the reference
// client users and admins compare with, and its connection reuse across the URLs of one run is
// the tool's own. Optional argument: the number of messages (for a quick check).
#include "mail/MailReceiver.h"
#include "platform/mailwire/Pop3Client.h"

#include "Pop3TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray bodyOfAbout(int bytes)
{
    QByteArray body;
    const QByteArray line = QByteArray(76, 'm') + '\n';
    while (body.size() + line.size() <= bytes)
        body += line;
    return body;
}

// The curl configuration for the listing's commands: one URL group per command, run in order on
// the connection the first one opens.
QByteArray curlConfig(const Pop3TestServer &server, int count, int first)
{
    const QByteArray base = "pop3://localhost:" + QByteArray::number(server.plainPort()) + "/";
    QByteArray config;
    const QByteArray common = "ssl-reqd\ncacert = \"" + server.caFile().toUtf8() + "\"\nuser = \"" +
                              Pop3TestServer::user().toUtf8() + ':' +
                              Pop3TestServer::password().toUtf8() + "\"\nsilent\nshow-error\n" +
                              "output = /dev/null\n";
    const auto group = [&](const QByteArray &url, const QByteArray &request, bool noBody) {
        if (!config.isEmpty())
            config += "next\n";
        config += common + "url = \"" + url + "\"\n";
        if (!request.isEmpty())
            config += "request = \"" + request + "\"\n";
        if (noBody)
            config += "head\n";
    };
    group(base, "NOOP", true);
    group(base, "STAT", true);
    for (int n = first; n <= count; ++n) {
        const QByteArray number = QByteArray::number(n);
        group(base, "TOP " + number + " 0", false);
        group(base, "LIST " + number, true);
        group(base + number, QByteArray(), false);
    }
    return config;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 1000;
    const int messageBytes = 50 * 1024;

    Pop3TestServer server;
    QList<QByteArray> messages;
    messages.reserve(count);
    for (int i = 1; i <= count; ++i)
        messages.append(Pop3TestServer::simpleMessage(i, bodyOfAbout(messageBytes)));
    if (!server.start(messages)) {
        std::fprintf(stderr, "bench_mail: %s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("messages: %d of about %d KB, newest %d listed, STLS on a loopback Dovecot\n",
                count, messageBytes / 1024, count);

    // Dovecot starts its login and authentication processes with the first connection: one
    // untimed login first, so that neither side pays for that.
    {
        Pop3Client warmUp;
        const Pop3Connected link =
            warmUp.connect(server.server(server.plainPort()), MailTls::Required);
        if (!link.ok()) {
            std::fprintf(stderr, "bench_mail: %s\n", qPrintable(link.error));
            return 1;
        }
    }

    // The listing through the receiving session.
    qint64 firstHeadersMs = -1;
    qint64 listingMs = -1;
    int listed = 0;
    QString failure;
    {
        MailReceiver receiver;
        QElapsedTimer clock;
        QObject::connect(&receiver, &MailReceiver::headersListed, &app, [&] {
            if (firstHeadersMs < 0)
                firstHeadersMs = clock.elapsed();
            ++listed;
        });
        QObject::connect(&receiver, &MailReceiver::listingFinished, &app, [&] {
            listingMs = clock.elapsed();
            app.quit();
        });
        QObject::connect(&receiver, &MailReceiver::failed, &app, [&](const QString &message) {
            failure = message;
            app.quit();
        });
        clock.start();
        receiver.receive(server.server(server.plainPort()), count);
        app.exec();
    }
    if (!failure.isEmpty() || listed != count) {
        std::fprintf(stderr, "bench_mail: listing failed (%d listed): %s\n", listed,
                     qPrintable(failure));
        return 1;
    }

    // The same commands from curl.
    QTemporaryDir dir;
    const QString configPath = dir.filePath(QStringLiteral("listing.curlrc"));
    {
        QFile config(configPath);
        if (!config.open(QIODevice::WriteOnly) || config.write(curlConfig(server, count, 1)) < 0) {
            std::fprintf(stderr, "bench_mail: cannot write the curl configuration\n");
            return 1;
        }
        config.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer curlClock;
    curlClock.start();
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("--disable"), QStringLiteral("--config"), configPath});
    if (!curl.waitForFinished(-1) || curl.exitCode() != 0) {
        std::fprintf(stderr, "bench_mail: curl failed (exit %d)\n", curl.exitCode());
        return 1;
    }
    const qint64 curlMs = qMax<qint64>(1, curlClock.elapsed());

    std::printf("first headersListed: %lld ms\n", static_cast<long long>(firstHeadersMs));
    std::printf("listing (MailReceiver, parsed): %lld ms, %.2f ms a message\n",
                static_cast<long long>(listingMs), double(listingMs) / count);
    std::printf("curl (one process, same commands, one connection): %lld ms\n",
                static_cast<long long>(curlMs));
    std::printf("listing/curl: %.2f\n", double(listingMs) / double(curlMs));
    return 0;
}
