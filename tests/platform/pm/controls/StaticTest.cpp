// StaticTest.cpp: static text alignment and colours, group boxes.
#include "ControlsFixture.h"

namespace {

// Judges static controls by their pixels: each one is created, coloured or given text, left to
// paint, and then searched for ink of a known colour. The colour helper sets one presentation
// parameter on a window. For the group box the hit test and a list box lying within its area are
// checked too.
void SetColor(HWND hwnd, ULONG id, ULONG rgb) { WinSetPresParam(hwnd, id, sizeof rgb, &rgb); }

}

TEST_F(ControlTest, StaticTextFollowsItsAlignmentAndPresentationColours)
{
    constexpr ULONG DARK_RED = 0x800000;
    constexpr ULONG YELLOW = 0xFFFF00;
    struct Case {
        const char* why;
        ULONG style;
        // Both bounds are inclusive columns, counted from the control's left edge.
        LONG wantLeftFrom, wantLeftTo;   // where the first ink column may lie
    };
    const Case cases[] = {
        { "left", SS_TEXT | DT_LEFT, 0, 2 },
        { "centred", SS_TEXT | DT_CENTER, 30, 50 },
        { "right", SS_TEXT | DT_RIGHT, 60, 100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND text = Make(WC_STATIC, 102, "123", c.style | DT_VCENTER, 10, 10, 100, 16);
        SetColor(text, PP_FOREGROUNDCOLOR, DARK_RED);
        SetColor(text, PP_BACKGROUNDCOLOR, YELLOW);
        pmtest::runUntilIdle(hab);
        Ink ink = InkOf(text, DARK_RED);
        // Without ink the left column would mean nothing, so this stops the test first.
        ASSERT_GT(ink.count, 5);
        EXPECT_GE(ink.left, c.wantLeftFrom);
        EXPECT_LE(ink.left, c.wantLeftTo);
        // The bottom-right corner of the 100 pixel wide control, which the text leaves free.
        EXPECT_EQ(pmtest::pixelAt(text, 99, 0), YELLOW);
        WinDestroyWindow(text);
    }
}

TEST_F(ControlTest, StaticTextRepaintsWhenItsTextChanges)
{
    HWND text = Make(WC_STATIC, 102, "", SS_TEXT | DT_LEFT, 10, 10, 60, 14);
    // No ink beforehand proves that the later ink comes from the new text.
    EXPECT_EQ(InkOf(text, 0x000000).count, 0);
    WinSetWindowText(text, "42");
    pmtest::runUntilIdle(hab);
    EXPECT_GT(InkOf(text, 0x000000).count, 5);
    EXPECT_EQ(pmtest::windowText(text), "42");
}

TEST_F(ControlTest, GroupBoxFramesItsAreaAndLetsTheMouseThrough)
{
    HWND list = Make(WC_LISTBOX, 101, "", 0, 20, 20, 100, 60);
    HWND group = Make(WC_STATIC, 0, "Status Log", SS_GROUPBOX, 10, 10, 140, 100);
    EXPECT_EQ(LONGFROMMR(Send(group, WM_HITTEST, MPFROM2SHORT(50, 50))), static_cast<ULONG>(HT_TRANSPARENT));
    EXPECT_GT(InkOf(group, 0x808080, { 0, 0, 2, 80 }).count, 40);       // the left edge
    // The top 14 rows of the 100 pixel high box.
    EXPECT_GT(InkOf(group, 0x000000, { 0, 86, 140, 100 }).count, 10);   // the title
    Send(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP("one"));
    Notes();
    // Row 50 of 60 is near the top, where the single item lies.
    Click(list, 1, 30, 50);
    EXPECT_EQ(LONGFROMMR(Send(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST))), 0u);
}
