// SpinButtonTest.cpp: limits, arrows, typing and the update rules of SPBM_QUERYVALUE.
#include "ControlsFixture.h"

namespace {

// Works a spin button from outside: messages set its limits, value or texts, faked clicks and keys
// change it, and a query reads the result. The number tests read through one helper, which fetches
// a value under a given update rule. Typing goes through another helper, which focuses the button,
// empties it, presses the keys and lets the queue settle. Querying can itself rewrite the text, so
// the order of query and text check matters.
LONG Query(HWND spin, USHORT rule, BOOL* valid = nullptr)
{
    // Outside the limits of these tests (10 to 12 and 0 to 100), so a query that writes nothing
    // back fails the comparison.
    LONG value = -999;
    // A buffer length of 0 asks for the number as a LONG; the array test passes a real length and
    // gets text.
    BOOL ok = LONGFROMMR(WinSendMsg(spin, SPBM_QUERYVALUE, MPFROMP(&value), MPFROM2SHORT(0, rule))) != 0;
    if (valid)
        *valid = ok;
    return value;
}

void TypeInto(HWND spin, const std::string& text)
{
    WinSetFocus(HWND_DESKTOP, spin);
    // More backspaces than the starting value has digits.
    for (int i = 0; i < 8; ++i)
        pmtest::pressKey(VK_BACKSPACE, 8);
    for (char c : text)
        pmtest::pressKey(0, static_cast<UCHAR>(c));
    pmtest::runUntilIdle(WinQueryAnchorBlock(spin));
}

}

TEST_F(ControlTest, SpinButtonArrowsStepAndWrap)
{
    HWND spin = Make(WC_SPINBUTTON, 30, "", SPBS_NUMERICONLY | SPBS_MASTER, 10, 10, 80, 20);
    // The upper limit comes first, then the lower.
    Send(spin, SPBM_SETLIMITS, MPFROMLONG(12), MPFROMLONG(10));
    EXPECT_EQ(Query(spin, SPBQ_DONOTUPDATE), 10);
    Click(spin, 1, 75, 15);   // the up arrow
    EXPECT_EQ(Query(spin, SPBQ_DONOTUPDATE), 11);
    // From 11 the first press gives 12 and the second wraps to 10.
    PressKey(VK_UP);
    PressKey(VK_UP);
    EXPECT_EQ(Query(spin, SPBQ_DONOTUPDATE), 10) << "past the top it wraps";
    Click(spin, 1, 75, 4);   // the down arrow
    EXPECT_EQ(Query(spin, SPBQ_DONOTUPDATE), 12);
    std::vector<Note> notes = Notes();
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note { WM_CONTROL, MAKEULONG(30, SPBN_ENDSPIN), 12 }),
        notes.end());
}

TEST_F(ControlTest, QueryValueTakesTypedTextUnderItsRule)
{
    struct Case {
        const char* why;
        std::string typed;
        USHORT rule;
        LONG want;
        bool wantValid;
        std::string wantShown;
    };
    const Case cases[] = {
        { "a valid number", "42", SPBQ_ALWAYSUPDATE, 42, true, "42" },
        { "above the limit, always-update takes the limit", "999", SPBQ_ALWAYSUPDATE, 100, false, "100" },
        { "below it", "-5", SPBQ_ALWAYSUPDATE, 0, false, "0" },
        { "update-if-valid leaves bad text alone", "999", SPBQ_UPDATEIFVALID, 7, false, "999" },
        { "do-not-update answers a valid number", "55", SPBQ_DONOTUPDATE, 55, true, "55" },
        { "letters are not typed into a numeric field", "4x", SPBQ_ALWAYSUPDATE, 4, true, "4" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HWND spin = Make(WC_SPINBUTTON, 30, "", SPBS_NUMERICONLY | SPBS_MASTER, 10, 10, 80, 20);
        Send(spin, SPBM_SETLIMITS, MPFROMLONG(100), MPFROMLONG(0));
        // No row types 7, so reading it back shows that the last valid value survived.
        Send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(7));
        TypeInto(spin, c.typed);
        BOOL valid = FALSE;
        // Query before reading the text: "999" becomes "100" during the query.
        EXPECT_EQ(Query(spin, c.rule, &valid), c.want);
        EXPECT_EQ(valid != 0, c.wantValid);
        EXPECT_EQ(pmtest::windowText(spin), c.wantShown);
        WinDestroyWindow(spin);
    }
}

TEST_F(ControlTest, SpinButtonOverAnArrayOfTexts)
{
    HWND spin = Make(WC_SPINBUTTON, 30, "", SPBS_READONLY | SPBS_MASTER, 10, 10, 80, 20);
    const char* sizes[] = { "small", "medium", "large" };
    Send(spin, SPBM_SETARRAY, MPFROMP(sizes), MPFROMSHORT(3));
    Send(spin, SPBM_SPINUP, MPFROMLONG(2));
    char text[16] {};
    EXPECT_TRUE(Send(spin, SPBM_QUERYVALUE, MPFROMP(text), MPFROM2SHORT(sizeof text, SPBQ_ALWAYSUPDATE)));
    EXPECT_STREQ(text, "large");
    // Four steps down from index 2 go 1, 0, 2, 1, which is "medium".
    Send(spin, SPBM_SPINDOWN, MPFROMLONG(4));
    Send(spin, SPBM_QUERYVALUE, MPFROMP(text), MPFROM2SHORT(sizeof text, SPBQ_ALWAYSUPDATE));
    EXPECT_STREQ(text, "medium");
}
