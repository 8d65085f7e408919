// PercentBarTest.cpp: the percent bar's values, its layout in every placement, the value text
// in two colours across the fill edge, the scale strip's background, and what a value change
// draws (a marker pixel shows what was left alone).
#include "ControlsFixture.h"
#include "vlctrls.h"

#include <vector>

namespace {

constexpr ULONG BAR = 0x000080;    // the default bar colour, the active title's
constexpr ULONG FACE = 0xCCCCCC;   // the dialog background inside the frame
constexpr ULONG LABEL = 0x000000;
// The red that CLR_RED reads back as, which SetMarker draws. The bar, the face and the labels use
// other colours, so a marker still on the screen means that nothing painted over that point.
constexpr ULONG MARKER = 0xFF0000;

// Where a colour shows in a window: how often, and the box around it.
struct Spread {
    int count = 0;
    LONG left = 0, bottom = 0, right = -1, top = -1;   // inclusive
};

Spread SpreadOf(HWND hwnd, ULONG rgb)
{
    RECTL rect {};
    WinQueryWindowRect(hwnd, &rect);
    // The box starts inside out, left and bottom at the window's size and right and top at -1, so
    // the first match sets all four sides through min and max. A colour that is absent keeps count
    // 0 and a box whose left lies beyond its right, so check count before comparing sides.
    Spread spread { 0, rect.xRight, rect.yTop, -1, -1 };
    for (LONG y = 0; y < rect.yTop; ++y)
        for (LONG x = 0; x < rect.xRight; ++x)
            if (pmtest::pixelAt(hwnd, x, y) == rgb) {
                ++spread.count;
                spread.left = std::min(spread.left, x);
                spread.right = std::max(spread.right, x);
                spread.bottom = std::min(spread.bottom, y);
                spread.top = std::max(spread.top, y);
            }
    return spread;
}

// Rows from the bottom up, each from left to right. The window's size is not recorded, so
// comparing two results means something only for windows of the same size.
std::vector<ULONG> PixelsOf(HWND hwnd)
{
    RECTL rect {};
    WinQueryWindowRect(hwnd, &rect);
    std::vector<ULONG> pixels;
    for (LONG y = 0; y < rect.yTop; ++y)
        for (LONG x = 0; x < rect.xRight; ++x)
            pixels.push_back(pmtest::pixelAt(hwnd, x, y));
    return pixels;
}

void SetMarker(HWND hwnd, LONG x, LONG y)
{
    // Draws straight into the window without invalidating it. The control gets no paint message
    // from this, and the pixel stays until the control itself draws there.
    HPS hps = WinGetPS(hwnd);
    GpiSetColor(hps, CLR_RED);
    POINTL at { x, y };
    GpiSetPel(hps, &at);
    WinReleasePS(hps);
}

struct PercentBar : ControlTest {
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_TRUE(PercentBarRegister(hab));
    }
    // Bars start at the same place, 10,10, so a test that reads two of them has to move one first.
    // The value is sent, not posted, and the queue is then run dry so that the paints are done
    // before pixels are read.
    HWND MakeBar(ULONG style, LONG cx, LONG cy, USHORT value)
    {
        HWND bar = Make("PERCENTBAR", 301, "", style, 10, 10, cx, cy);
        Send(bar, PBM_SETVALUE, MPFROMSHORT(value));
        pmtest::runUntilIdle(hab);
        return bar;
    }
    // Reads the value out of the control's window words at byte offset 6, so it ties the tests to
    // that layout. What comes back is the value after clamping, not the one sent.
    USHORT Value(HWND bar) { return WinQueryWindowUShort(bar, 6); }
};

}

TEST_F(PercentBar, ValuesAreClampedToTheMaximum)
{
    // No maximum is set here, so 150 is held against the default of 100.
    HWND over = MakeBar(0, 200, 30, 150);
    EXPECT_EQ(Value(over), 100);
    HWND full = MakeBar(0, 200, 30, 100);
    // Both bars were made on the same spot, where one covers the other. Rows 10 to 39 and 60 to 89
    // of the owner keep them apart, so each one's own pixels are read.
    WinSetWindowPos(full, NULLHANDLE, 10, 10, 200, 30, SWP_MOVE);
    WinSetWindowPos(over, NULLHANDLE, 10, 60, 200, 30, SWP_MOVE);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(PixelsOf(over), PixelsOf(full)) << "150 of 100 shows as a full bar reading 100%";

    // The held value follows a maximum that drops below it: 80 becomes 50, then 0. A maximum of 0
    // is the edge case, since a percentage of it has no divisor.
    HWND lowered = MakeBar(0, 200, 30, 80);
    Send(lowered, PBM_SETMAXIMUM, MPFROMSHORT(50));
    EXPECT_EQ(Value(lowered), 50);
    Send(lowered, PBM_SETMAXIMUM, MPFROMSHORT(0));
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(Value(lowered), 0);
    EXPECT_EQ(pmtest::pixelAt(lowered, 3, 20), FACE) << "a maximum of 0 shows an empty bar";
}

TEST_F(PercentBar, ScaleStripLiesOnTheSideItsStyleNames)
{
    struct Case {
        const char* why;
        ULONG style;
        LONG cx, cy;
    };
    // The long side follows the direction of the fill, 200 wide for a horizontal bar and 150 high
    // for a vertical one.
    const Case cases[] = {
        { "top", PBS_LABELSTOP, 200, 40 },
        { "bottom", PBS_LABELSBOTTOM, 200, 40 },
        { "left", PBS_LABELSLEFT, 60, 150 },
        { "right", PBS_LABELSRIGHT, 60, 150 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND bar = MakeBar(c.style, c.cx, c.cy, 30);
        // The value text is drawn in the bar colour where it lies beyond the fill, so this box can
        // reach past the filled part. It still stays inside the bar's frame, which is enough to
        // tell on which side the strip lies.
        Spread labels = SpreadOf(bar, LABEL), filled = SpreadOf(bar, BAR);
        ASSERT_GT(labels.count, 20);
        ASSERT_GT(filled.count, 20);
        // Window coordinates grow upwards, so a strip on top has its lowest label row above the
        // highest bar-coloured row, and a strip below has its highest label row under the lowest
        // one.
        switch (c.style) {
        case PBS_LABELSTOP: EXPECT_GT(labels.bottom, filled.top); break;
        case PBS_LABELSBOTTOM: EXPECT_LT(labels.top, filled.bottom); break;
        case PBS_LABELSLEFT: EXPECT_LT(labels.right, filled.left); break;
        case PBS_LABELSRIGHT: EXPECT_GT(labels.left, filled.right); break;
        }
        const bool horizontal = c.style & (PBS_LABELSTOP | PBS_LABELSBOTTOM);
        if (horizontal) {
            EXPECT_LE(labels.left, 1) << "0% starts at the strip's left end";
            EXPECT_GE(labels.right, c.cx - 3) << "100% ends at its right end";
            // At 30 of 100 on a width of 200 the fill ends near column 60, so column 2 must be
            // filled and column 197 empty. The fill's lowest row is used because the value text
            // lies above it.
            EXPECT_EQ(pmtest::pixelAt(bar, 2, filled.bottom), BAR) << "fills from the left";
            EXPECT_NE(pmtest::pixelAt(bar, c.cx - 3, filled.bottom), BAR);
        } else {
            EXPECT_LE(labels.bottom, 2) << "0% at the bottom";
            EXPECT_GE(labels.top, c.cy - 3) << "100% at the top";
            // The same check turned upright: of 150 rows about 45 are filled, so row 2 has the bar
            // colour and row 147 does not.
            EXPECT_EQ(pmtest::pixelAt(bar, filled.left, 2), BAR) << "fills from the bottom";
            EXPECT_NE(pmtest::pixelAt(bar, filled.left, c.cy - 3), BAR);
        }
        // The next case makes its bar at the same place with the same id, so this one has to go
        // first.
        WinDestroyWindow(bar);
    }
}

TEST_F(PercentBar, FullTextHeightMakesTheStripTaller)
{
    HWND trimmed = MakeBar(PBS_LABELSBOTTOM, 200, 40, 50);
    HWND full = MakeBar(PBS_LABELSBOTTOM | PBS_FULLTEXTHEIGHT, 200, 40, 50);
    WinSetWindowPos(full, NULLHANDLE, 10, 60, 200, 40, SWP_MOVE);
    pmtest::runUntilIdle(hab);
    FONTMETRICS font {};
    HPS hps = WinGetPS(full);
    GpiQueryFontMetrics(hps, sizeof font, &font);
    WinReleasePS(hps);
    // The label height loses the descender and the internal leading unless the style keeps them.
    EXPECT_EQ(SpreadOf(full, BAR).bottom - SpreadOf(trimmed, BAR).bottom,
        font.lMaxDescender + font.lInternalLeading);
}

TEST_F(PercentBar, WithoutPlacementTheStripLiesBelowAsForLabelsBottom)
{
    HWND plain = MakeBar(0, 200, 40, 40);
    HWND bottom = MakeBar(PBS_LABELSBOTTOM, 200, 40, 40);
    WinSetWindowPos(bottom, NULLHANDLE, 10, 60, 200, 40, SWP_MOVE);
    pmtest::runUntilIdle(hab);
    // Other tests pass style 0 and rely on this, reading strip pixels in the low rows and bar
    // pixels in the high ones.
    EXPECT_EQ(PixelsOf(plain), PixelsOf(bottom));
}

TEST_F(PercentBar, ValueTextTakesTwoColoursWhereTheFillEnds)
{
    HWND bar = MakeBar(PBS_LABELSTOP, 200, 40, 50);
    // The frame's bottom row inside the border shows the fill alone; the text lies above it.
    LONG edge = 1;
    // Walks along row 1 to the first column that is not filled. At 50 of 100 on 200 pixels that is
    // near column 100, and the limits of 60 and 140 leave room for rounding.
    while (pmtest::pixelAt(bar, edge, 1) == BAR)
        ++edge;
    ASSERT_GT(edge, 60);
    ASSERT_LT(edge, 140);
    int faceOverFill = 0, barOverEmpty = 0;
    for (LONG y = 2; y < 20; ++y)
        for (LONG x = 1; x < 199; ++x) {
            ULONG pixel = pmtest::pixelAt(bar, x, y);
            // Left of the edge the ground is the bar colour, so a face-coloured pixel there can
            // only be text; right of it the two colours change places. The comparison yields 0 or
            // 1, which is what gets added.
            faceOverFill += x < edge && pixel == FACE;
            barOverEmpty += x >= edge && pixel == BAR;
        }
    EXPECT_GT(faceOverFill, 5) << "the text's left half in the background colour";
    EXPECT_GT(barOverEmpty, 5) << "its right half in the bar colour";
}

TEST_F(PercentBar, WithoutTextTheFillSpansTheWholeFrame)
{
    HWND bar = MakeBar(PBS_NOTEXT, 100, 20, 100);
    EXPECT_EQ(SpreadOf(bar, LABEL).count, 0);
    Spread filled = SpreadOf(bar, BAR);
    // Without a strip the frame takes the whole window, and a border of one pixel leaves 98 by 18,
    // or 1764 pixels. The exact count also shows that no value text cuts into the fill.
    EXPECT_EQ(filled.count, 98 * 18);
    EXPECT_EQ(filled.left, 1);
    EXPECT_EQ(filled.top, 18);
}

TEST_F(PercentBar, StripTakesTheBackgroundPresentationColour)
{
    constexpr ULONG TEAL = 0x336699;
    struct Case {
        const char* why;
        ULONG style;
        bool presentationColour;
        ULONG want;
    };
    const Case cases[] = {
        { "the dialog background by default", 0, false, FACE },
        { "the presentation parameter's RGB", 0, true, TEAL },
        { "white labels over it", PBS_WHITELABELS, true, 0xFFFFFF },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND bar = MakeBar(c.style, 200, 40, 10);
        if (c.presentationColour)
            WinSetPresParam(bar, PP_BACKGROUNDCOLOR, sizeof TEAL, const_cast<ULONG*>(&TEAL));
        pmtest::runUntilIdle(hab);
        // Row 0 belongs to the strip, which style 0 puts below the bar. In the last case the
        // presentation colour is set as well, and PBS_WHITELABELS still wins.
        EXPECT_EQ(pmtest::pixelAt(bar, 100, 0), c.want);
        EXPECT_GT(SpreadOf(bar, LABEL).count, 20) << "the labels still show";
        WinDestroyWindow(bar);
    }
}

TEST_F(PercentBar, ValueChangeRedrawsTheBarAloneAndAnUnchangedOneNothing)
{
    HWND bar = MakeBar(0, 200, 40, 20);
    // Both points must show plain background first, or a marker could land on text or fill. At 20
    // of 100 the fill ends near column 40, well before both of them.
    ASSERT_EQ(pmtest::pixelAt(bar, 150, 38), FACE);
    ASSERT_EQ(pmtest::pixelAt(bar, 60, 2), FACE);
    SetMarker(bar, 150, 38);   // inside the bar's frame, beyond the fill
    SetMarker(bar, 60, 2);     // in the strip, between two labels
    pmtest::runUntilIdle(hab);

    Send(bar, PBM_SETVALUE, MPFROMSHORT(20));
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(pmtest::pixelAt(bar, 150, 38), MARKER) << "an unchanged value draws nothing";

    Send(bar, PBM_SETVALUE, MPFROMSHORT(150));
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(pmtest::pixelAt(bar, 150, 38), BAR) << "the bar was redrawn full";
    EXPECT_EQ(pmtest::pixelAt(bar, 60, 2), MARKER) << "the strip is never redrawn by a value";

    // The full redraw wiped out the first marker, so a new one is needed. 1000 is clamped to 100
    // and equals the value already held, which shows that the comparison is made after clamping.
    SetMarker(bar, 150, 38);
    Send(bar, PBM_SETVALUE, MPFROMSHORT(1000));   // clamped to the 100 it holds
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(pmtest::pixelAt(bar, 150, 38), MARKER);
}

TEST_F(PercentBar, ColourChangeRedrawsTheFill)
{
    HWND bar = MakeBar(0, 200, 40, 50);
    Send(bar, PBM_SETCOLOR, MPFROMLONG(CLR_DARKGREEN));
    pmtest::runUntilIdle(hab);
    // No pixel of the old colour may remain, which covers the half of the value text drawn in the
    // bar colour as well as the fill.
    EXPECT_EQ(SpreadOf(bar, BAR).count, 0);
    // Half of the 198 inner columns is about 99, so 500 pixels take little more than five filled
    // rows, whatever height the font leaves to the bar.
    EXPECT_GT(SpreadOf(bar, 0x008000).count, 500);
}
