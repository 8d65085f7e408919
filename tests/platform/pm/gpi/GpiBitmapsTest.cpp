// Bitmaps: creation from information blocks of each depth, memory spaces, selection rules,
// queries, unscaled and stretched blits and the colouring of 1-bit bitmaps.
#include "GpiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An information block: a 2.0 header of headerLength bytes followed by the colour table,
// filled up with black to the 2^bitCount entries that a reader may take.
struct InfoBlock {
    // The buffer is zeroed, so table entries beyond the given colours read as black. Depths up to
    // 8 bits get room for 2^bitCount entries of 4 bytes, for example 16 + 4 * 256 bytes for a
    // 16-byte header at 8 bits. Deeper formats get no table, so colors must stay empty for them.
    InfoBlock(ULONG width, ULONG height, USHORT bitCount, std::vector<uint32_t> colors = {},
        ULONG headerLength = sizeof(BITMAPINFOHEADER2))
        : bytes(
            headerLength + 4 * (bitCount <= 8 ? std::max<size_t>(colors.size(), size_t(1) << bitCount) : 0))
    {
        BITMAPINFOHEADER2 header {};
        header.cbFix = headerLength;
        header.cx = width;
        header.cy = height;
        header.cPlanes = 1;
        header.cBitCount = bitCount;
        // A short header takes only the leading fields: 16 bytes end just after cBitCount. A
        // length above the structure's size leaves the extra bytes zero.
        std::memcpy(bytes.data(), &header, std::min<size_t>(headerLength, sizeof header));
        for (size_t i = 0; i < colors.size(); ++i) {
            // Table entries are stored blue, green, red and a fourth byte left at zero, so
            // 0xFF0000 becomes 0, 0, 255, 0. The table starts right after headerLength bytes, not
            // after the full structure.
            uint8_t* entry = bytes.data() + headerLength + 4 * i;
            entry[0] = uint8_t(colors[i]);
            entry[1] = uint8_t(colors[i] >> 8);
            entry[2] = uint8_t(colors[i] >> 16);
        }
    }
    // Both views point at the start of the same buffer, since the colour table follows the header
    // directly. They are valid only while the block lives and bytes is not resized.
    PBITMAPINFOHEADER2 header() { return reinterpret_cast<PBITMAPINFOHEADER2>(bytes.data()); }
    PBITMAPINFO2 info() { return reinterpret_cast<PBITMAPINFO2>(bytes.data()); }
    std::vector<uint8_t> bytes;
};

// A memory device context with its presentation space, as a bitmap maker opens them.
struct MemorySpace {
    MemorySpace()
    {
        // The device context has to exist first, because GPIA_ASSOC ties the new space to it at
        // creation.
        hdc = DevOpenDC(NULLHANDLE, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
        SIZEL size { 0, 0 };
        hps = GpiCreatePS(NULLHANDLE, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    }
    ~MemorySpace()
    {
        // Teardown runs in reverse: a bitmap still selected is let go so that it can be deleted or
        // selected elsewhere, then the space goes, then its device context.
        GpiSetBitmap(hps, NULLHANDLE);
        GpiDestroyPS(hps);
        DevCloseDC(hdc);
    }
    // The pixels of a bitmap as RGB values, bottom row first, read back through the space.
    std::vector<uint32_t> pixels(HBITMAP hbm)
    {
        BITMAPINFOHEADER parameters;
        GpiQueryBitmapParameters(hbm, &parameters);
        // The bitmap must not be selected in another space at this point, as a bitmap belongs to
        // one space at a time.
        GpiSetBitmap(hps, hbm);
        // In RGB mode GpiQueryPel answers with colour values instead of indices into the default
        // table. The mode stays set on this space after the call.
        GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
        std::vector<uint32_t> out;
        for (LONG y = 0; y < parameters.cy; ++y)
            for (LONG x = 0; x < parameters.cx; ++x) {
                POINTL p { x, y };
                out.push_back(uint32_t(GpiQueryPel(hps, &p)));
            }
        // Without this the caller's later GpiDeleteBitmap would fail, since a selected bitmap
        // cannot be deleted.
        GpiSetBitmap(hps, NULLHANDLE);
        return out;
    }
    HDC hdc;
    HPS hps;
};

// Written as 0xRRGGBB, the form that InfoBlock takes for its colours and pixels() returns.
constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0x000000;

}

// Creates a 3 x 2 bitmap at each depth and reads it back through pixels(). The width of 3 leaves
// every row partly unused, so a wrong row stride or a padding byte taken for a pixel would shift
// the second row.
TEST(GpiBitmaps, EachDepthRoundTripsBottomUpRows)
{
    struct Case {
        const char* why;
        USHORT bitCount;
        std::vector<uint32_t> colors;
        std::vector<uint8_t> rows;    // 3 x 2, bottom row first, rows padded to 4 bytes
        std::vector<uint32_t> want;   // bottom row first
    };
    // In the 1-bit case 0xA0 starts with bits 1 0 1, giving G R G, and 0x40 with 0 1 0, giving R G
    // R. In the 4-bit case 0x12 0x30 holds indices 1, 2, 3 and then a filler nibble. A 24-bit row
    // has 9 bytes of pixels and 3 of padding.
    const Case cases[] = {
        { "1 bit: pixels from the top bit down", 1, { R, G }, { 0xA0, 0, 0, 0, 0x40, 0, 0, 0 },
            { G, R, G, R, G, R } },
        { "4 bits: high nibble first", 4, { K, R, G, B }, { 0x12, 0x30, 0, 0, 0x33, 0x21, 0, 0 },
            { R, G, B, B, B, G } },
        { "8 bits", 8, { K, R, G, B }, { 1, 2, 3, 0, 3, 0, 1, 0 }, { R, G, B, B, K, R } },
        { "24 bits: blue, green, red", 24, {},
            { 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 0x56, 0x34, 0x12, 0, 0, 0 },
            { R, G, B, W, K, 0x123456 } },
    };
    MemorySpace memory;
    ASSERT_NE(memory.hps, NULLHANDLE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        InfoBlock block(3, 2, c.bitCount, c.colors);
        // The case is const, while the call takes a writable pointer, so it gets a copy.
        std::vector<uint8_t> rows = c.rows;
        HBITMAP hbm = GpiCreateBitmap(memory.hps, block.header(), CBM_INIT, rows.data(), block.info());
        ASSERT_NE(hbm, NULLHANDLE);
        BITMAPINFOHEADER parameters {};
        ASSERT_TRUE(GpiQueryBitmapParameters(hbm, &parameters));
        EXPECT_EQ(parameters.cx, 3);
        EXPECT_EQ(parameters.cy, 2);
        EXPECT_EQ(parameters.cBitCount, c.bitCount);
        EXPECT_EQ(memory.pixels(hbm), c.want);
        EXPECT_TRUE(GpiDeleteBitmap(hbm));
    }
}

// Each case spoils one property of the block and expects GPI_ERROR; the checks after the loop
// cover compression, absent pixels and a null space.
TEST(GpiBitmaps, BadInformationBlocksAreRefused)
{
    MemorySpace memory;
    struct Case {
        const char* why;
        ULONG width, height;
        USHORT bitCount;
        ULONG headerLength;
    };
    // The 100000 x 1 case has only 100,000 pixels, so it tests the length of a side apart from the
    // area. The 16384 x 16384 case tests the area, with 268,435,456 pixels.
    const Case cases[] = {
        { "no pixels", 0, 4, 8, 64 },
        { "a side too long", 100000, 1, 8, 64 },
        { "too many pixels", 16384, 16384, 24, 64 },
        { "2 bits per pixel", 4, 4, 2, 64 },
        { "a header length no form has", 4, 4, 8, 13 },
        { "a header longer than the 2.0 form", 4, 4, 8, 68 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The block is built with at least 16 bytes of header so that size, planes and depth are
        // all present even for the length 13. The next line then puts the length under test into
        // cbFix.
        InfoBlock block(c.width, c.height, c.bitCount, {}, std::max<ULONG>(c.headerLength, 16));
        block.header()->cbFix = c.headerLength;
        // 64 bytes cover a 4 x 4 bitmap at 8 bits, which needs 16, but not the huge cases: those
        // must be refused before any pixel is read.
        std::vector<uint8_t> rows(64);
        EXPECT_EQ(
            GpiCreateBitmap(memory.hps, block.header(), CBM_INIT, rows.data(), block.info()), GPI_ERROR);
    }
    // No initialisation is asked for, so missing pixels cannot be the reason for the refusal.
    InfoBlock compressed(4, 4, 8);
    compressed.header()->ulCompression = 1;
    EXPECT_EQ(GpiCreateBitmap(memory.hps, compressed.header(), 0, nullptr, nullptr), GPI_ERROR);
    InfoBlock fine(4, 4, 8);
    EXPECT_EQ(GpiCreateBitmap(memory.hps, fine.header(), CBM_INIT, nullptr, fine.info()), GPI_ERROR)
        << "initialisation needs the pixels";
    // Option 0 needs neither pixels nor a colour table, which leaves the null space as the only
    // thing wrong.
    EXPECT_EQ(GpiCreateBitmap(NULLHANDLE, fine.header(), 0, nullptr, nullptr), GPI_ERROR);
}

TEST(GpiBitmaps, UsedColourCountShortensTheTable)
{
    MemorySpace memory;
    InfoBlock block(2, 1, 8, { R, G });
    block.header()->cclrUsed = 2;
    // Index 1 picks the second entry, G. Index 7 lies beyond the two entries declared in cclrUsed.
    // The last two bytes pad the row to 4.
    std::vector<uint8_t> rows { 1, 7, 0, 0 };
    HBITMAP hbm = GpiCreateBitmap(memory.hps, block.header(), CBM_INIT, rows.data(), block.info());
    ASSERT_NE(hbm, NULLHANDLE);
    EXPECT_EQ(memory.pixels(hbm), (std::vector<uint32_t> { G, K })) << "an index past the table reads black";
    GpiDeleteBitmap(hbm);
}

// The steps build on each other: the bitmap moves from the first space to the second, is released
// when that space is destroyed, and only then can be deleted.
TEST(GpiBitmaps, SelectionRulesOfMemorySpaces)
{
    MemorySpace first, second;
    InfoBlock block(2, 2, 24);
    HBITMAP hbm = GpiCreateBitmap(first.hps, block.header(), 0, nullptr, nullptr);
    ASSERT_NE(hbm, NULLHANDLE);
    // GpiSetBitmap returns the bitmap selected before, so NULLHANDLE here means success with
    // nothing selected earlier, while HBM_ERROR marks a failure.
    EXPECT_EQ(GpiSetBitmap(first.hps, hbm), NULLHANDLE);
    EXPECT_EQ(GpiSetBitmap(second.hps, hbm), HBM_ERROR) << "one space at a time";
    EXPECT_FALSE(GpiDeleteBitmap(hbm)) << "a selected bitmap is not deleted";
    // Deselecting hands back the old bitmap and frees it for the second space.
    EXPECT_EQ(GpiSetBitmap(first.hps, NULLHANDLE), hbm);
    EXPECT_EQ(GpiSetBitmap(second.hps, hbm), NULLHANDLE);

    // Destroying the space lets the bitmap go; the bitmap outlives space and device context.
    GpiDestroyPS(second.hps);
    DevCloseDC(second.hdc);
    // Fresh handles go back into second, so its destructor later closes live objects rather than
    // the ones destroyed above.
    second.hdc = DevOpenDC(NULLHANDLE, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size { 0, 0 };
    second.hps = GpiCreatePS(NULLHANDLE, second.hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    EXPECT_EQ(GpiCreatePS(NULLHANDLE, second.hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC), GPI_ERROR)
        << "a device context takes one space";
    // This succeeds without a deselecting call, which shows that destroying the space released the
    // bitmap. The repeated delete then fails because the handle is no longer valid.
    EXPECT_TRUE(GpiDeleteBitmap(hbm));
    EXPECT_FALSE(GpiDeleteBitmap(hbm));

    EXPECT_EQ(DevOpenDC(NULLHANDLE, 5, "*", 0, nullptr, NULLHANDLE), DEV_ERROR);
    RECTL r { 0, 0, 2, 2 };
    EXPECT_TRUE(WinFillRect(first.hps, &r, CLR_BLACK)) << "a space without a bitmap draws nowhere";
}

namespace {

// A 24-bit bitmap from RGB values given bottom row first.
HBITMAP MakeBitmap(HPS hps, LONG width, LONG height, const std::vector<uint32_t>& pixels)
{
    // The caller owns the returned bitmap and must delete it. pixels needs at least width * height
    // entries, row after row from the bottom.
    InfoBlock block(ULONG(width), ULONG(height), 24);
    // Rows are rounded up to whole 32-bit words: width 2 gives 48 bits and so 8 bytes, width 4
    // gives 96 bits and so 12 bytes.
    const size_t rowBytes = size_t((width * 24 + 31) / 32 * 4);
    std::vector<uint8_t> rows(rowBytes * size_t(height));
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
            uint32_t rgb = pixels[size_t(y * width + x)];
            uint8_t* out = &rows[size_t(y) * rowBytes + size_t(3 * x)];
            out[0] = uint8_t(rgb);
            out[1] = uint8_t(rgb >> 8);
            out[2] = uint8_t(rgb >> 16);
        }
    return GpiCreateBitmap(hps, block.header(), CBM_INIT, rows.data(), block.info());
}

}

// Both bitmaps are shared by all the scopes below. Each scope that selects one into memory
// deselects it before it ends, so that the next can select its own and the final deletes succeed.
TEST(GpiBitmaps, BlitsCopyAndStretch)
{
    MemorySpace memory;
    // 2 x 2: bottom row red green, top row blue white.
    HBITMAP small = MakeBitmap(memory.hps, 2, 2, { R, G, B, W });
    // 4 x 4 of distinct greys, bottom row first.
    std::vector<uint32_t> greys;
    // The values run from 0x010101 to 0x101010, so each source pixel can be told apart and none
    // equals black.
    for (uint32_t i = 0; i < 16; ++i)
        greys.push_back(0x010101 * (i + 1));
    HBITMAP large = MakeBitmap(memory.hps, 4, 4, greys);
    ASSERT_NE(small, NULLHANDLE);
    ASSERT_NE(large, NULLHANDLE);
    const std::map<uint32_t, char> legend { { R, 'r' }, { G, 'g' }, { B, 'b' }, { W, 'w' },
        { 0xEEEEEE, '.' } };

    {
        SCOPED_TRACE("three points copy unscaled, clipped to the window");
        WindowSpace window(4, 3, { 0, 0, 3, 3 });
        // A filler colour found in neither bitmap shows which pixels the blit left alone.
        std::fill(window.surface.pixels.begin(), window.surface.pixels.end(), 0xEEEEEE);
        GpiSetBitmap(memory.hps, small);
        // The order is target lower left, target upper right, source lower left. The target spans
        // columns 1 to 2 and rows 0 to 1, its upper corner being exclusive. Picture lists the top
        // row first.
        POINTL points[3] = { { 1, 0 }, { 3, 2 }, { 0, 0 } };
        EXPECT_EQ(GpiBitBlt(window.hps, memory.hps, 3, points, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
        GpiSetBitmap(memory.hps, NULLHANDLE);
        EXPECT_EQ(Picture(window.surface, legend), (std::vector<std::string> { "....", ".bw.", ".rg." }));
    }
    {
        SCOPED_TRACE("four points stretch each source pixel over a block");
        WindowSpace window(4, 4);
        GpiSetBitmap(memory.hps, small);
        // A fourth point gives the source's upper right corner, and the ratio of the two
        // rectangles sets the scale: 2 x 2 onto 4 x 4 doubles each pixel both ways.
        POINTL points[4] = { { 0, 0 }, { 4, 4 }, { 0, 0 }, { 2, 2 } };
        GpiBitBlt(window.hps, memory.hps, 4, points, ROP_SRCCOPY, BBO_IGNORE);
        GpiSetBitmap(memory.hps, NULLHANDLE);
        EXPECT_EQ(
            Picture(window.surface, legend), (std::vector<std::string> { "bbww", "bbww", "rrgg", "rrgg" }));
    }
    {
        SCOPED_TRACE("shrinking drops rows and columns");
        WindowSpace window(2, 2);
        GpiSetBitmap(memory.hps, large);
        POINTL points[4] = { { 0, 0 }, { 2, 2 }, { 0, 0 }, { 4, 4 } };
        GpiBitBlt(window.hps, memory.hps, 4, points, ROP_SRCCOPY, BBO_IGNORE);
        // BBO_IGNORE keeps columns 0 and 2 of rows 0 and 2, which are the indices 0, 2, 8 and 10
        // in the 4-wide array.
        EXPECT_EQ(window.surface.pixels, (std::vector<uint32_t> { greys[0], greys[2], greys[8], greys[10] }));
        GpiBitBlt(window.hps, memory.hps, 4, points, ROP_SRCCOPY, BBO_OR);
        // Four source pixels fall on the target's corner: 0x01, 0x02, 0x05 and 0x06 in each
        // channel combine to 0x07, where BBO_IGNORE gave 0x01.
        EXPECT_EQ(window.surface.at(0, 0), greys[0] | greys[1] | greys[4] | greys[5]) << "or keeps every bit";
        GpiSetBitmap(memory.hps, NULLHANDLE);
    }
    {
        SCOPED_TRACE("a bitmap drawn stretched straight from its handle");
        WindowSpace window(3, 2);
        RECTL target { 0, 0, 3, 2 };
        // With DBM_STRETCH the point argument is read as a whole target rectangle, hence the cast.
        // Two columns over three repeat the first one, giving "bbw".
        ASSERT_TRUE(
            WinDrawBitmap(window.hps, small, nullptr, reinterpret_cast<PPOINTL>(&target), 0, 0, DBM_STRETCH));
        EXPECT_EQ(Picture(window.surface, legend), (std::vector<std::string> { "bbw", "rrg" }));
        WindowSpace wc(3, 3);
        std::fill(wc.surface.pixels.begin(), wc.surface.pixels.end(), 0xEEEEEE);
        // The target corner { 1, 1 } is itself drawn, so the target is 2 x 2 and matches the
        // source, whose corner { 2, 2 } is exclusive.
        POINTL points[4] = { { 0, 0 }, { 1, 1 }, { 0, 0 }, { 2, 2 } };
        EXPECT_EQ(GpiWCBitBlt(wc.hps, small, 4, points, ROP_SRCCOPY, BBO_IGNORE), GPI_OK);
        EXPECT_EQ(Picture(wc.surface, legend), (std::vector<std::string> { "...", "bw.", "rg." }))
            << "the target's upper corner is inclusive";
    }
    {
        SCOPED_TRACE("raster operations combine source and target");
        WindowSpace window(2, 1);
        window.surface.pixels = { 0x0F0F0F, 0x0F0F0F };
        RECTL source { 0, 0, 2, 1 };
        POINTL at { 0, 0 };
        WinDrawBitmap(window.hps, small, &source, &at, 0, 0, DBM_INVERT);
        // DBM_INVERT writes the complement of the source and ignores the target: 0xFF0000 becomes
        // 0x00FFFF.
        EXPECT_EQ(window.surface.pixels, (std::vector<uint32_t> { 0x00FFFF, 0xFF00FF }));
        GpiSetBitmap(memory.hps, small);
        POINTL points[3] = { { 0, 0 }, { 2, 1 }, { 0, 0 } };
        // The target is reset because the inverting draw replaced it. ROP_SRCPAINT then ORs, so
        // 0xFF0000 with 0x0F0F0F gives 0xFF0F0F.
        window.surface.pixels = { 0x0F0F0F, 0x0F0F0F };
        GpiBitBlt(window.hps, memory.hps, 3, points, ROP_SRCPAINT, BBO_IGNORE);
        EXPECT_EQ(window.surface.pixels, (std::vector<uint32_t> { 0xFF0F0F, 0x0FFF0F }));
        GpiSetBitmap(memory.hps, NULLHANDLE);
    }
    GpiDeleteBitmap(small);
    GpiDeleteBitmap(large);
}

TEST(GpiBitmaps, OneBitBitmapsTakeTheDrawingColours)
{
    MemorySpace memory;
    // 4 x 1, bits 1 0 0 1 over a black and white table.
    InfoBlock block(4, 1, 1, { K, W });
    std::vector<uint8_t> rows { 0x90, 0, 0, 0 };
    HBITMAP hbm = GpiCreateBitmap(memory.hps, block.header(), CBM_INIT, rows.data(), block.info());
    ASSERT_NE(hbm, NULLHANDLE);

    WindowSpace drawn(4, 1);
    POINTL at { 0, 0 };
    // The black and white of the bitmap's own table do not show up; the two colour arguments take
    // their place.
    ASSERT_TRUE(WinDrawBitmap(drawn.hps, hbm, nullptr, &at, CLR_YELLOW, CLR_BLUE, DBM_NORMAL));
    EXPECT_EQ(drawn.surface.pixels, (std::vector<uint32_t> { 0xFFFF00, B, B, 0xFFFF00 }))
        << "1 bits in the foreground colour, 0 bits in the background colour";

    WindowSpace blitted(4, 1);
    // The colour attributes take indices, so each RGB value is first mapped to one. They are set
    // on the target space, not on the memory space holding the bitmap.
    GpiSetColor(blitted.hps, GpiQueryColorIndex(blitted.hps, 0, 0xFF0000));
    GpiSetBackColor(blitted.hps, GpiQueryColorIndex(blitted.hps, 0, 0x00FF00));
    GpiSetBitmap(memory.hps, hbm);
    POINTL points[4] = { { 0, 0 }, { 4, 1 }, { 0, 0 }, { 4, 1 } };
    GpiBitBlt(blitted.hps, memory.hps, 4, points, ROP_SRCCOPY, BBO_IGNORE);
    GpiSetBitmap(memory.hps, NULLHANDLE);
    EXPECT_EQ(blitted.surface.pixels, (std::vector<uint32_t> { R, G, G, R }))
        << "a blit uses the target's colours";

    WindowSpace both(4, 1);
    // With the same colour for both bit values the pattern vanishes and the window's white
    // background colour fills all four pixels.
    WinDrawBitmap(both.hps, hbm, nullptr, &at, CLR_BACKGROUND, CLR_BACKGROUND, DBM_NORMAL);
    EXPECT_EQ(both.surface.pixels, (std::vector<uint32_t>(4, W)));
    GpiDeleteBitmap(hbm);
}

TEST(GpiBitmaps, OldHeadersAndShortQueries)
{
    MemorySpace memory;
    // The 12-byte form: 16-bit sizes, then a table of RGB triples.
    std::vector<uint8_t> old(12 + 3 * 2);
    // The fields are length, width, height, planes and depth, so this is a 2 x 1 bitmap of 1 bit.
    // The length 12 in the first field tells the reader which form follows, although the pointers
    // are cast to the newer type.
    BITMAPINFOHEADER header { 12, 2, 1, 1, 1 };
    std::memcpy(old.data(), &header, sizeof header);
    const uint8_t triples[] = { 0xFF, 0, 0, 0, 0, 0xFF };   // blue, then red
    std::memcpy(old.data() + 12, triples, sizeof triples);
    // The top bits 0 1 pick the first triple and then the second, blue and red.
    std::vector<uint8_t> rows { 0x40, 0, 0, 0 };
    HBITMAP hbm = GpiCreateBitmap(memory.hps, reinterpret_cast<PBITMAPINFOHEADER2>(old.data()), CBM_INIT,
        rows.data(), reinterpret_cast<PBITMAPINFO2>(old.data()));
    ASSERT_NE(hbm, NULLHANDLE);
    EXPECT_EQ(memory.pixels(hbm), (std::vector<uint32_t> { B, R }));

    struct Case {
        ULONG length;
        bool accepted;
    };
    // The accepted lengths include the old 12-byte form and cut-down forms of the 64-byte header;
    // 8 is too short for either and 65 is one byte too long.
    for (const Case& c : { Case { 12, true }, Case { 16, true }, Case { 40, true }, Case { 64, true },
             Case { 8, false }, Case { 65, false } }) {
        SCOPED_TRACE(c.length);
        // The buffer is longer than any length tried and filled with a marker byte, so a write
        // past the requested length becomes visible.
        std::vector<uint8_t> out(80, 0x77);
        // The caller states how much it wants in the header's first field, so this has to be set
        // before the query.
        std::memcpy(out.data(), &c.length, sizeof c.length);
        EXPECT_EQ(bool(GpiQueryBitmapInfoHeader(hbm, reinterpret_cast<PBITMAPINFOHEADER2>(out.data()))),
            c.accepted);
        if (!c.accepted)
            continue;
        // The 12-byte form has 16-bit sizes, so its fields sit at other offsets than in the longer
        // forms and need their own structure.
        if (c.length == 12) {
            BITMAPINFOHEADER got;
            std::memcpy(&got, out.data(), sizeof got);
            EXPECT_EQ(got.cx, 2);
            EXPECT_EQ(got.cBitCount, 1);
        } else {
            BITMAPINFOHEADER2 got;
            // 16 bytes reach through cBitCount and are present in each longer form. The rest of
            // got stays unset, so only these fields may be read.
            std::memcpy(&got, out.data(), 16);
            EXPECT_EQ(got.cx, 2u);
            EXPECT_EQ(got.cy, 1u);
            EXPECT_EQ(got.cBitCount, 1);
        }
        EXPECT_EQ(out[c.length], 0x77) << "nothing past the length asked for";
    }
    GpiDeleteBitmap(hbm);
}
