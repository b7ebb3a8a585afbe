// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/HeifReader.h"

#include "platform/photos/PhotoReader.h"

#include <QCoreApplication>
#include <QtEndian>

#include <libheif/heif.h>

#include <memory>
#include <optional>
#include <vector>

namespace HeifReader {

namespace {

using Transformations = QImageIOHandler::Transformations;

// Messages are translated in the "PhotoReader" context, together with the photo reader's own
// messages.
QString text(const char *message)
{
    return QCoreApplication::translate("PhotoReader", message);
}

// One deleter for all four libheif types, chosen by overload, so each unique_ptr alias below frees
// its object with the matching libheif call.
struct Release
{
    void operator()(heif_context *context) const { heif_context_free(context); }
    void operator()(const heif_image_handle *handle) const { heif_image_handle_release(handle); }
    void operator()(const heif_image *image) const { heif_image_release(image); }
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};
using Context = std::unique_ptr<heif_context, Release>;
using Handle = std::unique_ptr<const heif_image_handle, Release>;
using Image = std::unique_ptr<const heif_image, Release>;
using Options = std::unique_ptr<heif_decoding_options, Release>;

// A half-open byte range of the file, begin included and end excluded.
struct Range
{
    qsizetype begin = 0;
    qsizetype end = 0;
};

// The contents of the first box of this type among the boxes in range.
std::optional<Range> findBox(const QByteArray &bytes, Range range, const char *type)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    // Each box starts with a 4-byte big-endian size and a 4-byte type; the walk stops when fewer
    // than 8 bytes of the range remain.
    for (qsizetype at = range.begin; at + 8 <= range.end;) {
        quint64 size = qFromBigEndian<quint32>(data + at);
        qsizetype header = 8;
        // Size 1 means a 64-bit size follows the type, giving a 16-byte header: a box at 0 with
        // stated size 40 has contents 16 to 40. Size 1 without room for those 8 bytes stays 1,
        // falls under its 8-byte header and ends the search.
        if (size == 1 && at + 16 <= range.end) {
            size = qFromBigEndian<quint64>(data + at + 8);
            header = 16;
        } else if (size == 0) {
            // Size 0 means the box runs to the end of the range.
            size = quint64(range.end - at);
        }
        // A size below its header or beyond the range ends the search, so a damaged box list is
        // never read past the range, and each step moves at least one header forward.
        if (size < quint64(header) || size > quint64(range.end - at))
            return std::nullopt;
        if (bytes.mid(at + 4, 4) == type)
            return Range{at + header, at + qsizetype(size)};
        at += qsizetype(size);
    }
    return std::nullopt;
}

// Whether the file turns or mirrors its pictures itself. Phones that do so write the EXIF
// orientation of the sensor beside it, which then must not be applied a second time.
bool turnsItself(const QByteArray &bytes)
{
    std::optional<Range> meta = findBox(bytes, {0, bytes.size()}, "meta");
    if (!meta)
        return false;
    meta->begin += 4; // version and flags
    const std::optional<Range> properties = findBox(bytes, *meta, "iprp");
    if (!properties)
        return false;
    const std::optional<Range> list = findBox(bytes, *properties, "ipco");
    // The path is meta, then iprp, then ipco; an irot or imir property anywhere in the list
    // counts, whichever item it belongs to.
    return list && (findBox(bytes, *list, "irot") || findBox(bytes, *list, "imir"));
}

// The orientation entry of the first directory of an EXIF block; 1 (upright) when there is none.
int exifOrientation(const QByteArray &exif)
{
    // The block starts with the offset of the TIFF header behind these four bytes.
    if (exif.size() < 4)
        return 1;
    const quint32 skip = qFromBigEndian<quint32>(exif.constData());
    // The skip is clamped to the block's size, so an oversized offset leaves an empty TIFF part
    // rather than a read past the end: skip 6 puts the TIFF header at byte 10.
    const QByteArray tiff = exif.mid(4 + qsizetype(qMin<quint32>(skip, quint32(exif.size()))));
    if (tiff.size() < 8 || (!tiff.startsWith("II") && !tiff.startsWith("MM")))
        return 1;
    // "II" marks a little-endian TIFF block, "MM" a big-endian one; every later number is read in
    // that order.
    const bool little = tiff.startsWith("II");
    const auto *data = reinterpret_cast<const uchar *>(tiff.constData());
    const auto word = [&](qsizetype at) {
        return little ? qFromLittleEndian<quint16>(data + at) : qFromBigEndian<quint16>(data + at);
    };
    // Bytes 4 to 7 of the TIFF header give the offset of the first directory.
    const quint32 directory =
        little ? qFromLittleEndian<quint32>(data + 4) : qFromBigEndian<quint32>(data + 4);
    // The directory needs room for its 2-byte entry count.
    if (directory > quint32(tiff.size() - 2))
        return 1;
    const int entries = word(directory);
    for (int i = 0; i < entries; ++i) {
        // Entries are 12 bytes each after the count: the third entry of a directory at 8 starts at
        // 8 + 2 + 24 = 34. The orientation is a 16-bit value in the first bytes of the value
        // field, 8 bytes into the entry.
        const qsizetype entry = directory + 2 + qsizetype(i) * 12;
        // A count larger than the data stops at the last whole entry.
        if (entry + 12 > tiff.size())
            break;
        if (word(entry) == 0x0112)
            return word(entry + 8);
    }
    return 1;
}

Transformations turnOf(int orientation)
{
    // The EXIF orientation values 2 to 8 map to Qt's transformations; 1 and anything unknown map
    // to none.
    switch (orientation) {
    case 2:
        return QImageIOHandler::TransformationMirror;
    case 3:
        return QImageIOHandler::TransformationRotate180;
    case 4:
        return QImageIOHandler::TransformationFlip;
    case 5:
        return QImageIOHandler::TransformationFlipAndRotate90;
    case 6:
        return QImageIOHandler::TransformationRotate90;
    case 7:
        return QImageIOHandler::TransformationMirrorAndRotate90;
    case 8:
        return QImageIOHandler::TransformationRotate270;
    default:
        return QImageIOHandler::TransformationNone;
    }
}

Transformations exifTurn(const heif_image_handle *handle)
{
    heif_item_id id = 0;
    // Only the first Exif block is asked for; with none, the picture is not turned.
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1)
        return QImageIOHandler::TransformationNone;
    QByteArray exif(qsizetype(heif_image_handle_get_metadata_size(handle, id)), Qt::Uninitialized);
    if (heif_image_handle_get_metadata(handle, id, exif.data()).code != heif_error_Ok)
        return QImageIOHandler::TransformationNone;
    return turnOf(exifOrientation(exif));
}

QSize sizeOf(const heif_image_handle *handle, Transformations turn)
{
    const QSize size(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    // Turns with the 90-degree flag, orientations 5 to 8, swap width and height, so sizes compare
    // as the picture is shown.
    return turn.testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
}

// The smallest thumbnail that covers size, shown turned as the photo is.
Handle thumbnailFor(const heif_image_handle *photo, QSize size, Transformations turn)
{
    const int count = heif_image_handle_get_number_of_thumbnails(photo);
    // A negative count gives an empty list, so no thumbnail is fetched.
    std::vector<heif_item_id> ids(size_t(qMax(count, 0)));
    heif_image_handle_get_list_of_thumbnail_IDs(photo, ids.data(), count);
    Handle best;
    qint64 bestArea = 0;
    for (const heif_item_id id : ids) {
        heif_image_handle *candidate = nullptr;
        if (heif_image_handle_get_thumbnail(photo, id, &candidate).code != heif_error_Ok)
            continue;
        Handle thumbnail(candidate);
        const QSize shown = sizeOf(thumbnail.get(), turn);
        const qint64 area = qint64(shown.width()) * shown.height();
        // A thumbnail that falls short in either dimension is never chosen. With thumbnails of
        // 320x240 and 1024x768 and size 300x200, both cover it and 320x240 wins by area. When none
        // covers, the null handle makes read() decode the primary picture.
        if (shown.width() >= size.width() && shown.height() >= size.height() &&
            (!best || area < bestArea)) {
            best = std::move(thumbnail);
            bestArea = area;
        }
    }
    return best;
}

QImage decode(const heif_image_handle *handle, QString *error)
{
    const Options options(heif_decoding_options_alloc());
    // HDR pixels are reduced to 8 bits per channel to fit the 8-bit Qt formats below.
    options->convert_hdr_to_8bit = 1;
    options->strict_decoding = 1; // a file cut short is an error, not a half-grey picture
    const bool alpha = heif_image_handle_has_alpha_channel(handle);
    heif_image *decoded = nullptr;
    const heif_error result = heif_decode_image(
        handle, &decoded, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
    // The image is owned before the result is checked, so a decoded image is released on failure
    // too.
    const Image image(decoded);
    if (result.code != heif_error_Ok || !image) {
        *error = text("it is damaged (%1)").arg(QString::fromUtf8(result.message));
        return {};
    }
    int stride = 0;
    const uint8_t *pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) {
        *error = text("it is damaged (%1)").arg(QStringLiteral("no picture data"));
        return {};
    }
    // The copy in the program's pixel format owns its pixels; the decoded image goes.
    return QImage(pixels, width, height, stride,
                  alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888)
        .convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

bool isHeif(const QByteArray &bytes)
{
    // libheif tells the type from the first bytes; at most 64 are passed.
    const int length = int(qMin<qsizetype>(bytes.size(), 64));
    const heif_filetype_result kind =
        heif_check_filetype(reinterpret_cast<const uint8_t *>(bytes.constData()), length);
    // Both yes answers count, including HEIF files libheif reports as unsupported.
    return kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
}

Picture read(const QByteArray &heif, QSize bound)
{
    Picture picture;
    // Without a copy, libheif reads heif's bytes in place; heif outlives the context, which is
    // freed when read() returns.
    const Context context(heif_context_alloc());
    heif_error result = heif_context_read_from_memory_without_copy(context.get(), heif.constData(),
                                                                   size_t(heif.size()), nullptr);
    heif_image_handle *primary = nullptr;
    if (result.code == heif_error_Ok)
        result = heif_context_get_primary_image_handle(context.get(), &primary);
    // The handle is owned before the check, so it is released on either path; it stays null when
    // reading failed.
    const Handle photo(primary);
    if (result.code != heif_error_Ok) {
        picture.error = text("it is damaged (%1)").arg(QString::fromUtf8(result.message));
        return picture;
    }
    // When the file turns or mirrors its picture itself, the EXIF orientation is ignored.
    picture.turn = turnsItself(heif) ? QImageIOHandler::TransformationNone : exifTurn(photo.get());
    const QSize shown = sizeOf(photo.get(), picture.turn);
    // The pixel limit is checked on the full shown size, before anything is decoded.
    if (PhotoReader::tooManyPixels(shown)) {
        picture.error = PhotoReader::tooManyPixelsError(shown);
        return picture;
    }
    const QSize size = PhotoReader::fitted(shown, bound);
    // When fitting leaves the shown size as it is, no thumbnail is looked for and the primary
    // picture is decoded.
    const Handle thumbnail =
        size != shown ? thumbnailFor(photo.get(), size, picture.turn) : Handle();
    // On a failed decode the image is null and the reason is in picture.error.
    picture.image = decode(thumbnail ? thumbnail.get() : photo.get(), &picture.error);
    return picture;
}

} // namespace HeifReader
