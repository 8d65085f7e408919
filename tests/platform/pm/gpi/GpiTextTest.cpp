// Text: where glyphs land, text boxes, font metrics, clipped strings and WinDrawText layout.
#include "GpiTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using gpi::Rect;

namespace {

PCH Chars(const char* text) { return const_cast<PCH>(text); }

}

TEST(GpiText, GlyphsSitOnTheBaselineInsideTheTextBox)
{
    WindowSpace space(40, 16);
    POINTL start { 3, 4 };
    ASSERT_EQ(GpiCharStringAt(space.hps, &start, 1, Chars("H")), GPI_OK);
    Rect ink = InkBounds(space.surface);
    EXPECT_EQ(ink.bottom, 4) << "a capital stands on the baseline row";
    EXPECT_LE(ink.top, 4 + 10);
    EXPECT_GE(ink.left, 3);

    POINTL box[TXTBOX_COUNT];
    ASSERT_TRUE(GpiQueryTextBox(space.hps, 1, Chars("H"), TXTBOX_COUNT, box));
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
    const POINTL want[TXTBOX_COUNT] = { { 0, 10 }, { 0, -2 }, { 23, 10 }, { 23, -2 }, { 23, 0 } };
    for (int i = 0; i < TXTBOX_COUNT; ++i) {
        EXPECT_EQ(box[i].x, want[i].x) << i;
        EXPECT_EQ(box[i].y, want[i].y) << i;
    }
    ASSERT_TRUE(GpiQueryTextBox(space.hps, 0, Chars(""), TXTBOX_COUNT, box));
    EXPECT_EQ(box[TXTBOX_CONCAT].x, 0);

    FONTMETRICS metrics;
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
    ASSERT_TRUE(GpiQueryFontMetrics(space.hps, FACESIZE, &shortCopy));
    EXPECT_EQ(shortCopy.lEmHeight, 0x55555555) << "nothing is written past the length asked for";
}

TEST(GpiText, ClippedStringNeverLeavesItsRectangle)
{
    WindowSpace space(40, 16);
    RECTL clip { 5, 0, 10, 16 };
    POINTL start { 2, 4 };
    ASSERT_EQ(GpiCharStringPosAt(space.hps, &start, &clip, CHS_CLIP, 5, Chars("Hello"), nullptr), GPI_OK);
    Rect ink = InkBounds(space.surface);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.right, 10);

    WindowSpace unclipped(40, 16);
    GpiCharStringPosAt(unclipped.hps, &start, &clip, 0, 5, Chars("Hello"), nullptr);
    EXPECT_GT(InkBounds(unclipped.surface).right, 10);
}
