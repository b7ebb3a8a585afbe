// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/package/AddToSlideShow.h"

#include "sharing/package/PackageImport.h"
#include "slideshows/SlideShowFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

namespace AddToSlideShow {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("AddToSlideShow", text);
}

} // namespace

QString fileNameFor(const QString &labelText)
{
    QString name = labelText;
    const qsizetype cut =
        std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1).trimmed();
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".jpg");
    return name;
}

AddToResult addReceivedPhoto(const QImage &picture, const QString &labelText,
                             const QString &downloadFolder, const QString &showName, Table &photos,
                             const PhotoSettings &settings, const QDateTime &now)
{
    AddToResult result;
    const QString name = fileNameFor(labelText);
    result.labelText = name;
    if (PackageImport::bareName(name) != name) {
        result.error = tr("The received photo cannot be stored as \"%1\": that is no plain file "
                          "name.")
                           .arg(name);
        return result;
    }
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (!QImageWriter::supportedImageFormats().contains(suffix.toLatin1())) {
        result.error = tr("The received photo cannot be stored as \"%1\": pictures of the kind "
                          "\"%2\" cannot be written.")
                           .arg(name, suffix);
        return result;
    }
    result.savedPath = QDir(downloadFolder).filePath(name);
    if (const auto problem = SlideShowFiles::lengthProblem(showName, {result.savedPath})) {
        result.error = *problem;
        return result;
    }
    if (picture.isNull()) {
        result.error = tr("There is no received photo to store.");
        return result;
    }
    QImageWriter writer(result.savedPath, suffix.toLatin1());
    if (!writer.write(picture)) {
        result.error = tr("The received photo cannot be stored as \"%1\": %2.")
                           .arg(result.savedPath, writer.errorString());
        return result;
    }
    try {
        SlideShowStore::writePhoto(photos, showName, result.savedPath, settings, true, now);
        photos.SaveToFile();
    } catch (const TableError &e) {
        result.error = e.message();
    }
    return result;
}

} // namespace AddToSlideShow
