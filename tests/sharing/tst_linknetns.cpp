// SPDX-License-Identifier: GPL-3.0-or-later
// Two hosts: two network namespaces joined by a veth pair with documentation addresses
// (192.0.2.1/24 and 192.0.2.2/24), each running a link endpoint that finds its peer through the
// interfaces' own broadcast and multicast addresses, pairs and sends a photo across.
#include "Skips.h"
#include "TestRoot.h"

#include <QCryptographicHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

// Runs program with args; the error text, empty on success.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("%1 %2: %3")
            .arg(program, args.join(u' '), QString::fromLocal8Bit(process.readAll()));
    return {};
}

QString ip(const QStringList &args)
{
    return run(QStringLiteral("ip"), args);
}

// The arguments that run a command in the network namespace of holder (nsenter enters only the
// network namespace: unlike "ip netns", it needs no mount of its own, so it works in a chroot).
QStringList inNamespace(const QProcess &holder, const QStringList &command)
{
    return QStringList{"-t", QString::number(holder.processId()), "-n", "--"} + command;
}

QString netnsOf(qint64 pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/net").arg(pid));
}

QByteArray readLine(QProcess &process, int timeout)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(timeout))
            return {};
    }
    return process.readLine().trimmed();
}

} // namespace

class TestLinkNetns : public QObject
{
    Q_OBJECT
private slots:
    void photoCrossesToAnotherHost();
};

void TestLinkNetns::photoCrossesToAnotherHost()
{
    CORVANO_REQUIRE(::geteuid() == 0, "making network namespaces needs root");
    CORVANO_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty(),
                    "the ip tool is not installed");
    TestRoot root;
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString nearLink = QStringLiteral("cvn") + tag;
    const QString farLink = QStringLiteral("cvf") + tag;
    // Each host is a namespace held by a sleeping process; it goes away with the process, and
    // its end of the veth pair with it.
    QProcess nearHost, farHost;
    const auto stopHosts = qScopeGuard([&] {
        for (QProcess *host : {&nearHost, &farHost}) {
            host->kill();
            host->waitForFinished(5000);
        }
    });
    for (QProcess *host : {&nearHost, &farHost}) {
        host->start(QStringLiteral("unshare"), {"--net", "--", "sleep", "600"});
        QVERIFY(host->waitForStarted(10000));
    }
    const QString ownNamespace = netnsOf(QCoreApplication::applicationPid());
    QTRY_VERIFY_WITH_TIMEOUT(nearHost.state() != QProcess::Running ||
                                 (netnsOf(nearHost.processId()) != ownNamespace &&
                                  netnsOf(farHost.processId()) != ownNamespace),
                             10000);
    CORVANO_REQUIRE(nearHost.state() == QProcess::Running,
                    "this machine cannot make network namespaces");
    const QString nsenter = QStringLiteral("nsenter");
    QCOMPARE(ip({"link", "add", nearLink, "type", "veth", "peer", "name", farLink}), QString());
    QCOMPARE(ip({"link", "set", nearLink, "netns", QString::number(nearHost.processId())}),
             QString());
    QCOMPARE(ip({"link", "set", farLink, "netns", QString::number(farHost.processId())}),
             QString());
    QCOMPARE(run(nsenter, inNamespace(nearHost, {"ip", "addr", "add", "192.0.2.1/24", "brd", "+",
                                                 "dev", nearLink})),
             QString());
    QCOMPARE(run(nsenter, inNamespace(farHost, {"ip", "addr", "add", "192.0.2.2/24", "brd", "+",
                                                "dev", farLink})),
             QString());
    for (const auto &[host, link] :
         {std::pair{&nearHost, nearLink}, std::pair{&farHost, farLink}}) {
        QCOMPARE(run(nsenter, inNamespace(*host, {"ip", "link", "set", "lo", "up"})), QString());
        QCOMPARE(run(nsenter, inNamespace(*host, {"ip", "link", "set", link, "up"})), QString());
    }

    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    const QString photo = root.file(QStringLiteral("photo.png"));
    QVERIFY(picture.save(photo));
    QFile photoFile(photo);
    QVERIFY(photoFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = photoFile.readAll();

    // Empty targets: each interface's broadcast address and the IPv6 all-nodes group.
    const QStringList common{"--port", "47810", "--targets", ""};
    QProcess receiver;
    receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    receiver.start(nsenter,
                   inNamespace(farHost, QStringList{LINK_PEER, "--folder", root.file("far"),
                                                    "--text", "CorvanoApp1:Far 8"} +
                                            common));
    const auto stopReceiver = qScopeGuard([&receiver] {
        receiver.closeWriteChannel();
        if (!receiver.waitForFinished(10000)) {
            receiver.kill();
            receiver.waitForFinished(5000);
        }
    });
    QVERIFY(readLine(receiver, 20000).startsWith("ready "));

    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.start(nsenter, inNamespace(nearHost,
                                      QStringList{LINK_PEER, "--folder", root.file("near"),
                                                  "--text", "CorvanoApp1:Near 1", "--send", photo} +
                                          common));
    QVERIFY(readLine(sender, 20000).startsWith("ready "));
    QCOMPARE(readLine(sender, 30000), QByteArray("found 1"));
    QCOMPARE(readLine(sender, 30000), QByteArray("sent"));
    QVERIFY(sender.waitForFinished(10000));
    QCOMPARE(sender.exitCode(), 0);

    const QByteArray received = readLine(receiver, 20000);
    QCOMPARE(received, QByteArray("received ") + QByteArray::number(bytes.size()) + ' ' +
                           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() +
                           " PictureCorvanoApp1:Far 8|");
}

QTEST_MAIN(TestLinkNetns)
#include "tst_linknetns.moc"
