// SPDX-License-Identifier: GPL-3.0-or-later
// The layers in the build: a library sees the headers of its own folder and of the libraries it
// links, and nothing else, so an include that runs upward does not build. Each probe is one
// include compiled as the library it stands for (see CMakeLists.txt); the test builds it in this
// build folder.
#include <QProcess>
#include <QTest>

// Each data row builds one probe target with CMake. The row passes when the build's outcome
// matches the forbidden column: success when it is empty, and a missing-header failure naming it
// otherwise.
class TestLayering : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void includes_data()
    {
        QTest::addColumn<QString>("probe");
        // The header that must not be found; empty when the probe must build.
        QTest::addColumn<QString>("forbidden");

        QTest::newRow("platform includes slide shows") << "probe_platform_slideshows"
                                                       << "slideshows/Playlist.h";
        QTest::newRow("slide shows include the main window") << "probe_slideshows_core"
                                                             << "core/CorvanoProM.h";
        QTest::newRow("player includes the main window") << "probe_player_core"
                                                         << "core/CorvanoProM.h";
        QTest::newRow("main window includes the player") << "probe_core_player"
                                                         << "player/CorvanoM.h";
        QTest::newRow("help includes the main window") << "probe_help_core"
                                                       << "core/CorvanoProM.h";
        QTest::newRow("main window includes the setup window") << "probe_core_mail"
                                                               << "mail/EMailSetup.h";
        QTest::newRow("setup window includes the main window") << "probe_mail_core"
                                                               << "core/CorvanoProM.h";
        QTest::newRow("mail logic includes the setup window") << "probe_maillogic_mail"
                                                              << "mail/EMailSetup.h";
        QTest::newRow("mail transport includes the mail sessions") << "probe_mailwire_maillogic"
                                                                   << "mail/MailSender.h";
        QTest::newRow("transfer package includes the main window") << "probe_package_core"
                                                                   << "core/CorvanoProM.h";
        QTest::newRow("platform includes the transfer package")
            << "probe_platform_package"
            << "sharing/package/TransferPackage.h";
        QTest::newRow("share session includes the main window") << "probe_sharing_core"
                                                                << "core/CorvanoProM.h";
        // An empty forbidden header marks a probe whose includes run downward and so must compile.
        QTest::newRow("player includes the session and the scene")
            << "probe_player_slideshows" << QString();
        QTest::newRow("link transport includes the sharing logic") << "probe_link_sharing"
                                                                   << "sharing/TetheringManager.h";
        QTest::newRow("sharing logic includes the link transport")
            << "probe_sharing_link" << QString();
        QTest::newRow("cloud connector includes the sharing logic") << "probe_cloud_sharing"
                                                                    << "sharing/ShareSession.h";
        QTest::newRow("platform includes the cloud connector") << "probe_platform_cloud"
                                                               << "cloud/GooglePhotos.h";
    }

    void includes()
    {
        QFETCH(QString, probe);
        QFETCH(QString, forbidden);

        // Merging the channels puts the compiler's diagnostics, which may go to standard error,
        // into the output searched below.
        QProcess build;
        build.setProcessChannelMode(QProcess::MergedChannels);
        // The compiler's messages in English, to find the one that names the header.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        build.setProcessEnvironment(environment);
        // Only the named probe target is built, inside the test's own build folder; CMAKE_COMMAND
        // and BUILD_DIR are fixed when the test is compiled.
        build.start(QStringLiteral(CMAKE_COMMAND),
                    {QStringLiteral("--build"), QStringLiteral(BUILD_DIR),
                     QStringLiteral("--target"), probe});
        // No timeout is set, so a long build is waited out; the check fails only if the build tool
        // cannot be started, and errorString gives the reason.
        QVERIFY2(build.waitForFinished(-1), qPrintable(build.errorString()));
        const QString output = QString::fromLocal8Bit(build.readAll());
        // A crash of the build tool fails here, so it is never counted as the expected failed
        // build.
        QCOMPARE(build.exitStatus(), QProcess::NormalExit);

        if (forbidden.isEmpty()) {
            QVERIFY2(build.exitCode() == 0, qPrintable(output));
        } else {
            // A nonzero exit alone is not enough, because any unrelated compile error would also
            // give one. The output must contain, for example, "core/CorvanoProM.h: No such file or
            // directory", which depends on the LC_ALL=C setting above.
            QVERIFY2(build.exitCode() != 0, qPrintable(output));
            QVERIFY2(output.contains(forbidden + QStringLiteral(": No such file or directory")),
                     qPrintable(output));
        }
    }
};

// The test only starts build processes and reads their output, so a QCoreApplication without any
// GUI is enough.
QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
