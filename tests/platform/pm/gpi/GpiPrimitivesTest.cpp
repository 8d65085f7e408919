// Lines, boxes, fills, borders and clipping, checked pixel by pixel.
#include "GpiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using gpi::Point;
using gpi::Rect;

namespace {

// Wraps PM drawing calls in short helpers and compares what they paint with small pictures.
// GpiMove sets a current position from which GpiLine and GpiBox start, so MoveTo has to come
// before LineTo or BoxTo, while Fill carries its whole rectangle and needs no position. Lines and
// boxes paint their end points, but fills and clip rectangles leave out their right and top edges.
// Pictures list the top row first, so y = 0 is the last string.
void MoveTo(HPS hps, LONG x, LONG y)
{
    POINTL p { x, y };
    GpiMove(hps, &p);
}

// Draws from the current position and leaves it at the end point, so calls can be chained without
// another MoveTo.
void LineTo(HPS hps, LONG x, LONG y)
{
    POINTL p { x, y };
    GpiLine(hps, &p);
}

// The current position is one corner and x, y the opposite one. The same rounding is used in both
// directions, and 0 leaves the corners square.
void BoxTo(HPS hps, LONG control, LONG x, LONG y, LONG round = 0)
{
    POINTL p { x, y };
    GpiBox(hps, control, &p, round, round);
}

// Takes its colour as an argument, so the foreground and pattern set in the presentation space are
// not what a case tests with it.
void Fill(HPS hps, LONG left, LONG bottom, LONG right, LONG top, LONG color = CLR_BLACK)
{
    RECTL r { left, bottom, right, top };
    WinFillRect(hps, &r, color);
}

}

TEST(GpiPrimitives, EachPrimitiveSetsExactlyItsPixels)
{
    // One drawing on a 6 x 5 surface: clip and origin go into the window space before draw gets
    // its handle.
    struct Case {
        const char* why;
        Rect clip;
        Point origin;
        std::function<void(HPS)> draw;
        std::vector<std::string> want;
    };
    // Far larger than the surface, so that in these cases the surface's own edges are what cuts a
    // drawing off.
    const Rect all { -1000, -1000, 1000, 1000 };
    const Case cases[] = {
        { "a fill covers left to right-1 and bottom to top-1", all, {},
            [](HPS hps) { Fill(hps, 1, 1, 4, 3); }, { "......", "......", ".###..", ".###..", "......" } },
        { "a sloped line includes both ends", all, {},
            [](HPS hps) {
                GpiSetColor(hps, CLR_BLACK);
                MoveTo(hps, 0, 0);
                // The rise is 2 over 5 columns, so the exact heights 0, 0.4, 0.8, 1.2, 1.6 and 2
                // round to rows 0 0 1 1 2 2.
                LineTo(hps, 5, 2);
            },
            { "......", "......", "....##", "..##..", "##...." } },
        { "a vertical line from top to bottom, past the edge", all, {},
            [](HPS hps) {
                // Row 5 is just above the surface, whose rows are 0 to 4; that pixel is dropped
                // and the rest of the line is drawn.
                MoveTo(hps, 2, 5);
                LineTo(hps, 2, 0);
            },
            { "..#...", "..#...", "..#...", "..#...", "..#..." } },
        { "a line goes on from where the last one ended", all, {},
            [](HPS hps) {
                MoveTo(hps, 0, 4);
                LineTo(hps, 5, 4);
                LineTo(hps, 5, 2);
            },
            { "######", ".....#", ".....#", "......", "......" } },
        { "an outline box includes both corners", all, {},
            [](HPS hps) {
                MoveTo(hps, 1, 1);
                BoxTo(hps, DRO_OUTLINE, 4, 3);
            },
            { "......", ".####.", ".#..#.", ".####.", "......" } },
        { "a box may be given from its top right", all, {},
            [](HPS hps) {
                MoveTo(hps, 4, 3);
                BoxTo(hps, DRO_FILL, 1, 1);
            },
            { "......", ".####.", ".####.", ".####.", "......" } },
        { "rounding of 1 keeps square corners", all, {},
            [](HPS hps) {
                MoveTo(hps, 0, 0);
                BoxTo(hps, DRO_OUTLINE, 5, 4, 1);
            },
            { "######", "#....#", "#....#", "#....#", "######" } },
        { "rounding cuts the corners of a fill", all, {},
            [](HPS hps) {
                MoveTo(hps, 0, 0);
                // The box is 6 x 5 pixels with both corners included, and a rounding of 4 takes
                // one pixel off each corner.
                BoxTo(hps, DRO_FILL, 5, 4, 4);
            },
            { ".####.", "######", "######", "######", ".####." } },
        { "a halftone fill sets every other pixel", all, {},
            [](HPS hps) {
                // The pattern sets a pixel where x + y is even, which makes the bottom left one at
                // 0, 0 black.
                GpiSetPattern(hps, PATSYM_HALFTONE);
                MoveTo(hps, 0, 0);
                BoxTo(hps, DRO_FILL, 5, 4);
            },
            { "#.#.#.", ".#.#.#", "#.#.#.", ".#.#.#", "#.#.#." } },
        { "a halftone outline-fill still has a solid outline", all, {},
            [](HPS hps) {
                GpiSetPattern(hps, PATSYM_HALFTONE);
                MoveTo(hps, 0, 0);
                // The inside keeps the same checkerboard: in row 1, columns 1 and 3 come from the
                // pattern, columns 0 and 5 from the outline.
                BoxTo(hps, DRO_OUTLINEFILL, 5, 4);
            },
            { "######", "##.#.#", "#.#.##", "##.#.#", "######" } },
        { "an excluded rectangle stays untouched", all, {},
            [](HPS hps) {
                RECTL hole { 1, 1, 3, 3 };
                // Taking a hole out of the middle of a rectangle leaves a shape that one rectangle
                // cannot describe, hence RGN_COMPLEX.
                EXPECT_EQ(GpiExcludeClipRectangle(hps, &hole), RGN_COMPLEX);
                Fill(hps, 0, 0, 6, 5);
            },
            { "######", "######", "#..###", "#..###", "######" } },
        { "the window's clip holds for every primitive", { 0, 0, 3, 5 }, {},
            [](HPS hps) {
                Fill(hps, 0, 0, 6, 1);
                MoveTo(hps, 0, 4);
                LineTo(hps, 5, 4);
                MoveTo(hps, 0, 1);
                // The right side, at column 5, is clipped away and not moved inwards, so row 2
                // shows only the left side.
                BoxTo(hps, DRO_OUTLINE, 5, 3);
            },
            { "###...", "###...", "#.....", "###...", "###..." } },
        { "coordinates are relative to the window's origin", all, { 2, 1 },
            [](HPS hps) {
                Fill(hps, 0, 0, 2, 2);
                // Negative window coordinates are valid: with the origin at 2, 1 this is the
                // surface's pixel 0, 0.
                Fill(hps, -2, -1, -1, 0);
            },
            { "......", "......", "..##..", "..##..", "#....." } },
        { "an intersected clip narrows the region", all, {},
            [](HPS hps) {
                RECTL keep { 2, 0, 4, 5 };
                // Two overlapping rectangles always meet in a rectangle, so the region stays
                // simple.
                EXPECT_EQ(GpiIntersectClipRectangle(hps, &keep), RGN_RECT);
                Fill(hps, 0, 2, 6, 3);
            },
            { "......", "......", "..##..", "......", "......" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A fresh space for each case keeps pattern, clip, colour and current position from
        // leaking into the next.
        WindowSpace space(6, 5, c.clip, c.origin);
        c.draw(space.hps);
        EXPECT_EQ(Picture(space.surface), c.want);
    }
}

TEST(GpiPrimitives, RaisedBorderIsLightTopLeftAndDarkBottomRight)
{
    WindowSpace space(7, 5);
    RECTL r { 1, 1, 6, 5 };
    // Raised puts the second colour, red here, on the top and left, and the first on the bottom
    // and right. The dark edges also own the two corners where the colours meet. The 'L' pixels
    // are bare surface around the border.
    ASSERT_TRUE(WinDrawBorder(space.hps, &r, 1, 1, SYSCLR_BUTTONDARK, CLR_RED, DB_RAISED));
    RECTL face { 2, 2, 5, 4 };
    WinFillRect(space.hps, &face, CLR_BLUE);
    EXPECT_EQ(Picture(space.surface,
                  { { 0x808080, 'D' }, { 0xFFFFFF, 'L' }, { 0xFF0000, 'r' }, { 0x0000FF, 'b' } }),
        (std::vector<std::string> { "LrrrrDL", "LrbbbDL", "LrbbbDL", "LDDDDDL", "LLLLLLL" }));

    WindowSpace depressed(4, 3);
    RECTL all { 0, 0, 4, 3 };
    // Depressed swaps the two colours, yet the bottom and right edges still own the shared
    // corners. DB_INTERIOR fills the two pixels inside with the second colour.
    WinDrawBorder(depressed.hps, &all, 1, 1, CLR_BLACK, CLR_RED, DB_DEPRESSED | DB_INTERIOR);
    EXPECT_EQ(Picture(depressed.surface, { { 0xFF0000, 'r' } }),
        (std::vector<std::string> { "###r", "#rrr", "rrrr" }));
}

TEST(GpiPrimitives, RectangleHelpersAreInclusiveExclusive)
{
    RECTL r { 2, 2, 5, 4 };
    // A negative dx narrows while a positive dy heightens: columns 2 to 5 become 3 to 4, and rows
    // 2 to 4 become 1 to 5. The points below are tested against this one-column result.
    ASSERT_TRUE(WinInflateRect(NULLHANDLE, &r, -1, 1));
    EXPECT_EQ(r.xLeft, 3);
    EXPECT_EQ(r.xRight, 4);
    EXPECT_EQ(r.yBottom, 1);
    EXPECT_EQ(r.yTop, 5);
    struct Case {
        POINTL p;
        BOOL inside;
    };
    const Case cases[]
        = { { { 3, 1 }, TRUE }, { { 4, 1 }, FALSE }, { { 3, 5 }, FALSE }, { { 2, 3 }, FALSE } };
    for (const Case& c : cases) {
        POINTL p = c.p;
        EXPECT_EQ(WinPtInRect(NULLHANDLE, &r, &p), c.inside) << p.x << "," << p.y;
    }
    // The two rectangles share the edge x = 4 but no pixel, because 4 is outside a and inside b.
    RECTL a { 0, 0, 4, 4 }, b { 4, 0, 8, 4 }, out;
    EXPECT_FALSE(WinIntersectRect(NULLHANDLE, &out, &a, &b));
    EXPECT_TRUE(WinIsRectEmpty(NULLHANDLE, &out));
    EXPECT_TRUE(WinUnionRect(NULLHANDLE, &out, &a, &b));
    EXPECT_EQ(out.xRight, 8);
}
