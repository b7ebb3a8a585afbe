// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/photos/JpegScaledDecoder.h"

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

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

// libjpeg reports errors by a longjmp back into this function: it holds nothing that needs
// destroying, and the picture it fills in is the caller's.
bool decode(const QByteArray &jpeg, QSize size, QImage *picture)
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
    *picture = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    if (picture->isNull()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = picture->scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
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
    QImage picture;
    if (!decode(jpeg, size, &picture))
        return {};
    if (picture.size() == size)
        return picture;
    // Nearest rows and columns, as Qt's reader picks them for a fast scaled decode.
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace JpegScaledDecoder
