// ExtListBoxTest.cpp: the extended list box through the test driver: its messages and their
// results, the order of rows, the selection, keyboard and mouse input with the owner's
// notifications, scrolling on its scaled bars, and the pixels of its panes.
#include "ControlsFixture.h"
#include "vlctrls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The id sits in the low word of the first parameter of each WM_CONTROL that Notification()
// builds, so the window made by MakeList() and the notes expected by the tests must both use it.
constexpr ULONG LIST_ID = 50;
constexpr ULONG WHITE = 0xFFFFFF;
constexpr ULONG BLACK = 0x000000;
constexpr ULONG HILITE_BACK = 0x808080;   // SYSCLR_HILITEBACKGROUND of the platform
constexpr ULONG DIALOG_BACK = 0xCCCCCC;

// MakeList() has to run before the other helpers: they send to the handle in list, and the
// expected coordinates come from the measurements it stores. Where a test calls it again, the
// handles and measurements are simply overwritten, so the earlier list box must be destroyed by
// the test if it is no longer wanted.
struct ExtListBox : ControlTest {
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_TRUE(ExtListBoxRegister(hab));
    }

    // A list box of cx by cy at (20, 20) of the owner, with its panes and bars.
    void MakeList(LONG cx = 300, LONG cy = 160)
    {
        list = Make("ELBClass", LIST_ID, "", 0, 20, 20, cx, cy);
        ASSERT_NE(list, NULLHANDLE);
        // The four children are looked up by their ids inside the list box just made, so tests can
        // send input straight to a pane or read a bar without going through the list's own
        // messages.
        pane = pmtest::findWindow(list, ELB_ID_CLIENT);
        title = pmtest::findWindow(list, ELB_ID_TITLE);
        vbar = pmtest::findWindow(list, ELB_ID_VERTSCROLL);
        hbar = pmtest::findWindow(list, ELB_ID_HORZSCROLL);
        ASSERT_TRUE(pane && title && vbar && hbar);
        FONTMETRICS metrics {};
        HPS hps = WinGetPS(list);
        // The expected geometry is computed from the metrics of the font in the list's own
        // presentation space instead of fixed pixel numbers, so the tests hold for whatever font
        // the driver selects.
        GpiQueryFontMetrics(hps, sizeof metrics, &metrics);
        WinReleasePS(hps);
        ext = metrics.lMaxBaselineExt;
        descender = metrics.lMaxDescender;
        average = metrics.lAveCharWidth;
        // A row is the font's full line height plus 4 pixels: with an ext of 16, h is 20. Scroll
        // positions, click points and painted bands in the tests are all multiples of this.
        h = ext + 4;
        RECTL rect {};
        WinQueryWindowRect(pane, &rect);
        paneWidth = rect.xRight;
        paneTop = rect.yTop;
    }
    void Columns(std::initializer_list<const char*> titles)
    {
        for (const char* t : titles)
            EXPECT_EQ(LONGFROMMR(Send(list, ELBM_ADDCOLUMN, MPFROMP(t))), 0u);
    }
    // The row array only borrows the characters of texts, which is taken by value and so outlives
    // the Send. Position also accepts the ELB_SORT constants. An empty texts sends an array with
    // no entries, which is only usable while the list has no columns.
    void Insert(LONG position, std::vector<std::string> texts)
    {
        std::vector<PCSZ> row;
        for (const std::string& t : texts)
            row.push_back(t.c_str());
        EXPECT_EQ(LONGFROMMR(Send(list, ELBM_INSERTROW, MPFROMLONG(position), MPFROMP(row.data()))), 0u);
    }
    // Unlike Insert(), this hands the result back unchecked, because tests look at both outcomes:
    // the number of rows in the list on success, 0 when the row number is bad or memory runs out.
    LONG SetRow(LONG row, std::vector<std::string> texts)
    {
        std::vector<PCSZ> array;
        for (const std::string& t : texts)
            array.push_back(t.c_str());
        return LONG(LONGFROMMR(Send(list, ELBM_SETROW, MPFROMLONG(row), MPFROMP(array.data()))));
    }
    std::vector<std::string> Row(LONG row, LONG columns = 1)
    {
        // Each buffer holds 255 bytes and a terminator, so longer texts come back cut. The strings
        // are copied out before the buffers are released. Asking for more columns than the list
        // has leaves the extra buffers as the allocator gave them, which the tests see as empty
        // texts.
        PSZ* buffers = static_cast<PSZ*>(ELBAddAllocate(columns, 256));
        Send(list, ELBM_QUERYROW, MPFROMLONG(row), MPFROMP(buffers));
        std::vector<std::string> texts(buffers, buffers + columns);
        ELBAddDeallocate(buffers, columns);
        return texts;
    }
    std::vector<std::string> FirstColumn()
    {
        std::vector<std::string> texts;
        // Rows are numbered from 1, so the last valid number equals the count, and an empty list
        // gives an empty vector.
        for (LONG r = 1; r <= Count(); ++r)
            texts.push_back(Row(r)[0]);
        return texts;
    }
    LONG Count() { return LONG(LONGFROMMR(Send(list, ELBM_QUERYROWCOUNT))); }
    LONG Selection() { return LONG(LONGFROMMR(Send(list, ELBM_QUERYSELECTION))); }
    LONG Position(HWND bar) { return SHORT(SHORT1FROMMR(Send(bar, SBM_QUERYPOS))); }
    // The 16-bit result goes through SHORT before it is widened, so an empty range, which ends at
    // -1, reads as -1 and not as 65535.
    LONG RangeLast(HWND bar) { return SHORT(SHORT2FROMMR(Send(bar, SBM_QUERYRANGE))); }
    void Scroll(ULONG msg, USHORT command, USHORT slider = 0)
    {
        // The second parameter carries the slider position in its low word and the command in its
        // high word. The position only matters for slider commands, hence the default of 0 for
        // line steps.
        Send(list, msg, MPVOID, MPFROM2SHORT(slider, command));
    }
    LONG TextWidth(const char* text)
    {
        POINTL box[TXTBOX_COUNT] {};
        HPS hps = WinGetPS(list);
        GpiQueryTextBox(hps, LONG(std::strlen(text)), const_cast<PCH>(text), TXTBOX_COUNT, box);
        WinReleasePS(hps);
        // The width is the distance between the top corners of the text box, taken in the list's
        // presentation space. Expected column widths, separators and scroll ranges are all built
        // from this value.
        return box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x;
    }
    // The middle of row k's band in the pane, at the current vertical position.
    LONG RowY(LONG k) { return paneTop + Position(vbar) - (k - 1) * h - h / 2; }
    // The control id goes in the low word and the code in the high word: a code of 2 with id 50
    // gives 0x00020032. The second parameter is the list's own handle, so a notification sent on
    // behalf of a child pane would not compare equal.
    Note Notification(USHORT code) { return { WM_CONTROL, ULONG(LIST_ID) | ULONG(code) << 16, ULONG(list) }; }
    void Rows(LONG count, LONG position = -1)
    {
        for (LONG i = 1; i <= count; ++i)
            Insert(position, { "row " + std::to_string(i) });
    }

    HWND list = NULLHANDLE, pane = NULLHANDLE, title = NULLHANDLE, vbar = NULLHANDLE, hbar = NULLHANDLE;
    // These stay 0 until MakeList() fills them.
    LONG ext = 0, descender = 0, average = 0, h = 0, paneWidth = 0, paneTop = 0;
};

MRESULT EXPENTRY RefusingPaneProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Returning TRUE from WM_CREATE makes the creation of the window fail, which is how the test
    // stops the list box half way through building its children.
    return msg == WM_CREATE ? MRFROMLONG(TRUE) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

TEST_F(ExtListBox, CreationIsRefusedWhenAPaneCannotBeHad)
{
    // This replaces the title class that SetUp() registered. The second ExtListBoxRegister() below
    // puts the real one back, without which MakeList() would fail in the same way.
    ASSERT_TRUE(WinRegisterClass(hab, "ELBTitle", RefusingPaneProc, 0, 0));
    EXPECT_EQ(Make("ELBClass", LIST_ID, "", 0, 20, 20, 300, 160), NULLHANDLE);
    EXPECT_EQ(WinQueryWindow(owner, QW_TOP), NULLHANDLE) << "no scroll bar or list box is left behind";
    ASSERT_TRUE(ExtListBoxRegister(hab));
    MakeList();
    EXPECT_EQ(Count(), 0) << "a list box made afterwards works";
}

TEST_F(ExtListBox, InsertPositionsAppendOrPlaceTheRow)
{
    MakeList();
    Columns({ "Name" });
    struct Case {
        const char* why;
        LONG position;
        const char* text;
    };
    const Case cases[] = {
        { "0 appends to an empty list", 0, "a" },
        { "-1 appends", -1, "b" },
        { "above the new count appends", 99, "c" },
        { "the new count itself appends", 4, "d" },
        { "1 puts it first", 1, "e" },
        { "2 puts it second", 2, "f" },
    };
    // The cases build one list, so their order matters. The first four give a, b, c, d; at \"d\"
    // there are three rows, so position 4 is the count after insertion and appends. Then \"e\"
    // goes in front, and \"f\" at 2 lands between \"e\" and \"a\".
    for (const Case& c : cases)
        Insert(c.position, { c.text });
    EXPECT_EQ(FirstColumn(), (std::vector<std::string> { "e", "f", "a", "b", "c", "d" }));
}

TEST_F(ExtListBox, SortedInsertionFoldsOnlyCapitalLetters)
{
    struct Case {
        const char* why;
        LONG position;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        { "ascending", ELB_SORTASCENDING, { "a", "b", "C" } },
        { "descending", ELB_SORTDESCENDING, { "C", "b", "a" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        MakeList();
        Columns({ "Name" });
        Insert(-1, { "b" });
        Insert(-1, { "C" });
        // \"b\" and \"C\" are appended unsorted. For ascending order they happen to be sorted
        // already once case is folded; for descending order they are not, so the insertion has to
        // turn the existing rows round as well.
        Insert(c.position, { "a" });
        EXPECT_EQ(FirstColumn(), c.want);
        // Each pass makes a fresh list box at the same place with the same id, so the old one has
        // to go first.
        WinDestroyWindow(list);
    }
    MakeList();
    Columns({ "Name" });
    // Folding goes to lower case: \"[\" is 0x5B, which lies above \"Z\" (0x5A) but below \"a\"
    // (0x61), so \"[x]\" comes first. \"zebra\" precedes \"Zed\" because b is below d, and the
    // byte 0xE9 comes last only if bytes are not treated as negative.
    for (const char* text : { "\xe9t\xe9", "Zed", "zebra", "Apple", "[x]", "apple" })
        Insert(ELB_SORTASCENDING, { text });
    EXPECT_EQ(
        FirstColumn(), (std::vector<std::string> { "[x]", "Apple", "apple", "zebra", "Zed", "\xe9t\xe9" }))
        << "Z folds to z, above [; bytes compare unsigned; equal texts keep their arrival order";
}

TEST_F(ExtListBox, SortedInsertionKeepsSortedRowsInOrderAndSortsOthersWhole)
{
    MakeList();
    Columns({ "Name", "Number" });
    unsigned seed = 7;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        // A generator with a fixed seed gives the same names on every run, and unsigned overflow
        // wraps by definition. A small letter followed by a capital allows 676 names for 300 rows,
        // so case folding and equal keys are both likely to be exercised.
        seed = seed * 1103515245u + 12345u;
        std::string name = std::string(1, char('a' + (seed >> 16) % 26)) + char('A' + (seed >> 8) % 26);
        Insert(ELB_SORTASCENDING, { name, std::to_string(i) });
        names.push_back(name);
    }
    std::vector<std::string> got = FirstColumn();
    ASSERT_EQ(got.size(), 300u);
    for (size_t i = 1; i < got.size(); ++i)
        ASSERT_LE(strcasecmp(got[i - 1].c_str(), got[i].c_str()), 0) << "at row " << i + 1;
    // A row put out of order makes the next sorted insertion sort everything again.
    Insert(1, { "zz", "x" });
    // The rows are ascending apart from the \"zz\" forced to the front, so placing \"mm\" by a
    // search alone could not give a descending list. \"zz\" must remain first, since no two-letter
    // name sorts above it.
    Insert(ELB_SORTDESCENDING, { "mm", "y" });
    got = FirstColumn();
    EXPECT_EQ(got.front(), "zz");
    for (size_t i = 1; i < got.size(); ++i)
        ASSERT_GE(strcasecmp(got[i - 1].c_str(), got[i].c_str()), 0) << "at row " << i + 1;
}

TEST_F(ExtListBox, RowsWithoutColumnsAndColumnsAfterRows)
{
    MakeList();
    Insert(ELB_SORTASCENDING, {});   // no first column to compare: appended, nothing read
    Insert(ELB_SORTDESCENDING, {});
    EXPECT_EQ(Count(), 2);
    Columns({ "Name" });
    EXPECT_EQ(Row(1), (std::vector<std::string> { "" })) << "an old row has an empty text for a new column";
    // The two old rows now have empty first texts, which sort below \"b\". The next insertion puts
    // \"a\" between them and \"b\", so the rows are \"\", \"\", \"a\", \"b\", and row 3 is the one
    // read and replaced below.
    Insert(ELB_SORTASCENDING, { "b" });
    Insert(ELB_SORTASCENDING, { "a" });
    Columns({ "City" });
    EXPECT_EQ(Row(2, 2), (std::vector<std::string> { "", "" }));
    EXPECT_EQ(Row(3, 2), (std::vector<std::string> { "a", "" }));
    EXPECT_EQ(SetRow(3, { "c", "Oslo" }), 4);
    EXPECT_EQ(Row(3, 2), (std::vector<std::string> { "c", "Oslo" }));
}

TEST_F(ExtListBox, SelectionKeepsItsNumberAcrossInsertionAndDeletion)
{
    MakeList();
    Columns({ "Name" });
    for (const char* text : { "a", "b", "c", "d" })
        Insert(-1, { text });
    Send(list, ELBM_SELECTROW, MPFROMLONG(3));
    EXPECT_TRUE(Notes().empty()) << "ELBM_SELECTROW does not notify";
    // The list is now new, a, b, c, d. The selection is a plain number that insertion does not
    // adjust, so 3 names \"b\" where it named \"c\" before.
    Insert(1, { "new" });
    EXPECT_EQ(Selection(), 3) << "the number stays and now names the row above the one selected";
    EXPECT_EQ(Row(3)[0], "b");
    EXPECT_EQ(LONGFROMMR(Send(list, ELBM_DELETEROW, MPFROMLONG(1))), 4u);
    EXPECT_EQ(Selection(), 3);
    // ELBM_DELETEROW answers with the rows left: 4 after the first deletion, 3 after this one, and
    // 0 when nothing was deleted. The selection is cleared here because the number deleted equals
    // the number selected.
    EXPECT_EQ(LONGFROMMR(Send(list, ELBM_DELETEROW, MPFROMLONG(3))), 3u);
    EXPECT_EQ(Selection(), 0) << "deleting the selected row leaves no selection";
    // Three rows are left, so 4 is the first number past the end; 0 and -1 are below the first
    // row. Neither message may change the list for these.
    for (LONG bad : { 0, -1, 4 }) {
        EXPECT_EQ(LONGFROMMR(Send(list, ELBM_DELETEROW, MPFROMLONG(bad))), 0u);
        EXPECT_EQ(SetRow(bad, { "x" }), 0);
    }
    EXPECT_EQ(Count(), 3);
    Send(list, ELBM_SELECTROW, MPFROMLONG(77));
    EXPECT_EQ(Selection(), 77) << "stored unchecked";
    Send(list, ELBM_DELETEALL);
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(Selection(), 0);
}

TEST_F(ExtListBox, SearchStartsAtTheRowGivenAndComparesFolded)
{
    MakeList();
    Columns({ "Name", "City" });
    Insert(-1, { "ann", "oslo" });
    Insert(-1, { "bob", "rome" });
    Insert(-1, { "Ann", "Rome" });
    Insert(-1, { "\xc9va", "rome" });
    // A null name or city clears that column's flag, so the column takes no part in the
    // comparison; its text is still a valid empty string. The record and its arrays live on the
    // stack and are only needed while the message is handled.
    auto search = [&](LONG start, const char* name, const char* city) {
        PSZ texts[2] = { const_cast<PSZ>(name ? name : ""), const_cast<PSZ>(city ? city : "") };
        BYTE flags[2] = { BYTE(name != nullptr), BYTE(city != nullptr) };
        ELBSEARCH record { texts, flags };
        return LONG(LONGFROMMR(Send(list, ELBM_SEARCHROW, MPFROMLONG(start), MPFROMP(&record))));
    };
    struct Case {
        const char* why;
        LONG start;
        const char* name;
        const char* city;
        LONG want;
    };
    // The list stays the same throughout, so the cases are independent. A match needs the whole
    // text of each flagged column: from row 1, \"ann\" with \"ROME\" passes over row 1 for its
    // city and row 2 for its name, and stops at 3. The bytes 0xC9 and 0xE9 differ just as a
    // capital and a small letter do, yet must not match.
    const Case cases[] = {
        { "start 0 tests from row 1", 0, "ANN", nullptr, 1 },
        { "start 1 likewise", 1, "ann", nullptr, 1 },
        { "a later start finds the next", 2, "ann", nullptr, 3 },
        { "both columns must match", 1, "ann", "ROME", 3 },
        { "the second column alone", 1, nullptr, "ROME", 2 },
        { "a first byte alike is not enough", 1, "an", nullptr, 0 },
        { "a start beyond the last row", 5, nullptr, nullptr, 0 },
        { "no flag: the start row matches", 2, nullptr, nullptr, 2 },
        { "only A-Z fold", 1, "\xe9va", nullptr, 0 },
        { "nobody", 1, "carl", nullptr, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(search(c.start, c.name, c.city), c.want);
    }
}

TEST_F(ExtListBox, QueryRowStaysInsideTheBuffersOfELBAddAllocate)
{
    MakeList();
    Columns({ "Name", "City" });
    Insert(-1, { "a name longer than eight", "Oslo" });
    // Eight bytes leave room for seven characters and the terminator, so the 24-character name is
    // cut after \"a name \".
    PSZ* small = static_cast<PSZ*>(ELBAddAllocate(2, 8));
    ASSERT_NE(small, nullptr);
    Send(list, ELBM_QUERYROW, MPFROMLONG(1), MPFROMP(small));
    EXPECT_STREQ(small[0], "a name ") << "cut to size - 1 bytes and terminated";
    EXPECT_STREQ(small[1], "Oslo");
    ELBAddDeallocate(small, 2);
    PSZ* oneColumn = static_cast<PSZ*>(ELBAddAllocate(1, 64));
    Send(list, ELBM_QUERYROW, MPFROMLONG(1), MPFROMP(oneColumn));   // never past its one pointer
    EXPECT_STREQ(oneColumn[0], "a name longer than eight");
    ELBAddDeallocate(oneColumn, 1);
    // These buffers do not come from ELBAddAllocate, so the list box cuts nothing and the caller
    // must provide enough room: the longest text here needs 25 bytes of the 40.
    char first[40] = "untouched", second[40] = "untouched";
    PSZ own[2] = { first, second };
    Send(list, ELBM_QUERYROW, MPFROMLONG(2), MPFROMP(own));
    EXPECT_STREQ(first, "untouched") << "a row that does not exist copies nothing";
    Send(list, ELBM_QUERYROW, MPFROMLONG(1), MPFROMP(own));
    EXPECT_STREQ(first, "a name longer than eight") << "an array of the caller's own gets whole texts";
    EXPECT_EQ(ELBAddAllocate(0, 8), nullptr);
    EXPECT_EQ(ELBAddAllocate(2, -1), nullptr);
}

TEST_F(ExtListBox, ArrowKeysActAtTheReleaseAndNotifyTheOwner)
{
    MakeList();
    Columns({ "Name" });
    Rows(30);
    WinSetFocus(HWND_DESKTOP, pane);
    // Calling Notes() hands over what has been gathered and starts again from nothing, so a bare
    // call like this drops earlier messages and later counts cover only what follows.
    Notes();
    KeyDown(VK_DOWN);
    EXPECT_EQ(Selection(), 0) << "the first key-down alone does nothing";
    EXPECT_TRUE(Notes().empty());
    KeyUp(VK_DOWN);
    EXPECT_EQ(Selection(), 1) << "no selection: down selects row 1";
    EXPECT_EQ(Notes(), (std::vector<Note> { Notification(ELBN_SELECT) }));
    // From row 1, the first key-down does nothing, the two repeats move to 2 and 3, and the
    // release moves to 4. That makes three moves and three notifications for three key-downs and
    // one release.
    KeyDown(VK_DOWN);
    KeyDown(VK_DOWN);   // a repeat
    KeyDown(VK_DOWN);
    KeyUp(VK_DOWN);
    EXPECT_EQ(Selection(), 4) << "a held key acts on every repeat and at the release";
    EXPECT_EQ(Notes().size(), 3u);
    PressKey(VK_NEWLINE);
    PressKey(VK_UP);
    EXPECT_EQ(Selection(), 3);
    EXPECT_EQ(Notes(), (std::vector<Note> { Notification(ELBN_ENTER), Notification(ELBN_SELECT) }));

    // Keys the list box leaves alone reach the owner at once, key-down included.
    PressKey(VK_TAB);
    PressKey(0, 'x');
    std::vector<Note> keys = Notes();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].msg, ULONG(WM_CHAR));
    // WM_CHAR carries the virtual key in the high word of its second parameter and the character
    // code in the low word, so Tab is recognised by the first and the plain letter by the second.
    EXPECT_EQ(keys[0].mp2 >> 16, ULONG(VK_TAB));
    EXPECT_EQ(keys[1].mp2 & 0xFF, ULONG('x'));
}

TEST_F(ExtListBox, UpWithoutSelectionScrollsAndPagesMoveByTheVisibleRows)
{
    MakeList();
    Columns({ "Name" });
    Rows(40);
    WinSetFocus(HWND_DESKTOP, pane);
    pmtest::runUntilIdle(hab);
    // Slots count from 1 at the top of the pane whatever the scroll position, while rows move
    // through them. With paneTop 140 and h 20, slot 3 covers y from 80 up to, but not including,
    // 100.
    auto band = [&](LONG slot) {
        return RECTL { 0, paneTop - slot * h, paneWidth, paneTop - (slot - 1) * h };
    };
    // The ink is recorded before scrolling. Two line steps later the same pixel count and right
    // edge are expected in slot 3, which shows that the contents moved and not just the bar.
    const ControlTest::Ink row5 = InkOf(pane, BLACK, band(5));
    Scroll(WM_VSCROLL, SB_LINEDOWN);
    Scroll(WM_VSCROLL, SB_LINEDOWN);
    ASSERT_EQ(Position(vbar), 2 * h);
    pmtest::runUntilIdle(hab);
    const ControlTest::Ink moved = InkOf(pane, BLACK, band(3));
    EXPECT_EQ(moved.count, row5.count) << "row 5 moved up two places";
    EXPECT_EQ(moved.right, row5.right);
    PressKey(VK_UP);
    EXPECT_EQ(Selection(), 0);
    EXPECT_EQ(Position(vbar), h) << "up with no selection scrolls one line up";
    Scroll(WM_VSCROLL, SB_LINEUP);
    // The list is back at position 0, so the first visible row is 1. The last counts a partly
    // visible row too: a pane of 130 with h 20 gives 130 / 20 + 1 = 7. Page down then moves the
    // selection by 7 - 1 = 6, from 2 to 8.
    const LONG first = 1, last = std::min<LONG>(40, paneTop / h + 1);
    Send(list, ELBM_SELECTROW, MPFROMLONG(2));
    PressKey(VK_PAGEDOWN);
    EXPECT_EQ(Selection(), 2 + last - first);
    EXPECT_EQ(Position(vbar), paneTop) << "a page is the pane's height";
    PressKey(VK_PAGEUP);
    EXPECT_EQ(Position(vbar), 0);
    PressKey(VK_RIGHT);
    EXPECT_EQ(Position(hbar), 0) << "nothing to scroll sideways";
}

TEST_F(ExtListBox, TheWheelOverTheRowsScrollsTheList)
{
    MakeList();
    Columns({ "Name" });
    Rows(40);
    // The window manager turns a wheel step into a line scroll for the window under the pointer.
    Send(pane, WM_VSCROLL, MPFROMSHORT(FID_VERTSCROLL), MPFROM2SHORT(0, SB_LINEDOWN));
    Send(pane, WM_VSCROLL, MPFROMSHORT(FID_VERTSCROLL), MPFROM2SHORT(0, SB_LINEDOWN));
    // The messages went to the row pane, not to the list box, so the bar only moves if the pane
    // passes them on.
    EXPECT_EQ(Position(vbar), 2 * h);
    Send(pane, WM_VSCROLL, MPFROMSHORT(FID_VERTSCROLL), MPFROM2SHORT(0, SB_LINEUP));
    EXPECT_EQ(Position(vbar), h);
}

TEST_F(ExtListBox, SliderDragsBelowTheThresholdsDoNotScrollExceptAtTheEnds)
{
    MakeList();
    Columns({ "Name" });
    Rows(40);
    // One very long text makes the column wider than the pane, which gives the horizontal bar a
    // range to drag in.
    Insert(1, { std::string(200, 'w') });
    const LONG vlast = RangeLast(vbar), hlast = RangeLast(hbar);
    ASSERT_GT(vlast, 3 * h);
    ASSERT_GT(hlast, 9 * average);
    struct Case {
        const char* why;
        ULONG msg;
        USHORT slider;
        LONG want;
    };
    // Each case starts where the one before left the bar, so their order matters. With h 20, 19 is
    // ignored, 20 is taken, and 1 is then only 19 away and ignored. The ends are exempt: vlast is
    // taken from 2 pixels away, and 0 from 1 pixel away, but vlast - 1 is refused because it is no
    // end.
    const Case cases[] = {
        { "less than a row", WM_VSCROLL, USHORT(h - 1), 0 },
        { "a whole row", WM_VSCROLL, USHORT(h), h },
        { "a row less one pixel back", WM_VSCROLL, 1, h },
        { "near the end", WM_VSCROLL, USHORT(vlast - 2), vlast - 2 },
        { "two pixels to the end of the range", WM_VSCROLL, USHORT(vlast), vlast },
        { "one pixel back from the end", WM_VSCROLL, USHORT(vlast - 1), vlast },
        { "one pixel", WM_VSCROLL, 1, 1 },
        { "and back to 0", WM_VSCROLL, 0, 0 },
        { "less than three characters", WM_HSCROLL, USHORT(3 * average - 1), 0 },
        { "three characters", WM_HSCROLL, USHORT(3 * average), 3 * average },
        { "to the end of the range", WM_HSCROLL, USHORT(hlast), hlast },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Scroll(c.msg, SB_SLIDERTRACK, c.slider);
        EXPECT_EQ(Position(c.msg == WM_VSCROLL ? vbar : hbar), c.want);
    }
}

TEST_F(ExtListBox, FewRowsGiveAnEmptyRangeAndWideningBySetRowUpdatesTheBars)
{
    MakeList();
    Columns({ "Name" });
    Rows(3);
    EXPECT_EQ(SHORT1FROMMR(Send(vbar, SBM_QUERYRANGE)), 0);
    EXPECT_EQ(RangeLast(vbar), -1) << "maximum 0: the range is 0 to -1";
    EXPECT_EQ(RangeLast(hbar), -1);
    Scroll(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(Position(vbar), 0);
    EXPECT_EQ(SetRow(2, { std::string(100, 'w') }), 3);
    // The content is the widest text plus 4 pixels, and the bar covers what does not fit. A
    // content of 700 in a pane of 280 leaves 420 positions, 0 to 419, hence the final - 1. The
    // same rule gives -1 when everything fits.
    const LONG content = 4 + TextWidth(std::string(100, 'w').c_str());
    EXPECT_EQ(RangeLast(hbar), content - paneWidth - 1);
    EXPECT_EQ(LONGFROMMR(Send(list, ELBM_DELETEROW, MPFROMLONG(2))), 2u);
    EXPECT_EQ(RangeLast(hbar), -1) << "deleting the widest row narrows its column";
}

TEST_F(ExtListBox, TheThumbReachesTheLastOfFortyThousandRows)
{
    MakeList();
    Columns({ "Name" });
    // More rows than the bar has positions, so they must be scaled; few enough that growing the
    // row array one row at a time stays quick under the sanitizers, whose realloc always copies.
    constexpr LONG ROWS = 40000;
    for (LONG i = 1; i <= ROWS; ++i) {
        const std::string text = "row " + std::to_string(i);
        PCSZ row[1] = { text.c_str() };
        Send(list, ELBM_INSERTROW, MPFROMLONG(-1), MPFROMP(row));
    }
    pmtest::runUntilIdle(hab);
    ASSERT_EQ(RangeLast(vbar), 32767) << "positions are scaled onto the bar's 16-bit range";
    // Drag the thumb from its place under the top arrow to the bottom of the bar.
    RECTL bar {};
    WinQueryWindowRect(vbar, &bar);
    // The arrow is taken to be as high as the bar is wide. Two pixels below it is the top of the
    // thumb while the list is at position 0, so the press grabs the thumb and does not page.
    const LONG x = bar.xRight / 2, arrow = bar.xRight;
    PressButton(vbar, 1, x, bar.yTop - arrow - 2);
    MovePointer(vbar, x, bar.yTop / 2);
    // Ending at y 0, over the lower arrow, pulls the thumb as far as it can go, so the result does
    // not depend on the thumb's exact size.
    MovePointer(vbar, x, 0);
    ReleaseButton(vbar, 1, x, 0);
    EXPECT_EQ(Position(vbar), 32767);
    // One pixel above the bottom edge must belong to row 40000. If scaling lost the remainder of a
    // division, the last position would stop short and an earlier row would be selected.
    Click(pane, 1, 10, 1);
    EXPECT_EQ(Selection(), ROWS) << "the bottom of the pane shows the last row";
    EXPECT_EQ(Row(ROWS)[0], "row " + std::to_string(ROWS));
}

TEST_F(ExtListBox, ClicksSelectTheRowUnderThePointerAndDoubleClicksEnter)
{
    MakeList();
    Columns({ "Name" });
    Rows(3);
    Notes();
    pmtest::advanceClock(1000);   // every click here a single one, unless said otherwise
    Click(pane, 1, 20, RowY(2));
    EXPECT_EQ(Selection(), 2);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), pane) << "a click gives the row pane the focus";
    pmtest::advanceClock(1000);
    // A row owns its lowest pixel line: with paneTop 140 and h 20, row 1 covers y 120 to 139 and
    // row 2 starts at 119. This click at 120 is therefore still on row 1.
    Click(pane, 1, 20, paneTop - h);
    EXPECT_EQ(Selection(), 1) << "on the border between two rows the upper one wins";
    EXPECT_EQ(Notes(), (std::vector<Note> { Notification(ELBN_SELECT), Notification(ELBN_SELECT) }));
    pmtest::advanceClock(1000);
    Click(pane, 1, 20, 2);
    EXPECT_EQ(Selection(), 1) << "below the last row nothing changes";
    EXPECT_TRUE(Notes().empty());
    pmtest::advanceClock(1000);
    Click(pane, 1, 20, RowY(3));
    // The clock has not moved since the click before, so this one counts as its double click. It
    // sends ELBN_ENTER and no second ELBN_SELECT.
    Click(pane, 1, 20, RowY(3));
    EXPECT_EQ(Selection(), 3);
    EXPECT_EQ(Notes(), (std::vector<Note> { Notification(ELBN_SELECT), Notification(ELBN_ENTER) }));
    PressButton(pane, 1, 20, RowY(3));
    MovePointer(pane, 20, RowY(1));
    EXPECT_EQ(Selection(), 1) << "a drag inside the pane follows the pointer";
    ReleaseButton(pane, 1, 20, RowY(1));
}

TEST_F(ExtListBox, HoldingTheButtonAboveThePaneWalksUpEvery50Ms)
{
    MakeList();
    Columns({ "Name" });
    Rows(40);
    for (int i = 0; i < 5; ++i)
        Scroll(WM_VSCROLL, SB_LINEDOWN);
    ASSERT_EQ(Position(vbar), 5 * h);
    // With five rows scrolled off, row 8 is third from the top. That lets the walk first move the
    // selection and the view together, then the selection alone.
    PressButton(pane, 1, 20, RowY(8));
    ASSERT_EQ(Selection(), 8);
    MovePointer(pane, 20, paneTop + 10);
    EXPECT_EQ(Selection(), 8) << "a move outside the pane does nothing by itself";
    Notes();
    for (LONG tick = 1; tick <= 9; ++tick) {
        SCOPED_TRACE(tick);
        pmtest::advanceClock(50);
        pmtest::runUntilIdle(hab);
        // Tick 1 gives row 7 and position 4h, tick 5 gives row 3 and position 0, and tick 7
        // reaches row 1. Ticks 8 and 9 find nothing above, so they change nothing and must not
        // notify, which is why seven notifications are expected for nine ticks.
        EXPECT_EQ(Selection(), std::max<LONG>(1, 8 - tick));
        EXPECT_EQ(Position(vbar), std::max<LONG>(0, 5 - tick) * h);
    }
    EXPECT_EQ(Notes().size(), 7u) << "one notification per row walked";
    ReleaseButton(pane, 1, 20, paneTop + 10);
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    Send(list, ELBM_SELECTROW, MPFROMLONG(5));
    // 500 ms would be ten steps of the walk, enough to take the selection from 5 to 1 if the timer
    // were still running.
    pmtest::advanceClock(500);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(Selection(), 5) << "releasing the button stops the walk";
}

TEST_F(ExtListBox, RowsSeparatorsAndTheSelectionArePaintedToTheirGeometry)
{
    MakeList();
    Columns({ "Name", "City" });
    Insert(-1, { "ann", "oslo" });
    Insert(-1, { "bob", "rome" });
    pmtest::runUntilIdle(hab);
    // A column is as wide as the widest of its title and its texts. Its text starts 2 pixels in,
    // and the separator follows 5 pixels after the width: for a width of 30 it is at x 37.
    const LONG w0 = std::max({ TextWidth("Name"), TextWidth("ann"), TextWidth("bob") });
    const LONG separator = 2 + w0 + 5;
    const LONG below = 5;   // a line under both rows
    EXPECT_EQ(pmtest::pixelAt(pane, separator, below), BLACK);
    EXPECT_EQ(pmtest::pixelAt(pane, separator - 1, below), WHITE);
    EXPECT_EQ(pmtest::pixelAt(pane, separator + 1, below), WHITE);
    // The strip covers y 0 to 5, six lines, and a separator one pixel wide gives one black pixel
    // on each. Two columns have a single separator, since none follows the last.
    EXPECT_EQ(InkOf(pane, BLACK, { 0, 0, paneWidth, below + 1 }).count, below + 1)
        << "under the rows only the separator";
    // The text of row 1, column 1 lies in its text box, in black.
    const LONG top1 = paneTop;
    // The text box starts 3 pixels below the top of the band and is ext high, which leaves one
    // pixel below it in a band of ext + 4. With ext 16 and a top of 140 it covers y 121 to 136.
    const RECTL box1 { 2, top1 - 3 - ext, 2 + w0, top1 - 3 };
    ControlTest::Ink ink = InkOf(pane, BLACK, box1);
    EXPECT_GT(ink.count, 5);
    EXPECT_GE(ink.left, 2);
    EXPECT_EQ(InkOf(pane, BLACK, { 0, top1 - 2, separator, top1 }).count, 0)
        << "the band's top lines stay clear";

    Send(list, ELBM_SELECTROW, MPFROMLONG(1));
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(pmtest::pixelAt(pane, 1, top1 - 1), HILITE_BACK);
    EXPECT_EQ(pmtest::pixelAt(pane, paneWidth - 1, top1 - h), HILITE_BACK);
    EXPECT_EQ(pmtest::pixelAt(pane, 1, top1 - h - 1), WHITE) << "the band is H pixels high";
    EXPECT_EQ(InkOf(pane, BLACK, box1).count, 0);
    // Comparing with the black count taken before the selection shows that the same glyph pixels
    // are drawn in another colour, not merely that some white is present.
    EXPECT_EQ(InkOf(pane, WHITE, box1).count, ink.count) << "the same text, in the highlight foreground";
    EXPECT_EQ(pmtest::pixelAt(pane, separator, top1 - 1), WHITE);
    EXPECT_EQ(pmtest::pixelAt(pane, separator, top1 - h - 1), BLACK) << "row 2's separator is left whole";
    Send(list, ELBM_SELECTROW, MPFROMLONG(2));
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(pmtest::pixelAt(pane, 1, top1 - 1), WHITE) << "the old row is redrawn plain";
    EXPECT_EQ(InkOf(pane, BLACK, box1).count, ink.count);
    EXPECT_EQ(pmtest::pixelAt(pane, separator, top1 - 1), BLACK);
    EXPECT_EQ(pmtest::pixelAt(pane, 1, top1 - h - 1), HILITE_BACK);

    // The title pane: titles on the dialog background; the list box's own lines around it.
    RECTL titleRect {};
    WinQueryWindowRect(title, &titleRect);
    EXPECT_EQ(pmtest::pixelAt(title, titleRect.xRight - 2, 1), DIALOG_BACK);
    EXPECT_GT(InkOf(title, BLACK, { 2, 2, 2 + w0, ext + 1 }).count, 5);
    RECTL whole {};
    WinQueryWindowRect(list, &whole);
    EXPECT_EQ(pmtest::pixelAt(list, 5, whole.yTop - 1), WHITE);
    // Counting down from the top edge there is one white line, then h lines, then this grey line
    // and another white one. The title and the frame lines together thus take h + 3 lines off the
    // list box's height.
    EXPECT_EQ(pmtest::pixelAt(list, 5, whole.yTop - h - 2), 0x808080u);
    EXPECT_EQ(pmtest::pixelAt(list, 5, whole.yTop - h - 3), WHITE);
}

TEST_F(ExtListBox, ASelectedRowWithNoSeparatorInViewStillHasHighlightText)
{
    MakeList();
    Columns({ "Name" });
    Insert(-1, { "ann" });
    Insert(-1, { "bob" });
    pmtest::runUntilIdle(hab);
    // Row 2's text box is row 1's moved down by h. The single column has no separator, so the
    // highlight text colour has to be set for the text itself and cannot be left over from drawing
    // a separator.
    const RECTL box2 { 2, paneTop - h - 3 - ext, 2 + TextWidth("Name"), paneTop - h - 3 };
    const LONG ink = InkOf(pane, BLACK, box2).count;
    ASSERT_GT(ink, 5);
    struct Case {
        const char* why;
        std::function<void()> select;
    };
    // The second case relies on the selection made by the first. It invalidates the whole pane, so
    // the selected row has to come out the same through ordinary painting as through the redraw
    // done on selection.
    const Case cases[] = {
        { "selected by message", [&] { Send(list, ELBM_SELECTROW, MPFROMLONG(2)); } },
        { "then repainted whole",
            [&] {
                WinInvalidateRect(pane, nullptr, FALSE);
                pmtest::runUntilIdle(hab);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        c.select();
        pmtest::runUntilIdle(hab);
        EXPECT_EQ(InkOf(pane, BLACK, box2).count, 0);
        EXPECT_EQ(InkOf(pane, WHITE, box2).count, ink);
    }
}

TEST_F(ExtListBox, AnEmptyListShowsBackgroundAndSeparatorsAndScrolledOffSeparatorsGo)
{
    MakeList(200, 120);
    // The temporary string behind the second title lives until the end of this statement, so its
    // pointer is valid for as long as Columns() is sending.
    Columns({ "Name", std::string(60, 'w').c_str(), "End" });
    pmtest::runUntilIdle(hab);
    const LONG first = 2 + TextWidth("Name") + 5;
    ControlTest::Ink black = InkOf(pane, BLACK);
    // The titles are drawn in their own pane, so the only black here is the separator, one pixel
    // on each of paneTop lines. The white count below is the rest of the pane's area.
    EXPECT_EQ(black.count, paneTop) << "one separator over the whole height; the second lies outside";
    EXPECT_EQ(black.left, first);
    EXPECT_EQ(black.right, first);
    EXPECT_EQ(InkOf(pane, WHITE).count, paneWidth * paneTop - paneTop);
    // Scrolled right past the first separator, only the second one shows.
    while (Position(hbar) <= first)
        Scroll(WM_HSCROLL, SB_LINERIGHT);
    pmtest::runUntilIdle(hab);
    // Past the first separator come 4 pixels, the width of the second title and 5 more, all
    // shifted left by the scroll position. Whether this falls inside the pane depends on the font,
    // so both outcomes are handled.
    const LONG second = first + 4 + TextWidth(std::string(60, 'w').c_str()) + 5 - Position(hbar);
    black = InkOf(pane, BLACK);
    if (second < paneWidth) {
        EXPECT_EQ(black.left, second);
        EXPECT_EQ(black.right, second);
    } else {
        EXPECT_EQ(black.count, 0);
    }
}

TEST_F(ExtListBox, DeletingTheWidestRowMovesTheSeparatorIn)
{
    MakeList();
    Columns({ "N", "City" });
    Insert(-1, { "aa", "x" });
    Insert(-1, { "wwwwwwwwww", "y" });
    Insert(-1, { "bbbb", "z" });
    Insert(-1, { "wwwwwwwwww", "y" });
    pmtest::runUntilIdle(hab);
    // The bottom three lines lie below the rows, so the leftmost black pixel there is the
    // separator and never part of a text.
    auto separatorX = [&] { return InkOf(pane, BLACK, { 0, 0, paneWidth, 3 }).left; };
    EXPECT_EQ(separatorX(), 2 + TextWidth("wwwwwwwwww") + 5);
    Send(list, ELBM_DELETEROW, MPFROMLONG(2));
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(separatorX(), 2 + TextWidth("wwwwwwwwww") + 5) << "an equally wide row remains";
    // The remaining rows are \"aa\", \"bbbb\" and the second wide one, now row 3. Without it
    // \"bbbb\" sets the width, and once that is replaced by \"c\" the wider of \"aa\" and the
    // title does.
    Send(list, ELBM_DELETEROW, MPFROMLONG(3));
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(separatorX(), 2 + TextWidth("bbbb") + 5);
    SetRow(2, { "c", "z" });
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(separatorX(), 2 + std::max(TextWidth("aa"), TextWidth("N")) + 5);
    Send(list, ELBM_DELETEALL);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(separatorX(), 2 + TextWidth("N") + 5) << "an empty list's columns are as wide as their titles";
}

TEST_F(ExtListBox, OnlyChangesThatShowRepaintTheRows)
{
    MakeList(300, 100);
    Columns({ "Name" });
    Rows(50);
    pmtest::runUntilIdle(hab);
    // The red mark is painted straight onto the pane in the top right corner of row 1's band,
    // clear of the short texts. The list box knows nothing of it, so it survives until that area
    // is repainted and its absence reveals a repaint.
    const RECTL mark { paneWidth - 6, paneTop - 4, paneWidth - 2, paneTop - 2 };
    auto markPane = [&] {
        HPS hps = WinGetPS(pane);
        RECTL r = mark;
        WinFillRect(hps, &r, CLR_RED);
        WinReleasePS(hps);
        pmtest::runUntilIdle(hab);
    };
    auto marked = [&] { return InkOf(pane, 0xFF0000, mark).count > 0; };
    markPane();
    ASSERT_TRUE(marked());
    struct Step {
        const char* why;
        std::function<void()> change;
        bool repaints;
    };
    // The steps act on one list in turn: the deletion of the widest row needs the wide one
    // appended just before it. Selecting row 2 leaves the mark alone because only that row's band
    // is redrawn. Widening or narrowing a column repaints even from below the view, since the
    // separators and the horizontal range depend on it.
    const Step steps[] = {
        { "append below the view", [&] { Insert(-1, { "row 11" }); }, false },
        { "delete below the view", [&] { Send(list, ELBM_DELETEROW, MPFROMLONG(8)); }, false },
        { "replace below the view", [&] { SetRow(7, { "row 8" }); }, false },
        { "select", [&] { Send(list, ELBM_SELECTROW, MPFROMLONG(2)); }, false },
        { "insert at the top", [&] { Insert(1, { "row 0" }); }, true },
        { "replace a row in view", [&] { SetRow(1, { "row 1" }); }, true },
        { "widen a column below the view", [&] { Insert(-1, { std::string(30, 'w') }); }, true },
        { "delete the widest row below the view", [&] { Send(list, ELBM_DELETEROW, MPFROMLONG(Count())); },
            true },
        { "a sorted insertion", [&] { Insert(ELB_SORTASCENDING, { "zzz" }); }, true },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.why);
        s.change();
        pmtest::runUntilIdle(hab);
        EXPECT_EQ(marked(), !s.repaints);
        // The mark is renewed after each step, whether it survived or not, so one step's repaint
        // cannot hide the next one's result.
        markPane();
    }
}

const DialogItemTemplate dialogItems[] = {
    { "ELBClass", "", 201, 10, 30, 120, 60, WS_VISIBLE | WS_TABSTOP | WS_GROUP, nullptr, 0, 0, nullptr },
    { WC_ENTRYFIELD, "", 202, 10, 10, 100, 10, WS_VISIBLE | WS_TABSTOP | WS_GROUP | ES_MARGIN, nullptr, 0, 0,
        nullptr },
};
const DialogTemplate listDialog { 401, "People", 10, 10, 150, 110, WS_VISIBLE | FS_DLGBORDER,
    FCF_TITLEBAR | FCF_DLGBORDER, "8.Helv", dialogItems, std::size(dialogItems) };
// A window procedure has no argument for test data, so the commands are gathered in a variable of
// the file, which the test clears before use.
std::vector<USHORT> dialogCommands;

MRESULT EXPENTRY RecordingDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND) {
        dialogCommands.push_back(SHORT1FROMMP(mp1));
        // The command is swallowed here because the default dialog procedure would dismiss the
        // dialog on WM_COMMAND, while the test still has to look at it and destroy it.
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

TEST_F(ExtListBox, TabBacktabAndEscLeaveAListBoxInADialog)
{
    ASSERT_TRUE(ResRegisterDialog(&listDialog));
    HWND dialog = WinLoadDlg(HWND_DESKTOP, owner, RecordingDlgProc, NULLHANDLE, 401, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    dialogCommands.clear();
    HWND box = WinWindowFromID(dialog, 201);
    HWND field = WinWindowFromID(dialog, 202);
    HWND rows = pmtest::findWindow(box, ELB_ID_CLIENT);
    WinSendMsg(box, ELBM_ADDCOLUMN, MPFROMP("Name"), MPVOID);
    PCSZ row[1] = { "ann" };
    WinSendMsg(box, ELBM_INSERTROW, MPFROMLONG(-1), MPFROMP(row));
    pmtest::runUntilIdle(hab);
    Click(rows, 1, 10, 3);
    ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), rows);
    PressKey(VK_TAB);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field) << "Tab moves on from the list box";
    WinSetFocus(HWND_DESKTOP, rows);
    // The dialog has just two tab stops, so going back from the first wraps to the last, the same
    // field that Tab reaches going forward.
    PressKey(VK_BACKTAB);
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field) << "Backtab wraps round to the field";
    WinSetFocus(HWND_DESKTOP, rows);
    PressKey(VK_ESC);
    EXPECT_EQ(dialogCommands, (std::vector<USHORT> { DID_CANCEL })) << "Esc reaches the dialog";
    WinDestroyWindow(dialog);
}

// Whether this build's allocator hands out null when memory runs out; the sanitizers' own do not.
bool allocationsCanFail()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    // The feature checks sit in an inner condition because a compiler without __has_feature could
    // not parse them, even behind a failed defined() in the same line.
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// Caps the process's address space at slack bytes above what it uses now, for the cap's lifetime.
struct AddressSpaceCap {
    explicit AddressSpaceCap(unsigned long slack = 32ul << 20)
    {
        // The old limits are read first, so the destructor can restore them however the scope is
        // left. Only the soft limit is lowered below; the hard one stays, so raising the soft one
        // again needs no privilege.
        getrlimit(RLIMIT_AS, &saved);
        std::ifstream statm("/proc/self/statm");
        unsigned long pages = 0;
        statm >> pages;
        rlimit capped = saved;
        // The first number in statm is the process's total size in pages. 50000 pages of 4096
        // bytes plus the default slack of 32 MiB would cap the address space at 238354432 bytes.
        capped.rlim_cur = pages * sysconf(_SC_PAGESIZE) + slack;
        setrlimit(RLIMIT_AS, &capped);
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &saved); }
    rlimit saved {};
};

TEST_F(ExtListBox, RunningOutOfMemoryLeavesTheListAsItWas)
{
    if (!allocationsCanFail())
        GTEST_SKIP() << "the sanitizers' allocators do not return null";
    MakeList();
    Columns({ "Name", "City" });
    Insert(-1, { "ann", "oslo" });
    Insert(-1, { "bob", "rome" });
    const LONG hlast = RangeLast(hbar);
    std::string huge(64u << 20, 'w');   // made before the cap; a copy of it cannot be had after
    PCSZ wideCity[2] = { "carl", huge.c_str() };
    PCSZ wideName[2] = { huge.c_str(), "x" };
    {
        AddressSpaceCap cap;
        // The first text, \"carl\", is small enough to copy, so this fails at the second column
        // with the row partly built. The next insertion fails on its first text already. Neither
        // may leave a row or a wider column behind.
        Send(list, ELBM_INSERTROW, MPFROMLONG(1), MPFROMP(wideCity));
        Send(list, ELBM_INSERTROW, MPFROMLONG(ELB_SORTASCENDING), MPFROMP(wideName));
        EXPECT_EQ(LONGFROMMR(Send(list, ELBM_SETROW, MPFROMLONG(2), MPFROMP(wideCity))), 0u);
        Send(list, ELBM_ADDCOLUMN, MPFROMP(huge.c_str()));
        EXPECT_EQ(ELBAddAllocate(2, LONG(huge.size())), nullptr);
    }
    // The cap has ended with its scope, so the queries and comparisons from here on can allocate
    // freely.
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Row(1, 2), (std::vector<std::string> { "ann", "oslo" }));
    EXPECT_EQ(Row(2, 2), (std::vector<std::string> { "bob", "rome" }));
    EXPECT_EQ(RangeLast(hbar), hlast) << "no column was added or widened";
    Insert(-1, { "cid", "riga" });
    EXPECT_EQ(Row(3, 3), (std::vector<std::string> { "cid", "riga", "" }))
        << "still two columns: a third buffer is left as it was";
}

TEST_F(ExtListBox, AFailedGrowthOfTheRowArrayLeavesTheListAsItWas)
{
    if (!allocationsCanFail())
        GTEST_SKIP() << "the sanitizers' allocators do not return null";
    // A row array this long lives in pages of its own, which must grow by a page every 512
    // rows; with no address space to spare that growth fails while a small row still finds room.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    MakeList();
    Columns({ "Name" });
    // At 8 bytes a row, as the 512 rows to a page imply, 20000 rows take 160000 bytes, which is
    // above the threshold of 131072 set here.
    constexpr LONG ROWS = 20000;
    PCSZ text[1] = { "row" };
    for (LONG i = 0; i < ROWS; ++i)
        Send(list, ELBM_INSERTROW, MPFROMLONG(-1), MPFROMP(text));
    Send(list, ELBM_SELECTROW, MPFROMLONG(ROWS));
    const LONG vlast = RangeLast(vbar);
    PCSZ last[1] = { "last" };
    Send(list, ELBM_INSERTROW, MPFROMLONG(1), MPFROMP(last));
    std::free(std::malloc(64 * 1024));   // room at the top of the heap for the small rows
    LONG before = Count(), after = 0;
    {
        AddressSpaceCap cap(0);
        // 1024 insertions are two pages' worth of rows, so the array has to ask for a new page
        // within the loop. The row count tells whether an insertion succeeded.
        for (int i = 0; i < 1024; ++i, before = after) {
            Send(list, ELBM_INSERTROW, MPFROMLONG(-1), MPFROMP(text));
            after = Count();
            if (after == before)
                break;
        }
    }
    ASSERT_EQ(after, before) << "some insertion ran out of memory";
    EXPECT_EQ(Row(1)[0], "last");
    EXPECT_EQ(Row(after)[0], "row");
    EXPECT_EQ(Selection(), ROWS);
    EXPECT_EQ(RangeLast(vbar), vlast) << "the bars still show as many rows as before";
    // With the cap gone an insertion must work again and land right after the last row, which
    // shows that the failed growth left the array and its count in agreement.
    Send(list, ELBM_INSERTROW, MPFROMLONG(-1), MPFROMP(last));
    EXPECT_EQ(Count(), after + 1);
    EXPECT_EQ(Row(after + 1)[0], "last");
}

}
