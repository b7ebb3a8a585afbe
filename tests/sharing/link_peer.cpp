// SPDX-License-Identifier: GPL-3.0-or-later
// A link endpoint in a process of its own, for tests that need a peer which can vanish or lives
// in another network namespace. It enables a manager "Corvano" and one profile, reports on
// stdout, and ends when stdin closes.
//   link_peer --folder DIR --port P --targets "ADDR ..." --text TEXT [--password PW]
//             [--peer-timeout MS] [--stop-receiving-after BYTES]
//             [--send FILE [--show NAME | --description TEXT] [--vanish-after BYTES]
//              [--stop-after BYTES]]
// Lines: "ready <manager> <profile> <port>", "received <size> <sha256> <description>",
// with --send: "found <n>", then "sent" or "failed <reason>", and the process ends at once.
// The file goes as a photo ("Picture..."), as the package of show NAME ("File" NAME "^|^" and
// the receiver's profile text) or under the description TEXT. With --vanish-after the process
// dies without a word once that many bytes are on their way, as a sender that is killed; with
// --stop-after it stops itself (SIGSTOP) there instead, as a sender that hangs, and with
// --stop-receiving-after it stops once that many bytes of a stream have come in, as a receiver
// that hangs. A stopped peer goes on only when the test sends it SIGCONT, or is killed.
#include "platform/link/LinkSettings.h"
#include "sharing/TetheringAppProfile.h"
#include "sharing/TetheringManager.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption folder(QStringLiteral("folder"), {}, QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("port"));
    const QCommandLineOption targets(QStringLiteral("targets"), {}, QStringLiteral("list"));
    const QCommandLineOption text(QStringLiteral("text"), {}, QStringLiteral("text"));
    const QCommandLineOption password(QStringLiteral("password"), {}, QStringLiteral("pw"),
                                      QStringLiteral("7412"));
    const QCommandLineOption send(QStringLiteral("send"), {}, QStringLiteral("file"));
    const QCommandLineOption show(QStringLiteral("show"), {}, QStringLiteral("name"));
    const QCommandLineOption description(QStringLiteral("description"), {}, QStringLiteral("text"));
    const QCommandLineOption vanish(QStringLiteral("vanish-after"), {}, QStringLiteral("bytes"));
    const QCommandLineOption stop(QStringLiteral("stop-after"), {}, QStringLiteral("bytes"));
    const QCommandLineOption stopReceiving(QStringLiteral("stop-receiving-after"), {},
                                           QStringLiteral("bytes"));
    const QCommandLineOption peerTimeout(QStringLiteral("peer-timeout"), {}, QStringLiteral("ms"));
    parser.addOptions({folder, port, targets, text, password, send, show, description, vanish, stop,
                       stopReceiving, peerTimeout});
    parser.process(app);

    LinkSettings settings;
    settings.keyFolder = parser.value(folder);
    QDir().mkpath(settings.keyFolder);
    settings.discoveryPort = quint16(parser.value(port).toUInt());
    settings.discoveryTargets = parseLinkTargets(parser.value(targets));
    settings.heartbeatInterval = 200;
    if (parser.isSet(peerTimeout))
        settings.peerTimeout = parser.value(peerTimeout).toInt();

    TetheringManager manager;
    manager.setText(QStringLiteral("Corvano"));
    manager.setLinkSettings(settings);
    const QString secret = parser.value(password);
    QObject::connect(
        &manager, &TetheringManager::OnRequestManagerPassword, &manager,
        [secret](const QString &, QString &answer) { answer = secret; }, Qt::DirectConnection);
    TetheringAppProfile profile(manager);
    profile.setText(parser.value(text));
    QObject::connect(&profile, &TetheringAppProfile::OnResourceReceived, &profile,
                     [](const TetheringResource &resource) {
                         QFile file(resource.fileName);
                         QCryptographicHash hash(QCryptographicHash::Sha256);
                         if (file.open(QIODevice::ReadOnly))
                             hash.addData(&file);
                         say(QStringLiteral("received %1 %2 %3")
                                 .arg(resource.size)
                                 .arg(QString::fromLatin1(hash.result().toHex()), resource.Hint));
                     });
    const qint64 stopReceivingAfter = parser.value(stopReceiving).toLongLong();
    if (stopReceivingAfter > 0)
        QObject::connect(&profile, &TetheringAppProfile::OnReceiveProgress, &profile,
                         [stopReceivingAfter](const TetheringResource &, qint64 received) {
                             static bool stopped = false;
                             if (received >= stopReceivingAfter && !std::exchange(stopped, true)) {
                                 say(QStringLiteral("stopping"));
                                 ::raise(SIGSTOP);
                             }
                         });
    const QString error = manager.setEnabled(true);
    if (!error.isEmpty()) {
        say(QStringLiteral("failed ") + error);
        return 1;
    }
    profile.setEnabled(true);
    say(QStringLiteral("ready %1 %2 %3")
            .arg(manager.Identifier(), profile.Identifier())
            .arg(manager.StreamPort()));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &app] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });

    // Outlive the handlers below, which run from the event loop.
    const QString fileName = parser.value(send);
    int rounds = 0;
    if (parser.isSet(send)) {
        QObject::connect(&manager, &TetheringManager::OnEndManagersDiscovery, &manager,
                         [&](const QList<TetheringManagerInfo> &found) {
                             if (found.isEmpty() && ++rounds < 20) {
                                 manager.DiscoverManagers(500);
                                 return;
                             }
                             say(QStringLiteral("found %1").arg(found.size()));
                             for (const TetheringManagerInfo &info : found) {
                                 if (info.ManagerText == QLatin1String("Corvano"))
                                     manager.PairManager(info);
                             }
                         });
        QObject::connect(
            &manager, &TetheringManager::OnEndProfilesDiscovery, &manager,
            [&](const QList<TetheringProfileInfo> &profiles) {
                for (const TetheringProfileInfo &remote : profiles) {
                    if (!remote.ProfileText.startsWith(u"CorvanoApp1") || !profile.Connect(remote))
                        continue;
                    const QString hint =
                        parser.isSet(show) ? QStringLiteral("File") + parser.value(show) +
                                                 QStringLiteral("^|^") + remote.ProfileText
                        : parser.isSet(description)
                            ? parser.value(description)
                            : QStringLiteral("Picture") + remote.ProfileText + u'|';
                    profile.SendStream(remote, hint, fileName);
                    return;
                }
            });
        const qint64 vanishAfter = parser.value(vanish).toLongLong();
        if (vanishAfter > 0)
            QObject::connect(&profile, &TetheringAppProfile::OnSendProgress, &app,
                             [vanishAfter](qint64 sent, qint64) {
                                 if (sent >= vanishAfter)
                                     ::_exit(3);
                             });
        const qint64 stopAfter = parser.value(stop).toLongLong();
        if (stopAfter > 0)
            QObject::connect(&profile, &TetheringAppProfile::OnSendProgress, &app,
                             [stopAfter](qint64 sent, qint64) {
                                 static bool stopped = false;
                                 if (sent >= stopAfter && !std::exchange(stopped, true)) {
                                     say(QStringLiteral("stopping"));
                                     ::raise(SIGSTOP);
                                 }
                             });
        QObject::connect(&profile, &TetheringAppProfile::OnSendFinished, &app,
                         [&app](const QString &sendError) {
                             say(sendError.isEmpty() ? QStringLiteral("sent")
                                                     : QStringLiteral("failed ") + sendError);
                             app.exit(sendError.isEmpty() ? 0 : 1);
                         });
        QObject::connect(&manager, &TetheringManager::OnAuthenticationFailed, &app, [&app] {
            say(QStringLiteral("failed authentication"));
            app.exit(1);
        });
        manager.DiscoverManagers(500);
    }
    return app.exec();
}
