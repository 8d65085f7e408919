// ImageFiles.cpp: the tests' own bitmap and GIF writers and row packer.
#include "ImageFiles.h"

#include <gif_lib.h>

#include <fstream>

namespace fixtures {

namespace {

    // Bits above the low 16 are dropped without notice, so callers must pass values that fit.
    void putLe16(std::string& out, uint32_t value)
    {
        out += char(value & 0xFF);
        out += char((value >> 8) & 0xFF);
    }

    void putLe32(std::string& out, uint32_t value)
    {
        putLe16(out, value & 0xFFFF);
        putLe16(out, value >> 16);
    }

    // The length doubles as the header's kind: it is the first field of the information header,
    // and BitmapFile chooses its layout by it.
    uint32_t headerLength(BitmapHeader header)
    {
        switch (header) {
        case BitmapHeader::Os2Short12: return 12;
        case BitmapHeader::Os2Short16: return 16;
        case BitmapHeader::Os2Full64: return 64;
        case BitmapHeader::Windows40: return 40;
        case BitmapHeader::Windows108: return 108;
        case BitmapHeader::Windows124: return 124;
        }
        return 40;
    }

    // giflib calls this for each piece of output. UserData is the string GifFile handed to
    // EGifOpen, so it must outlive the open file. Returning the full count reports success; giflib
    // takes any other number as a failed write.
    int gifAppend(GifFileType* gif, const GifByteType* bytes, int count)
    {
        static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), count);
        return count;
    }

    // giflib accepts colour maps whose size is a power of two, so the count is rounded up and the
    // extra entries are black: 5 colours become 8, and an empty palette becomes 2. The caller owns
    // the result and must release it with GifFreeMapObject.
    ColorMapObject* gifMap(const std::vector<GbmRgb>& palette)
    {
        int count = 2;
        while (count < int(palette.size()))
            count *= 2;
        std::vector<GifColorType> colors(count, GifColorType { 0, 0, 0 });
        for (size_t i = 0; i < palette.size(); ++i)
            colors[i] = GifColorType { palette[i].red, palette[i].green, palette[i].blue };
        return GifMakeMapObject(count, colors.data());
    }

}

// Gives the same picture for the same arguments, so a test can build the file and the expected
// result from separate calls. Indexed pictures get a full palette, while 24-bit ones keep it empty
// and store colours in the pixels.
Picture PatternPicture(int width, int height, int bitCount)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bitCount = bitCount;
    picture.pixels.resize(size_t(width) * height);
    if (bitCount == 24) {
        // A pixel packs red, green and blue from high byte to low. At x = 1, y = 2 they are 40,
        // 120 and 3 * 20 + 7 = 67, which makes 0x287843.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.pixels[size_t(y) * width + x]
                    = ((x * 40) & 0xFF) << 16 | ((y * 60) & 0xFF) << 8 | (((x + y) * 20 + 7) & 0xFF);
        return picture;
    }
    const int colors = 1 << bitCount;
    // Red and blue wrap at 256, but green is 255 - i and never repeats, so no two entries are
    // equal and a wrong index always shows as a wrong colour.
    for (int i = 0; i < colors; ++i)
        picture.palette.push_back(GbmRgb { uint8_t(i * 37 + 1), uint8_t(255 - i), uint8_t(i * 11 + 5) });
    // The remainder keeps each index inside the palette. At 4 bits, x = 6 and y = 1 give 42 + 3 +
    // 1 = 46, and 46 % 16 = 14.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels[size_t(y) * width + x] = (x * 7 + y * 3 + x / 5) % colors;
    return picture;
}

// Packs a picture the way a bitmap file stores it and the kit returns it: bottom row first, rows
// padded with zeros to four bytes. It is both the file's pixel data and the tests' expected
// result, so a change here moves both sides at once.
std::vector<uint8_t> LayoutRows(const Picture& picture)
{
    // Rounds the row's bits up to whole 32-bit units: 13 pixels of 4 bits are 52 bits, (52 + 31) /
    // 32 = 2 units, 8 bytes.
    const size_t rowBytes = (size_t(picture.bitCount) * picture.width + 31) / 32 * 4;
    std::vector<uint8_t> rows(rowBytes * picture.height, 0);
    for (int y = 0; y < picture.height; ++y) {
        uint8_t* row = &rows[size_t(picture.height - 1 - y) * rowBytes];
        for (int x = 0; x < picture.width; ++x) {
            uint32_t value = picture.at(x, y);
            if (picture.bitCount == 24) {
                // The low byte goes first, so the order in the row is blue, green, red.
                row[x * 3] = value & 0xFF;
                row[x * 3 + 1] = (value >> 8) & 0xFF;
                row[x * 3 + 2] = (value >> 16) & 0xFF;
                continue;
            }
            const int bit = x * picture.bitCount;
            // The leftmost pixel takes the highest bits: at 4 bits, x = 2 shifts by 4 and x = 3 by
            // 0 within byte 1. The OR relies on rows starting at zero and on values that fit the
            // bit count; a larger one would spill into its neighbour.
            row[bit / 8] |= uint8_t(value << (8 - picture.bitCount - bit % 8));
        }
    }
    return rows;
}

// Works from the inside out: pixel data first, because the header may state its size, then the
// information header with the palette, whose length fixes the pixel offset, and last the file
// header in front of them.
std::string BitmapFile(const Picture& picture, const BitmapOptions& options)
{
    const uint32_t length = headerLength(options.header);
    // Palette entries are three bytes after the 12-byte header and four, with a zero at the end,
    // after the longer ones.
    const uint32_t entryBytes = length == 12 ? 3 : 4;
    const uint32_t paletteCount
        = options.colorsUsed ? options.colorsUsed : (picture.bitCount == 24 ? 0 : 1u << picture.bitCount);
    std::vector<uint8_t> data;
    if (options.data) {
        // A given stream is stored untouched. With topDown it gets a negative height but no
        // flipped rows, which is how the tests make a top-down RLE file.
        data = *options.data;
    } else {
        data = LayoutRows(picture);
        if (options.topDown) {
            const size_t rowBytes = data.size() / picture.height;
            std::vector<uint8_t> flipped;
            for (int row = picture.height - 1; row >= 0; --row)
                flipped.insert(
                    flipped.end(), data.begin() + row * rowBytes, data.begin() + (row + 1) * rowBytes);
            data = flipped;
        }
    }

    std::string info;
    putLe32(info, length);
    if (length == 12) {
        putLe16(info, picture.width);
        putLe16(info, picture.height);
        putLe16(info, 1);
        putLe16(info, picture.bitCount);
    } else {
        putLe32(info, picture.width);
        // A negative height marks rows stored from the top: 5 becomes 0xFFFFFFFB.
        putLe32(info, options.topDown ? uint32_t(-picture.height) : uint32_t(picture.height));
        putLe16(info, 1);
        putLe16(info, picture.bitCount);
        std::string rest;
        putLe32(rest, options.compression);
        putLe32(rest, options.compression ? uint32_t(data.size()) : 0);
        putLe32(rest, 2835);
        putLe32(rest, 2835);
        putLe32(rest, options.colorsUsed);
        putLe32(rest, 0);
        // Sixteen bytes of the header are already in info, so this fits the rest to the chosen
        // kind: nothing remains for length 16, all 24 bytes for 40, and 64 gets 24 more zeros.
        rest.resize(length - 16, '\0');
        info += rest;
    }
    for (uint32_t i = 0; i < paletteCount; ++i) {
        GbmRgb entry = i < picture.palette.size() ? picture.palette[i] : GbmRgb { 0, 0, 0 };
        info += char(entry.blue);
        info += char(entry.green);
        info += char(entry.red);
        if (entryBytes == 4)
            info += '\0';
    }

    const uint32_t prefix = options.array ? 14 : 0;
    // The offset counts from the start of the file, so an array's 14 bytes are part of it. A
    // 40-byte header with 256 colours gives 14 + 40 + 1024 = 1078, or 1092 inside an array.
    const uint32_t pixelOffset = prefix + 14 + uint32_t(info.size());
    std::string file;
    if (options.array) {
        file += "BA";
        putLe32(file, 40);
        putLe32(file, 0);
        putLe16(file, 640);
        putLe16(file, 480);
    }
    file += "BM";
    putLe32(file, pixelOffset + uint32_t(data.size()));
    putLe32(file, 0);
    putLe32(file, pixelOffset);
    file += info;
    file.append(reinterpret_cast<const char*>(data.data()), data.size());
    return file;
}

// Drives giflib in the order the format needs: version, screen descriptor, extensions, image
// descriptor, then lines. Once a step fails, ok skips the rest, and the result is an empty string
// rather than half a file.
std::string GifFile(const Picture& picture, const GifOptions& options)
{
    std::string out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gifAppend, &error);
    if (!gif)
        return {};
    EGifSetGifVersion(gif, options.gif89);
    ColorMapObject* global = nullptr;
    // A local map without otherGlobal leaves the file with no global map at all.
    if (options.localMap && !options.otherGlobal.empty())
        global = gifMap(options.otherGlobal);
    else if (options.globalMap && !options.localMap)
        global = gifMap(picture.palette);
    ColorMapObject* local = options.localMap ? gifMap(picture.palette) : nullptr;
    bool ok = EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, global) == GIF_OK;
    if (ok && options.transparentIndex >= 0) {
        // The fields are a flag byte whose lowest bit says that a transparent index is present, a
        // two-byte delay of 0, and the index.
        const GifByteType control[4] = { 0x01, 0, 0, GifByteType(options.transparentIndex) };
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && EGifPutComment(gif, "made by the tests") == GIF_OK;
    ok = ok
        && EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, options.interlaced, local) == GIF_OK;
    std::vector<GifPixelType> line(picture.width);
    // Interlaced rows are sent in four passes. For 13 rows these are 0, 8, then 4, 12, then 2, 6,
    // 10, then the odd rows. giflib does not reorder lines itself, so the loop must.
    static const int START[] = { 0, 4, 2, 1 };
    static const int STEP[] = { 8, 8, 4, 2 };
    for (int pass = 0; ok && pass < (options.interlaced ? 4 : 1); ++pass) {
        for (int y = options.interlaced ? START[pass] : 0; ok && y < picture.height;
             y += options.interlaced ? STEP[pass] : 1) {
            for (int x = 0; x < picture.width; ++x)
                line[x] = GifPixelType(picture.at(x, y));
            ok = EGifPutLine(gif, line.data(), picture.width) == GIF_OK;
        }
    }
    if (ok && options.secondFrame) {
        // giflib refuses an image that has neither a global nor a local map, so the local one is
        // passed again when there is no global map.
        ok = EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, global ? nullptr : local)
            == GIF_OK;
        std::vector<GifPixelType> zero(picture.width, 0);
        for (int y = 0; ok && y < picture.height; ++y)
            ok = EGifPutLine(gif, zero.data(), picture.width) == GIF_OK;
    }
    // Closing writes the trailer and frees the handle, so it also runs after a failure, and out is
    // complete only from here on. The two maps still belong to this function and are freed
    // separately.
    EGifCloseFile(gif, &error);
    if (global)
        GifFreeMapObject(global);
    if (local)
        GifFreeMapObject(local);
    return ok ? out : std::string();
}

// Returns 29 files: 24 plain bitmaps, two RLE bitmaps and three GIFs. They serve both as the
// fuzzer's starting corpus and as input for the bounded pass in the tests.
std::vector<std::string> SeedImages()
{
    std::vector<std::string> seeds;
    const BitmapHeader headers[]
        = { BitmapHeader::Os2Short12, BitmapHeader::Os2Short16, BitmapHeader::Os2Full64,
              BitmapHeader::Windows40, BitmapHeader::Windows108, BitmapHeader::Windows124 };
    for (BitmapHeader header : headers) {
        for (int bitCount : { 1, 4, 8, 24 }) {
            BitmapOptions options;
            options.header = header;
            // Row order and array wrapping are tied to the depth, so both variants occur with each
            // header kind without multiplying the number of seeds.
            options.topDown = bitCount == 8;
            options.array = bitCount == 4;
            seeds.push_back(BitmapFile(PatternPicture(5, 3, bitCount), options));
        }
    }
    // For a 6 by 4 picture: a run, a padded literal, an end of line, a delta of one right and one
    // up, another run, an end of line and the end marker, so mutations start near each kind of
    // code.
    const std::vector<uint8_t> rle8 = { 3, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 2, 9, 0, 0, 0, 1 };
    const std::vector<uint8_t> rle4 = { 5, 0x12, 0, 0, 0, 2, 2, 0, 0, 3, 0xCD, 0xE0, 0, 1 };
    BitmapOptions options;
    options.compression = 1;
    options.data = &rle8;
    seeds.push_back(BitmapFile(PatternPicture(6, 4, 8), options));
    // The compression and the stream must change together with the picture's depth, since RLE4
    // belongs to 4-bit pixels.
    options.compression = 2;
    options.data = &rle4;
    seeds.push_back(BitmapFile(PatternPicture(5, 3, 4), options));
    GifOptions gif;
    seeds.push_back(GifFile(PatternPicture(9, 7, 8), gif));
    gif.gif89 = false;
    seeds.push_back(GifFile(PatternPicture(9, 7, 1), gif));
    gif.gif89 = true;
    gif.interlaced = true;
    // otherGlobal is empty, so this seed has no global map and both of its images carry the local
    // one.
    gif.localMap = true;
    gif.transparentIndex = 2;
    gif.secondFrame = true;
    seeds.push_back(GifFile(PatternPicture(11, 13, 4), gif));
    return seeds;
}

bool WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    // Flushing pushes buffered bytes out so that a late write error, such as a full disk, is seen
    // here. A failed open leaves the stream in error too, so it also returns false.
    return bool(out.flush());
}

}
