// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/PhotoReader.h"

#include "platform/photos/Completeness.h"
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

} // namespace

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
    QImage image;
    if (tga) {
        QString error;
        image = TgaReader::read(bytes, &error);
        if (image.isNull())
            return failure(error);
    } else if (format.isEmpty()) {
        return failure(text("it is not a picture of a known kind"));
    } else {
        const bool whole = format == "jpeg"  ? Completeness::jpeg(bytes)
                           : format == "gif" ? Completeness::gif(bytes)
                           : format == "bmp" ? Completeness::bmp(bytes)
                                             : true;
        if (!whole)
            return failure(text("the file is cut short"));
        image = decode(reader, bytes, bound);
        if (image.isNull())
            return failure(text("it is damaged (%1)").arg(reader.errorString()));
    }

    // Readers that cannot scale while decoding, and TGA, are fitted here.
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
