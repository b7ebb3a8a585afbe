// SPDX-License-Identifier: GPL-3.0-or-later
// The share session on the real link over loopback: finding and pairing peers, the peer list,
// photos both ways, what arrives and what is kept of it.
#include "AppFixture.h"
#include "LinkPeers.h"
#include "PictureFiles.h"
#include "TestRoot.h"

#include "sharing/ShareSession.h"
#include "slideshows/SlideShowSession.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImageReader>
#include <QSettings>

namespace {

// Timeout in milliseconds for each wait on work over the loopback link. It is the most a test
// waits for pairing, a send or an arrival before it fails, not how long these take.
constexpr int Generous = 20000;

// A link endpoint whose manager carries managerText; its received streams are kept.
std::unique_ptr<LinkPeer> startPeer(const TestRoot &root, quint16 port, const QString &name,
                                    const QString &profileText,
                                    const QString &managerText = QStringLiteral("Corvano"),
                                    const QString &password = QStringLiteral("7412"))
{
    // The fixture builds the peer with settings pointed at loopback on the test's port, so it
    // answers the same discovery as the copy under test.
    auto peer =
        makeLinkPeer(root.path(), name, profileText, loopbackSettings(root.path(), port), password);
    // The manager text is changed only when it differs from what makeLinkPeer gave. The profile
    // goes off before the manager and comes back on after it, so the profile is never on while its
    // manager is off.
    if (managerText != peer->manager->Text()) {
        peer->profile->setEnabled(false);
        peer->manager->setEnabled(false);
        peer->manager->setText(managerText);
        peer->manager->setEnabled(true);
        peer->profile->setEnabled(true);
    }
    return peer;
}

// PNG as the session writes it: the codec's default compression.
QByteArray png(const QImage &image)
{
    // Gives the exact byte count of a PNG of this image at Qt's default settings.
    // sendStateFollowsTheSend compares what arrives at the peer against this size.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage decoded(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is detected from the bytes. Converting to RGB32 makes QColor comparisons
    // independent of the stored format. A failed read gives a null image.
    return QImageReader(&buffer).read().convertToFormat(QImage::Format_RGB32);
}

// A session of this copy with its own slide show, started in folder.
struct Copy
{
    // share is given slides in the initializer list. Members are built in declaration order, and
    // slides is declared before share, so slides already exists when share receives it.
    Copy(const QString &folder, quint16 port, const QString &name = QString()) : share(slides)
    {
        // The folder must exist before QSettings can write Settings.ini into it and before start
        // reads it.
        QDir().mkpath(folder);
        // Its Settings.ini points discovery at loopback, on the port of the test's peers.
        QSettings settings(QDir(folder).filePath(QStringLiteral("Settings.ini")),
                           QSettings::IniFormat);
        // Discovery goes to the loopback range on the test's port, so only the test's own peers
        // and copies can answer.
        settings.setValue(QStringLiteral("Link/DiscoveryAddresses"),
                          QStringLiteral("127.255.255.255"));
        settings.setValue(QStringLiteral("Link/DiscoveryPort"), port);
        // sync writes the file now. Without it the values could still be unwritten when start
        // runs, because settings lives until the end of the constructor.
        settings.sync();
        // An empty error means start succeeded. When no name is given, profileText shows only the
        // number, as in "CorvanoApp1:0".
        error = share.start(folder, name);
    }
    SlideShowSession slides;
    ShareSession share;
    QString error;
};

QStringList filesUnder(const QString &folder)
{
    // Full paths of every file, hidden ones included, in all subfolders. Sorting makes two
    // listings of the same tree compare equal whatever order the iterator walks in.
    QStringList files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        files.append(it.next());
    files.sort();
    return files;
}

// Runs Find and waits for the list it ends in; the list is emptied first, then rebuilt.
bool findPeers(ShareSession &share, int expected)
{
    // The spy is attached before FindPeers, so a change emitted during the call itself is counted.
    QSignalSpy changed(&share, &ShareSession::peersChanged);
    share.FindPeers();
    // At most 200 waits of 100 ms, about 20 s, stopping as soon as enough peers are listed. With
    // expected 0 the condition is false at once, so only the 300 ms pause below runs.
    for (int i = 0; i < 200 && share.peers().size() < expected; ++i)
        changed.wait(100);
    // Whatever else answers has had its chance too.
    QTest::qWait(300);
    // True only for exactly expected peers; one peer too many fails as surely as one too few.
    return share.peers().size() == expected;
}

} // namespace

class TestShareSession : public QObject
{
    Q_OBJECT

private slots:
    // Each test gets a fresh root, a fresh port and a fresh ScriptedRandom. The tests fill its
    // answers queue and check the bounds recorded in asked.
    void init()
    {
        m_root = std::make_unique<TestRoot>();
        m_port = pointLinkAtLoopback(m_root->path());
        m_random = std::make_unique<ScriptedRandom>();
    }
    // Released in the reverse of their creation order.
    void cleanup()
    {
        m_random.reset();
        m_root.reset();
    }

    void profileText_data();
    void profileText();
    void findListsOnlyCorvanoManagers();
    void acceptedPeers_data();
    void acceptedPeers();
    void equalTextsStayTwoPeers();
    void photoTravelsBothWays();
    void sendStateFollowsTheSend();
    void oneSendOfAnyKindAtATime();
    void cancelledSendLeavesNothingWithThePeer();
    void receivedStreamsByDescription_data();
    void receivedStreamsByDescription();
    void keptPhotoJoinsTheShow();
    void fullPlaylistKeepsItsPhotos();
    void wrongPasswordIsOneClearLine();
    void emptySlotOrNoPeerSendsNothing();

private:
    std::unique_ptr<TestRoot> m_root;
    // Port from pointLinkAtLoopback; every Copy and peer in the test is given it.
    quint16 m_port = 0;
    // The answers queue feeds the draws; asked records the bound of each draw, for example 149 for
    // the profile number and 999 for a kept photo's name.
    std::unique_ptr<ScriptedRandom> m_random;
};

// The expected text is "CorvanoApp1:", then the name, a blank and the number. An empty or
// all-blank name leaves only the number, so "   " with 17 gives "CorvanoApp1:17". Leading blanks
// of a real name stay, as in "  Ann 7".
void TestShareSession::profileText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("name") << "Anna" << 42 << "CorvanoApp1:Anna 42";
    QTest::newRow("name with a blank") << "Kitchen PC" << 5 << "CorvanoApp1:Kitchen PC 5";
    QTest::newRow("blank") << "" << 0 << "CorvanoApp1:0";
    QTest::newRow("no name, highest number") << "" << 149 << "CorvanoApp1:149";
    QTest::newRow("all blanks") << "   " << 17 << "CorvanoApp1:17";
    QTest::newRow("leading blanks kept") << "  Ann" << 7 << "CorvanoApp1:  Ann 7";
}

// The text is what remote copies list: a peer sees it exactly.
void TestShareSession::profileText()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(QString, expected);
    // The queued number answers the one draw start makes for the profile number.
    m_random->answers.enqueue(number);
    Copy copy(m_root->file("me"), m_port, name);
    QVERIFY2(copy.error.isEmpty(), qPrintable(copy.error));
    // Exactly one draw, with bound 149. That is why the row for 149 is called the highest number.
    QCOMPARE(m_random->asked, QList<int>{149});
    QCOMPARE(copy.share.profileText(), expected);
    // The copy's own manager carries the text "Corvano" and allows only the "Network" adapter.
    QCOMPARE(copy.share.TethMangr1.Text(), QStringLiteral("Corvano"));
    QCOMPARE(copy.share.TethMangr1.AllowedAdapters(), QStringLiteral("Network"));

    // A second endpoint pairs and reads the copy's profile list. The text it sees must equal the
    // expected row exactly, blanks included.
    auto other = startPeer(*m_root, m_port, "other", "CorvanoApp1:Other 1");
    QVERIFY(pairWithAll(*other->manager, 1));
    const QList<TetheringProfileInfo> seen = other->manager->RemoteProfiles();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().ProfileText, expected);
}

// Only managers whose text is exactly "Corvano" are paired; the Send buttons come on when anyone
// answered.
void TestShareSession::findListsOnlyCorvanoManagers()
{
    Copy copy(m_root->file("me"), m_port);
    auto anna = startPeer(*m_root, m_port, "anna", "CorvanoApp1:Anna 1");
    // A trailing blank, and on the next line lower case: neither manager counts as "Corvano", so
    // neither is paired.
    auto blank = startPeer(*m_root, m_port, "blank", "CorvanoApp1:Blank 2", "Corvano ");
    auto lower = startPeer(*m_root, m_port, "lower", "CorvanoApp1:Lower 3", "corvano");
    QSignalSpy enabled(&copy.share, &ShareSession::sendEnabledChanged);
    QVERIFY(!copy.share.sendEnabled());
    // Only anna is listed and paired. After a listed peer, chosenPeer is 0 and WKCONNECTED holds.
    QVERIFY(findPeers(copy.share, 1));
    QCOMPARE(copy.share.peerTexts(), QStringList{"CorvanoApp1:Anna 1"});
    QCOMPARE(copy.share.TethMangr1.PairedManagers().size(), 1);
    QCOMPARE(copy.share.TethMangr1.PairedManagers().first().ManagerIdentifier,
             anna->manager->Identifier());
    QCOMPARE(copy.share.chosenPeer(), 0);
    QVERIFY(copy.share.WKCONNECTED());
    QVERIFY(copy.share.sendEnabled());
    QVERIFY(!enabled.isEmpty());
    // The last change of sendEnabled switched the Send buttons on.
    QCOMPARE(enabled.last().first().toBool(), true);

    // Only foreign managers left: nothing is listed, yet someone answered.
    anna.reset();
    // With 0 expected, findPeers only pauses, then checks that the list ended empty.
    QVERIFY(findPeers(copy.share, 0));
    QVERIFY(copy.share.TethMangr1.PairedManagers().isEmpty());
    // The other managers still answered, so sendEnabled comes back on, yet there is no peer to
    // choose, so chosenPeer is -1.
    QTRY_VERIFY(copy.share.sendEnabled());
    QCOMPARE(copy.share.chosenPeer(), -1);
}

void TestShareSession::acceptedPeers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // A text is accepted only when it starts with "CorvanoApp1" exactly: case matters, and nothing
    // may come before it, not even a blank.
    QTest::newRow("bare prefix") << "CorvanoApp1" << true;
    QTest::newRow("name and number") << "CorvanoApp1:Anna 42" << true;
    QTest::newRow("mobile") << "CorvanoApp1:Phone Mobile" << true;
    QTest::newRow("lower case") << "corvanoapp1:x" << false;
    QTest::newRow("other app") << "CorvanoApp2:x" << false;
    QTest::newRow("prefix inside") << "XCorvanoApp1:x" << false;
    QTest::newRow("blank first") << " CorvanoApp1:x" << false;
}

void TestShareSession::acceptedPeers()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    // The static check and the live listing must agree on the same text.
    QCOMPARE(ShareSession::isAcceptedPeer(text), accepted);
    Copy copy(m_root->file("me"), m_port);
    auto peer = startPeer(*m_root, m_port, "peer", text);
    // The test waits for the manager's end of profile discovery rather than for a change of the
    // list. In rejected rows the list never gains an entry, so that is the only thing to wait for.
    QSignalSpy profiles(&copy.share.TethMangr1, &TetheringManager::OnEndProfilesDiscovery);
    copy.share.FindPeers();
    QVERIFY(profiles.wait(Generous));
    QCOMPARE(copy.share.peerTexts(), accepted ? QStringList{text} : QStringList());
    // The refresh after pairing leaves the Send buttons on only with a peer listed.
    QCOMPARE(copy.share.sendEnabled(), accepted);
}

// Two peers of equal texts are two entries, each sending to its own profile, also with a
// profile of another text between them.
void TestShareSession::equalTextsStayTwoPeers()
{
    const QString same = QStringLiteral("CorvanoApp1:Anna 7");
    Copy copy(m_root->file("me"), m_port);
    auto first = startPeer(*m_root, m_port, "first", same);
    // A profile whose text lacks the accepted prefix is started between the two equal ones. It
    // must be neither listed nor sent anything.
    auto other = startPeer(*m_root, m_port, "other", "Quenta:Other 1");
    auto second = startPeer(*m_root, m_port, "second", same);
    QVERIFY(findPeers(copy.share, 2));
    QCOMPARE(copy.share.peerTexts(), (QStringList{same, same}));
    // Equal texts are told apart by profile identifier, never merged.
    QVERIFY(copy.share.peers().at(0).profile.ProfileIdentifier !=
            copy.share.peers().at(1).profile.ProfileIdentifier);

    const QList<QColor> colours{Qt::red, Qt::blue};
    for (int index = 0; index < 2; ++index) {
        // choosePeer picks the listed entry that sendPhoto goes to. Each index gets its own colour
        // so the arrivals can be matched.
        copy.share.choosePeer(index);
        QVERIFY(copy.share.WKCONNECTED());
        QImage photo(40, 30, QImage::Format_RGB32);
        photo.fill(colours.at(index));
        QSignalSpy finished(&copy.share, &ShareSession::sendFinished);
        QCOMPARE(copy.share.sendPhoto(photo, QStringLiteral("status %1").arg(index)),
                 ShareSession::SendStart::Started);
        QVERIFY(finished.wait(Generous));
        // An empty first argument of sendFinished means the send succeeded.
        QCOMPARE(finished.first().first().toString(), QString());
    }
    // Indices are mapped to peers by profile identifier, because the test does not rely on the
    // list order following the start order.
    const QString firstId = first->profile->Identifier();
    LinkPeer *byIndex[2] = {nullptr, nullptr};
    for (int index = 0; index < 2; ++index)
        byIndex[index] = copy.share.peers().at(index).profile.ProfileIdentifier == firstId
                             ? first.get()
                             : second.get();
    QVERIFY(byIndex[0] != byIndex[1]);
    // The profile with the other text received nothing.
    QVERIFY(other->received.isEmpty());
    for (int index = 0; index < 2; ++index) {
        LinkPeer *peer = byIndex[index];
        QTRY_COMPARE_WITH_TIMEOUT(peer->received.size(), 1, Generous);
        // The hint is "Picture", the receiving peer's profile text, a bar and the status. The copy
        // has no name, so its own text can never be "CorvanoApp1:Anna 7".
        QCOMPARE(peer->received.first().Hint,
                 QStringLiteral("Picture") + same + QStringLiteral("|status %1").arg(index));
        const QImage arrived = decoded(peer->receivedBytes.first());
        QCOMPARE(arrived.size(), QSize(40, 30));
        QCOMPARE(QColor(arrived.pixel(20, 15)), colours.at(index));
    }
}

// Two copies find each other and exchange photos; PNG brings every pixel across.
void TestShareSession::photoTravelsBothWays()
{
    // left starts first and draws 1, then right draws 2. This gives the texts "Left 1" and "Right
    // 2".
    m_random->answers.clear();
    m_random->answers.enqueue(1);
    m_random->answers.enqueue(2);
    Copy left(m_root->file("left"), m_port, QStringLiteral("Left"));
    Copy right(m_root->file("right"), m_port, QStringLiteral("Right"));
    QCOMPARE(left.share.profileText(), QStringLiteral("CorvanoApp1:Left 1"));
    // Each side runs its own Find and must list only the other.
    QVERIFY(findPeers(left.share, 1));
    QVERIFY(findPeers(right.share, 1));
    QCOMPARE(left.share.peerTexts(), QStringList{"CorvanoApp1:Right 2"});
    QCOMPARE(right.share.peerTexts(), QStringList{"CorvanoApp1:Left 1"});

    // Two halves, and a grainy picture of odd size 33 by 17. Comparing pixel for pixel after RGB32
    // conversion holds only because PNG loses nothing.
    const QImage toRight = PictureFiles::twoHalves({64, 32}, Qt::red, Qt::blue);
    const QImage toLeft = PictureFiles::grainy({33, 17});
    QSignalSpy atRight(&right.share, &ShareSession::photoReceived);
    QSignalSpy atLeft(&left.share, &ShareSession::photoReceived);
    // Each side waits until its photo has arrived before the other side sends, so both sends run
    // one after the other.
    QCOMPARE(left.share.sendPhoto(toRight, QString()), ShareSession::SendStart::Started);
    QVERIFY(atRight.wait(Generous));
    QCOMPARE(right.share.sendPhoto(toLeft, QStringLiteral("x")), ShareSession::SendStart::Started);
    QVERIFY(atLeft.wait(Generous));
    QCOMPARE(atRight.size(), 1);
    QCOMPARE(atLeft.size(), 1);
    QCOMPARE(atRight.first().first().value<QImage>().convertToFormat(QImage::Format_RGB32),
             toRight);
    QCOMPARE(atLeft.first().first().value<QImage>().convertToFormat(QImage::Format_RGB32), toLeft);
}

// The Send buttons are off while a photo is on its way; progress counts the PNG's bytes.
void TestShareSession::sendStateFollowsTheSend()
{
    Copy copy(m_root->file("me"), m_port);
    auto peer = startPeer(*m_root, m_port, "peer", "CorvanoApp1:Peer 1");
    QVERIFY(findPeers(copy.share, 1));
    const QImage photo = PictureFiles::grainy({300, 200});
    // Size of the PNG the session is expected to send, at the codec's default settings.
    const qint64 bytes = png(photo).size();
    QSignalSpy enabled(&copy.share, &ShareSession::sendEnabledChanged);
    QSignalSpy progress(&copy.share, &ShareSession::sendProgress);
    QSignalSpy finished(&copy.share, &ShareSession::sendFinished);
    QCOMPARE(copy.share.sendPhoto(photo, QString()), ShareSession::SendStart::Started);
    // The Send buttons go off as soon as the send starts, with a single change signal carrying
    // false.
    QVERIFY(!copy.share.sendEnabled());
    QCOMPARE(enabled.size(), 1);
    QCOMPARE(enabled.first().first().toBool(), false);
    // A second photo waits for the first.
    QCOMPARE(copy.share.sendPhoto(photo, QString()), ShareSession::SendStart::NotSent);
    QVERIFY(finished.wait(Generous));
    QCOMPARE(finished.size(), 1);
    QVERIFY(copy.share.sendEnabled());
    QCOMPARE(enabled.last().first().toBool(), true);
    QVERIFY(!progress.isEmpty());
    // In the last progress report the sent count equals the total.
    QCOMPARE(progress.last().at(0).toLongLong(), progress.last().at(1).toLongLong());
    QTRY_COMPARE_WITH_TIMEOUT(peer->receivedBytes.size(), 1, Generous);
    // The peer gets exactly as many bytes as the default PNG has.
    QCOMPARE(peer->receivedBytes.first().size(), bytes);
    // The progress total is at least the PNG size.
    QVERIFY(progress.last().at(1).toLongLong() >= bytes);
}

// A package on its way holds back a photo and the account settings alike; the end names the kind.
void TestShareSession::oneSendOfAnyKindAtATime()
{
    Copy copy(m_root->file("me"), m_port);
    auto peer = startPeer(*m_root, m_port, "peer", "CorvanoApp1:Peer 1");
    QVERIFY(findPeers(copy.share, 1));
    const QString package = m_root->file("package.zip");
    // 3 MiB, where each byte is its index times 7 modulo 251. The byte comparison at the end
    // catches any loss or reordering.
    QByteArray bytes(3 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    QFile file(package);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    file.close();
    QSignalSpy finished(&copy.share, &ShareSession::sendFinished);
    QCOMPARE(copy.share.sendPackage(package, QStringLiteral("FileShow^|^CorvanoApp1:Peer 1")),
             ShareSession::SendStart::Started);
    // sending() reports Package right after Started. The two refusals below happen while it still
    // does.
    QCOMPARE(copy.share.sending(), ShareSession::SendKind::Package);
    QVERIFY(!copy.share.sendEnabled());
    // The photo's refusal adds no sendFinished; only the settings' refusal emits one, at once.
    QCOMPARE(copy.share.sendPhoto(PictureFiles::grainy({30, 20}), QString()),
             ShareSession::SendStart::NotSent);
    QCOMPARE(copy.share.sendAccountSettings("|##|\r\n"), ShareSession::SendStart::NotSent);
    QCOMPARE(finished.size(), 1); // the settings' refusal, at once
    // The refusal names the AccountSettings kind and carries a non-empty error.
    QCOMPARE(finished.first().at(1).value<ShareSession::SendKind>(),
             ShareSession::SendKind::AccountSettings);
    QVERIFY(!finished.first().at(0).toString().isEmpty());
    // The second finish is the package itself, with an empty error. After it, sending() is None
    // again and Send is back on.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, Generous);
    QCOMPARE(finished.last().at(0).toString(), QString());
    QCOMPARE(finished.last().at(1).value<ShareSession::SendKind>(),
             ShareSession::SendKind::Package);
    QCOMPARE(copy.share.sending(), ShareSession::SendKind::None);
    QVERIFY(copy.share.sendEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(peer->receivedBytes.size(), 1, Generous);
    // The description given to sendPackage arrives unchanged as the peer's hint.
    QCOMPARE(peer->received.first().Hint, QStringLiteral("FileShow^|^CorvanoApp1:Peer 1"));
    QCOMPARE(peer->receivedBytes.first(), bytes);
}

// Cancel stops a package in the middle: the send ends with the reason, the peer is told by the
// cut and keeps nothing, and the next send goes through whole.
void TestShareSession::cancelledSendLeavesNothingWithThePeer()
{
    Copy copy(m_root->file("me"), m_port);
    auto peer = startPeer(*m_root, m_port, "peer", "CorvanoApp1:Peer 1");
    QVERIFY(findPeers(copy.share, 1));
    const QString package = m_root->file("package.zip");
    QFile file(package);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 64 blocks of 1 MiB each, 67108864 bytes in all.
    const QByteArray block(1024 * 1024, 'p');
    for (int i = 0; i < 64; ++i)
        QVERIFY(file.write(block) == block.size());
    file.close();
    QSignalSpy finished(&copy.share, &ShareSession::sendFinished);
    QSignalSpy progress(&copy.share, &ShareSession::sendProgress);
    // The peer's receive progress signals that part of the package has arrived. It is the cue for
    // cancelling in the middle.
    QSignalSpy arriving(peer->profile.get(), &TetheringAppProfile::OnReceiveProgress);
    QCOMPARE(copy.share.sendPackage(package, QStringLiteral("FileShow^|^CorvanoApp1:Peer 1")),
             ShareSession::SendStart::Started);
    QVERIFY(arriving.wait(Generous)); // the peer is in the middle of it
    copy.share.cancelSend();
    QVERIFY(finished.wait(Generous));
    // The reason text is exact: "the send was cancelled".
    QCOMPARE(finished.first().at(0).toString(), QStringLiteral("the send was cancelled"));
    // The last progress report is below the total, which shows the send stopped partway.
    QVERIFY(progress.last().at(0).toLongLong() < progress.last().at(1).toLongLong());
    QVERIFY(copy.share.sendEnabled());
    // The peer refuses the cut stream once, with "cut short" in its reason, keeps no received
    // entry and has no work files left.
    QTRY_COMPARE_WITH_TIMEOUT(peer->refused.size(), 1, Generous);
    QVERIFY2(peer->refused.first().contains(QLatin1String("cut short")),
             qPrintable(peer->refused.first()));
    QVERIFY(peer->received.isEmpty());
    QCOMPARE(peer->workFiles(), QStringList());

    // The second send follows a fresh Find and must arrive whole: 64 times the block size.
    QVERIFY(findPeers(copy.share, 1));
    QCOMPARE(copy.share.sendPackage(package, QStringLiteral("FileShow^|^CorvanoApp1:Peer 1")),
             ShareSession::SendStart::Started);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, Generous);
    QCOMPARE(finished.last().at(0).toString(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(peer->received.size(), 1, Generous);
    QCOMPARE(peer->received.first().size, 64 * block.size());
}

void TestShareSession::receivedStreamsByDescription_data()
{
    // For each description, the counts of photos, failures, packages and settings that must be
    // reported.
    QTest::addColumn<QString>("description");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("packages");
    QTest::addColumn<int>("settings");
    const QByteArray picture = png(PictureFiles::twoHalves({20, 10}, Qt::red, Qt::blue));
    // Account settings bytes starting "|##|\r\n". They are sent where no picture is expected, or
    // as a package body.
    const QByteArray settings("|##|\r\nHome\r\npop.example.org\r\n110\r\n");
    // The description's start chooses the kind. "Picture" followed by any text, and any text with
    // no known start, are photos. "Picture" with bytes that are not an image is one failure.
    // "EMail" is account settings, "Media1" is ignored outright, and "File…^|^" is a package.
    QTest::newRow("photo") << "PictureCorvanoApp1:Me 1|ready" << picture << 1 << 0 << 0 << 0;
    QTest::newRow("any other text is a photo") << "Hello" << picture << 1 << 0 << 0 << 0;
    QTest::newRow("no picture") << "Picture" << settings << 0 << 1 << 0 << 0;
    QTest::newRow("account settings") << "EMail" << settings << 0 << 0 << 0 << 1;
    QTest::newRow("media ignored") << "Media1" << picture << 0 << 0 << 0 << 0;
    QTest::newRow("package") << "FileSummer^|^CorvanoApp1:Me 1" << settings << 0 << 0 << 1 << 0;
}

// A stream is a package, account settings, ignored or a photo by the start of its description;
// one that is no picture is reported once and nothing is kept. A package waits in the inbox,
// under a name of its own, to be offered; nothing else stays in the link's folder.
void TestShareSession::receivedStreamsByDescription()
{
    QFETCH(QString, description);
    QFETCH(QByteArray, stream);
    QFETCH(int, photos);
    QFETCH(int, failures);
    QFETCH(int, packages);
    QFETCH(int, settings);
    Copy copy(m_root->file("me"), m_port);
    auto peer = startPeer(*m_root, m_port, "peer", "CorvanoApp1:Peer 1");
    // The peer pairs and connects to the copy's profile by itself. The copy does not pair back, so
    // it names the sender by address.
    QVERIFY(pairWithAll(*peer->manager, 1));
    const TetheringProfileInfo me = peer->manager->RemoteProfiles().first();
    QVERIFY(peer->profile->Connect(me));
    QSignalSpy received(&copy.share, &ShareSession::photoReceived);
    QSignalSpy failed(&copy.share, &ShareSession::receiveFailed);
    QSignalSpy offered(&copy.share.inbox(), &PackageInbox::offered);
    QSignalSpy account(&copy.share, &ShareSession::accountSettingsArrived);
    QSignalSpy sent(peer->profile.get(), &TetheringAppProfile::OnSendFinished);
    // Snapshot of the copy's folder before the stream, to show later that nothing new stays
    // outside the inbox.
    const QStringList filesBefore = filesUnder(m_root->file("me"));
    QVERIFY(peer->profile->SendStream(me, description, stream));
    QVERIFY(sent.wait(Generous));
    QCOMPARE(sent.first().first().toString(), QString());
    // Waits until the four counts add up to the row's total. For the ignored media row that total
    // is 0, so this passes at once.
    QTRY_COMPARE_WITH_TIMEOUT(received.size() + failed.size() + offered.size() + account.size(),
                              photos + failures + packages + settings, Generous);
    // The pause gives a late or duplicate signal time to show before the exact counts are checked.
    QTest::qWait(200);
    QCOMPARE(received.size(), photos);
    QCOMPARE(failed.size(), failures);
    QCOMPARE(offered.size(), packages);
    QCOMPARE(account.size(), settings);
    if (photos)
        QCOMPARE(received.first().first().value<QImage>().convertToFormat(QImage::Format_RGB32),
                 PictureFiles::twoHalves({20, 10}, Qt::red, Qt::blue));
    if (failures)
        QVERIFY2(failed.first().first().toString().contains(QLatin1String("no picture")),
                 qPrintable(failed.first().first().toString()));
    // With no pairing this way round, the sender is named by its loopback address, 127.0.0.1.
    if (settings) // not paired this way round: the sender is named by its address
        QCOMPARE(account.first().first().toString(), QStringLiteral("127.0.0.1"));
    QStringList left = QDir(copy.share.inbox().folder()).entryList(QDir::Files);
    if (packages) {
        const ReceivedPackage package = offered.first().first().value<ReceivedPackage>();
        // The show name is the text between "File" and "^|^": "FileSummer^|^…" gives "Summer".
        QCOMPARE(package.showName, QStringLiteral("Summer"));
        QCOMPARE(fileContents(package.path), stream);
        // The inbox holds two files: the package and its note. Removing the package's name must
        // match exactly once, and the note is then dropped from the check.
        QCOMPARE(left.size(), 2); // the package and its note
        QVERIFY(left.removeAll(QFileInfo(package.path).fileName()) == 1);
        left.clear();
    }
    // For every row except the package, the inbox must be empty.
    QCOMPARE(left, QStringList());
    QStringList stored = filesUnder(m_root->file("me"));
    // Inbox paths are removed; everything left in the copy's folder must match the snapshot from
    // before the stream.
    stored.removeIf([&](const QString &path) {
        return path.startsWith(copy.share.inbox().folder() + QLatin1Char('/'));
    });
    QCOMPARE(stored, filesBefore);
}

// A kept photo is a JPEG named by a random number in the folder; it joins the playlist behind
// the others and, with the player up, goes onto the stage at once.
void TestShareSession::keptPhotoJoinsTheShow()
{
    Copy copy(m_root->file("me"), m_port);
    const QString folder = m_root->file("Pictures");
    QVERIFY(QDir().mkpath(folder));
    // Two photo paths with ids 1 and 2, loaded as the playlist named Show.
    copy.slides.load(QStringLiteral("Show"), {m_root->file("a.jpg"), m_root->file("b.jpg")}, {1, 2},
                     {});
    QSignalSpy appended(&copy.slides, &SlideShowSession::photoAppended);
    QSignalSpy onStage(&copy.slides, &SlideShowSession::pictureOnStageRequested);
    QSignalSpy reloaded(&copy.slides, &SlideShowSession::playlistChanged);
    const QImage picture = PictureFiles::twoHalves({80, 40}, Qt::red, Qt::blue);

    m_random->answers.clear();
    // 417 is queued for the name draw, whose bound is 999.
    m_random->answers.enqueue(417);
    ShareSession::Kept kept = copy.share.keepReceivedPhoto(picture, folder);
    QCOMPARE(kept.error, QString());
    QCOMPARE(kept.path, QDir(folder).filePath("Picture417.jpg"));
    QCOMPARE(m_random->asked.last(), 999);
    QVERIFY(kept.appended);
    QImageReader reader(kept.path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage stored = reader.read();
    QCOMPARE(stored.size(), picture.size());
    // Colours are checked by isRed and isBlue rather than exact values, because JPEG is lossy.
    QVERIFY(PictureFiles::isRed(stored.pixel(10, 20)));
    QVERIFY(PictureFiles::isBlue(stored.pixel(70, 20)));
    // The kept photo is third, at index 2, behind the two loaded ones.
    QCOMPARE(copy.slides.PICTURE_CTN(), 3);
    QCOMPARE(copy.slides.playlist().PICTURE_ARR[2], kept.path);
    QCOMPARE(appended.size(), 1);
    // photoAppended fires once, and playlistChanged does not fire at all.
    QVERIFY(reloaded.isEmpty()); // the player keeps its place
    QVERIFY(onStage.isEmpty());  // no player up

    // The same number again keeps the first file and takes a free name; the player up shows it.
    const QByteArray first = fileContents(kept.path);
    // With the player shown, the next kept photo is also sent to the stage.
    copy.slides.setPlayerShown(true);
    m_random->answers.clear();
    // The same number again: the first file is left as it was, and "-2" is added to the new name.
    m_random->answers.enqueue(417);
    const QImage second = PictureFiles::twoHalves({80, 40}, Qt::blue, Qt::red);
    kept = copy.share.keepReceivedPhoto(second, folder);
    QCOMPARE(kept.path, QDir(folder).filePath("Picture417-2.jpg"));
    QVERIFY(kept.appended);
    QCOMPARE(fileContents(copy.slides.playlist().PICTURE_ARR[2]), first);
    QCOMPARE(copy.slides.PICTURE_CTN(), 4);
    QCOMPARE(copy.slides.playlist().PICTURE_ARR[3], kept.path);
    QVERIFY(PictureFiles::isBlue(QImage(kept.path).pixel(10, 20)));
    QCOMPARE(onStage.size(), 1);
    // The stage gets the image exactly as it was passed, not the JPEG read back.
    QCOMPARE(onStage.first().first().value<QImage>(), second);

    // A folder that is not there: the error says where, nothing is added.
    kept = copy.share.keepReceivedPhoto(picture, m_root->file("missing"));
    QVERIFY(kept.error.contains(m_root->file("missing")));
    QVERIFY(!kept.appended);
    QCOMPARE(copy.slides.PICTURE_CTN(), 4);
}

void TestShareSession::fullPlaylistKeepsItsPhotos()
{
    Copy copy(m_root->file("me"), m_port);
    QStringList photos;
    QList<int> ids;
    // The playlist is filled to Playlist::Capacity, with ids 0 up to the capacity minus one.
    for (int i = 0; i < Playlist::Capacity; ++i) {
        photos.append(m_root->file(QStringLiteral("p%1.jpg").arg(i)));
        ids.append(i);
    }
    copy.slides.load(QStringLiteral("Show"), photos, ids, {});
    QCOMPARE(copy.slides.PICTURE_CTN(), Playlist::Capacity);
    const QImage picture = PictureFiles::twoHalves({8, 8}, Qt::red, Qt::blue);
    // The photo is still written to the folder, but not appended: the count stays at capacity and
    // the last entry is still the last loaded photo.
    const ShareSession::Kept kept = copy.share.keepReceivedPhoto(picture, m_root->path());
    QCOMPARE(kept.error, QString());
    QVERIFY(QFileInfo::exists(kept.path));
    QVERIFY(!kept.appended);
    QCOMPARE(copy.slides.PICTURE_CTN(), Playlist::Capacity);
    QCOMPARE(copy.slides.playlist().PICTURE_ARR.back(), photos.last());
}

// A peer that proves another password is not paired, and says so in one line.
void TestShareSession::wrongPasswordIsOneClearLine()
{
    Copy copy(m_root->file("me"), m_port);
    // This peer uses password "0000", while startPeer defaults to "7412".
    auto stranger = startPeer(*m_root, m_port, "stranger", "CorvanoApp1:Stranger 1", "Corvano",
                              QStringLiteral("0000"));
    QSignalSpy failed(&copy.share, &ShareSession::authenticationFailed);
    copy.share.FindPeers();
    QVERIFY(failed.wait(Generous));
    // The pause lets any second failure arrive; the test expects exactly one signal.
    QTest::qWait(300);
    QCOMPARE(failed.size(), 1);
    const QString line = failed.first().first().toString();
    // The reason mentions "password" and holds no line break.
    QVERIFY2(line.contains(QLatin1String("password")) && !line.contains(QLatin1Char('\n')),
             qPrintable(line));
    // The stranger is neither listed nor paired and receives nothing.
    QVERIFY(copy.share.peers().isEmpty());
    QVERIFY(copy.share.TethMangr1.PairedManagers().isEmpty());
    QVERIFY(stranger->received.isEmpty());
}

void TestShareSession::emptySlotOrNoPeerSendsNothing()
{
    Copy copy(m_root->file("me"), m_port);
    const QImage photo = PictureFiles::twoHalves({8, 8}, Qt::red, Qt::blue);
    // A null image gives NoPhoto. A real photo with no Find run gives NoPeer, and neither starts a
    // send.
    QCOMPARE(copy.share.sendPhoto(QImage(), QString()), ShareSession::SendStart::NoPhoto);
    QCOMPARE(copy.share.sendPhoto(photo, QString()), ShareSession::SendStart::NoPeer);
    QVERIFY(!copy.share.isSending());
}

CORVANO_TEST_MAIN(TestShareSession)
#include "tst_sharesession.moc"
