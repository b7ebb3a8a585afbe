// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/PhotoReader.h"

#include "platform/photos/Completeness.h"
#include "platform/photos/HeifReader.h"
#include "platform/photos/JpegScaledDecoder.h"
#include "platform/photos/TgaReader.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

namespace PhotoReader {

namespace {

// Below 50 the JPEG reader uses its fast DCT and plain chroma upsampling: quicker, and the
// difference does not survive the scaling to a smaller size.
constexpr int FastDecodeQuality = 49;
// Larger files are no photos we can show; reading them whole would only exhaust memory.
constexpr qint64 MaxFileBytes = qint64(512) * 1024 * 1024;

QString text(const char *message)
{
    return QCoreApplication::translate("PhotoReader", message);
}

Result failure(const QString &error)
{
    return {QImage(), error};
}

// Icon files hold the same picture at several sizes; the largest is the photo.
void jumpToLargest(QImageReader &reader)
{
    int best = 0;
    qint64 bestArea = -1;
    for (int i = 0; i < reader.imageCount() && reader.jumpToImage(i); ++i) {
        const QSize size = reader.size();
        if (qint64(size.width()) * size.height() > bestArea) {
            bestArea = qint64(size.width()) * size.height();
            best = i;
        }
    }
    reader.jumpToImage(best);
}

// The EXIF turn, as Qt's reader applies it.
QImage upright(QImage picture, QImageIOHandler::Transformations turn)
{
    picture.mirror(turn.testFlag(QImageIOHandler::TransformationMirror),
                   turn.testFlag(QImageIOHandler::TransformationFlip));
    if (turn.testFlag(QImageIOHandler::TransformationRotate90))
        picture = picture.transformed(QTransform().rotate(90));
    return picture;
}

// Qt's readers refuse pictures above a memory limit of their own, lower than a photo of
// MaxPixels needs; ours is the one that holds. Eight bytes a pixel: 16-bit pictures decode so.
void raiseQtLimit()
{
    static const bool raised = [] {
        constexpr qint64 MiB = 1024 * 1024;
        QImageReader::setAllocationLimit(int((MaxPixels * 8 + MiB - 1) / MiB));
        return true;
    }();
    Q_UNUSED(raised);
}

QImage decode(QImageReader &reader, const QByteArray &bytes, QSize bound)
{
    if (reader.format() == "ico" || reader.format() == "icns")
        jumpToLargest(reader);
    const QSize raw = reader.size();
    if (raw.isValid() && !bound.isEmpty()) {
        // The scaled size applies before the EXIF turn, so fit the bound turned the same way.
        const QImageIOHandler::Transformations turn = reader.transformation();
        if (turn & QImageIOHandler::TransformationRotate90)
            bound.transpose();
        // Asking for the small size up front lets libjpeg decode at a fraction of the scale.
        if (const QSize size = fitted(raw, bound); size != raw) {
            if (reader.format() == "jpeg") {
                // A photo change waits for this decode: libjpeg straight is the quicker way.
                if (QImage picture = JpegScaledDecoder::read(bytes, size); !picture.isNull())
                    return upright(std::move(picture), turn);
            }
            reader.setQuality(FastDecodeQuality);
            reader.setScaledSize(size);
        }
    }
    return reader.read();
}

// The size the reader will allocate. Qt's GIF reader names the first frame's size, but paints
// the frames on a canvas of the size the header gives.
QSize claimedSize(QImageReader &reader, const QByteArray &bytes)
{
    const QSize size = reader.size();
    if (reader.format() != "gif" || bytes.size() < 10)
        return size;
    const auto *header = reinterpret_cast<const uchar *>(bytes.constData());
    return size.expandedTo(QSize(header[6] | header[7] << 8, header[8] | header[9] << 8));
}

// Every kind Qt's readers know, and TGA.
QImage readOther(const QString &path, const QByteArray &bytes, QSize bound, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The content decides the format: a PNG named .jpg is read as the PNG it is.
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    // TGA has no signature: a header of one can pass for an icon or a wireless bitmap.
    const bool weakGuess = format.isEmpty() || format == "ico" || format == "cur" ||
                           format == "wbmp" || format == "tga";
    const bool tga = format == "tga" ||
                     (weakGuess && QFileInfo(path).suffix().compare(QLatin1String("tga"),
                                                                    Qt::CaseInsensitive) == 0);
    if (tga)
        return TgaReader::read(bytes, error);
    if (format.isEmpty()) {
        *error = text("it is not a picture of a known kind");
        return {};
    }
    const bool whole = format == "jpeg"  ? Completeness::jpeg(bytes)
                       : format == "gif" ? Completeness::gif(bytes)
                       : format == "bmp" ? Completeness::bmp(bytes)
                                         : true;
    if (!whole) {
        *error = text("the file is cut short");
        return {};
    }
    if (const QSize size = claimedSize(reader, bytes); tooManyPixels(size)) {
        *error = tooManyPixelsError(size);
        return {};
    }
    QImage image = decode(reader, bytes, bound);
    if (image.isNull())
        *error = text("it is damaged (%1)").arg(reader.errorString());
    return image;
}

} // namespace

bool tooManyPixels(QSize size)
{
    return qint64(size.width()) * size.height() > MaxPixels;
}

QString tooManyPixelsError(QSize size)
{
    return text("it has too many pixels (%1 x %2, more than %3 million)")
        .arg(size.width())
        .arg(size.height())
        .arg(MaxPixels / 1'000'000);
}

QSize fitted(QSize size, QSize bound)
{
    if (bound.isEmpty() || (size.width() <= bound.width() && size.height() <= bound.height()))
        return size;
    return size.scaled(bound, Qt::KeepAspectRatio).expandedTo({1, 1});
}

Result read(const QString &path, QSize bound)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(text("it cannot be opened (%1)").arg(file.errorString()));
    if (file.size() > MaxFileBytes)
        return failure(text("the file is too large"));
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return failure(text("the file is empty"));

    raiseQtLimit();
    QImage image;
    QString error;
    if (HeifReader::isHeif(bytes)) {
        HeifReader::Picture heif = HeifReader::read(bytes, bound);
        image = upright(std::move(heif.image), heif.turn);
        error = heif.error;
    } else {
        image = readOther(path, bytes, bound, &error);
    }
    if (image.isNull())
        return failure(error);

    // Readers that cannot scale while decoding, TGA and HEIF are fitted here.
    if (const QSize size = fitted(image.size(), bound); size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // One pixel format for painting, textures and filters; a no-op for the usual JPEG result.
    if (image.format() != QImage::Format_RGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                              : QImage::Format_RGB32);
    return {image, QString()};
}

} // namespace PhotoReader
