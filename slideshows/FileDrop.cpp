// SPDX-License-Identifier: GPL-3.0-or-later
#include "slideshows/FileDrop.h"

#include "platform/services/FileTypeFilters.h"
#include "slideshows/SlideShowFiles.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

// The filter is a child of the target, so it is destroyed together with the widget it watches.
FileDrop::FileDrop(QWidget *target, std::function<void(const QStringList &)> take)
    : QObject(target), m_take(std::move(take))
{
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

QStringList FileDrop::photosAndMusic(const QMimeData *data)
{
    // The list is built once, on the first call, and shared by all later calls.
    static const QStringList pictures = FileTypeFilters::pictureExtensions();
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    const QList<QUrl> urls = data->urls();
    // URLs that are not local files are skipped, and so are folders and files of other types.
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo file(url.toLocalFile());
        // A file counts when SlideShowFiles calls it music, or when its lower-cased suffix is
        // among the picture extensions.
        if (file.isFile() && (SlideShowFiles::isMusic(file.filePath()) ||
                              pictures.contains(file.suffix().toLower())))
            files.append(file.absoluteFilePath());
    }
    return files;
}

bool FileDrop::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        // Ignoring the drag shows the no-drop cursor. Returning true in both cases keeps the
        // widget's own drag handlers out.
        if (photosAndMusic(drag->mimeData()).isEmpty())
            drag->ignore();
        else
            drag->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = photosAndMusic(drop->mimeData());
        if (files.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The file manager waits for the drop to end; questions and notices come after it.
        QMetaObject::invokeMethod(
            this, [this, files] { m_take(files); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}
