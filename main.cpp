// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AfterFirstFrame.h"
#include "core/AppWindows.h"
#include "core/CommandLineFiles.h"
#include "core/CorvanoApplication.h"
#include "core/CorvanoProM.h"
#include "core/StyleCatalogue.h"
#include "platform/media/MusicPlayer.h"
#include "platform/services/Dialogs.h"

#include <QDir>
#include <QTextStream>

#include <exception>

#include <sys/stat.h>

namespace {

// Whether the program found its playback module, and its style in the root folder's Styles
// folder (applied at start once options are stored), printed for the one who started it; 0 when
// both are in place. With CORVANO_START_CHECK set the
// program answers this once its main window is on screen and quits: the way an installation
// proves it is whole without a person at the screen.
int startCheck()
{
    QTextStream out(stdout);
    int failures = 0;
    const QString moduleError = MusicPlayer::moduleError();
    if (moduleError.isEmpty()) {
        out << "playback module: loaded\n";
    } else {
        out << "playback module: " << moduleError << '\n';
        ++failures;
    }
    const TCorvanoPro1 *main = AppWindows::mainWindow();
    const QString style = main->STYLE_PATH + main->STYLE_NAME;
    const std::optional<QString> sheet = StyleCatalogue::readStyleSheet(style);
    if (sheet && !sheet->isEmpty()) {
        out << "style: " << style << '\n';
    } else {
        out << "style missing: " << style << '\n';
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Photos, mail attachments, packages and tables are personal: whatever the program makes,
    // and whatever a library makes for it, is its user's alone.
    ::umask(077);
    CorvanoApplication app(argc, argv);
    // Names the desktop entry, so that the desktop shows the running window with its icon.
    app.setDesktopFileName(QStringLiteral(CORVANO_APP_ID));
    AppWindows windows;
    try {
        windows.create();
    } catch (const std::exception &error) {
        dialogs().errorReport(nullptr, QString::fromUtf8(error.what()));
        return 1;
    }
    windows.showMain();
    // Files named on the command line ("Open with Corvano Pro") open as Open opens them.
    const CommandLineFiles::Named named =
        CommandLineFiles::read(app.arguments().mid(1), QDir::currentPath());
    if (!named.files.isEmpty() || !named.missing.isEmpty())
        AfterFirstFrame::run(AppWindows::mainWindow(), [named] {
            TCorvanoPro1 *main = AppWindows::mainWindow();
            if (!named.missing.isEmpty())
                dialogs().notice(main, QCoreApplication::translate(
                                           "main", "These files were not opened: there is no "
                                                   "such file.\n\n%1")
                                           .arg(named.missing.join(QLatin1Char('\n'))));
            main->openLooseFiles(named.files);
        });
    if (qEnvironmentVariableIsSet("CORVANO_START_CHECK"))
        AfterFirstFrame::run(AppWindows::mainWindow(),
                             [] { QCoreApplication::exit(startCheck()); });
    const int result = app.exec();
    windows.finish();
    return result;
}
