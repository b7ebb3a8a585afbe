// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CorvanoApplication.h"

#include "platform/services/Dialogs.h"

#include <QImageReader>
#include <QThreadPool>

#include <exception>

CorvanoApplication::CorvanoApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Corvano Pro"));
    // The main window ends the program even while a secondary window is still open.
    setQuitOnLastWindowClosed(false);
    // The first picture read by file name loads every image format plugin, and the style reads
    // one for the first frame. Load them on a worker while the windows are being built.
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
}

bool CorvanoApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        dialogs().errorReport(activeWindow(), QString::fromUtf8(error.what()));
    } catch (...) {
        dialogs().errorReport(activeWindow(), tr("An unexpected error occurred."));
    }
    return false;
}
