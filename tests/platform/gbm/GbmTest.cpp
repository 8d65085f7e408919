// GbmTest.cpp: the image-reading kit on files made by the tests: every bitmap header kind and
// depth, RLE streams written by hand, GIF files of both kinds, a camera bitmap file, and hostile
// headers, each compared byte for byte with the rows, palette and error the kit must give.
#include "ImageFiles.h"
#include "ScratchDirectory.h"

#include "vlcam.h"
#include "vlgbm.h"
#include "vlos2.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using fixtures::BitmapFile;
using fixtures::BitmapHeader;
using fixtures::BitmapOptions;
using fixtures::GifFile;
using fixtures::GifOptions;
using fixtures::LayoutRows;
using fixtures::PatternPicture;
using fixtures::Picture;

// This sits at global scope on purpose: std::vector's comparison finds it by argument-dependent
// lookup in GbmRgb's own namespace, and a copy inside the unnamed namespace below would not be
// found there.
static bool operator==(const GbmRgb& a, const GbmRgb& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

namespace {

// What reading a file through the four calls gave; stage names the call that failed.
struct ReadOutcome {
    // Holds "none", "open", "header", "palette" or "data". A failed open leaves error at GBM_OK,
    // so tests must look at stage before they trust error.
    std::string stage = "none";
    APIRET error = GBM_OK;
    GbmImage image {};
    // Holds 256 entries once the file is open, whatever the depth, and is empty when the open
    // failed.
    std::vector<GbmRgb> palette;
    // Stays empty unless both the header and the palette were read.
    std::vector<uint8_t> data;
};

// Turns bytes made in memory into files with a path, because the kit reads from file handles. A
// name written again replaces the earlier contents, so the loops below can reuse one name for all
// their cases.
class ScratchFiles {
public:
    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::string path = m_directory / name;
        // The function returns a value, so the fatal ASSERT form cannot be used here. A failed
        // write is recorded and the test goes on to fail at the open or the header as well.
        EXPECT_TRUE(fixtures::WriteFile(path, bytes));
        return path;
    }

private:
    ScratchDirectory m_directory;
};

// Runs the calls in the order the kit needs: header, palette, data size, data. The same GbmImage
// goes through all of them, since GbmReadHeader fills in what the later calls use. The first error
// ends the chain and names its stage, and the handle is closed on every path after a successful
// open.
ReadOutcome ReadImage(const std::string& path, LONG fileType)
{
    ReadOutcome outcome;
    HFILE file = 0;
    ULONG action = 0;
    // The flags make a missing file an error instead of creating an empty one, which would
    // otherwise show up as a misleading header failure.
    if (DosOpen(path.c_str(), &file, &action, 0, FILE_NORMAL,
            OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE,
            nullptr)
        != NO_ERROR) {
        outcome.stage = "open";
        return outcome;
    }
    // The 0xAA filler marks entries the kit did not write. FullPalette uses the same filler, so an
    // entry written beyond the picture's depth makes the comparison fail.
    outcome.palette.assign(256, GbmRgb { 0xAA, 0xAA, 0xAA });
    if ((outcome.error = GbmReadHeader(file, fileType, &outcome.image, ""))) {
        outcome.stage = "header";
    } else if ((outcome.error = GbmReadPalette(file, &outcome.image, outcome.palette.data()))) {
        outcome.stage = "palette";
    } else {
        // The buffer has exactly the size the kit asks for. The 0xEE filler exposes bytes left
        // unwritten, row padding and skipped RLE pixels included, because LayoutRows expects zero
        // in those places.
        outcome.data.assign(GbmQueryDataSize(&outcome.image), 0xEE);
        if ((outcome.error = GbmReadData(file, &outcome.image, outcome.data.data())))
            outcome.stage = "data";
    }
    DosClose(file);
    return outcome;
}

// Builds the 256 entries ReadImage should end up with: the picture's colours, then black up to the
// depth's colour count, then untouched filler. For a 4-bit picture with 4 colours, entries 0 to 3
// are the colours, 4 to 15 are black and 16 to 255 stay 0xAA. A 24-bit picture leaves all 256 as
// filler.
std::vector<GbmRgb> FullPalette(const Picture& picture)
{
    std::vector<GbmRgb> palette(256, GbmRgb { 0xAA, 0xAA, 0xAA });
    if (picture.bitCount == 24)
        return palette;
    for (int i = 0; i < (1 << picture.bitCount); ++i)
        palette[i] = i < int(picture.palette.size()) ? picture.palette[i] : GbmRgb { 0, 0, 0 };
    return palette;
}

// Compares a whole outcome with the picture the file was made from. The fatal check on stage
// leaves just this helper, not the calling test, and keeps a failed read from adding a string of
// further mismatches.
void ExpectPicture(const ReadOutcome& outcome, const Picture& picture)
{
    ASSERT_EQ(outcome.stage, "none") << GbmErrorText(outcome.error);
    EXPECT_EQ(outcome.image.width, picture.width);
    EXPECT_EQ(outcome.image.height, picture.height);
    EXPECT_EQ(outcome.image.bitCount, picture.bitCount);
    EXPECT_TRUE(outcome.palette == FullPalette(picture));
    EXPECT_EQ(outcome.data, LayoutRows(picture));
}

// A picture in the pattern's palette with the given pixels, top line first.
Picture PalettePicture(int width, int height, int bitCount, std::vector<uint32_t> pixels)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    picture.bitCount = bitCount;
    // A 1 by 1 pattern is enough here, because the pattern's palette depends on the bit count
    // alone.
    picture.palette = PatternPicture(1, 1, bitCount).palette;
    picture.pixels = std::move(pixels);
    return picture;
}

// A bitmap file of picture whose pixels are the given stream, compressed as compression says
// (1: RLE8, 2: RLE4).
std::string RleBitmapFile(const Picture& picture, uint32_t compression, const std::vector<uint8_t>& stream)
{
    BitmapOptions options;
    options.compression = compression;
    // Options hold a pointer, not a copy, so the stream must live until BitmapFile has returned,
    // as it does here.
    options.data = &stream;
    return BitmapFile(picture, options);
}

// Overwrites four bytes in place, low byte first whatever the host's byte order. The length stays
// the same as long as offset + 4 lies within the string, so the offsets of all other fields remain
// valid.
void WriteLe32(std::string& bytes, size_t offset, uint32_t value)
{
    const char field[4]
        = { char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF), char(value >> 24) };
    bytes.replace(offset, 4, field, 4);
}

}

// A dot counts as the start of an extension only in the last path component, and both slash kinds
// end a component: "pics.bmp/picture" and "C:\PICS.GIF\PICTURE" have no extension at all.
TEST(GbmFileType, ComesFromTheExtensionWithoutRegardToCase)
{
    struct Case {
        const char* name;
        APIRET error;
        LONG type;
    };
    const Case cases[] = {
        { "picture.bmp", GBM_OK, GBM_FILETYPE_BITMAP },
        { "C:\\PICS\\PICTURE.Bmp", GBM_OK, GBM_FILETYPE_BITMAP },
        { "a.rl4", GBM_OK, GBM_FILETYPE_BITMAP },
        { "a.VGA", GBM_OK, GBM_FILETYPE_BITMAP },
        { "/tmp/x.y/a.Gif", GBM_OK, GBM_FILETYPE_GIF },
        { "picture", GBM_ERROR_FILE_TYPE, -1 },
        { "pics.bmp/picture", GBM_ERROR_FILE_TYPE, -1 },
        { "C:\\PICS.GIF\\PICTURE", GBM_ERROR_FILE_TYPE, -1 },
        { "picture.png", GBM_ERROR_FILE_TYPE, -1 },
        { "picture.bmpx", GBM_ERROR_FILE_TYPE, -1 },
        { "picture.", GBM_ERROR_FILE_TYPE, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The failing cases expect this -1 back, so a call that fails must not store a real type
        // in the output.
        LONG type = -1;
        EXPECT_EQ(GbmQueryFileType(c.name, &type), c.error);
        EXPECT_EQ(type, c.type);
    }
}

TEST(GbmBitmap, EveryHeaderKindAndDepthReadsPixelForPixel)
{
    ScratchFiles files;
    const BitmapHeader headers[]
        = { BitmapHeader::Os2Short12, BitmapHeader::Os2Short16, BitmapHeader::Os2Full64,
              BitmapHeader::Windows40, BitmapHeader::Windows108, BitmapHeader::Windows124 };
    for (BitmapHeader header : headers) {
        for (int bitCount : { 1, 4, 8, 24 }) {
            SCOPED_TRACE(testing::Message() << "header kind " << int(header) << ", " << bitCount << " bits");
            // At a width of 13 each depth needs row padding: 2 bytes grow to 4 at 1 bit, 7 to 8 at
            // 4 bits, 13 to 16 at 8 bits and 39 to 40 at 24 bits. A reader that forgets padding
            // therefore shears the picture at every depth.
            Picture picture = PatternPicture(13, 5, bitCount);
            BitmapOptions options;
            options.header = header;
            ExpectPicture(
                ReadImage(files.write("p.bmp", BitmapFile(picture, options)), GBM_FILETYPE_BITMAP), picture);
        }
    }
}

// The rows the kit returns run bottom up however the file stores them, so the same expected
// picture serves for the top-down file and for both arrays.
TEST(GbmBitmap, TopDownRowsAndBitmapArraysReadAsTheSamePicture)
{
    ScratchFiles files;
    Picture picture = PatternPicture(7, 6, 8);
    BitmapOptions topDown;
    topDown.topDown = true;
    ExpectPicture(
        ReadImage(files.write("t.bmp", BitmapFile(picture, topDown)), GBM_FILETYPE_BITMAP), picture);
    // The two headers differ in palette entry size, 3 bytes against 4, so the palette has to be
    // found correctly behind the array's extra 14 bytes in both layouts.
    for (BitmapHeader header : { BitmapHeader::Os2Short12, BitmapHeader::Os2Full64 }) {
        BitmapOptions array;
        array.array = true;
        array.header = header;
        ExpectPicture(
            ReadImage(files.write("a.bga", BitmapFile(picture, array)), GBM_FILETYPE_BITMAP), picture);
    }
}

TEST(GbmBitmap, RowsArePaddedToFourBytes)
{
    ScratchFiles files;
    struct Case {
        int width, height, bitCount;
        ULONG size;
    };
    // The sizes are worked out by hand, so they also check LayoutRows. Three pixels of 24 bits
    // take 9 bytes, padded to 12, and two rows make 24; 33 pixels of 1 bit need 5 bytes, padded to
    // 8.
    const Case cases[] = { { 3, 2, 24, 24 }, { 33, 1, 1, 8 }, { 1, 1, 4, 4 }, { 5, 3, 8, 24 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.bitCount);
        Picture picture = PatternPicture(c.width, c.height, c.bitCount);
        ReadOutcome outcome = ReadImage(files.write("r.bmp", BitmapFile(picture)), GBM_FILETYPE_BITMAP);
        EXPECT_EQ(outcome.data.size(), c.size);
        ExpectPicture(outcome, picture);
    }
}

TEST(GbmBitmap, ATwentyFourBitFileWritesNoPaletteEntry)
{
    ScratchFiles files;
    Picture picture = PatternPicture(3, 2, 24);
    ReadOutcome outcome = ReadImage(files.write("c.bmp", BitmapFile(picture)), GBM_FILETYPE_BITMAP);
    // Without this check a failed header read would pass the loop below, because the palette would
    // still hold nothing but filler.
    ASSERT_EQ(outcome.stage, "none");
    for (const GbmRgb& entry : outcome.palette)
        EXPECT_TRUE(entry == (GbmRgb { 0xAA, 0xAA, 0xAA }));
}

TEST(GbmBitmap, AShortPaletteLeavesTheRestBlack)
{
    ScratchFiles files;
    Picture picture = PatternPicture(4, 4, 8);
    // The pixels are folded to 0, 1 and 2 so that each one still has a colour once the palette is
    // cut to three entries.
    for (uint32_t& pixel : picture.pixels)
        pixel %= 3;
    picture.palette.resize(3);
    BitmapOptions options;
    // This makes BitmapFile store three entries instead of 256, so the pixels start right after
    // the third. At 8 bits the expected entries 3 to 255 are black, not filler.
    options.colorsUsed = 3;
    ExpectPicture(
        ReadImage(files.write("s.bmp", BitmapFile(picture, options)), GBM_FILETYPE_BITMAP), picture);
}

TEST(GbmBitmap, Rle8RunsLiteralsDeltasAndLineEndsDecode)
{
    ScratchFiles files;
    // Index 0 where the stream skipped pixels.
    const Picture picture = PalettePicture(6, 4, 8,
        {
            9, 9, 9, 9, 9, 9,   // the top row: one run, cut at the row's end
            0, 0, 0, 0, 0, 0,   // skipped by the delta's upward move
            0, 0, 0, 7, 8, 0,   // after the delta: a literal of two, then the line ends
            5, 5, 5, 1, 2, 3,   // the bottom row: a run and an odd literal (padded)
        });
    // The stream starts at the bottom row while the picture above lists the top row first, so the
    // two read in opposite order. After the second end of line the position is the start of the
    // third row up; the delta of one row leaves that row at index 0 and reaches the top.
    const std::vector<uint8_t> stream = {
        3, 5, 0, 3, 1, 2, 3, 0,   // run of 3 fives; literal of 3, one pad byte
        0, 0,                     // end of line
        0, 2, 3, 0,               // delta: 3 right, 0 up
        0, 3, 7, 8, 0, 0,         // literal 7, 8, 0 (three pixels), pad
        0, 0,                     // end of line
        0, 2, 0, 1,               // delta: straight up one row, to the top
        8, 9,                     // run of 8 nines in a row of 6
        0, 1,                     // end of bitmap
    };
    ExpectPicture(
        ReadImage(files.write("r.rl8", RleBitmapFile(picture, 1, stream)), GBM_FILETYPE_BITMAP), picture);
}

TEST(GbmBitmap, Rle4NibbleRunsAndLiteralsDecode)
{
    ScratchFiles files;
    const Picture picture = PalettePicture(5, 3, 4,
        {
            0, 0, 0, 0, 0,         // never reached: the bitmap ends
            0, 0, 0xC, 0xD, 0xE,   // delta over two pixels, then a literal of three
            1, 2, 1, 2, 1,         // a run of five alternating nibbles
        });
    // A run's two nibbles alternate with the high one first, so 5, 0x12 gives 1, 2, 1, 2, 1.
    // Literals are padded to an even count of bytes, not pixels: three nibbles fill two bytes and
    // need no pad. The end marker comes before the top row, which must read as zeros.
    const std::vector<uint8_t> stream = {
        5, 0x12,            // run: 1, 2, 1, 2, 1
        0, 0,               // end of line
        0, 2, 2, 0,         // delta: 2 right
        0, 3, 0xCD, 0xE0,   // literal of three nibbles in two bytes (already even)
        0, 1,               // end of bitmap
    };
    ExpectPicture(
        ReadImage(files.write("r.rl4", RleBitmapFile(picture, 2, stream)), GBM_FILETYPE_BITMAP), picture);
}

TEST(GbmBitmap, TheCameraLibrarysBitmapFilesReadBack)
{
    ScratchFiles files;
    // A raw 4-bit frame: each byte two pixels, stored by the camera as (16 - p) & 15.
    std::vector<BYTE> raw(8 * 3 / 2);
    // The bytes differ in both nibbles, so swapped nibbles show up. The first is 0x1F, whose
    // pixels are (16 - 1) & 15 = 15 and (16 - 15) & 15 = 1.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = BYTE(i * 0x13 + 0x1F);
    QCScanData frame {};
    frame.bitDepth = 4;
    frame.width = 8;
    frame.height = 3;
    frame.size = LONG(raw.size());
    frame.data = raw.data();
    // The empty write is made to get a path in the scratch directory; QCWriteBitmap then puts the
    // real contents there.
    std::string path = files.write("cam.bmp", "");
    ASSERT_EQ(QCWriteBitmap(&frame, path.c_str()), 1);

    Picture picture;
    picture.width = 8;
    picture.height = 3;
    picture.bitCount = 8;
    // A level times 17 spreads 0 to 15 over 0 to 255. The picture is 8 bits deep, so FullPalette
    // expects the other 240 entries to be black.
    for (int i = 0; i < 16; ++i)
        picture.palette.push_back(GbmRgb { BYTE(i * 17), BYTE(i * 17), BYTE(i * 17) });
    // The high nibble is the left pixel. The mask matters for nibble 0, where 16 - 0 would give 16
    // and has to become 0.
    for (BYTE byte : raw) {
        picture.pixels.push_back((16 - (byte >> 4)) & 15);
        picture.pixels.push_back((16 - (byte & 15)) & 15);
    }
    ExpectPicture(ReadImage(path, GBM_FILETYPE_BITMAP), picture);
}

// The reader must return the first image with its indices unchanged, so each file also carries a
// transparent index and a second image that could mislead it.
TEST(GbmGif, BothKindsPlainAndInterlacedReadPixelForPixel)
{
    ScratchFiles files;
    struct Case {
        const char* why;
        bool gif89;
        bool interlaced;
        int bitCount;
        int width, height;
    };
    // With three interlaced rows the passes deliver rows 0, 2 and 1, and the second pass, which
    // starts at row 4, is empty. The 33-pixel width at 1 bit pushes one pixel into a second group
    // of four bytes.
    const Case cases[] = {
        { "GIF87a, 256 colours", false, false, 8, 9, 7 },
        { "GIF89a interlaced, 16 colours", true, true, 4, 11, 13 },
        { "interlaced, fewer rows than passes", true, true, 8, 3, 3 },
        { "two colours read as 1 bit", true, false, 1, 33, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Picture picture = PatternPicture(c.width, c.height, c.bitCount);
        GifOptions options;
        options.gif89 = c.gif89;
        options.interlaced = c.interlaced;
        options.transparentIndex = 1;
        // The second image is all index 0, so a reader that went on to the last image would return
        // zeros and fail the comparison.
        options.secondFrame = true;
        std::string bytes = GifFile(picture, options);
        // GifFile reports a giflib failure as an empty string, which is caught here before it can
        // look like a reader error.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.substr(0, 6), c.gif89 ? "GIF89a" : "GIF87a");
        ExpectPicture(ReadImage(files.write("g.gif", bytes), GBM_FILETYPE_GIF), picture);
    }
}

TEST(GbmGif, ALocalMapWinsOverTheGlobalOne)
{
    ScratchFiles files;
    Picture picture = PatternPicture(6, 4, 4);
    GifOptions options;
    options.localMap = true;
    // The global map has 256 equal colours and the local one has 16. A reader that used the wrong
    // map would get the depth wrong, 8 bits instead of 4, as well as the colours.
    options.otherGlobal.assign(256, GbmRgb { 1, 2, 3 });
    ExpectPicture(ReadImage(files.write("l.gif", GifFile(picture, options)), GBM_FILETYPE_GIF), picture);
}

TEST(GbmGif, WithoutAnyMapThePictureIsAGreyRamp)
{
    ScratchFiles files;
    Picture picture = PatternPicture(5, 3, 8);
    std::string bytes = GifFile(picture);
    // Drop the global map: clear its flag and size in the screen descriptor, cut its 768 bytes.
    bytes[10] = char(bytes[10] & 0x70);
    // The map starts at 13, after the 6-byte signature and the 7-byte screen descriptor, and takes
    // 256 * 3 = 768 bytes. The flag in byte 10 and these bytes must go together, or the reader
    // would take colours for blocks or blocks for colours.
    bytes.erase(13, 768);
    for (int i = 0; i < 256; ++i)
        picture.palette[i] = GbmRgb { BYTE(i), BYTE(i), BYTE(i) };
    ExpectPicture(ReadImage(files.write("n.gif", bytes), GBM_FILETYPE_GIF), picture);
}

TEST(GbmGif, PixelsBeyondTheMapTakeItsLastEntry)
{
    ScratchFiles files;
    Picture picture = PatternPicture(8, 2, 8);
    std::string bytes = GifFile(picture);
    // Shrink the global map to 4 entries while the data still holds indices up to 255.
    bytes[10] = char((bytes[10] & 0xF8) | 1);
    // A size field of 1 means 2 to the power 1 + 1 = 4 entries, so 12 bytes of the map stay and
    // 756 are cut. The compressed data keeps its own code size and still decodes to the old
    // indices.
    bytes.erase(13 + 12, 768 - 12);
    // Four colours are expected to be reported as a 4-bit picture, so entries 4 to 15 of the
    // palette must be black.
    picture.bitCount = 4;
    picture.palette.resize(4);
    // This is the expected clamp: indices 0 to 3 stay and anything higher, such as 200, becomes 3.
    for (uint32_t& pixel : picture.pixels)
        pixel = std::min<uint32_t>(pixel, 3);
    ExpectPicture(ReadImage(files.write("c.gif", bytes), GBM_FILETYPE_GIF), picture);
}

// All of these must fail in GbmReadHeader, even the cuts inside the palette and the rows, so the
// kit has to compare the file's length with what the header promises before a caller allocates a
// buffer.
TEST(GbmHostile, BadBitmapHeadersAreRefusedWithTheirReason)
{
    ScratchFiles files;
    const std::string good = BitmapFile(PatternPicture(4, 3, 8));
    struct Case {
        const char* why;
        std::string bytes;
        APIRET error;
    };
    // The bytes come in by value, so the good file stays intact and calls can be nested to change
    // two fields, as the case with too many pixels does for width and height.
    auto patched = [&](size_t offset, uint32_t value, std::string bytes) {
        WriteLe32(bytes, offset, value);
        return bytes;
    };
    // The stream is a bare end-of-bitmap marker: these files are well formed apart from the
    // pairing of compression, depth and row order under test.
    auto rle = [&](uint32_t compression, int bitCount, bool topDown) {
        std::vector<uint8_t> stream = { 0, 1 };
        BitmapOptions options;
        options.compression = compression;
        options.topDown = topDown;
        options.data = &stream;
        return BitmapFile(PatternPicture(4, 3, bitCount), options);
    };
    // The offsets fit a 40-byte information header that starts at 14: width at 18, height at 22,
    // planes and bit count at 26, compression at 30. The pixel offset is at 10 in the file header.
    // Planes and bit count share one 32-bit write, so 2 | (8 << 16) is two planes at 8 bits.
    const Case cases[] = {
        { "empty file", "", GBM_ERROR_NOT_THIS_TYPE },
        { "another format", "\x89PNG\r\n\x1a\n0000000000000000000000", GBM_ERROR_NOT_THIS_TYPE },
        { "cut inside the file header", good.substr(0, 9), GBM_ERROR_TRUNCATED },
        { "cut inside the information header", good.substr(0, 30), GBM_ERROR_TRUNCATED },
        { "cut inside the palette", good.substr(0, 14 + 40 + 100), GBM_ERROR_TRUNCATED },
        { "cut inside the rows", good.substr(0, good.size() - 1), GBM_ERROR_TRUNCATED },
        { "header length 100", patched(14, 100, good), GBM_ERROR_HEADER_LENGTH },
        { "header length 4 GiB - 1", patched(14, 0xFFFFFFFF, good), GBM_ERROR_HEADER_LENGTH },
        { "width 0", patched(18, 0, good), GBM_ERROR_SIZE },
        { "negative width", patched(18, uint32_t(-4), good), GBM_ERROR_SIZE },
        { "width beyond the limit", patched(18, GBM_MAX_SIDE + 1, good), GBM_ERROR_SIZE },
        { "too many pixels", patched(22, 16384, patched(18, 16384, good)), GBM_ERROR_SIZE },
        { "height of the most negative number", patched(22, 0x80000000, good), GBM_ERROR_SIZE },
        { "two planes", patched(26, 2 | (8 << 16), good), GBM_ERROR_BIT_COUNT },
        { "16 bits per pixel", patched(26, 1 | (16 << 16), good), GBM_ERROR_BIT_COUNT },
        { "compression 3: bit fields or Huffman", patched(30, 3, good), GBM_ERROR_COMPRESSION },
        { "compression 4: JPEG or RLE24", patched(30, 4, good), GBM_ERROR_COMPRESSION },
        { "RLE4 for an 8-bit picture", rle(2, 8, false), GBM_ERROR_COMPRESSION },
        { "RLE8 stored top down", rle(1, 8, true), GBM_ERROR_COMPRESSION },
        { "pixels inside the headers", patched(10, 20, good), GBM_ERROR_PIXEL_OFFSET },
        { "pixels past the end", patched(10, 0x7FFFFFF0, good), GBM_ERROR_PIXEL_OFFSET },
        { "an array holding an icon", "BA" + std::string(12, '\0') + "CI" + good.substr(2),
            GBM_ERROR_NOT_THIS_TYPE },
        { "an array cut after its header", "BA" + std::string(12, '\0'), GBM_ERROR_TRUNCATED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ReadOutcome outcome = ReadImage(files.write("h.bmp", c.bytes), GBM_FILETYPE_BITMAP);
        EXPECT_EQ(outcome.stage, "header");
        EXPECT_EQ(outcome.error, c.error) << GbmErrorText(outcome.error);
    }
}

TEST(GbmHostile, RleStreamsThatEndEarlyFailTheDataRead)
{
    ScratchFiles files;
    // None of these reaches an end-of-bitmap marker. The first is well formed as far as it goes,
    // but it ends with two of the three rows still to come.
    const std::vector<uint8_t> streams[] = {
        { 2, 5, 0, 0 },   // one line of three, then nothing
        { 0, 5, 1, 2 },   // a literal of five with two bytes left
        { 0, 2, 1 },      // a delta without its second byte
        { 255 },          // half a pair
    };
    for (const std::vector<uint8_t>& stream : streams) {
        ReadOutcome outcome = ReadImage(
            files.write("e.bmp", RleBitmapFile(PatternPicture(3, 3, 8), 1, stream)), GBM_FILETYPE_BITMAP);
        // The header and palette must read without error, since a broken stream can be noticed
        // only by decoding it.
        EXPECT_EQ(outcome.stage, "data");
        EXPECT_EQ(outcome.error, GBM_ERROR_COMPRESSED);
    }
}

TEST(GbmHostile, BadGifFilesAreRefused)
{
    ScratchFiles files;
    Picture picture = PatternPicture(40, 30, 8);
    const std::string good = GifFile(picture);
    std::string huge = good;
    // The image descriptor follows the screen descriptor, the map and the comment extension.
    size_t descriptor = good.find(',', 13 + 768);
    ASSERT_NE(descriptor, std::string::npos);
    // Width is the 16-bit field 5 bytes after the comma, low byte first. The low byte stays 40, or
    // 0x28, so a high byte of 0x50 gives 0x5028 = 20520.
    huge[descriptor + 6] = char(0x50);   // width 0x5028
    std::string zero = good;
    zero[descriptor + 5] = zero[descriptor + 6] = 0;
    struct Case {
        const char* why;
        std::string bytes;
        const char* stage;
    };
    // The last case relies on the picture being 40 by 30: its compressed data is far longer than
    // the 40 bytes removed, so the cut leaves the header whole and the failure moves to the data
    // stage.
    const Case cases[] = {
        { "not a GIF", "GIF00z" + std::string(20, '\0'), "header" },
        { "cut inside the screen descriptor", good.substr(0, 8), "header" },
        { "no image before the trailer", good.substr(0, 13 + 768) + ";", "header" },
        { "width beyond the limit", huge, "header" },
        { "width 0", zero, "header" },
        { "cut inside the pixel data", good.substr(0, good.size() - 40), "data" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ReadOutcome outcome = ReadImage(files.write("h.gif", c.bytes), GBM_FILETYPE_GIF);
        EXPECT_EQ(outcome.stage, c.stage);
        // The exact number is left open because it may be one of giflib's own codes as well as one
        // of the kit's; it must be an error and have a text.
        EXPECT_NE(outcome.error, GBM_OK);
        EXPECT_NE(GbmErrorText(outcome.error), nullptr);
    }
}

TEST(GbmErrors, EveryNumberHasAText)
{
    EXPECT_STREQ(GbmErrorText(GBM_ERROR_TRUNCATED), "the file is truncated");
    EXPECT_STREQ(GbmErrorText(D_GIF_ERR_NOT_GIF_FILE), GifErrorString(D_GIF_ERR_NOT_GIF_FILE));
    // GbmErrorText has to give a non-empty text for any number, the largest 32-bit one included,
    // so that callers can print its result without a null check.
    for (APIRET error : { 14u, 99u, 100u, 150u, 0x80000000u, 0xFFFFFFFFu }) {
        ASSERT_NE(GbmErrorText(error), nullptr);
        EXPECT_GT(std::strlen(GbmErrorText(error)), 0u);
    }
}

TEST(GbmErrors, CallsWithoutAHeaderReadAreRefused)
{
    // A zeroed GbmImage stands for one that GbmReadHeader never filled. The calls must recognise
    // it and return the argument error, and the data size of 0 tells a caller there is nothing to
    // allocate.
    GbmImage image {};
    GbmRgb palette[256];
    BYTE data[16];
    EXPECT_EQ(GbmReadPalette(0, &image, palette), GBM_ERROR_ARGUMENT);
    EXPECT_EQ(GbmReadData(0, &image, data), GBM_ERROR_ARGUMENT);
    EXPECT_EQ(GbmQueryDataSize(&image), 0u);
    EXPECT_EQ(GbmReadHeader(0, 7, &image, ""), GBM_ERROR_ARGUMENT);
}

// The body is defined in the fuzz target's source, which has to be linked into this test. The C
// linkage must match that definition. It reports a broken rule through abort, so a failure ends
// the whole test program instead of marking one test.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// The fuzz target's body over its seeds, every header byte of each set to 0x00 and to 0xFF, and
// each seed cut short every 16 bytes: a bounded pass the sanitizer builds run on every change.
TEST(GbmFuzzBody, SeedsTheirHeaderMutationsAndTruncationsReadSafely)
{
    for (const std::string& seed : fixtures::SeedImages()) {
        ASSERT_FALSE(seed.empty());
        std::vector<uint8_t> bytes(seed.begin(), seed.end());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        // Each run starts from a fresh copy, so exactly one byte is replaced at a time. The limit
        // of 80 bytes keeps this to 160 runs for each seed.
        for (size_t i = 0; i < std::min<size_t>(bytes.size(), 80); ++i) {
            for (uint8_t value : { 0x00, 0xFF }) {
                std::vector<uint8_t> mutated = bytes;
                mutated[i] = value;
                LLVMFuzzerTestOneInput(mutated.data(), mutated.size());
            }
        }
        // The first cut is 0, so an empty file is tried too.
        for (size_t cut = 0; cut < bytes.size(); cut += 16)
            LLVMFuzzerTestOneInput(bytes.data(), cut);
    }
}
