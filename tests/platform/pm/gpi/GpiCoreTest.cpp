// What the window manager core uses directly: window spaces, font metrics for dialog units,
// scrolling pixels, colour values and PNG snapshots; and the handle tables behind them.
#include "GpiTestSupport.h"
#include "Handles.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using gpi::Rect;
using gpi::Surface;

// Checks the gpi functions that work straight on a surface, next to PM calls that reach one
// through an HPS. The window space tests fill a rectangle and look at the pixels, while the font,
// scroll, colour and PNG tests need no presentation space. A surface stores its bottom row first,
// but pictures and PNG files start with the top row, so expected values are listed in different
// orders. The last test works on a handle table of its own.
TEST(GpiCore, WindowSpaceLeavesExcludedChildrenAlone)
{
    gpi::PSDefaults defaults;
    // The right and top edges are exclusive: this covers columns 1 and 2 of row 1, the two white
    // pixels in the middle of the picture.
    defaults.excluded = { { 1, 1, 3, 2 } };
    WindowSpace space(4, 3, { 0, 0, 4, 3 }, {}, defaults);
    RECTL all { 0, 0, 4, 3 };
    WinFillRect(space.hps, &all, CLR_BLACK);
    EXPECT_EQ(Picture(space.surface), (std::vector<std::string> { "####", "#..#", "####" }));
}

TEST(GpiCore, ClosedWindowSpaceNoLongerDraws)
{
    Surface surface(2, 2, 0xFFFFFF);
    // Opened by hand, because the destructor of WindowSpace would close the handle a second time.
    HPS hps = gpi::openWindowPS(surface, {}, surface.bounds(), {});
    ASSERT_NE(hps, NULLHANDLE);
    gpi::closeWindowPS(hps);
    RECTL all { 0, 0, 2, 2 };
    EXPECT_FALSE(WinFillRect(hps, &all, CLR_BLACK));
    EXPECT_EQ(surface.at(0, 0), 0xFFFFFFu);
    EXPECT_FALSE(GpiDestroyPS(hps));
}

TEST(GpiCore, DialogFontMetricsAreFixed)
{
    gpi::FontMetricsInfo metrics;
    ASSERT_TRUE(gpi::queryFontMetrics("8.Helv", metrics));
    // The heights hang together: 10 above and 2 below the baseline make the extent of 12, and 12
    // less the leading of 1 gives the em height of 11.
    EXPECT_EQ(metrics.maxAscender, 10);
    EXPECT_EQ(metrics.maxDescender, 2);
    EXPECT_EQ(metrics.maxBaselineExtent, 12);
    EXPECT_EQ(metrics.emHeight, 11);
    EXPECT_EQ(metrics.internalLeading, 1);
    // 56 tenths are 5.6 pixels, which the whole-number average rounds to 6.
    EXPECT_EQ(metrics.averageWidthTenths, 56);
    EXPECT_EQ(metrics.averageCharWidth, 6);
    EXPECT_EQ(gpi::textWidth("8.Helv", "Hello"), 23);

    gpi::FontMetricsInfo unknown;
    // A face that does not exist still succeeds, and at size 8 it gets the line height of 8.Helv.
    ASSERT_TRUE(gpi::queryFontMetrics("8.No Such Face", unknown));
    EXPECT_EQ(unknown.maxBaselineExtent, 12);
    gpi::FontMetricsInfo larger;
    ASSERT_TRUE(gpi::queryFontMetrics("10.Helv", larger));
    EXPECT_GT(larger.maxBaselineExtent, metrics.maxBaselineExtent);
}

TEST(GpiCore, ScrollMovesPixelsInsideTheAreaOnly)
{
    // A pixel whose source would lie outside the area keeps its value. With area { 1, 0, 3, 2 }
    // and dx 1, column 1 is copied to column 2, column 1 stays and column 3 is out of reach, so 1
    // 2 3 4 becomes 1 2 2 4. The wanted values are in storage order, bottom row first.
    struct Case {
        const char* why;
        Rect area;
        int32_t dx, dy;
        std::vector<uint32_t> want;
    };
    // A 4 x 2 surface, bottom row 1 2 3 4, top row 5 6 7 8.
    const Case cases[] = {
        { "left by one: the last column keeps its pixels", { 0, 0, 4, 2 }, -1, 0,
            { 2, 3, 4, 4, 6, 7, 8, 8 } },
        { "right by two", { 0, 0, 4, 2 }, 2, 0, { 1, 2, 1, 2, 5, 6, 5, 6 } },
        { "up by one", { 0, 0, 4, 2 }, 0, 1, { 1, 2, 3, 4, 1, 2, 3, 4 } },
        { "down by one", { 0, 0, 4, 2 }, 0, -1, { 5, 6, 7, 8, 5, 6, 7, 8 } },
        { "within an area: pixels outside neither move nor get overwritten", { 1, 0, 3, 2 }, 1, 0,
            { 1, 2, 2, 4, 5, 6, 6, 8 } },
        { "by more than the area: nothing changes", { 0, 0, 4, 2 }, 5, 0, { 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "an area beyond the surface is clipped", { -5, -5, 9, 9 }, 0, -1, { 5, 6, 7, 8, 5, 6, 7, 8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Surface surface(4, 2);
        surface.pixels = { 1, 2, 3, 4, 5, 6, 7, 8 };
        // Source and target overlap, so the copying order matters: for dx -1, going from right to
        // left would read pixels already overwritten and turn 1 2 3 4 into 4 4 4 4.
        gpi::scrollPixels(surface, c.area, c.dx, c.dy);
        EXPECT_EQ(surface.pixels, c.want);
    }
}

TEST(GpiCore, ColorIndexValues)
{
    // The lookup takes no HPS, so a table loaded into some presentation space plays no part in it.
    struct Case {
        LONG index;
        uint32_t rgb;
    };
    const Case cases[] = { { CLR_WHITE, 0xFFFFFF }, { CLR_BLACK, 0x000000 }, { CLR_BACKGROUND, 0xFFFFFF },
        { CLR_NEUTRAL, 0x000000 }, { CLR_DARKGRAY, 0x808080 }, { CLR_PALEGRAY, 0xCCCCCC },
        { CLR_RED, 0xFF0000 }, { SYSCLR_DIALOGBACKGROUND, 0xCCCCCC }, { SYSCLR_BUTTONDARK, 0x808080 },
        { SYSCLR_ENTRYFIELD, 0xFFFFFF }, { SYSCLR_HILITEBACKGROUND, 0x808080 },
        { SYSCLR_HILITEFOREGROUND, 0xFFFFFF } };
    for (const Case& c : cases)
        EXPECT_EQ(gpi::colorIndexRgb(c.index), c.rgb) << c.index;
}

TEST(GpiCore, PngSnapshotHoldsTheAreaTopRowFirst)
{
    Surface surface(3, 2, 0xFFFFFF);
    surface.at(0, 1) = 0xFF0000;   // top left
    surface.at(2, 0) = 0x0000FF;   // bottom right
    char path[] = "/tmp/gpi-snapshot-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // mkstemp has already created the file; only its name is needed from here on.
    close(fd);
    ASSERT_TRUE(gpi::writePng(surface, { 0, 0, 3, 2 }, path));

    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path));
    // The format has to be set after the header is read, which fills in the file's own, and before
    // PNG_IMAGE_SIZE, which computes from it: 3 x 2 pixels of 3 bytes make 18.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // Removed before the checks on size and content, so that a failure there leaves no file
    // behind.
    std::remove(path);
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    EXPECT_EQ(
        std::vector<png_byte>(pixels.begin(), pixels.begin() + 3), (std::vector<png_byte> { 255, 0, 0 }));
    EXPECT_EQ(std::vector<png_byte>(pixels.end() - 3, pixels.end()), (std::vector<png_byte> { 0, 0, 255 }));

    // This area lies wholly beyond the 3 x 2 surface and holds no pixel to write.
    EXPECT_FALSE(gpi::writePng(surface, { 5, 5, 6, 6 }, path));
    EXPECT_FALSE(gpi::writePng(surface, surface.bounds(), "/nonexistent-dir/x.png"));
}

TEST(GpiCore, HandleNumbersWrapAroundPastLiveOnes)
{
    // With a base of 0x70000000 and a limit of 3, the only handles are 0x70000001 to 0x70000003.
    gpi::HandleTable<int> table(0x70000000, 3);
    ULONG first = table.add(std::make_unique<int>(1));
    ULONG second = table.add(std::make_unique<int>(2));
    ULONG third = table.add(std::make_unique<int>(3));
    EXPECT_EQ(first, 0x70000001u);
    EXPECT_EQ(third, 0x70000003u);
    ASSERT_TRUE(table.remove(second));
    // Counting has reached 3, so it wraps to 1, finds that live, and settles on the 2 that was
    // just freed.
    EXPECT_EQ(table.add(std::make_unique<int>(4)), second) << "the next free number after a wrap";
    EXPECT_EQ(*table.find(second), 4);
    EXPECT_EQ(table.add(std::make_unique<int>(5)), ULONG(NULLHANDLE)) << "all numbers in use";
    EXPECT_EQ(*table.find(first), 1) << "a refused add leaves the others alone";
    EXPECT_EQ(table.find(0x70000004), nullptr);
}
