// SPDX-License-Identifier: GPL-3.0-or-later
// Two hosts: two network namespaces joined by a veth pair with documentation addresses
// (192.0.2.1/24 and 192.0.2.2/24), each running a link endpoint that finds its peer through the
// interfaces' own broadcast and multicast addresses, pairs and sends a photo across.
#include "TestRoot.h"

#include <QCryptographicHash>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <unistd.h>

namespace {

// Runs ip with args; the error text, empty on success.
QString ip(const QStringList &args)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ip"), args);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("ip %1: %2")
            .arg(args.join(u' '), QString::fromLocal8Bit(process.readAll()));
    return {};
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
    if (::geteuid() != 0)
        QSKIP("making network namespaces needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        QSKIP("the ip tool is not installed");
    TestRoot root;
    const QString tag = QString::number(QCoreApplication::applicationPid());
    const QString near = QStringLiteral("cvlink-near-") + tag;
    const QString far = QStringLiteral("cvlink-far-") + tag;
    const QString nearLink = QStringLiteral("cvn") + tag;
    const QString farLink = QStringLiteral("cvf") + tag;
    if (!ip({"netns", "add", near}).isEmpty())
        QSKIP("this machine cannot make network namespaces");
    const auto removeNamespaces = qScopeGuard([&] {
        ip({"netns", "del", near});
        ip({"netns", "del", far});
    });
    QCOMPARE(ip({"netns", "add", far}), QString());
    QCOMPARE(ip({"link", "add", nearLink, "netns", near, "type", "veth", "peer", "name", farLink,
                 "netns", far}),
             QString());
    QCOMPARE(ip({"-n", near, "addr", "add", "192.0.2.1/24", "brd", "+", "dev", nearLink}),
             QString());
    QCOMPARE(ip({"-n", far, "addr", "add", "192.0.2.2/24", "brd", "+", "dev", farLink}), QString());
    for (const auto &[space, link] : {std::pair{near, nearLink}, std::pair{far, farLink}}) {
        QCOMPARE(ip({"-n", space, "link", "set", "lo", "up"}), QString());
        QCOMPARE(ip({"-n", space, "link", "set", link, "up"}), QString());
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
    receiver.start(QStringLiteral("ip"),
                   QStringList{"netns", "exec", far, LINK_PEER, "--folder", root.file("far"),
                               "--text", "CorvanoApp1:Far 8"} +
                       common);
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
    sender.start(QStringLiteral("ip"),
                 QStringList{"netns", "exec", near, LINK_PEER, "--folder", root.file("near"),
                             "--text", "CorvanoApp1:Near 1", "--send", photo} +
                     common);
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
