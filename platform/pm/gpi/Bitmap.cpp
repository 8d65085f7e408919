// Bitmap.cpp: bitmap information blocks and pixel rows into 32-bit pixels.
#include "Bitmap.h"

#include <cstring>

namespace gpi {

namespace {

    constexpr uint32_t OLD_HEADER_SIZE = 12;
    constexpr uint32_t MIN_HEADER2_SIZE = 16;
    constexpr uint32_t HEADER2_SIZE = 64;

    // Copies through memcpy because the offset may not be aligned for T; the bytes are taken in
    // the machine's own order.
    template <typename T> T fieldAt(const uint8_t* base, size_t offset)
    {
        T value;
        std::memcpy(&value, base + offset, sizeof value);
        return value;
    }

    // Squared distance over the three colour bytes, ignoring the top byte. Its maximum is 3 * 255
    // * 255 = 195075, so int32_t is ample.
    int32_t colorDistance(uint32_t a, uint32_t b)
    {
        int32_t dr = int32_t((a >> 16) & 0xFF) - int32_t((b >> 16) & 0xFF);
        int32_t dg = int32_t((a >> 8) & 0xFF) - int32_t((b >> 8) & 0xFF);
        int32_t db = int32_t(a & 0xFF) - int32_t(b & 0xFF);
        return dr * dr + dg * dg + db * db;
    }

}

bool BitmapReadHeader(const void* header, BitmapFormat& format)
{
    const auto* bytes = static_cast<const uint8_t*>(header);
    uint32_t length = fieldAt<uint32_t>(bytes, 0);
    uint32_t width, height, planes, bitCount;
    if (length == OLD_HEADER_SIZE) {
        width = fieldAt<uint16_t>(bytes, 4);
        height = fieldAt<uint16_t>(bytes, 6);
        planes = fieldAt<uint16_t>(bytes, 8);
        bitCount = fieldAt<uint16_t>(bytes, 10);
    } else if (length >= MIN_HEADER2_SIZE && length <= HEADER2_SIZE) {
        width = fieldAt<uint32_t>(bytes, 4);
        height = fieldAt<uint32_t>(bytes, 8);
        planes = fieldAt<uint16_t>(bytes, 12);
        bitCount = fieldAt<uint16_t>(bytes, 14);
        // The compression field occupies bytes 16 to 19, so a header shorter than 20 bytes doesn't
        // have one and counts as uncompressed.
        if (length >= 20 && fieldAt<uint32_t>(bytes, 16) != 0)
            return false;   // compressed data is decoded by the image readers, not here
    } else {
        return false;
    }
    if (width < 1 || height < 1 || width > uint32_t(GPI_BITMAP_MAX_SIDE)
        || height > uint32_t(GPI_BITMAP_MAX_SIDE))
        return false;
    // The side limits alone would let through 16384 x 16384, four times the pixel limit; at full
    // width the height can reach 4096.
    if (int64_t(width) * int64_t(height) > GPI_BITMAP_MAX_PIXELS)
        return false;
    if (planes != 1 || (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24))
        return false;
    // The format is written only once every check has passed, so a rejected header leaves the
    // caller's values as they were.
    format.width = int32_t(width);
    format.height = int32_t(height);
    format.bitCount = int32_t(bitCount);
    format.table.clear();
    return true;
}

bool BitmapReadInfo(const void* info, BitmapFormat& format)
{
    if (!BitmapReadHeader(info, format))
        return false;
    if (format.bitCount == 24)
        return true;
    const auto* bytes = static_cast<const uint8_t*>(info);
    uint32_t length = fieldAt<uint32_t>(bytes, 0);
    uint32_t entries = 1u << format.bitCount;
    // The count of used colours ends at byte 36. Zero or an oversized count keeps the full table;
    // an 8-bit bitmap with 16 used colours reads 16 entries, not 256.
    if (length >= 36) {
        uint32_t used = fieldAt<uint32_t>(bytes, 32);
        if (used != 0 && used < entries)
            entries = used;
    }
    bool oldForm = length == OLD_HEADER_SIZE;
    // Old-form entries are blue, green, red; the longer form adds a fourth byte, which is skipped.
    size_t entrySize = oldForm ? 3 : 4;
    format.table.resize(entries);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry = bytes + length + i * entrySize;
        format.table[i] = uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    }
    return true;
}

// Rounds the bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, hence 4 words or 16
// bytes.
int64_t BitmapRowBytes(int32_t width, int32_t bitCount) { return (int64_t(width) * bitCount + 31) / 32 * 4; }

bool Bitmap::isOneBit(uint32_t pixel) const
{
    // Missing entries fall back to black for 0 and white for 1; a pixel equally near both counts
    // as 0.
    uint32_t zero = table.size() > 0 ? table[0] : 0x000000;
    uint32_t one = table.size() > 1 ? table[1] : 0xFFFFFF;
    return colorDistance(pixel, one) < colorDistance(pixel, zero);
}

// The loops run over the surface's own size, so it must be allocated beforehand and rows must hold
// that many padded rows.
void BitmapLoadRows(Bitmap& bitmap, const BitmapFormat& format, const uint8_t* rows)
{
    const int64_t rowBytes = BitmapRowBytes(bitmap.surface.width, format.bitCount);
    const int32_t tableSize = int32_t(format.table.size());
    // A short table is legal, so an index past its end gives black.
    auto lookup = [&](uint32_t index) { return int32_t(index) < tableSize ? format.table[index] : 0u; };
    for (int32_t y = 0; y < bitmap.surface.height; ++y) {
        const uint8_t* row = rows + y * rowBytes;
        uint32_t* out = &bitmap.surface.at(0, y);
        for (int32_t x = 0; x < bitmap.surface.width; ++x) {
            switch (format.bitCount) {
            // The leftmost pixel is the high bit: x = 10 reads byte 1, shifted right by 5.
            case 1: out[x] = lookup((row[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: out[x] = lookup((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15); break;
            case 8: out[x] = lookup(row[x]); break;
            default: {
                const uint8_t* pixel = row + 3 * x;   // blue, green, red
                out[x] = uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
            }
            }
        }
    }
}

}
