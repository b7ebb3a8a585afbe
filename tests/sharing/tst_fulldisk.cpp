// SPDX-License-Identifier: GPL-3.0-or-later
// Disks that fill: a stream received, a package imported and a table saved onto a small tmpfs
// that runs out of space each fail with a clear message, and what was there before stays as it
// was: no part of the stream, no photo placed without its entry, no entry without its photo, no
// torn table. The test runs in a mount namespace of its own (it needs to be root), so its
// mounts are nobody else's and go with it.
#include "LinkPeers.h"
#include "PictureFiles.h"
#include "ShowEntries.h"
#include "ShowPackages.h"
#include "Skips.h"
#include "TestRoot.h"

#include "platform/table/Schemas.h"
#include "platform/table/Table.h"
#include "sharing/package/PackageImport.h"
#include "sharing/package/TransferPackage.h"
#include "slideshows/SlideShowStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace {

bool g_ownMounts = false; // the process has a mount namespace of its own
constexpr qint64 Page = 4096;

qint64 freeBytes(const QString &folder)
{
    struct statvfs disk;
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
        return -1;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}

// Everything below folder, relative, with each file's size: what a step left behind.
QStringList listing(const QString &folder)
{
    QStringList out;
    QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(
             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.isDir()) {
            out << info.fileName() + "/";
            for (const QString &inner : listing(info.filePath()))
                out << info.fileName() + "/" + inner;
        } else {
            out << QStringLiteral("%1 %2").arg(info.fileName()).arg(info.size());
        }
    }
    return out;
}

// A tmpfs of the given size on a folder of its own.
class SmallDisk
{
public:
    SmallDisk(const QString &folder, qint64 bytes) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        m_mounted = g_ownMounts && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs",
                                           0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_folder; }
    // Fills the disk up to what is left, with a file of its own; false when it cannot.
    bool fillUpTo(qint64 left)
    {
        QFile filler(QDir(m_folder).filePath("filler"));
        const qint64 bytes = freeBytes(m_folder) - left;
        return bytes >= 0 && filler.open(QIODevice::WriteOnly) &&
               filler.write(QByteArray(bytes, 'f')) == bytes && filler.flush() &&
               freeBytes(m_folder) <= left;
    }

private:
    QString m_folder;
    bool m_mounted = false;
};

} // namespace

class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void receivedStreamOnAFullDisk();
    void importOnAFullDisk();
    void tableSaveOnAFullDisk();
};

// A stream longer than the link folder's disk can hold is refused while it arrives: the sender
// is told why, nothing is handed on, nothing of it stays, and the file already there is whole.
void TestFullDisk::receivedStreamOnAFullDisk()
{
    TestRoot root;
    SmallDisk disk(root.file("disk"), 4 * 1024 * 1024);
    CORVANO_REQUIRE(disk.mounted(), "a tmpfs cannot be mounted here (the test must run as root)");
    const QByteArray earlier = PictureFiles::noise(1024 * 1024, 1);
    QVERIFY(PictureFiles::write(disk.path() + "/earlier.zip", earlier));

    LinkSettings settings = loopbackSettings(root.path(), freeUdpPort());
    auto sender = makeLinkPeer(root.path(), "sender", "CorvanoApp1:S", settings);
    auto receiver = makeLinkPeer(root.path(), "receiver", "CorvanoApp1:R", settings);
    // The receiver's link folder is on the small disk.
    receiver->manager->setEnabled(false);
    settings.keyFolder = receiver->folder;
    settings.workFolder = disk.path() + "/LinkIncoming";
    receiver->manager->setLinkSettings(settings);
    QCOMPARE(receiver->manager->setEnabled(true), QString());
    receiver->profile->setEnabled(true);
    QVERIFY(pairWithAll(*sender->manager, 1));
    const TetheringProfileInfo target = remoteProfileOf(*sender->manager, *receiver);
    QVERIFY(sender->profile->Connect(target));

    QSignalSpy finished(sender->profile.get(), &TetheringAppProfile::OnSendFinished);
    QVERIFY(sender->profile->SendStream(target, "FileAutumn^|^CorvanoApp1:R",
                                        PictureFiles::noise(8 * 1024 * 1024, 2)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    // The refusal may reach the sender, or the connection may close under it first.
    QVERIFY(!finished.first().first().toString().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(receiver->refused.size(), 1, 30000);
    QVERIFY2(receiver->refused.first().contains("No space left on device"),
             qPrintable(receiver->refused.first()));
    QVERIFY(receiver->received.isEmpty());
    QCOMPARE(QDir(disk.path() + "/LinkIncoming").entryList(QDir::Files | QDir::Hidden),
             QStringList());
    QCOMPARE(fileContents(disk.path() + "/earlier.zip"), earlier);
}

// The photos of a package fit on the disk, the photo table saved after them does not: the
// import is refused with the table store's message, the photos it placed go again, and the
// tables, in memory and in their files, hold what they held before.
void TestFullDisk::importOnAFullDisk()
{
    TestRoot root;
    SmallDisk disk(root.file("disk"), 8 * 1024 * 1024);
    CORVANO_REQUIRE(disk.mounted(), "a tmpfs cannot be mounted here (the test must run as root)");
    const QString home = disk.path();

    // What was there before: a show with one photo of Pictures, saved.
    Table photos(slideShowFields());
    Table music(slideShowMusicFields());
    photos.setFileName(home + "/SlideShow.cds");
    music.setFileName(home + "/SlideShowAud.cds");
    photos.CreateDataSet();
    music.CreateDataSet();
    QVERIFY(QDir().mkpath(home + "/Pictures"));
    QVERIFY(PictureFiles::write(home + "/Pictures/old.jpg", PictureFiles::noise(5000, 3)));
    SlideShowStore::writePhoto(photos, "Old", home + "/Pictures/old.jpg", {}, true,
                               QDateTime::currentDateTime());
    photos.SaveToFile();
    music.SaveToFile();
    const QStringList before = listing(home);

    // A package whose photo leaves three pages free once it and the transfer tables are
    // unpacked: one for the import's note, too few for the photo table.
    const QString maker = root.file("maker");
    const auto build = [&](qint64 photoBytes) {
        return buildShowPackage(maker, "Autumn",
                                {{"Autumn.jpg", PictureFiles::noise(photoBytes, 4)}}, {},
                                QDateTime(QDate(2026, 1, 1), QTime(10, 0)));
    };
    QDir().mkpath(maker);
    QVERIFY(build(Page).error.isEmpty());
    const qint64 tables =
        QFileInfo(maker + "/Transfer2.cds").size() + QFileInfo(maker + "/Transfer3.cds").size();
    QCOMPARE(tables % Page, 0);
    const qint64 photoBytes = freeBytes(home) - tables - 3 * Page;
    QVERIFY(photoBytes > 1024 * 1024);
    const TransferPackage::BuildResult built = build(photoBytes);
    QVERIFY2(built.error.isEmpty(), qPrintable(built.error));

    PackageLimits limits;
    limits.keepFreeBytes = 1;
    const ImportResult r = PackageImport::ImportSlideShowPackage(
        built.packagePath, home, photos, music, {}, QDateTime::currentDateTime(), limits);
    QVERIFY2(r.error.contains("Cannot write the table file") && r.error.contains("full"),
             qPrintable(r.error));
    QVERIFY(!r.imported);
    QCOMPARE(entryPaths(photos, "Autumn"), QStringList());
    QCOMPARE(entryPaths(photos, "Old"), QStringList{home + "/Pictures/old.jpg"});
    // The transfer tables of the last package received stay in Pictures, as after any import.
    QStringList after = listing(home);
    after.removeIf([](const QString &line) { return line.startsWith("Pictures/Transfer"); });
    QCOMPARE(after, before);
    Table saved(slideShowFields());
    saved.setFileName(home + "/SlideShow.cds");
    saved.Open();
    QCOMPARE(entryPaths(saved, "Autumn"), QStringList());
    QCOMPARE(entryPaths(saved, "Old"), QStringList{home + "/Pictures/old.jpg"});
}

// A table saved onto a disk without room for it fails with the table store's message; the file
// keeps the records of the last save, whole, and no temporary file is left beside it.
void TestFullDisk::tableSaveOnAFullDisk()
{
    TestRoot root;
    SmallDisk disk(root.file("disk"), 4 * 1024 * 1024);
    CORVANO_REQUIRE(disk.mounted(), "a tmpfs cannot be mounted here (the test must run as root)");
    Table photos(slideShowFields());
    photos.setFileName(disk.path() + "/SlideShow.cds");
    photos.CreateDataSet();
    for (int i = 0; i < 20; ++i)
        SlideShowStore::writePhoto(photos, "Old", QStringLiteral("/photos/%1.jpg").arg(i), {}, true,
                                   QDateTime::currentDateTime());
    photos.SaveToFile();
    const QByteArray saved = fileContents(photos.FileName());
    QVERIFY(disk.fillUpTo(2 * Page));
    for (int i = 0; i < 2000; ++i)
        SlideShowStore::writePhoto(photos, "New", QStringLiteral("/photos/new-%1.jpg").arg(i), {},
                                   true, QDateTime::currentDateTime());
    try {
        photos.SaveToFile();
        QFAIL("the save went through on a full disk");
    } catch (const TableError &e) {
        QVERIFY2(e.message().contains(photos.FileName()) && e.message().contains("full"),
                 qPrintable(e.message()));
    }
    QCOMPARE(fileContents(photos.FileName()), saved);
    QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"filler", "SlideShow.cds"}));
    Table reread(slideShowFields());
    reread.setFileName(photos.FileName());
    reread.Open();
    QCOMPARE(entryPaths(reread, "Old").size(), 20);
    QCOMPARE(entryPaths(reread, "New").size(), 0);
}

int main(int argc, char **argv)
{
    // Before any thread starts: a mount namespace of this process alone, its mounts kept from
    // the rest of the machine.
    g_ownMounts = ::unshare(CLONE_NEWNS) == 0 &&
                  ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    QCoreApplication app(argc, argv);
    TestFullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fulldisk.moc"
