// Formats.h: the two readers behind the kit's entry points, the bitmap family's and GIF's, and
// the limits and row arithmetic they share. Each checks every size against the file and the
// kit's limits before anything is allocated or written.
#pragma once

#include "FileReader.h"

#include <cstdint>

namespace gbm {

// Bytes in one row of pixel data, padded to a multiple of 4.
inline int64_t rowBytesOf(int64_t width, int64_t bitCount) { return (bitCount * width + 31) / 32 * 4; }

// Whether a picture of this size is one the kit reads.
inline bool isReadableSize(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= GBM_MAX_SIDE && height <= GBM_MAX_SIDE
        && width * height <= GBM_MAX_PIXELS;
}

APIRET bitmapReadHeader(FileReader& reader, uint32_t fileSize, GbmImage& image);
APIRET bitmapReadPalette(FileReader& reader, const GbmImage& image, GbmRgb* palette);
APIRET bitmapReadData(FileReader& reader, const GbmImage& image, uint8_t* data);

APIRET gifReadHeader(FileReader& reader, uint32_t fileSize, GbmImage& image);
void gifReadPalette(const GbmImage& image, GbmRgb* palette);
APIRET gifReadData(FileReader& reader, const GbmImage& image, uint8_t* data);

}
