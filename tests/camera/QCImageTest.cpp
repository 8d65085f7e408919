// Frames as pictures: conversion, bitmap files and PGM files, compared byte for byte.
#include "CameraFixture.h"
#include "vlgpi.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// A frame that owns a copy of the given bytes.
UniqueScan MakeFrame(SHORT width, SHORT height, SHORT bitDepth, const Bytes& bytes, UCHAR converted = 0)
{
    // calloc leaves the fields not set below at zero. The record and its data are separate
    // allocations, and UniqueScan hands the record to QCDestroyScan.
    auto* frame = static_cast<QCScanData*>(std::calloc(1, sizeof(QCScanData)));
    frame->width = width;
    frame->height = height;
    frame->bitDepth = bitDepth;
    frame->size = LONG(bytes.size());
    // The extra byte keeps the request above zero for an empty frame; size still counts only the
    // given bytes.
    frame->data = static_cast<PBYTE>(std::malloc(bytes.size() + 1));
    std::copy(bytes.begin(), bytes.end(), frame->data);
    frame->converted = converted;
    return UniqueScan(frame);
}

// The simulated camera's raw frame for a resolution and depth, nibble transfer.
UniqueScan CameraFrame(SHORT width, SHORT height, SHORT bitDepth)
{
    // The frame's mode number is 0, 4 or 8 for the width, plus 2 at 6 bits: 160x120 at 6 bits is
    // mode 6. Any width other than 320 or 160 counts as 80, and any depth other than 6 as 4.
    const uint8_t base = width == 320 ? 0 : width == 160 ? 4 : 8;
    return MakeFrame(
        width, height, bitDepth, portio::SimulatedCamera::frameFor(uint8_t(base + (bitDepth == 6 ? 2 : 0))));
}

// Reads four bytes, lowest first. Each is widened before its shift, so a top byte of 0x80 or more
// does not run into an int's sign bit. The caller must make sure that at + 3 is inside the buffer.
uint32_t Le32(const Bytes& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16
        | uint32_t(bytes[at + 3]) << 24;
}

// The directory is fresh for each case, so checks that it is empty or that a file does not exist
// see only what the case itself wrote.
struct ImageFiles : ::testing::Test {
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vlcam-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
    std::string path(const char* name) const { return (directory / name).string(); }
    static Bytes read(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path directory;
};

// At 4 bits a raw level n other than 0 becomes 16 - n, and 0 stays 0; at 6 bits n becomes 63 - n.
// Six-bit fields run across byte borders: 0x04 0x10 0x41 is 000001 four times, so four pixels of
// 62.
TEST(CameraConversion, RawLevelsBecomeGreyLevels)
{
    struct Case {
        const char* why;
        SHORT bitDepth;
        Bytes raw;
        Bytes grey;
    };
    const Case cases[] = {
        { "4 bits: 1 becomes 15, 15 becomes 1", 4, { 0x1F }, { 15, 1 } },
        { "4 bits: 0 stays black", 4, { 0x00 }, { 0, 0 } },
        { "4 bits: high nibble first", 4, { 0xF0 }, { 1, 0 } },
        { "6 bits: all zero is white", 6, { 0x00, 0x00, 0x00 }, { 63, 63, 63, 63 } },
        { "6 bits: all ones is black", 6, { 0xFF, 0xFF, 0xFF }, { 0, 0, 0, 0 } },
        { "6 bits: four fields of 1", 6, { 0x04, 0x10, 0x41 }, { 62, 62, 62, 62 } },
        { "6 bits: fields from the top bit down", 6, { 0xFC, 0x00, 0x3F }, { 0, 63, 63, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // One row as wide as the expected output, so the pixel count comes from the case itself.
        UniqueScan raw = MakeFrame(SHORT(c.grey.size()), 1, c.bitDepth, c.raw);
        UniqueScan grey(QCConvert(raw.get()));
        ASSERT_TRUE(grey);
        EXPECT_EQ(grey->converted, 1);
        EXPECT_EQ(grey->bitDepth, c.bitDepth);
        EXPECT_EQ(grey->size, LONG(c.grey.size()));
        EXPECT_EQ(Bytes(grey->data, grey->data + grey->size), c.grey);
        EXPECT_EQ(raw->data[0], c.raw[0]);   // the input stays as it was
    }
}

TEST(CameraConversion, ShortInputIsNeverReadPastItsSize)
{
    // Claims 8 pixels but holds the bytes of 2 (4 bits) or 4 (6 bits): the rest stay 0.
    UniqueScan four = MakeFrame(8, 1, 4, { 0x1F });
    UniqueScan grey4(QCConvert(four.get()));
    ASSERT_TRUE(grey4);
    EXPECT_EQ(Bytes(grey4->data, grey4->data + 8), (Bytes { 15, 1, 0, 0, 0, 0, 0, 0 }));
    // Four bytes are 32 bits: five whole fields of 1, and two bits left over that make no pixel.
    // The last three pixels are 0 and not 63, which a raw 0 would give, so they were not converted
    // from anything.
    UniqueScan six = MakeFrame(8, 1, 6, { 0x04, 0x10, 0x41, 0x04 });
    UniqueScan grey6(QCConvert(six.get()));
    ASSERT_TRUE(grey6);
    EXPECT_EQ(Bytes(grey6->data, grey6->data + 8), (Bytes { 62, 62, 62, 62, 62, 0, 0, 0 }));
}

TEST_F(ImageFiles, DepthFiveConvertsToNothingAndWritesNoFile)
{
    UniqueScan raw = MakeFrame(4, 1, 5, { 1, 2, 3, 4 });
    EXPECT_EQ(QCConvert(raw.get()), nullptr);
    EXPECT_EQ(QCCreateBitmap(raw.get(), NULLHANDLE), NULLHANDLE);
    EXPECT_EQ(QCWriteBitmap(raw.get(), path("five.bmp").c_str()), 0);
    EXPECT_EQ(QCWritePGM(path("five.pgm").c_str(), raw.get()), 0);
    // Checked after both writers have refused, so neither may leave even an empty file behind.
    EXPECT_TRUE(std::filesystem::is_empty(directory));
}

TEST_F(ImageFiles, BitmapFileHasTheHeaderPaletteAndBottomUpRows)
{
    struct Case {
        SHORT bitDepth;
        uint32_t coloursUsed;
        std::vector<std::pair<int, uint8_t>> greys;
    };
    // Palette greys spread the levels over 0 to 255, as level * 17 at 4 bits and level * 255 / 63,
    // rounded down, at 6 bits: 22 gives 5610 / 63 = 89. The last entry of each case lies just past
    // the colours used and must be black.
    const Case cases[] = {
        { 4, 16, { { 0, 0 }, { 1, 17 }, { 2, 34 }, { 15, 255 }, { 16, 0 } } },
        { 6, 64,
            { { 0, 0 }, { 1, 4 }, { 20, 80 }, { 21, 85 }, { 22, 89 }, { 62, 250 }, { 63, 255 }, { 64, 0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitDepth);
        UniqueScan raw = CameraFrame(160, 120, c.bitDepth);
        const std::string file = path("frame.bmp");
        ASSERT_EQ(QCWriteBitmap(raw.get(), file.c_str()), 1);
        const Bytes bytes = read(file);
        ASSERT_EQ(bytes.size(), 20302u);
        // Every header byte not set here must be zero. Bytes 10 and 11 are 0x044E = 1102, where
        // the pixels start: 14 + 64 header bytes and 1024 of palette. Bytes 2 to 5 hold 78, the
        // length of the headers, and not the file's 20302.
        Bytes header(78, 0);
        header[0] = 'B', header[1] = 'M', header[2] = 78, header[10] = 0x4E, header[11] = 0x04,
        header[14] = 64;
        header[18] = 160, header[22] = 120, header[26] = 1, header[28] = 8,
        header[46] = uint8_t(c.coloursUsed);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 78), header);
        EXPECT_EQ(Le32(bytes, 46), c.coloursUsed);
        for (auto [entry, grey] : c.greys) {
            SCOPED_TRACE(entry);
            // An entry takes four bytes, three equal colour bytes and a zero, so entry 21 starts
            // at 78 + 84 = 162.
            EXPECT_EQ(Bytes(bytes.begin() + 78 + 4 * entry, bytes.begin() + 82 + 4 * entry),
                (Bytes { grey, grey, grey, 0 }));
        }
        UniqueScan grey(QCConvert(raw.get()));
        for (int row = 0; row < 120; ++row) {
            const uint8_t* line = grey->data + (119 - row) * 160;
            ASSERT_EQ(Bytes(bytes.begin() + 1102 + row * 160, bytes.begin() + 1102 + (row + 1) * 160),
                Bytes(line, line + 160))
                << "row " << row;
        }
        // The rows above are compared with QCConvert's own output; this pixel ties them to the
        // simulated picture, so an error shared by both paths can still show.
        EXPECT_EQ(bytes[1102], portio::TestPictureLevel(0, 119, 160, 120, c.bitDepth));
    }
}

TEST_F(ImageFiles, BitmapRowsArePaddedToFourBytes)
{
    // Raw rows are packed without a gap: the third byte, 0x10, holds the last pixel of the first
    // row and the first of the second. In the file each row of 5 grows to 8 bytes.
    UniqueScan raw = MakeFrame(5, 2, 4, { 0x1F, 0x1F, 0x10, 0xF0, 0xF0, 0x00 });
    ASSERT_EQ(QCWriteBitmap(raw.get(), path("odd.bmp").c_str()), 1);
    const Bytes bytes = read(path("odd.bmp"));
    ASSERT_EQ(bytes.size(), 1102u + 2 * 8);
    // 10 pixels: 15 1 15 1 15 | 0 1 0 1 0; the second line comes first.
    EXPECT_EQ(Bytes(bytes.begin() + 1102, bytes.end()),
        (Bytes { 0, 1, 0, 1, 0, 0, 0, 0, 15, 1, 15, 1, 15, 0, 0, 0 }));
}

TEST_F(ImageFiles, PgmHoldsTheHeaderAndOneBytePerPixel)
{
    UniqueScan raw = CameraFrame(160, 120, 6);
    UniqueScan grey(QCConvert(raw.get()));
    ASSERT_EQ(QCWritePGM(path("grey.pgm").c_str(), grey.get()), 1);
    const Bytes bytes = read(path("grey.pgm"));
    const std::string header = "P5\n160 120\n63\n";
    // The size is asserted first because the iterators below reach past the header. Levels are
    // stored unscaled, and the header's 63 names the brightest.
    ASSERT_EQ(bytes.size(), header.size() + 19200);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
    EXPECT_EQ(Bytes(bytes.begin() + header.size(), bytes.end()), Bytes(grey->data, grey->data + 19200));

    UniqueScan raw4 = CameraFrame(80, 60, 4);
    ASSERT_EQ(QCWritePGM(path("grey4.pgm").c_str(), raw4.get()), 1);   // a raw frame is converted first
    const Bytes bytes4 = read(path("grey4.pgm"));
    UniqueScan grey4(QCConvert(raw4.get()));
    const std::string header4 = "P5\n80 60\n15\n";
    ASSERT_EQ(bytes4.size(), header4.size() + 4800);
    EXPECT_EQ(std::string(bytes4.begin(), bytes4.begin() + header4.size()), header4);
    EXPECT_EQ(Bytes(bytes4.begin() + header4.size(), bytes4.end()), Bytes(grey4->data, grey4->data + 4800));
}

TEST_F(ImageFiles, PgmRefusesAConvertedFrameShorterThanItsPixels)
{
    // Marked as converted, so it should hold one byte for each of its 19200 pixels, but it has
    // only 100.
    UniqueScan shortFrame = MakeFrame(160, 120, 4, Bytes(100, 7), 1);
    EXPECT_EQ(QCWritePGM(path("short.pgm").c_str(), shortFrame.get()), 0);
    EXPECT_FALSE(std::filesystem::exists(path("short.pgm")));
}

TEST_F(ImageFiles, WritesFailCleanlyWhereNoFileCanBeMade)
{
    UniqueScan raw = CameraFrame(80, 60, 4);
    // The directory "missing" is never made, so no file can be created inside it.
    const std::string nowhere = path("missing/frame");
    EXPECT_EQ(QCWriteBitmap(raw.get(), nowhere.c_str()), 0);
    EXPECT_EQ(QCWritePGM(nowhere.c_str(), raw.get()), 0);
}

// A bitmap's size and depth, and its pixels as RGB values, bottom row first, read back through
// a memory presentation space.
struct BitmapContents {
    BITMAPINFOHEADER2 header {};
    std::vector<uint32_t> pixels;
};

BitmapContents ReadBitmap(HBITMAP hbm)
{
    BitmapContents contents;
    // The query reads cbFix to learn how much of the structure it may fill, so it is set first.
    contents.header.cbFix = sizeof contents.header;
    GpiQueryBitmapInfoHeader(hbm, &contents.header);
    const HDC hdc = DevOpenDC(NULLHANDLE, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size { 0, 0 };
    const HPS hps = GpiCreatePS(NULLHANDLE, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    GpiSetBitmap(hps, hbm);
    // In RGB mode GpiQueryPel returns colour values instead of colour indexes, which lets the test
    // compare what the palette produced.
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    // y = 0 is the bottom row in GPI coordinates, so pixel (x, y) lands at y * cx + x, counted
    // from the bottom.
    for (LONG y = 0; y < LONG(contents.header.cy); ++y) {
        for (LONG x = 0; x < LONG(contents.header.cx); ++x) {
            POINTL point { x, y };
            contents.pixels.push_back(uint32_t(GpiQueryPel(hps, &point)));
        }
    }
    // The bitmap is taken out of the presentation space before that goes, since a bitmap still
    // selected into one cannot be deleted by the caller.
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    return contents;
}

TEST(CameraBitmap, MemoryBitmapHoldsTheGreyLevelsBottomUpUnderTheGreyPalette)
{
    struct Case {
        const char* why;
        UniqueScan frame;
    };
    Case cases[] = {
        { "160x120 at 4 bits", CameraFrame(160, 120, 4) },
        { "80x60 at 6 bits", CameraFrame(80, 60, 6) },
        { "5x2, rows padded", MakeFrame(5, 2, 4, { 0x1F, 0x1F, 0x10, 0xF0, 0xF0, 0x00 }) },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.why);
        const HBITMAP hbm = QCCreateBitmap(c.frame.get(), NULLHANDLE);
        ASSERT_NE(hbm, NULLHANDLE);
        const BitmapContents contents = ReadBitmap(hbm);
        EXPECT_EQ(contents.header.cx, ULONG(c.frame->width));
        EXPECT_EQ(contents.header.cy, ULONG(c.frame->height));
        EXPECT_EQ(contents.header.cBitCount, 8);
        UniqueScan grey(QCConvert(c.frame.get()));
        const int width = grey->width, height = grey->height;
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int level = grey->data[(height - 1 - y) * width + x];
                const uint32_t value = c.frame->bitDepth == 4 ? level * 17 : level * 255 / 63;
                // A grey has the same value in red, green and blue: level 1 at 4 bits is 17, so
                // 0x111111.
                wrong += contents.pixels[size_t(y * width + x)] != (value << 16 | value << 8 | value);
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(GpiDeleteBitmap(hbm));
    }
}

}
