// Colours: the index table, RGB mode, nearest indices, defaults and patterns.
#include "GpiTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Fills one pixel and reads it back, so that the colour tests compare what a presentation space
// really paints with an expected 0xRRGGBB value. Each test opens its own WindowSpace over a white
// surface, and a colour or table set through its hps stays in force for the calls that follow.
// Table changes therefore have to come before the fills and queries that depend on them. The
// helper drops the result of WinFillRect, so refused colours are tested by calling that function
// directly.
uint32_t FillAndRead(HPS hps, const gpi::Surface& surface, LONG color)
{
    RECTL r { 0, 0, 1, 1 };
    WinFillRect(hps, &r, color);
    return surface.at(0, 0);
}

}

TEST(GpiColors, IndexModeTakesTableIndicesAndSpecialColours)
{
    WindowSpace space(1, 1);
    struct Case {
        LONG color;
        uint32_t rgb;
    };
    const Case cases[] = { { CLR_BLACK, 0x000000 }, { CLR_WHITE, 0xFFFFFF }, { CLR_BLUE, 0x0000FF },
        { CLR_NEUTRAL, 0x000000 }, { CLR_BACKGROUND, 0xFFFFFF }, { CLR_DARKGRAY, 0x808080 },
        { CLR_PALEGRAY, 0xCCCCCC }, { SYSCLR_ACTIVETITLE, 0x000080 }, { SYSCLR_FIELDBACKGROUND, 0xCCCCCC } };
    for (const Case& c : cases)
        EXPECT_EQ(FillAndRead(space.hps, space.surface, c.color), c.rgb) << c.color;

    RECTL r { 0, 0, 1, 1 };
    // Red goes down first so that the last read can tell whether one of the refused fills below
    // still touched the pixel.
    WinFillRect(space.hps, &r, CLR_RED);
    EXPECT_FALSE(WinFillRect(space.hps, &r, 0xCECECE)) << "an RGB value is no index";
    EXPECT_FALSE(WinFillRect(space.hps, &r, 16)) << "the default table has 16 entries";
    EXPECT_FALSE(WinFillRect(space.hps, &r, -51));
    EXPECT_EQ(space.surface.at(0, 0), 0xFF0000u);
}

TEST(GpiColors, RgbModeTakesRgbValuesAndStillKnowsSystemColours)
{
    WindowSpace space(1, 1);
    ASSERT_TRUE(GpiCreateLogColorTable(space.hps, 0, LCOLF_RGB, 0, 0, nullptr));
    EXPECT_EQ(FillAndRead(space.hps, space.surface, 0xCECECE), 0xCECECEu);
    EXPECT_EQ(FillAndRead(space.hps, space.surface, 0x000002), 0x000002u)
        << "small values are colours, not indices";
    // The CLR_ and SYSCLR_ constants used here are negative, so they cannot collide with an RGB
    // value and keep their meaning in this mode.
    EXPECT_EQ(FillAndRead(space.hps, space.surface, CLR_WHITE), 0xFFFFFFu);
    EXPECT_EQ(FillAndRead(space.hps, space.surface, SYSCLR_DIALOGBACKGROUND), 0xCCCCCCu);
    EXPECT_EQ(GpiQueryColorIndex(space.hps, 0, 0x123456), 0x123456);

    ASSERT_TRUE(GpiCreateLogColorTable(space.hps, LCOL_RESET, LCOLF_DEFAULT, 0, 0, nullptr));
    // The same kind of small number that was nearly black above, 0x000002, is index 2 again and
    // paints red.
    EXPECT_EQ(FillAndRead(space.hps, space.surface, 2), 0xFF0000u) << "a reset brings the index table back";
}

TEST(GpiColors, NearestIndexOfAnRgbValue)
{
    WindowSpace space(1, 1);
    struct Case {
        LONG rgb;
        LONG index;
    };
    // 0xC0C0C0 is 12 away from pale gray's 0xCC in each channel but 64 away from dark gray's 0x80,
    // so pale gray wins.
    const Case cases[] = { { 0x0000FF, CLR_BLUE }, { 0xFFFF00, CLR_YELLOW }, { 0xFEFEFE, CLR_BACKGROUND },
        { 0x010101, CLR_NEUTRAL }, { 0x7F7F7F, CLR_DARKGRAY }, { 0xC0C0C0, CLR_PALEGRAY },
        { 0x900000, CLR_DARKRED } };
    for (const Case& c : cases)
        EXPECT_EQ(GpiQueryColorIndex(space.hps, 0, c.rgb), c.index) << std::hex << c.rgb;
    EXPECT_EQ(GpiQueryColorIndex(space.hps, 0, -1), GPI_ALTERROR);

    LONG table[] = { 0x112233, 0x445566 };
    ASSERT_TRUE(GpiCreateLogColorTable(space.hps, 0, LCOLF_CONSECRGB, 16, 2, table));
    // Loading two entries from index 16 puts 0x445566 at 17, and the colour asked for differs from
    // it by one in blue.
    EXPECT_EQ(GpiQueryColorIndex(space.hps, 0, 0x445567), 17) << "loaded entries take part";
    EXPECT_EQ(FillAndRead(space.hps, space.surface, 16), 0x112233u);
    // Two entries from 255 would need index 256, so the whole call is refused.
    EXPECT_FALSE(GpiCreateLogColorTable(space.hps, 0, LCOLF_CONSECRGB, 255, 2, table));
}

TEST(GpiColors, ForegroundStartsAtTheWindowDefaultAndComesBackToIt)
{
    gpi::PSDefaults defaults;
    defaults.foreground = CLR_DARKRED;
    defaults.backgroundRgb = 0x102030;
    WindowSpace space(3, 1, { 0, 0, 3, 1 }, {}, defaults);
    // The query gives back the symbolic CLR_DEFAULT, not the dark red it stands for when drawing.
    EXPECT_EQ(GpiQueryColor(space.hps), CLR_DEFAULT);
    POINTL p { 0, 0 };
    GpiSetPel(space.hps, &p);
    EXPECT_EQ(space.surface.at(0, 0), 0x800000u);

    ASSERT_TRUE(GpiSetColor(space.hps, CLR_GREEN));
    EXPECT_EQ(GpiQueryColor(space.hps), CLR_GREEN);
    EXPECT_FALSE(GpiSetColor(space.hps, 99));
    EXPECT_EQ(GpiQueryColor(space.hps), CLR_GREEN) << "a refused colour leaves the old one";
    p.x = 1;
    GpiSetPel(space.hps, &p);
    EXPECT_EQ(space.surface.at(1, 0), 0x00FF00u);

    GpiSetColor(space.hps, CLR_DEFAULT);
    p.x = 2;
    GpiSetPel(space.hps, &p);
    EXPECT_EQ(space.surface.at(2, 0), 0x800000u);

    RECTL r { 0, 0, 3, 1 };
    // A count of 0 draws no glyphs, so the erase is all that can change pixel 1, which was green
    // until now.
    WinDrawText(space.hps, 0, const_cast<PCH>(""), &r, CLR_DEFAULT, CLR_DEFAULT, DT_ERASERECT);
    EXPECT_EQ(space.surface.at(1, 0), 0x102030u) << "the default background is the window's";
}
