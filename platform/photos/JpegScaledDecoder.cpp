// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/JpegScaledDecoder.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <vector>

#include <jpeglib.h>

namespace JpegScaledDecoder {

namespace {

struct Errors
{
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

[[noreturn]] void giveUp(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<Errors *>(info->err)->escape, 1);
}

// libjpeg still counts the warnings; a warned-about file goes to Qt's reader, which decides.
void keepQuiet(j_common_ptr) {}

// The decoded row or column a picture's one comes from: the nearest to its centre.
int nearest(int index, int pictureLength, int decodedLength)
{
    return int((2 * qint64(index) + 1) * decodedLength / (2 * qint64(pictureLength)));
}

// What the decode fills in; the caller's, see decode().
struct Target
{
    QImage picture;
    std::vector<uchar> row;   // one decoded row, when the picture's rows are picked from them
    std::vector<int> columns; // the decoded column of each of the picture's columns
};

// libjpeg reports errors by a longjmp back into this function: it holds nothing that needs
// destroying, and what it fills in is the caller's.
bool decode(const QByteArray &jpeg, QSize size, Target *target)
{
    jpeg_decompress_struct info;
    Errors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = giveUp;
    errors.manager.output_message = keepQuiet;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(jpeg.constData()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // RGB32 as bytes in memory.
    info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    // Small pictures from big photos: the fast DCT and plain chroma upsampling leave no trace
    // once the rows are picked for the size asked for.
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.scale_denom = 8; // the loop ends at 8/8, whole size, when no smaller step covers size
    for (info.scale_num = 1; info.scale_num < 8; ++info.scale_num) {
        jpeg_calc_output_dimensions(&info);
        if (int(info.output_width) >= size.width() && int(info.output_height) >= size.height())
            break;
    }
    jpeg_start_decompress(&info);
    const QSize decoded(int(info.output_width), int(info.output_height));
    target->picture = QImage(size, QImage::Format_RGB32);
    if (target->picture.isNull() || decoded.width() < size.width() ||
        decoded.height() < size.height()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Rows and columns are picked as the rows come, instead of from a whole decoded picture
    // that would have to be written and read again.
    const bool pick = decoded != size;
    if (pick) {
        target->row.resize(size_t(decoded.width()) * 4);
        target->columns.resize(size_t(size.width()));
        for (int x = 0; x < size.width(); ++x)
            target->columns[size_t(x)] = nearest(x, size.width(), decoded.width());
    }
    int next = 0; // the picture's next row
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW row = pick ? target->row.data() : target->picture.scanLine(y);
        jpeg_read_scanlines(&info, &row, 1);
        for (; pick && next < size.height() && nearest(next, size.height(), decoded.height()) == y;
             ++next) {
            const auto *from = reinterpret_cast<const QRgb *>(target->row.data());
            auto *to = reinterpret_cast<QRgb *>(target->picture.scanLine(next));
            for (int x = 0; x < size.width(); ++x)
                to[x] = from[target->columns[size_t(x)]];
        }
    }
    jpeg_finish_decompress(&info);
    const bool warned = errors.manager.num_warnings > 0;
    jpeg_destroy_decompress(&info);
    return !warned;
}

} // namespace

QImage read(const QByteArray &jpeg, QSize size)
{
    if (size.isEmpty() || jpeg.isEmpty())
        return {};
    Target target;
    return decode(jpeg, size, &target) ? target.picture : QImage();
}

} // namespace JpegScaledDecoder
