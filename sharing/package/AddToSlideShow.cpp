// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/package/AddToSlideShow.h"

#include "platform/services/FileNames.h"
#include "sharing/package/PackageImport.h"
#include "slideshows/SlideShowFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRegularExpression>

namespace AddToSlideShow {

namespace {

// Upper bound of the name search in addReceivedPhoto: the label's own name is tried first, then
// its numbered forms 2 through 10000, and only after all of them are taken is the add refused.
constexpr int kMaxNumber = 10000;

// Looks texts up under the context "AddToSlideShow", so every message of this file is translated
// in one group.
QString tr(const char *text)
{
    return QCoreApplication::translate("AddToSlideShow", text);
}

// The stem and extension whose numbered names (stem-2, stem-3, ...) stand in for a taken name.
// A name that is itself a numbered one of a stem present in the folder counts on from that
// stem, so that adds under the label's last name give -2, -3 rather than -2-2.
void numbering(const QDir &folder, const QString &name, QString *stem, QString *extension)
{
    // Splits at the last dot: "beach-3.jpg" gives stem "beach-3" and extension ".jpg"; a name
    // without a dot is all stem, with an empty extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    *stem = dot < 0 ? name : name.left(dot);
    *extension = dot < 0 ? QString() : name.mid(dot);
    // Matches a stem ending in a dash and a number without a leading zero. With "beach.jpg"
    // present in the folder, the stem "beach-3" becomes "beach", so the numbered forms tried after
    // the name itself are those of "beach.jpg" and never "beach-3-2.jpg".
    static const QRegularExpression numbered(QStringLiteral("^(.+)-[1-9][0-9]*$"));
    const QRegularExpressionMatch match = numbered.match(*stem);
    if (match.hasMatch() && FileNames::isTaken(folder.filePath(match.captured(1) + *extension)))
        *stem = match.captured(1);
}

} // namespace

QString fileNameFor(const QString &labelText)
{
    QString name = labelText;
    // Whichever separator comes last marks the cut, so "C:\pics/x" and "C:/pics\x" both give "x";
    // when neither separator is present both searches give -1.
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
    // bareName gives the text back unchanged only for one plain, trimmed name without control
    // characters and within 255 UTF-8 bytes, so anything else is refused before a file is touched.
    if (PackageImport::bareName(name) != name) {
        result.error = tr("The received photo cannot be stored as \"%1\": that is no plain file "
                          "name.")
                           .arg(name);
        return result;
    }
    // The lower-cased extension chooses the writer format: "photo.PNG" is written only if "png" is
    // among the formats Qt can write.
    const QString suffix = QFileInfo(name).suffix().toLower();
    if (!QImageWriter::supportedImageFormats().contains(suffix.toLatin1())) {
        result.error = tr("The received photo cannot be stored as \"%1\": pictures of the kind "
                          "\"%2\" cannot be written.")
                           .arg(name, suffix);
        return result;
    }
    if (picture.isNull()) {
        result.error = tr("There is no received photo to store.");
        return result;
    }

    const QDir folder(downloadFolder);
    QString stem;
    QString extension;
    numbering(folder, name, &stem, &extension);
    for (int n = 1; n <= kMaxNumber; ++n) {
        // n == 1 tries the label's name itself; from 2 on, FileNames::numbered forms the candidate
        // from the stem that numbering found.
        const QString candidate = n == 1 ? name : FileNames::numbered(stem + extension, n);
        const QString path = folder.filePath(candidate);
        if (FileNames::isTaken(path))
            continue;
        // A path too long for the show is refused at once; a later, longer numbered name would not
        // fit either.
        if (const auto problem = SlideShowFiles::lengthProblem(showName, {path})) {
            result.error = *problem;
            return result;
        }
        // Created only when absent: a file that appeared since the look above is never
        // written over.
        QFile file(path);
        // NewOnly makes the open fail when the file exists; if the name has been taken since the
        // check above, the loop simply goes on to the next number.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (FileNames::isTaken(path))
                continue;
            result.error = tr("The received photo cannot be stored as \"%1\": %2.")
                               .arg(path, file.errorString());
            return result;
        }
        QImageWriter writer(&file, suffix.toLatin1());
        const bool written = writer.write(picture);
        if (!written || !file.flush()) {
            result.error = tr("The received photo cannot be stored as \"%1\": %2.")
                               .arg(path, written ? file.errorString() : writer.errorString());
            file.remove(); // our own file, half written
            return result;
        }
        file.close();
        result.labelText = candidate;
        result.savedPath = path;
        try {
            // The photo file stays on disk when the table write fails: savedPath and labelText
            // already name it and only the error is added.
            SlideShowStore::writePhoto(photos, showName, path, settings, true, now);
            photos.SaveToFile();
        } catch (const TableError &e) {
            result.error = e.message();
        }
        return result;
    }
    result.error = tr("The received photo cannot be stored: no free name like \"%1\" is left in "
                      "\"%2\".")
                       .arg(name, downloadFolder);
    return result;
}

} // namespace AddToSlideShow
