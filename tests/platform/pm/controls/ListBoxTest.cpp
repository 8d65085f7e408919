// ListBoxTest.cpp: the list box's messages, its scrolling and selection by mouse and keyboard,
// and a list of a hundred thousand items.
#include "ControlsFixture.h"

#include <chrono>

namespace {

// Sends the message directly, as it stands outside the fixture. The place may be an index or one
// of the LIT_ codes, and the answer is the index the item got.
LONG Insert(HWND list, LONG where, const char* text)
{
    return static_cast<LONG>(LONGFROMMR(WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(where), MPFROMP(text))));
}

// Keeps all 32 bits of the answer, as the longest list here has more items than a 16 bit word can
// count.
LONG Count(HWND list)
{
    return static_cast<LONG>(LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID)));
}

// Takes the low word as a signed SHORT. LIT_NONE is negative and would otherwise come out as a
// large positive index.
LONG Selection(HWND list)
{
    return static_cast<SHORT>(
        SHORT1FROMMR(WinSendMsg(list, LM_QUERYSELECTION, MPFROMSHORT(LIT_FIRST), MPVOID)));
}

}

TEST_F(ControlTest, InsertionPlacesItemsAndAnswersTheirIndex)
{
    struct Case {
        const char* why;
        LONG where;
        const char* text;
        LONG wantIndex;
    };
    // The cases build one list, so each index depends on those before it. "bob" goes in first,
    // "Alice" before it, "carol" after both at 2, and "BETTY" between Alice and bob at 1. "x" then
    // pushes BETTY to 2, and "z" lands at 5 because five items are there already.
    const Case cases[] = {
        { "the end of an empty list", LIT_END, "bob", 0 },
        { "sorted before", LIT_SORTASCENDING, "Alice", 0 },
        { "sorted without regard to case", LIT_SORTASCENDING, "carol", 2 },
        { "sorted between", LIT_SORTASCENDING, "BETTY", 1 },
        { "at an index", 1, "x", 1 },
        { "an index past the end appends", 99, "z", 5 },
    };
    HWND list = Make(WC_LISTBOX, 105, "", 0, 10, 10, 120, 80);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Insert(list, c.where, c.text), c.wantIndex);
    }
    EXPECT_EQ(
        pmtest::listItems(list), (std::vector<std::string> { "Alice", "x", "BETTY", "bob", "carol", "z" }));
}

TEST_F(ControlTest, SearchDeleteAndQueryTexts)
{
    HWND list = Make(WC_LISTBOX, 105, "", 0, 10, 10, 120, 80);
    // Their indexes, 0 to 3, are what the cases below expect. The first two names differ in case
    // alone.
    for (const char* name : { "ann", "Ann", "annabel", "ben" })
        Insert(list, LIT_END, name);
    struct Case {
        const char* why;
        USHORT flags;
        SHORT start;
        const char* text;
        SHORT want;
    };
    // In the case that wraps, the search starts after item 0, passes "Ann", "annabel" and "ben",
    // and comes round to "ann" at 0 last. "anna" is found only with LSS_PREFIX, since it is the
    // beginning of "annabel" and not the whole of it.
    const Case cases[] = {
        { "case-sensitive and whole", LSS_CASESENSITIVE, LIT_FIRST, "Ann", 1 },
        { "case-sensitive misses other cases", LSS_CASESENSITIVE, LIT_FIRST, "ANN", LIT_NONE },
        { "without the flag case is folded", 0, LIT_FIRST, "ANN", 0 },
        { "a prefix alone is no match", LSS_CASESENSITIVE, LIT_FIRST, "anna", LIT_NONE },
        { "unless asked for", LSS_PREFIX, LIT_FIRST, "anna", 2 },
        { "a search starts after its start and wraps round", LSS_CASESENSITIVE, 0, "ann", 0 },
        { "substrings", LSS_SUBSTRING, LIT_FIRST, "abe", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MRESULT found = Send(list, LM_SEARCHSTRING, MPFROM2SHORT(c.flags, c.start), MPFROMP(c.text));
        // The cast back to SHORT lets a failed search compare equal to LIT_NONE, which is
        // negative.
        EXPECT_EQ(static_cast<SHORT>(SHORT1FROMMR(found)), c.want);
    }
    EXPECT_EQ(LONGFROMMR(Send(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(2))), 7u);
    char cut[4];
    // Four bytes hold three characters and the terminating zero, so "annabel" is cut to "ann".
    EXPECT_EQ(LONGFROMMR(Send(list, LM_QUERYITEMTEXT, MPFROM2SHORT(2, sizeof cut), MPFROMP(cut))), 3u);
    EXPECT_STREQ(cut, "ann");
    EXPECT_EQ(
        static_cast<SHORT>(SHORT1FROMMR(Send(list, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(9)))), LIT_ERROR);

    // "ben" is selected at 3. Deleting item 1 answers the 3 items left and moves "ben" to 2, and
    // deleting item 2 then takes away the selected item itself, leaving no selection.
    Send(list, LM_SELECTITEM, MPFROMSHORT(3), MPFROMSHORT(TRUE));
    EXPECT_EQ(LONGFROMMR(Send(list, LM_DELETEITEM, MPFROMSHORT(1))), 3u);
    EXPECT_EQ(Selection(list), 2) << "the selection moves with its item";
    Send(list, LM_DELETEITEM, MPFROMSHORT(2));
    EXPECT_EQ(Selection(list), LIT_NONE);
    EXPECT_EQ(pmtest::listItems(list), (std::vector<std::string> { "ann", "annabel" }));
}

TEST_F(ControlTest, TopIndexAtTheCountShowsTheLastItem)
{
    HWND list = Make(WC_LISTBOX, 101, "", LS_HORZSCROLL, 10, 10, 160, 70);
    ASSERT_NE(pmtest::findWindow(list, 0x8007), NULLHANDLE) << "the horizontal scroll bar";
    for (int i = 0; i < 30; ++i) {
        Insert(list, LIT_END, ("line " + std::to_string(i)).c_str());
        // The count is one past the last index. The list takes it as a wish to see the end and
        // stops at the last full page.
        Send(list, LM_SETTOPINDEX, MPFROMLONG(Count(list)));
    }
    LONG top = static_cast<LONG>(LONGFROMMR(Send(list, LM_QUERYTOPINDEX)));
    // Of 30 items the last is 29. A top of 29 would show that item alone with empty rows below it,
    // and a top of 20 or less would not have followed the insertions to the end.
    EXPECT_GT(top, 20);
    EXPECT_LT(top, 29);
    // The last row of items lies just above the horizontal scroll bar and holds text.
    LONG barTop = 2 + WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL);
    pmtest::runUntilIdle(hab);
    // Looks for text in a strip 14 high that starts where the scroll bar ends.
    EXPECT_GT(InkOf(list, 0x000000, { 2, barTop, 100, barTop + 14 }).count, 5);
    Send(list, LM_SETTOPINDEX, MPFROMLONG(0));
    EXPECT_EQ(LONGFROMMR(Send(list, LM_QUERYTOPINDEX)), 0u);
}

TEST_F(ControlTest, MouseAndKeyboardSelectAndNotify)
{
    HWND list = Make(WC_LISTBOX, 105, "", 0, 10, 10, 120, 80);
    for (const char* name : { "ann", "bob", "cy", "dan" })
        Insert(list, LIT_END, name);
    Notes();
    const ULONG select = MAKEULONG(105, LN_SELECT);
    const ULONG enter = MAKEULONG(105, LN_ENTER);
    // The height of a row comes from the font, so it is measured and not assumed.
    FONTMETRICS metrics {};
    HPS hps = WinGetPS(list);
    GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
    WinReleasePS(hps);
    LONG rowHeight = metrics.lMaxBaselineExt;
    // y counts from the bottom of a list 80 high with a border of 2. For rows of 16 the second one
    // spans 46 to 62, and 80 - 2 - 16 - 8 = 54 is its middle.
    Click(list, 1, 20, 80 - 2 - rowHeight - rowHeight / 2);   // the second row
    EXPECT_EQ(Selection(list), 1);
    std::vector<Note> notes = Notes();
    // Looks for the note among the others, as the first click may have the list tell its owner of
    // more than the selection.
    EXPECT_NE(std::find(notes.begin(), notes.end(), Note { WM_CONTROL, select, list }), notes.end());

    PressKey(VK_DOWN);
    EXPECT_EQ(Selection(list), 2);
    PressKey(VK_END);
    EXPECT_EQ(Selection(list), 3);
    PressKey(VK_HOME);
    EXPECT_EQ(Selection(list), 0);
    PressKey(0, 'd');
    EXPECT_EQ(Selection(list), 3) << "a letter selects the next item it begins";
    // The selections above were told too. They are dropped so that the Enter key's note can be
    // compared alone.
    Notes();
    PressKey(VK_NEWLINE);
    EXPECT_EQ(Notes(), (std::vector<Note> { { WM_CONTROL, enter, list } }));
}

// Sanitizers slow every step many times over (ThreadSanitizer takes a minute or two on two busy
// cores); the bound only has to catch work that grows with the length of the list, which would
// take far longer still.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double LONG_LIST_SECONDS = 250.0;
#else
constexpr double LONG_LIST_SECONDS = 30.0;
#endif

TEST_F(ControlTest, AHundredThousandItemsStayFast)
{
    HWND list = Make(WC_LISTBOX, 101, "", LS_HORZSCROLL, 10, 10, 160, 70);
    // The steady clock is not moved by changes to the system time.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 100000; ++i) {
        Insert(list, LIT_END, ("status line number " + std::to_string(i)).c_str());
        // Scrolling to the end after each insertion puts both operations inside the measured time,
        // so either one slowing down as the list grows would show.
        Send(list, LM_SETTOPINDEX, MPFROMLONG(Count(list)));
        // Handles the waiting messages, painting among them, once in a thousand items, so their
        // cost is measured without ruling the result.
        if (i % 1000 == 0)
            pmtest::runUntilIdle(hab);
    }
    pmtest::runUntilIdle(hab);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, LONG_LIST_SECONDS);
    EXPECT_EQ(Count(list), 100000);
    // The top index is beyond what 16 bits can hold, so it is read as a full ULONG.
    EXPECT_GT(LONGFROMMR(Send(list, LM_QUERYTOPINDEX)), 99990u);
    char last[40];
    // The index goes in a 16 bit word, of which 65535 is the largest value. The same bits read as
    // a signed number are -1, and the list must still take them as an ordinary index.
    Send(list, LM_QUERYITEMTEXT, MPFROM2SHORT(65535, sizeof last), MPFROMP(last));
    EXPECT_STREQ(last, "status line number 65535");
}
