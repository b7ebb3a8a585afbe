// SPDX-License-Identifier: GPL-3.0-or-later
// The installed program: `cmake --install` into a temporary prefix puts the launcher, the program,
// its playback module, the styles, the desktop entry, its metadata and the icons in their
// places; the launcher, started from an unrelated folder, makes the root folder, lays in the
// styles and starts the program there, which finds its module and its style; and the desktop
// files pass the desktop's own validators.
#include "core/StyleCatalogue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <sys/stat.h>

namespace {

constexpr int Generous = 180000; // a start under the sanitizers on a busy machine

struct Outcome
{
    bool finished = false;
    int exitCode = -1;
    QString output; // standard output and error together
};

Outcome
runProcess(const QString &program, const QStringList &arguments, const QString &folder = QString(),
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(program, arguments);
    Outcome outcome;
    outcome.finished =
        process.waitForFinished(Generous) && process.exitStatus() == QProcess::NormalExit;
    if (!outcome.finished)
        process.kill();
    outcome.exitCode = process.exitCode();
    outcome.output = QString::fromLocal8Bit(process.readAll());
    return outcome;
}

// The permission bits of a file or folder, -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of a key of a desktop entry's main group, empty when it has none.
QString desktopValue(const QString &path, const QString &key)
{
    bool inMain = false;
    const QStringList lines = QString::fromUtf8(contents(path)).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('[')))
            inMain = line == QLatin1String("[Desktop Entry]");
        else if (inMain && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void placesEveryFile_data();
    void placesEveryFile();
    void installsEveryStyle();
    void rendersTheIconAtEverySize_data();
    void rendersTheIconAtEverySize();
    void startsInItsRootFolder_data();
    void startsInItsRootFolder();
    void laysInMissingAndOlderStylesOnly();
    void saysWhenItsModuleIsMissing();
    void programMakesItsFoldersPrivate();
    void desktopEntryIsValid();
    void metadataIsValid();
    void declaresTheTypesItReads_data();
    void declaresTheTypesItReads();

private:
    QString installed(const QString &path) const { return m_prefix.filePath(path); }
    QString launcher() const { return installed(INSTALL_BINDIR "/corvanopro"); }
    QString privateDir() const { return installed(INSTALL_LIBDIR "/corvanopro"); }
    QString stylesDir() const { return installed(INSTALL_DATADIR "/corvanopro/styles"); }
    QString desktopEntry() const
    {
        return installed(INSTALL_DATADIR "/applications/" APP_ID ".desktop");
    }
    QString metadata() const
    {
        return installed(INSTALL_DATADIR "/metainfo/" APP_ID ".metainfo.xml");
    }
    // An environment for a start from outside: HOME and the settings folder of its own, the
    // quick start-and-quit, and no root folder unless the caller names one.
    QProcessEnvironment startEnvironment(const QString &home) const;

    QTemporaryDir m_prefix;
    QTemporaryDir m_outside; // where the program is started from: neither prefix nor root
};

void TestInstall::initTestCase()
{
    // Started as from a desktop session, whose files are readable by all: what the launcher and
    // the program make private, they make so themselves.
    ::umask(022);
    QVERIFY(m_prefix.isValid());
    QVERIFY(m_outside.isValid());
    const Outcome install = runProcess(QStringLiteral(CMAKE_COMMAND_PATH),
                                       {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                                        QStringLiteral("--prefix"), m_prefix.path()});
    QVERIFY2(install.finished && install.exitCode == 0, qPrintable(install.output));
}

QProcessEnvironment TestInstall::startEnvironment(const QString &home) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("CORVANO_ROOT"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("CORVANO_START_CHECK"), QStringLiteral("1"));
    return environment;
}

void TestInstall::placesEveryFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QString>("source"); // the file it is a copy of; empty when made at build

    QTest::newRow("launcher") << INSTALL_BINDIR "/corvanopro" << true << QString();
    QTest::newRow("program") << INSTALL_LIBDIR "/corvanopro/corvanopro" << true << QString();
    QTest::newRow("playback module beside the program")
        << INSTALL_LIBDIR "/corvanopro/" MODULE_NAME << false << QString();
    QTest::newRow("desktop entry")
        << INSTALL_DATADIR "/applications/" APP_ID ".desktop" << false << QString();
    QTest::newRow("metadata") << INSTALL_DATADIR "/metainfo/" APP_ID ".metainfo.xml" << false
                              << QString();
    QTest::newRow("scalable icon") << INSTALL_DATADIR "/icons/hicolor/scalable/apps/" APP_ID ".svg"
                                   << false << SOURCE_DIR "/packaging/icon.svg";
}

void TestInstall::placesEveryFile()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    QFETCH(QString, source);

    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(path));
    QVERIFY(file.size() > 0);
    QCOMPARE(file.isExecutable(), executable);
    if (!source.isEmpty())
        QCOMPARE(contents(file.filePath()), contents(source));
}

void TestInstall::installsEveryStyle()
{
    const QStringList entries = StyleCatalogue::entries();
    QCOMPARE(entries.size(), 36);
    for (const QString &entry : entries) {
        const QString name = entry + QLatin1String(".Style");
        const QByteArray bytes = contents(QDir(stylesDir()).filePath(name));
        QVERIFY2(!bytes.isEmpty(), qPrintable(name));
        QCOMPARE(bytes, contents(QStringLiteral(SOURCE_DIR "/styles/") + name));
    }
    QCOMPARE(QDir(stylesDir()).entryList({QStringLiteral("*.Style")}, QDir::Files).size(),
             entries.size());
}

void TestInstall::rendersTheIconAtEverySize_data()
{
    QTest::addColumn<int>("size");
    const QStringList sizes = QStringLiteral(ICON_SIZES).split(QLatin1Char(','));
    QVERIFY(sizes.contains(QLatin1String("16")) && sizes.contains(QLatin1String("256")));
    for (const QString &size : sizes)
        QTest::newRow(qPrintable(size)) << size.toInt();
}

void TestInstall::rendersTheIconAtEverySize()
{
    QFETCH(int, size);
    const QString path = installed(
        QStringLiteral(INSTALL_DATADIR "/icons/hicolor/%1x%1/apps/" APP_ID ".png").arg(size));
    const QImage icon(path);
    QVERIFY2(!icon.isNull(), qPrintable(path));
    QCOMPARE(icon.size(), QSize(size, size));
    // Drawn: the middle is opaque, the rounded corner is left clear.
    QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
}

void TestInstall::startsInItsRootFolder_data()
{
    QTest::addColumn<bool>("fromBuild"); // the build folder's launcher instead of the installed
    QTest::addColumn<QString>("rootVariable"); // CORVANO_ROOT, relative to the test's folder
    QTest::addColumn<QString>("settingsLine"); // the launcher's settings file, if any
    QTest::addColumn<QString>("root");         // where the root folder has to be made

    QTest::newRow("home folder") << false << QString() << QString() << "home/CorvanoPro";
    QTest::newRow("settings file") << false << QString() << "root=~/Shows/Corvano"
                                   << "home/Shows/Corvano";
    QTest::newRow("settings file, no ~/") << false << QString() << "root=Shows/Other"
                                          << "home/Shows/Other";
    QTest::newRow("variable over settings file") << false << "elsewhere/Root"
                                                 << "root=~/Shows/Corvano"
                                                 << "elsewhere/Root";
    QTest::newRow("build folder") << true << "elsewhere/Built" << QString() << "elsewhere/Built";
}

void TestInstall::startsInItsRootFolder()
{
    QFETCH(bool, fromBuild);
    QFETCH(QString, rootVariable);
    QFETCH(QString, settingsLine);
    QFETCH(QString, root);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString home = folder.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkpath(home));
    QProcessEnvironment environment = startEnvironment(home);
    if (!rootVariable.isEmpty())
        environment.insert(QStringLiteral("CORVANO_ROOT"), folder.filePath(rootVariable));
    if (!settingsLine.isEmpty()) {
        QVERIFY(QDir().mkpath(home + QStringLiteral("/.config/corvanopro")));
        QFile settings(home + QStringLiteral("/.config/corvanopro/launcher.conf"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("# where Corvano Pro keeps its work\nroot=/not/this/one\n" +
                       settingsLine.toUtf8() + '\n');
    }

    const QString program =
        fromBuild ? QStringLiteral(BUILD_DIR "/launcher/corvanopro") : launcher();
    const Outcome start = runProcess(program, {}, m_outside.path(), environment);
    QVERIFY2(start.finished, qPrintable(start.output));
    QVERIFY2(start.exitCode == 0, qPrintable(start.output));
    QVERIFY2(start.output.contains(QLatin1String("playback module: loaded\n")),
             qPrintable(start.output));

    // The program ran in the root folder: its settings file is there, its style came from there.
    const QDir rootDir(folder.filePath(root));
    QVERIFY2(QFileInfo(rootDir.filePath(QStringLiteral("Settings.ini"))).isFile(),
             qPrintable(rootDir.path()));
    const QRegularExpression style(QStringLiteral("^style: (.+)$"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = style.match(start.output);
    QVERIFY2(match.hasMatch(), qPrintable(start.output));
    QCOMPARE(QFileInfo(match.captured(1)).dir().canonicalPath(),
             QFileInfo(rootDir.filePath(QStringLiteral("Styles"))).canonicalFilePath());
    QVERIFY(!QFileInfo::exists(QDir(m_outside.path()).filePath(QStringLiteral("Settings.ini"))));
    // The root folder it made holds personal photos and mail: its user's alone.
    QCOMPARE(modeOf(rootDir.path()), 0700);

    const QString styles = fromBuild ? QStringLiteral(SOURCE_DIR "/styles") : stylesDir();
    for (const QString &entry : StyleCatalogue::entries()) {
        const QString name = entry + QLatin1String(".Style");
        QCOMPARE(contents(rootDir.filePath(QStringLiteral("Styles/") + name)),
                 contents(QDir(styles).filePath(name)));
    }
}

void TestInstall::laysInMissingAndOlderStylesOnly()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir root(folder.filePath(QStringLiteral("root")));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("Styles"))));
    const int rootMode = modeOf(root.path());
    const QDateTime installedTime =
        QFileInfo(QDir(stylesDir()).filePath(QStringLiteral("Blue.Style"))).lastModified();

    struct Seed
    {
        const char *name;
        qint64 secondsFromInstalled; // the root copy's time against the installed file's
        bool replaced;
    };
    const Seed seeds[] = {
        {"Blue.Style", -86400, true}, // from an older installation
        {"Dark.Style", 86400, false}, // edited by its user since
        {"Green.Style", 0, false},    // laid in by this installation
    };
    const QByteArray mine = "QWidget { color: #123456; }\n";
    for (const Seed &seed : seeds) {
        QFile file(root.filePath(QStringLiteral("Styles/") + QLatin1String(seed.name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(mine), mine.size());
        QVERIFY(file.flush()); // or closing writes the bytes, and the time, later
        QVERIFY(file.setFileTime(installedTime.addSecs(seed.secondsFromInstalled),
                                 QFileDevice::FileModificationTime));
    }

    QProcessEnvironment environment = startEnvironment(folder.path());
    environment.insert(QStringLiteral("CORVANO_ROOT"), root.path());
    const Outcome start = runProcess(launcher(), {}, m_outside.path(), environment);
    QVERIFY2(start.finished && start.exitCode == 0, qPrintable(start.output));

    for (const Seed &seed : seeds) {
        const QByteArray now =
            contents(root.filePath(QStringLiteral("Styles/") + QLatin1String(seed.name)));
        if (seed.replaced)
            QCOMPARE(now, contents(QDir(stylesDir()).filePath(QLatin1String(seed.name))));
        else
            QCOMPARE(now, mine);
    }
    // The styles that were missing are all laid in.
    QCOMPARE(QDir(root.filePath(QStringLiteral("Styles")))
                 .entryList({QStringLiteral("*.Style")}, QDir::Files)
                 .size(),
             StyleCatalogue::entries().size());
    QCOMPARE(contents(root.filePath(QStringLiteral("Styles/Air.Style"))),
             contents(QDir(stylesDir()).filePath(QStringLiteral("Air.Style"))));
    // A root folder the person made keeps the mode they gave it.
    QCOMPARE(modeOf(root.path()), rootMode);
}

// The installed program plays only with the module installed beside it: without it, it says so
// (and does not reach back into the build folder for one).
void TestInstall::saysWhenItsModuleIsMissing()
{
    const QString module = QDir(privateDir()).filePath(QStringLiteral(MODULE_NAME));
    const QString aside = module + QStringLiteral(".aside");
    QVERIFY(QFile::rename(module, aside));
    const auto restore = qScopeGuard([&] { QFile::rename(aside, module); });

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcessEnvironment environment = startEnvironment(folder.path());
    const Outcome start = runProcess(launcher(), {}, m_outside.path(), environment);
    QVERIFY2(start.finished, qPrintable(start.output));
    QCOMPARE(start.exitCode, 1);
    QVERIFY2(start.output.contains(
                 QLatin1String("playback module: the playback module " MODULE_NAME " is missing")),
             qPrintable(start.output));
    // The style is still found: only the module is reported.
    QVERIFY2(start.output.contains(QLatin1String("style: ")), qPrintable(start.output));
}

// Started straight, not through the launcher, with a umask that lets everyone read: the folders
// the program makes in its root are still its user's alone, and so are its files.
void TestInstall::programMakesItsFoldersPrivate()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    QVERIFY(dir.mkdir(QStringLiteral("Styles")));
    QVERIFY(QFile::copy(QDir(stylesDir()).filePath(QStringLiteral("Air.Style")),
                        dir.filePath(QStringLiteral("Styles/Air.Style"))));
    const Outcome start = runProcess(QDir(privateDir()).filePath(QStringLiteral("corvanopro")), {},
                                     root.path(), startEnvironment(root.path()));
    QVERIFY2(start.finished && start.exitCode == 0, qPrintable(start.output));

    for (const char *folder : {"SlideShow", "EMailAttm", "Temp", "Pictures", "Bmps"})
        QCOMPARE(modeOf(dir.filePath(QLatin1String(folder))), 0700);
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(files.contains(QStringLiteral("Options.cds")), qPrintable(files.join(' ')));
    for (const QString &file : files)
        QVERIFY2((modeOf(dir.filePath(file)) & 077) == 0, qPrintable(file));
}

void TestInstall::desktopEntryIsValid()
{
    const Outcome check = runProcess(QStringLiteral("desktop-file-validate"), {desktopEntry()});
    QVERIFY2(check.finished, "desktop-file-validate is missing; scripts/install-deps installs it");
    QVERIFY2(check.exitCode == 0 && check.output.isEmpty(), qPrintable(check.output));

    QCOMPARE(desktopValue(desktopEntry(), QStringLiteral("Name")), QStringLiteral("Corvano Pro"));
    QCOMPARE(desktopValue(desktopEntry(), QStringLiteral("Categories")),
             QStringLiteral("Graphics;Photography;"));
    // The command is the installed launcher, and the icon one of the installed ones.
    QCOMPARE(desktopValue(desktopEntry(), QStringLiteral("Exec")).section(QLatin1Char(' '), 0, 0),
             QFileInfo(launcher()).fileName());
    QCOMPARE(desktopValue(desktopEntry(), QStringLiteral("Icon")), QStringLiteral(APP_ID));
    // Qt names the program's windows after the program's file: the desktop matches them by it.
    QCOMPARE(desktopValue(desktopEntry(), QStringLiteral("StartupWMClass")),
             QFileInfo(installed(INSTALL_LIBDIR "/corvanopro/corvanopro")).fileName());
    QCOMPARE(QFileInfo(desktopEntry()).completeBaseName(), QStringLiteral(APP_ID));
}

void TestInstall::metadataIsValid()
{
    const Outcome check = runProcess(QStringLiteral("appstreamcli"),
                                     {QStringLiteral("validate"), QStringLiteral("--no-net"),
                                      QStringLiteral("--no-color"), metadata()});
    QVERIFY2(check.finished, "appstreamcli is missing; scripts/install-deps installs it");
    QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    // Nothing above the level of a hint: no warning and no error.
    QVERIFY2(!check.output.contains(QRegularExpression(QStringLiteral("^[WE]: "),
                                                       QRegularExpression::MultilineOption)),
             qPrintable(check.output));

    const QString xml = QString::fromUtf8(contents(metadata()));
    QVERIFY(xml.contains(QLatin1String("<id>" APP_ID "</id>")));
    QVERIFY(xml.contains(
        QLatin1String("<launchable type=\"desktop-id\">" APP_ID ".desktop</launchable>")));
    QVERIFY(xml.contains(QLatin1String("<name>Corvano Pro</name>")));
    // No address is made up: no home page, no contact, no screenshot address.
    QVERIFY(!xml.contains(QLatin1String("<url")));
    QVERIFY(!xml.contains(QLatin1String("http")));
}

// Every kind of file the program's Add dialogs offer (but .wmp, which no installed decoder reads,
// and .mp4, whose name alone says video) is declared by the desktop entry and the metadata.
void TestInstall::declaresTheTypesItReads_data()
{
    QTest::addColumn<QString>("suffix");
    for (const char *suffix :
         {"bmp", "ico", "jpg", "jpeg", "png", "gif", "tif", "mp3", "wma", "mid", "wav"})
        QTest::newRow(suffix) << QString::fromLatin1(suffix);
}

void TestInstall::declaresTheTypesItReads()
{
    QFETCH(QString, suffix);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + suffix,
                                                           QMimeDatabase::MatchExtension);
    QVERIFY2(!type.isDefault(), qPrintable(suffix));
    const QStringList names = QStringList(type.name()) + type.aliases();

    const QStringList declared =
        desktopValue(desktopEntry(), QStringLiteral("MimeType")).split(QLatin1Char(';'));
    const QString xml = QString::fromUtf8(contents(metadata()));
    const bool inEntry = std::any_of(names.begin(), names.end(),
                                     [&](const QString &name) { return declared.contains(name); });
    const bool inMetadata = std::any_of(names.begin(), names.end(), [&](const QString &name) {
        return xml.contains(QStringLiteral("<mediatype>%1</mediatype>").arg(name));
    });
    QVERIFY2(inEntry, qPrintable(names.join(QLatin1Char(' '))));
    QVERIFY2(inMetadata, qPrintable(names.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
