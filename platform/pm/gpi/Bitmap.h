// Bitmap.h: bitmaps as the drawing core keeps them: 32-bit pixels whatever the depth they were
// made with, the depth and colour table remembered for queries and for drawing 1-bit bitmaps in
// a space's foreground and background colours. Reading a caller's bitmap information block
// checks every size before a byte of pixel data is touched.
#pragma once

#include "Surface.h"

#include "vlgpi.h"

#include <cstdint>
#include <vector>

namespace gpi {

constexpr int32_t GPI_BITMAP_MAX_SIDE = 16384;
constexpr int64_t GPI_BITMAP_MAX_PIXELS = 64ll * 1024 * 1024;

struct BitmapFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
    std::vector<uint32_t> table;   // 0x00RRGGBB, 2^bitCount entries (or fewer) below 24 bits
};

// Reads width, height and depth from a header of either form. False for a size outside
// 1 to GPI_BITMAP_MAX_SIDE, more than one plane, compression, or a depth other than 1, 4, 8, 24.
bool BitmapReadHeader(const void* header, BitmapFormat& format);
// Also reads the colour table that follows the header of an information block.
bool BitmapReadInfo(const void* info, BitmapFormat& format);
// Bytes in one row of pixel data: padded to a multiple of 4.
int64_t BitmapRowBytes(int32_t width, int32_t bitCount);

struct Bitmap {
    Surface surface;
    int32_t bitCount = 0;
    std::vector<uint32_t> table;
    HPS selectedIn = NULLHANDLE;   // the memory space that draws into it, if any

    bool isMonochrome() const { return bitCount == 1; }
    // For a 1-bit bitmap: whether a pixel stands for a 1 bit (nearer entry 1 than entry 0).
    bool isOneBit(uint32_t pixel) const;
};

// Fills the bitmap's pixels from rows laid out as format describes (bottom row first).
void BitmapLoadRows(Bitmap& bitmap, const BitmapFormat& format, const uint8_t* rows);

}
