// Text: where glyphs land, text boxes, font metrics, clipped strings and WinDrawText layout.
#include "GpiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using gpi::Rect;

namespace {

// Draws short strings and checks where their ink lands, by its bounds and not by exact glyph
// shapes, along with what the text queries report. The character calls start at a baseline point
// and move the current position on, whereas WinDrawText places a line in a rectangle and returns
// how many characters it used up. Expected places rest on the default font, with 10 rows above the
// baseline, 2 below it and 23 pixels for "Hello". The helper casts const away because the PM calls
// take a PCH.
PCH Chars(const char* text) { return const_cast<PCH>(text); }

}

TEST(GpiText, GlyphsSitOnTheBaselineInsideTheTextBox)
{
    WindowSpace space(40, 16);
    POINTL start { 3, 4 };
    ASSERT_EQ(GpiCharStringAt(space.hps, &start, 1, Chars("H")), GPI_OK);
    Rect ink = InkBounds(space.surface);
    EXPECT_EQ(ink.bottom, 4) << "a capital stands on the baseline row";
    // The top of the bounds is exclusive, so ten rows counted from row 4 end at 14.
    EXPECT_LE(ink.top, 4 + 10);
    EXPECT_GE(ink.left, 3);

    POINTL box[TXTBOX_COUNT];
    ASSERT_TRUE(GpiQueryTextBox(space.hps, 1, Chars("H"), TXTBOX_COUNT, box));
    // TXTBOX_CONCAT is where a following string would start, measured from this one's start;
    // drawing moves the current position by the same amount.
    EXPECT_LE(ink.right, 3 + box[TXTBOX_CONCAT].x);
    POINTL after;
    GpiQueryCurrentPosition(space.hps, &after);
    EXPECT_EQ(after.x, 3 + box[TXTBOX_CONCAT].x);
    EXPECT_EQ(after.y, 4);

    WindowSpace descender(20, 16);
    POINTL at { 2, 4 };
    GpiCharStringAt(descender.hps, &at, 1, Chars("p"));
    EXPECT_EQ(InkBounds(descender.surface).bottom, 4 - 2) << "descenders reach the maximum descender";
}

TEST(GpiText, TextBoxAndMetricsOfTheDialogFont)
{
    WindowSpace space(4, 4);
    POINTL box[TXTBOX_COUNT];
    ASSERT_TRUE(GpiQueryTextBox(space.hps, 5, Chars("Hello"), TXTBOX_COUNT, box));
    // In order: top left, bottom left, top right, bottom right and the concatenation point, all
    // relative to the start on the baseline.
    const POINTL want[TXTBOX_COUNT] = { { 0, 10 }, { 0, -2 }, { 23, 10 }, { 23, -2 }, { 23, 0 } };
    for (int i = 0; i < TXTBOX_COUNT; ++i) {
        EXPECT_EQ(box[i].x, want[i].x) << i;
        EXPECT_EQ(box[i].y, want[i].y) << i;
    }
    ASSERT_TRUE(GpiQueryTextBox(space.hps, 0, Chars(""), TXTBOX_COUNT, box));
    EXPECT_EQ(box[TXTBOX_CONCAT].x, 0);

    FONTMETRICS metrics;
    // A known filler makes a field that the query failed to write stand out.
    std::memset(&metrics, 0x55, sizeof metrics);
    ASSERT_TRUE(GpiQueryFontMetrics(space.hps, sizeof metrics, &metrics));
    EXPECT_EQ(metrics.lAveCharWidth, 6);
    EXPECT_EQ(metrics.lMaxDescender, 2);
    EXPECT_EQ(metrics.lMaxAscender, 10);
    EXPECT_EQ(metrics.lMaxBaselineExt, 12);
    EXPECT_EQ(metrics.lInternalLeading, 1);
    EXPECT_EQ(metrics.lEmHeight, 11);
    EXPECT_STREQ(metrics.szFacename, "Helv");

    FONTMETRICS shortCopy;
    std::memset(&shortCopy, 0x55, sizeof shortCopy);
    // FACESIZE bytes end before lEmHeight, so that field must still hold the filler.
    ASSERT_TRUE(GpiQueryFontMetrics(space.hps, FACESIZE, &shortCopy));
    EXPECT_EQ(shortCopy.lEmHeight, 0x55555555) << "nothing is written past the length asked for";
}

TEST(GpiText, ClippedStringNeverLeavesItsRectangle)
{
    WindowSpace space(40, 16);
    // The text would run from column 2 to 25, so this rectangle cuts it on both sides.
    RECTL clip { 5, 0, 10, 16 };
    POINTL start { 2, 4 };
    ASSERT_EQ(GpiCharStringPosAt(space.hps, &start, &clip, CHS_CLIP, 5, Chars("Hello"), nullptr), GPI_OK);
    Rect ink = InkBounds(space.surface);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.right, 10);

    WindowSpace unclipped(40, 16);
    // The same rectangle without CHS_CLIP does not limit the drawing, which shows that the flag
    // did the clipping above.
    GpiCharStringPosAt(unclipped.hps, &start, &clip, 0, 5, Chars("Hello"), nullptr);
    EXPECT_GT(InkBounds(unclipped.surface).right, 10);
}

TEST(GpiText, DrawTextPlacesTheLineInItsRectangle)
{
    // "Hello" is 23 pixels wide; the box is 10 above and 2 below the baseline.
    struct Case {
        const char* why;
        ULONG flags;
        RECTL want;
    };
    // The rectangle is 40 x 28 and the text box 23 x 12. Centred, the spare 17 columns halve to 8,
    // giving 5 + 8 = 13 to 36, and the spare 16 rows give 2 + 8 = 10 to 22. Right and bottom
    // alignment give 45 - 23 = 22 and 2 + 12 = 14.
    const Case cases[] = {
        { "top left by default", DT_LEFT | DT_TOP, { 5, 18, 28, 30 } },
        { "centred both ways", DT_CENTER | DT_VCENTER, { 13, 10, 36, 22 } },
        { "bottom right", DT_RIGHT | DT_BOTTOM, { 22, 2, 45, 14 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WindowSpace space(50, 32);
        RECTL rect { 5, 2, 45, 30 };
        // DT_QUERYEXTENT writes its answer into the rectangle, so it gets a copy and rect stays
        // intact for the real drawing.
        RECTL extent = rect;
        EXPECT_EQ(WinDrawText(space.hps, -1, Chars("Hello"), &extent, 0, 0, c.flags | DT_QUERYEXTENT), 5);
        EXPECT_EQ(extent.xLeft, c.want.xLeft);
        EXPECT_EQ(extent.yBottom, c.want.yBottom);
        EXPECT_EQ(extent.xRight, c.want.xRight);
        EXPECT_EQ(extent.yTop, c.want.yTop);
        EXPECT_EQ(InkBounds(space.surface), Rect {}) << "a query draws nothing";

        EXPECT_EQ(WinDrawText(space.hps, -1, Chars("Hello"), &rect, CLR_BLACK, CLR_WHITE, c.flags), 5);
        Rect ink = InkBounds(space.surface);
        EXPECT_GE(ink.left, c.want.xLeft);
        EXPECT_LE(ink.right, c.want.xRight);
        EXPECT_GE(ink.bottom, c.want.yBottom);
        EXPECT_LE(ink.top, c.want.yTop);
        // No letter of "Hello" goes below the baseline, so the two descender rows stay free of
        // ink.
        EXPECT_EQ(ink.bottom, c.want.yBottom + 2) << "the baseline is the box's bottom plus the descender";
    }
}

TEST(GpiText, DrawTextErasesClipsAndMarksMnemonics)
{
    WindowSpace space(30, 14);
    RECTL rect { 2, 1, 12, 13 };
    // The count of 5 stops after "Hello", which at 23 pixels is still wider than the 10-pixel
    // rectangle and has to be clipped.
    WinDrawText(space.hps, 5, Chars("Hello, world"), &rect, CLR_BLUE, CLR_YELLOW, DT_ERASERECT);
    EXPECT_EQ(space.surface.at(3, 12), 0xFFFF00u) << "erased in the background colour";
    EXPECT_EQ(space.surface.at(12, 5), 0xFFFFFFu) << "nothing past the rectangle";
    bool blue = false;
    for (uint32_t pixel : space.surface.pixels)
        blue = blue || pixel == 0x0000FF;
    EXPECT_TRUE(blue);

    WindowSpace mnemonic(30, 14);
    RECTL line { 0, 0, 30, 14 };
    // The result counts the marker as used up, although only two characters are drawn.
    EXPECT_EQ(
        WinDrawText(mnemonic.hps, -1, Chars("~Hi"), &line, CLR_BLACK, CLR_WHITE, DT_MNEMONIC | DT_BOTTOM), 3);
    // The baseline is row 2; the underline sits on row 1 under the H only.
    EXPECT_EQ(mnemonic.surface.at(0, 1), 0u);
    EXPECT_EQ(mnemonic.surface.at(12, 1), 0xFFFFFFu);
    RECTL extent = line;
    WinDrawText(mnemonic.hps, -1, Chars("~Hi"), &extent, 0, 0, DT_MNEMONIC | DT_QUERYEXTENT);
    RECTL plain = line;
    WinDrawText(mnemonic.hps, -1, Chars("Hi"), &plain, 0, 0, DT_QUERYEXTENT);
    EXPECT_EQ(extent.xRight, plain.xRight) << "the marker takes no room";
}

TEST(GpiText, WordBreakDrawsTheWordsThatFitAndSaysHowFarItGot)
{
    WindowSpace space(60, 14);
    RECTL rect { 0, 0, 30, 14 };
    // "Hello " gives 6: the blank after the last fitting word counts as used, so the rest of the
    // text starts at "world".
    EXPECT_EQ(WinDrawText(space.hps, -1, Chars("Hello world again"), &rect, CLR_BLACK, 0, DT_WORDBREAK), 6);
    EXPECT_LE(InkBounds(space.surface).right, 23);
    EXPECT_EQ(WinDrawText(space.hps, -1, Chars("Hi\nthere"), &rect, CLR_BLACK, 0, DT_WORDBREAK), 3)
        << "a line ends at its line break";
    // Without DT_WORDBREAK the line break does not stop the call, and all 8 characters are used
    // up.
    EXPECT_EQ(WinDrawText(space.hps, -1, Chars("Hi\nthere"), &rect, CLR_BLACK, 0, 0), 8);
    // All 19 characters are used up even though they overflow, so a caller stepping through a text
    // line by line still moves on.
    EXPECT_EQ(WinDrawText(space.hps, -1, Chars("Unbreakablewordhere"), &rect, CLR_BLACK, 0, DT_WORDBREAK), 19)
        << "a word wider than the line goes alone";
}

TEST(GpiText, OverpaintingBackMixFillsTheCharacterCells)
{
    WindowSpace space(20, 16);
    ASSERT_TRUE(GpiSetBackMix(space.hps, BM_OVERPAINT));
    GpiSetBackColor(space.hps, CLR_RED);
    POINTL start { 2, 4 };
    GpiCharStringAt(space.hps, &start, 2, Chars("Hi"));
    POINTL end;
    GpiQueryCurrentPosition(space.hps, &end);
    // Rows run from 4 - 2 = 2 to 4 + 10 = 14, and columns from the start point to the position
    // after the last character.
    EXPECT_EQ(InkBounds(space.surface), (Rect { 2, 2, end.x, 14 })) << "the cells span descender to ascender";
    EXPECT_EQ(space.surface.at(2, 2), 0xFF0000u);
}

TEST(GpiText, HalftoneTextInksOnlyTheCheckerboard)
{
    WindowSpace space(40, 14);
    RECTL rect { 0, 0, 40, 14 };
    WinDrawText(space.hps, -1, Chars("Hello"), &rect, CLR_BLACK, 0, DT_HALFTONE);
    int ink = 0;
    for (int32_t y = 0; y < space.surface.height; ++y)
        for (int32_t x = 0; x < space.surface.width; ++x)
            if (space.surface.at(x, y) == 0) {
                ++ink;
                EXPECT_EQ((x + y) % 2, 0) << x << "," << y;
            }
    // Without a minimum of ink, an empty surface would pass the loop unnoticed.
    EXPECT_GT(ink, 10);
}

// Text is code page 850: "\x82" is "é" and "\xe9" is "Ú", whatever numbers the font gives them.
TEST(GpiText, CodePageBytesDrawTheirOwnCharacters)
{
    // Draws one character at a fixed point on a fresh surface, so the bounds of different
    // characters can be compared directly.
    auto inkOf = [](const char* text) {
        WindowSpace space(20, 16);
        POINTL at { 2, 4 };
        GpiCharStringAt(space.hps, &at, 1, Chars(text));
        return InkBounds(space.surface);
    };
    const Rect plain = inkOf("e");
    const Rect acute = inkOf("\x82");
    ASSERT_FALSE(acute.isEmpty()) << "an e with an acute accent";
    EXPECT_EQ(acute.bottom, plain.bottom);
    EXPECT_GT(acute.top, plain.top) << "the accent stands above the letter";
    const Rect capital = inkOf("\xe9");
    ASSERT_FALSE(capital.isEmpty()) << "a capital U with an acute accent";
    // Read as Latin-1, 0xE9 would be the small accented letter and could not rise above it.
    EXPECT_GT(capital.top, acute.top);
}
