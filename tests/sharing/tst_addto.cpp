// SPDX-License-Identifier: GPL-3.0-or-later
// "Add To" on the Share tab of the running program: photos received from a link endpoint on
// loopback are stored into slide shows, each under a name of its own, so that no photo stored
// earlier (and shown by an entry of some show) is replaced by a later one.
#include "AppFixture.h"
#include "LinkPeers.h"
#include "PictureFiles.h"
#include "ScriptedDialogs.h"
#include "ShowEntries.h"
#include "TestRoot.h"

#include "slideshows/SlideShowFiles.h"
#include "slideshows/SlideShowStore.h"

#include <QDir>
#include <QFile>

namespace {

constexpr int Generous = 20000;

// The i-th received photo: its two halves tell it from the others, also after JPEG.
QImage photo(int i)
{
    const QColor left = i == 0 ? Qt::red : Qt::blue;
    const QColor right = i == 1 ? Qt::red : Qt::blue;
    return PictureFiles::twoHalves({50, 30}, left, right);
}

bool sameHalves(const QImage &a, const QImage &b)
{
    const auto halves = [](const QImage &image) {
        const QRgb left = image.pixel(image.width() / 4, image.height() / 2);
        const QRgb right = image.pixel(image.width() * 3 / 4, image.height() / 2);
        return QList<bool>{PictureFiles::isRed(left), PictureFiles::isBlue(left),
                           PictureFiles::isRed(right), PictureFiles::isBlue(right)};
    };
    return !a.isNull() && !b.isNull() && halves(a) == halves(b);
}

} // namespace

class TestAddTo : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_root = std::make_unique<TestRoot>();
        m_dialogs = std::make_unique<ScriptedDialogs>();
        m_random = std::make_unique<ScriptedRandom>();
        m_app = std::make_unique<RunningApp>();
    }
    void cleanup()
    {
        m_app.reset();
        m_peer.reset();
        m_random.reset();
        m_dialogs.reset();
        m_root.reset();
    }

    void addToNeverReplacesAStoredPhoto_data();
    void addToNeverReplacesAStoredPhoto();

private:
    // The program on the Share tab with the shows Summer and Winter, one photo each.
    TCorvanoPro1 *start()
    {
        m_random->answers.enqueue(21); // the profile's number
        TCorvanoPro1 *main = m_app->start();
        main->TabControl1->setCurrentWidget(main->TabItem3);
        QDir().mkpath(m_root->file("media"));
        for (const QString &show : {QStringLiteral("Summer"), QStringLiteral("Winter")}) {
            const QString path = m_root->file("media/" + show + ".jpg");
            PictureFiles::write(path, PictureFiles::encode(PictureFiles::grainy({30, 20}), "JPG"));
            SlideShowStore::writePhoto(main->ClientDataSet1, show, path, {}, true,
                                       QDateTime::currentDateTime());
        }
        main->RefreshSlideShowNames();
        return main;
    }
    // Anna, paired with the program and connected to its profile.
    TetheringProfileInfo connectAnna()
    {
        m_peer = makeLinkPeer(m_root->path(), QStringLiteral("anna"),
                              QStringLiteral("CorvanoApp1:Anna 3"),
                              loopbackSettings(m_root->path(), m_app->discoveryPort));
        if (!pairWithAll(*m_peer->manager, 1))
            return {};
        const TetheringProfileInfo mine = m_peer->manager->RemoteProfiles().first();
        return m_peer->profile->Connect(mine) ? mine : TetheringProfileInfo{};
    }

    std::unique_ptr<TestRoot> m_root;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    std::unique_ptr<ScriptedRandom> m_random;
    std::unique_ptr<RunningApp> m_app;
    std::unique_ptr<LinkPeer> m_peer;
};

void TestAddTo::addToNeverReplacesAStoredPhoto_data()
{
    QTest::addColumn<QStringList>("shows");  // the show chosen for each Add To, one photo each
    QTest::addColumn<QStringList>("before"); // files of the download folder before the first
    QTest::addColumn<QString>("link");       // a link of this name to a file that is not there
    QTest::addColumn<QStringList>("stored"); // the name each photo is stored under
    const QString first = QStringLiteral("Receive Photo.jpg");
    const QString second = QStringLiteral("Receive Photo-2.jpg");
    QTest::newRow("twice into one show") << QStringList{"Summer", "Summer"} << QStringList()
                                         << QString() << QStringList{first, second};
    QTest::newRow("into two shows") << QStringList{"Summer", "Winter"} << QStringList() << QString()
                                    << QStringList{first, second};
    QTest::newRow("three times, counting on")
        << QStringList{"Summer", "Winter", "Summer"} << QStringList() << QString()
        << QStringList{first, second, QStringLiteral("Receive Photo-3.jpg")};
    QTest::newRow("a file of the person's under the name")
        << QStringList{"Summer"} << QStringList{first} << QString() << QStringList{second};
    QTest::newRow("a link of the name to nowhere")
        << QStringList{"Summer"} << QStringList() << first << QStringList{second};
}

// Each Add To stores the photo of the moment under the first free name and the label shows it;
// the files stored before keep their bytes and each entry points at its own photo.
void TestAddTo::addToNeverReplacesAStoredPhoto()
{
    QFETCH(QStringList, shows);
    QFETCH(QStringList, before);
    QFETCH(QString, link);
    QFETCH(QStringList, stored);
    TCorvanoPro1 *main = start();
    const QDir received(main->DWNLDPICTPATH);
    QMap<QString, QByteArray> kept;
    for (const QString &name : before) {
        kept[name] = "the person's own " + name.toUtf8();
        QVERIFY(PictureFiles::write(received.filePath(name), kept[name]));
    }
    const QString nowhere = m_root->file("nowhere.jpg");
    if (!link.isEmpty())
        QVERIFY(QFile::link(nowhere, received.filePath(link)));
    const QMap<QString, QStringList> entriesBefore{
        {"Summer", entryPaths(main->ClientDataSet1, "Summer")},
        {"Winter", entryPaths(main->ClientDataSet1, "Winter")}};
    const TetheringProfileInfo mine = connectAnna();
    QVERIFY(!mine.ProfileIdentifier.isEmpty());

    QMap<QString, QStringList> added;
    for (int i = 0; i < shows.size(); ++i) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_peer->profile->isSending(), Generous);
        QVERIFY(m_peer->profile->SendStream(mine, QStringLiteral("Picture"),
                                            PictureFiles::encode(photo(i), "PNG")));
        QTRY_VERIFY_WITH_TIMEOUT(sameHalves(main->Image4->pixmap().toImage(), photo(i)), Generous);
        main->CMBSHRSLS->setCurrentIndex(main->CMBSHRSLS->findText(shows[i]));
        QTest::mouseClick(main->ShrAddBtn, Qt::LeftButton);
        QCOMPARE(main->Label24->text(), stored[i]);
        const QString path = received.filePath(stored[i]);
        kept[stored[i]] = fileContents(path);
        added[shows[i]].append(path);
    }

    QCOMPARE(m_dialogs->errors, QStringList());
    for (auto file = kept.cbegin(); file != kept.cend(); ++file)
        QCOMPARE(fileContents(received.filePath(file.key())), file.value());
    for (int i = 0; i < stored.size(); ++i)
        QVERIFY2(sameHalves(QImage(received.filePath(stored[i])), photo(i)), qPrintable(stored[i]));
    for (const QString &show : {QStringLiteral("Summer"), QStringLiteral("Winter")})
        QCOMPARE(entryPaths(main->ClientDataSet1, show), entriesBefore[show] + added[show]);
    QVERIFY(!QFileInfo(nowhere).exists());
}

CORVANO_TEST_MAIN(TestAddTo)
#include "tst_addto.moc"
