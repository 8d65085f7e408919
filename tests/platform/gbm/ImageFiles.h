// ImageFiles.h: picture files made in memory for the tests, the fuzz corpus and the benchmark:
// bitmap files of every header kind, hand-written RLE streams, GIF files through giflib's encoder,
// and the rows a reader must give back for a picture, packed by code of the tests' own.
#pragma once

#include "vlgbm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

// A picture as the tests think of it: top line first, one value per pixel (a palette index, or
// 0xRRGGBB for 24 bits).
struct Picture {
    int width = 0;
    int height = 0;
    int bitCount = 8;
    std::vector<GbmRgb> palette;    // entries stored in the file
    std::vector<uint32_t> pixels;   // width * height, top line first

    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A picture of the given size whose pixels follow a simple pattern covering every index.
Picture PatternPicture(int width, int height, int bitCount);

// The pixel data a reader must return: rows bottom up, padded to 4 bytes, indices packed from the
// most significant bit, 24-bit pixels blue, green, red.
std::vector<uint8_t> LayoutRows(const Picture& picture);

enum class BitmapHeader { Os2Short12, Os2Short16, Os2Full64, Windows40, Windows108, Windows124 };

struct BitmapOptions {
    BitmapHeader header = BitmapHeader::Windows40;
    bool topDown = false;                         // a negative height, rows stored top down
    bool array = false;                           // wrapped as the first image of a bitmap array
    uint32_t compression = 0;                     // written as it is
    uint32_t colorsUsed = 0;                      // 0: the full palette is stored
    const std::vector<uint8_t>* data = nullptr;   // the pixel stream; null: the uncompressed rows
};

// A bitmap file of the picture.
std::string BitmapFile(const Picture& picture, const BitmapOptions& options = {});

struct GifOptions {
    bool gif89 = true;
    bool interlaced = false;
    bool globalMap = true;
    bool localMap = false;             // the picture's palette as a local map
    std::vector<GbmRgb> otherGlobal;   // with localMap: a global map that must lose to it
    int transparentIndex = -1;         // a graphic control extension naming it
    bool secondFrame = false;          // a further, different frame after the first
};

// A GIF file of an indexed picture (palette of 2, 4, ... 256 entries).
std::string GifFile(const Picture& picture, const GifOptions& options = {});

// A few small files of every kind the readers take: the seed corpus of the fuzz target.
std::vector<std::string> SeedImages();

// Writes bytes to a file; false on failure.
bool WriteFile(const std::string& path, const std::string& bytes);

}
