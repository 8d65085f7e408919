// BitmapFormat.cpp: the bitmap file family, read by our own code. Both families' headers (12-byte
// with 16-bit sizes and colour triples; 16 to 64 bytes; 40, 108 and 124 bytes), the first image of
// a bitmap array, uncompressed rows in either order, RLE8 and RLE4 streams.
//
//   offset  bitmap file            bitmap array ("BA")
//   0       "BM", size, hot spot   "BA", size, next, display size (14 bytes)
//   10      pixel offset           then the first image's "BM" file header at 14
//   14      information header     ...its information header at 28
// Pixel offsets count from the start of the file in both.
#include "Formats.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace gbm {

namespace {

    constexpr uint32_t FILE_HEADER_SIZE = 14;
    constexpr uint32_t COMPRESSION_NONE = 0;
    constexpr uint32_t COMPRESSION_RLE8 = 1;
    constexpr uint32_t COMPRESSION_RLE4 = 2;

    bool bmpIsHeaderLength(uint32_t length)
    {
        return length == 12 || (length >= 16 && length <= 64) || length == 108 || length == 124;
    }

    bool bmpIsBitCount(uint32_t bitCount)
    {
        return bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 24;
    }

    // Writes one pixel into a row; pixels beyond the row's end are dropped.
    void bmpPutPixel(uint8_t* row, int64_t x, int64_t width, uint32_t bitCount, uint8_t value)
    {
        if (x >= width)
            return;
        if (bitCount == 8)
            row[x] = value;
        else
            row[x / 2] |= (x % 2 == 0) ? static_cast<uint8_t>(value << 4) : (value & 0x0F);
    }

    // Decodes an RLE8 or RLE4 stream into zeroed rows. Each step reads at least two bytes, so the
    // loop ends with the file however the stream moves.
    APIRET bmpDecodeRle(FileReader& reader, const GbmImage& image, uint8_t* data)
    {
        const int64_t width = image.width;
        const int64_t height = image.height;
        const uint32_t bitCount = image.bitCount;
        const int64_t rowBytes = rowBytesOf(width, bitCount);
        int64_t x = 0;
        int64_t y = 0;
        uint8_t literal[256];
        while (y < height) {
            int count = reader.byte();
            int value = reader.byte();
            if (value < 0)
                return reader.shortfall() == GBM_ERROR_READ ? GBM_ERROR_READ : GBM_ERROR_COMPRESSED;
            uint8_t* row = data + y * rowBytes;
            if (count > 0) {
                // A run: one index for RLE8; two alternating nibbles for RLE4.
                for (int i = 0; i < count && x + i < width; ++i) {
                    uint8_t pixel = bitCount == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F);
                    bmpPutPixel(row, x + i, width, bitCount, pixel);
                }
                x = std::min(x + count, width);
                continue;
            }
            switch (value) {
            case 0:   // end of line
                x = 0;
                ++y;
                break;
            case 1:   // end of bitmap; the rest stays index 0
                return GBM_OK;
            case 2: {   // delta: right and up, over pixels that stay index 0
                int dx = reader.byte();
                int dy = reader.byte();
                if (dy < 0)
                    return reader.shortfall() == GBM_ERROR_READ ? GBM_ERROR_READ : GBM_ERROR_COMPRESSED;
                x = std::min(x + dx, width);
                y += dy;
                break;
            }
            default: {   // absolute: value pixels stored as they are, padded to a 16-bit boundary
                size_t bytes = bitCount == 8 ? value : (value + 1) / 2;
                if (!reader.read(literal, (bytes + 1) & ~size_t(1)))
                    return reader.shortfall() == GBM_ERROR_READ ? GBM_ERROR_READ : GBM_ERROR_COMPRESSED;
                for (int i = 0; i < value && x + i < width; ++i) {
                    uint8_t pixel = bitCount == 8
                        ? literal[i]
                        : (i % 2 == 0 ? literal[i / 2] >> 4 : literal[i / 2] & 0x0F);
                    bmpPutPixel(row, x + i, width, bitCount, pixel);
                }
                x = std::min<int64_t>(x + value, width);
                break;
            }
            }
        }
        return GBM_OK;
    }

}

APIRET bitmapReadHeader(FileReader& reader, uint32_t fileSize, GbmImage& image)
{
    uint8_t fileHeader[FILE_HEADER_SIZE];
    if (!reader.seek(0))
        return GBM_ERROR_READ;
    if (!reader.read(fileHeader, 2))
        return reader.shortfall() == GBM_ERROR_READ ? GBM_ERROR_READ : GBM_ERROR_NOT_THIS_TYPE;
    uint32_t infoOffset = FILE_HEADER_SIZE;
    if (std::memcmp(fileHeader, "BA", 2) == 0) {
        // A bitmap array: its first image's file header follows the array header.
        uint8_t arrayRest[FILE_HEADER_SIZE - 2];
        if (!reader.read(arrayRest, sizeof arrayRest) || !reader.read(fileHeader, 2))
            return reader.shortfall();
        infoOffset += FILE_HEADER_SIZE;
    }
    if (std::memcmp(fileHeader, "BM", 2) != 0)
        return GBM_ERROR_NOT_THIS_TYPE;
    if (!reader.read(fileHeader + 2, FILE_HEADER_SIZE - 2))
        return reader.shortfall();
    const uint32_t pixelOffset = readLe32(fileHeader + 10);

    uint8_t info[124] = {};
    if (!reader.read(info, 4))
        return reader.shortfall();
    const uint32_t infoLength = readLe32(info);
    if (!bmpIsHeaderLength(infoLength))
        return GBM_ERROR_HEADER_LENGTH;
    if (!reader.read(info + 4, infoLength - 4))
        return reader.shortfall();

    int64_t width, height;
    uint32_t planes, bitCount, compression = COMPRESSION_NONE, colorsUsed = 0;
    if (infoLength == 12) {
        width = readLe16(info + 4);
        height = readLe16(info + 6);
        planes = readLe16(info + 8);
        bitCount = readLe16(info + 10);
    } else {
        // Both families share these fields; a negative height stores the rows top down.
        width = static_cast<int32_t>(readLe32(info + 4));
        height = static_cast<int32_t>(readLe32(info + 8));
        planes = readLe16(info + 12);
        bitCount = readLe16(info + 14);
        if (infoLength >= 20)
            compression = readLe32(info + 16);
        if (infoLength >= 36)
            colorsUsed = readLe32(info + 32);
    }
    const bool topDown = height < 0;
    if (topDown)
        height = -height;
    if (planes != 1 || !bmpIsBitCount(bitCount))
        return GBM_ERROR_BIT_COUNT;
    if (!isReadableSize(width, height))
        return GBM_ERROR_SIZE;
    // 0, 1 and 2 mean the same in both families; 3 and 4 do not (bit fields or Huffman, JPEG or
    // RLE24), and compressed rows are always stored bottom up.
    const bool compressionFits = compression == COMPRESSION_NONE
        || (compression == COMPRESSION_RLE8 && bitCount == 8 && !topDown)
        || (compression == COMPRESSION_RLE4 && bitCount == 4 && !topDown);
    if (!compressionFits)
        return GBM_ERROR_COMPRESSION;

    const uint32_t entryBytes = infoLength == 12 ? 3 : 4;
    const uint32_t fullPalette = bitCount == 24 ? 0 : 1u << bitCount;
    const uint32_t paletteCount = colorsUsed >= 1 && colorsUsed < fullPalette ? colorsUsed : fullPalette;
    const uint64_t paletteOffset = infoOffset + infoLength;
    if (paletteOffset + uint64_t(paletteCount) * entryBytes > fileSize)
        return GBM_ERROR_TRUNCATED;
    if (pixelOffset < paletteOffset || pixelOffset >= fileSize)
        return GBM_ERROR_PIXEL_OFFSET;
    if (compression == COMPRESSION_NONE
        && uint64_t(pixelOffset) + uint64_t(rowBytesOf(width, bitCount) * height) > fileSize)
        return GBM_ERROR_TRUNCATED;

    image.width = static_cast<LONG>(width);
    image.height = static_cast<LONG>(height);
    image.bitCount = static_cast<LONG>(bitCount);
    image.fileType = GBM_FILETYPE_BITMAP;
    image.fileSize = fileSize;
    image.paletteOffset = static_cast<ULONG>(paletteOffset);
    image.paletteEntryBytes = entryBytes;
    image.paletteCount = paletteCount;
    image.pixelOffset = pixelOffset;
    image.compression = compression;
    image.topDown = topDown;
    return GBM_OK;
}

APIRET bitmapReadPalette(FileReader& reader, const GbmImage& image, GbmRgb* palette)
{
    if (image.bitCount == 24)
        return GBM_OK;
    const uint32_t entries = 1u << image.bitCount;
    std::vector<uint8_t> stored(size_t(image.paletteCount) * image.paletteEntryBytes);
    if (!reader.seek(image.paletteOffset) || !reader.read(stored.data(), stored.size()))
        return reader.shortfall();
    for (uint32_t i = 0; i < entries; ++i) {
        if (i >= image.paletteCount) {
            palette[i] = GbmRgb { 0, 0, 0 };
            continue;
        }
        const uint8_t* entry = &stored[size_t(i) * image.paletteEntryBytes];
        palette[i] = GbmRgb { entry[2], entry[1], entry[0] };
    }
    return GBM_OK;
}

APIRET bitmapReadData(FileReader& reader, const GbmImage& image, uint8_t* data)
{
    const size_t rowBytes = static_cast<size_t>(rowBytesOf(image.width, image.bitCount));
    const size_t size = rowBytes * static_cast<size_t>(image.height);
    if (!reader.seek(image.pixelOffset))
        return GBM_ERROR_READ;
    if (image.compression != COMPRESSION_NONE) {
        std::memset(data, 0, size);
        return bmpDecodeRle(reader, image, data);
    }
    if (!reader.read(data, size))
        return reader.shortfall();
    if (image.topDown) {
        std::vector<uint8_t> swap(rowBytes);
        for (size_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom) {
            std::memcpy(swap.data(), data + top * rowBytes, rowBytes);
            std::memcpy(data + top * rowBytes, data + bottom * rowBytes, rowBytes);
            std::memcpy(data + bottom * rowBytes, swap.data(), rowBytes);
        }
    }
    return GBM_OK;
}

}
