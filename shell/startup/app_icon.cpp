#include "startup/app_icon.h"

#include "resources.h"

#include <QSysInfo>

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace zepral {
namespace {

struct memorySource {
    const unsigned char* data;
    std::size_t size;
    std::size_t at;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<memorySource*>(png_get_io_ptr(png));
    if (count > source->size - source->at)
        png_error(png, "truncated");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

// libpng reports errors by a long jump back into these two, so nothing in them has a
// destructor to skip.
bool readHeader(png_structp png, png_infop info, memorySource* source, png_uint_32* width,
                png_uint_32* height) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, source, readFromMemory);
    // The data is part of our own program; checking its zlib checksum costs a pass over
    // every decoded byte.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    png_read_info(png, info);
    // Whatever the file holds, 8-bit RGBA comes out, in the byte order of a 32-bit
    // ARGB value in memory.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        png_set_bgr(png);
    else
        png_set_swap_alpha(png);
    png_read_update_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    return png_get_rowbytes(png, info) == std::size_t{*width} * 4;
}

bool readPixels(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

} // namespace

QImage decodedIcon::image() const {
    if (isNull())
        return {};
    return QImage(reinterpret_cast<const uchar*>(words.data() + 2), width(), height(),
                  static_cast<qsizetype>(width()) * 4, QImage::Format_ARGB32);
}

// libpng rather than the toolkit's image reader: the reader looks up its format
// plugins through the application's library paths, which the application object
// resets, unlocked, while it is being created on the GUI thread.
decodedIcon decodeIcon(std::span<const unsigned char> pngBytes) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    memorySource source{pngBytes.data(), pngBytes.size(), 0};
    png_uint_32 width = 0, height = 0;
    decodedIcon icon;
    if (info != nullptr && readHeader(png, info, &source, &width, &height) && width <= 4096 &&
        height <= 4096) {
        icon.words.resize(2 + std::size_t{width} * height);
        icon.words[0] = width;
        icon.words[1] = height;
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = reinterpret_cast<png_bytep>(icon.words.data() + 2 + std::size_t{y} * width);
        if (!readPixels(png, info, rows.data()))
            icon.words.clear();
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    return icon;
}

decodedIcon decodeApplicationIcon() {
    return decodeIcon(resourceIconPng);
}

} // namespace zepral
