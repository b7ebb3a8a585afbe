// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/CorvanoApplication.h"

#include "platform/services/HandlerGuard.h"

#include <QImageReader>
#include <QThreadPool>

#ifdef __GLIBC__
#include <malloc.h>
#endif

CorvanoApplication::CorvanoApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Corvano Pro"));
    // The main window ends the program even while a secondary window is still open.
    setQuitOnLastWindowClosed(false);
    // The first picture read by file name loads every image format plugin, and the style reads
    // one for the first frame. Load them on a worker while the windows are being built.
    QThreadPool::globalInstance()->start([] { QImageReader::supportedImageFormats(); });
#ifdef __GLIBC__
    // Photos and their frames come and go in buffers of several megabytes. Keep freed ones in
    // the heap for the next photo rather than handing them back to the system: on some
    // machines faulting fresh pages in costs as much as decoding the photo.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
}

bool CorvanoApplication::notify(QObject *receiver, QEvent *event)
{
    // The last net: handlers catch their own errors (HandlerGuard); this one catches what an
    // event handler or a filter lets through.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandlerGuard::report(activeWindow(), std::current_exception());
    }
    return false;
}
