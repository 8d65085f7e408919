// Snapshot.cpp: PNG files of a surface or a part of it, through libpng.
#include "GpiCore.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace gpi {

// Writes the part of the area that lies on the surface as 8-bit RGB and reports failure by
// returning false, whether the area is empty, the file cannot be opened or libpng fails.
bool writePng(const Surface& surface, Rect area, const std::string& path)
{
    area = area.intersectedWith(surface.bounds());
    if (area.isEmpty())
        return false;
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Allocated before setjmp(), so a jump back from a libpng error does not skip its construction
    // and the return still frees it.
    std::vector<png_byte> row(size_t(area.width()) * 3);
    // Returns zero at first; an error in a later libpng call jumps back here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, png_uint_32(area.width()), png_uint_32(area.height()), 8, PNG_COLOR_TYPE_RGB,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // The surface keeps its bottom row first; a PNG starts at the top.
    for (int32_t y = area.top - 1; y >= area.bottom; --y) {
        png_byte* out = row.data();
        for (int32_t x = area.left; x < area.right; ++x) {
            uint32_t pixel = surface.at(x, y);
            *out++ = png_byte(pixel >> 16);
            *out++ = png_byte(pixel >> 8);
            *out++ = png_byte(pixel);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushing here exposes a failed write of buffered data, which the closing deleter would
    // ignore.
    return std::fflush(file.get()) == 0;
}

}
