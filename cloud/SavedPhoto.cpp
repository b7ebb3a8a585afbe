// SPDX-License-Identifier: GPL-3.0-or-later
#include "cloud/SavedPhoto.h"

#include "platform/services/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>

namespace SavedPhoto {

namespace {

// Free functions have no QObject::tr, so texts are looked up under the "SavedPhoto" context.
QString tr(const char *text)
{
    return QCoreApplication::translate("SavedPhoto", text);
}

} // namespace

Target targetFor(const QString &chosen)
{
    Target target;
    target.path = chosen.trimmed();
    // The name chosen, not a folder above it, decides whether an extension is there.
    if (!QFileInfo(target.path).fileName().contains(QLatin1Char('.')))
        target.path += QStringLiteral(".jpg");
    // The suffix is what follows the last dot in the name, lowercased: "Beach.PNG" gives "png",
    // and "shot." keeps its name, gets an empty format and so the error below.
    const QFileInfo info(target.path);
    target.format = info.suffix().toLower().toLatin1();
    // Checked on the final path, so "shot" is tested as "shot.jpg".
    target.taken = FileNames::isTaken(target.path);
    // The error is only recorded: path, format and taken are still filled in for the caller.
    if (!QImageWriter::supportedImageFormats().contains(target.format))
        target.error =
            tr("The photo was not saved as \"%1\": pictures of the kind \"%2\" cannot "
               "be written.")
                .arg(QDir::toNativeSeparators(target.path), QString::fromLatin1(target.format));
    return target;
}

QString write(const QImage &picture, const Target &target)
{
    const auto failed = [&](const QString &why) {
        return tr("The photo was not saved as \"%1\": %2")
            .arg(QDir::toNativeSeparators(target.path), why);
    };
    QSaveFile file(target.path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    // The writer fills the temporary file, not the target path.
    QImageWriter writer(&file, target.format);
    if (!writer.write(picture))
        return failed(writer.errorString());
    // Until this rename succeeds the target is untouched; an earlier return lets QSaveFile discard
    // the temporary file.
    if (!file.commit())
        return failed(file.errorString());
    return {};
}

} // namespace SavedPhoto
