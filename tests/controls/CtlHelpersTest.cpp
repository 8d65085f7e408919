// CtlHelpersTest.cpp: the menu, MLE, notebook and spin button helpers, each against the real
// standard control on a headless desktop.
#include "ControlsFixture.h"
#include "vlctrls.h"

#include <cstring>
#include <string>

namespace {

// TRUE makes the search go down into submenus, and the full mask returns every attribute bit, so a
// helper that changes a bit too many is noticed.
USHORT Attributes(HWND menu, USHORT id)
{
    return SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE), MPFROMSHORT(0xffff)));
}

std::string ItemText(HWND menu, USHORT id)
{
    char text[64] {};
    WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(id, sizeof text), MPFROMP(text));
    return text;
}

}

TEST_F(ControlTest, MenuHelpersBuildAPopupWithItemsASeparatorAndACascade)
{
    HWND popup = CtlMenuCreatePopup(owner, 1000);
    ASSERT_NE(popup, NULLHANDLE);
    EXPECT_EQ(WinQueryWindow(popup, QW_PARENT), owner);
    EXPECT_EQ(WinQueryWindow(popup, QW_OWNER), owner);
    EXPECT_EQ(WinQueryWindowUShort(popup, QWS_ID), 1000);
    EXPECT_FALSE(WinIsWindowVisible(popup));

    // The insert helpers return the position of the new item: 0 for "one" and 1 for the separator.
    // The submenu then takes position 2, which makes the count of 3 below, and its own items start
    // again at 0.
    EXPECT_EQ(CtlMenuInsertItem(popup, 1, "one"), 0);
    EXPECT_EQ(CtlMenuInsertSeparator(popup), 1);
    HWND more = CtlMenuInsertSubmenu(popup, 10, "More");
    ASSERT_NE(more, NULLHANDLE);
    EXPECT_EQ(CtlMenuInsertItem(more, 11, "eleven"), 0);
    EXPECT_EQ(CtlMenuInsertItem(more, 12, "twelve"), 1);
    EXPECT_EQ(WinQueryWindow(more, QW_PARENT), popup);
    EXPECT_EQ(LONGFROMMR(WinSendMsg(popup, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 3u);
    EXPECT_EQ(ItemText(popup, 1), "one");
    EXPECT_EQ(ItemText(popup, 10), "More");
    MENUITEM item {};
    // FALSE keeps the query to the popup itself, so the item found is the one that holds the
    // submenu.
    ASSERT_TRUE(WinSendMsg(popup, MM_QUERYITEM, MPFROM2SHORT(10, FALSE), MPFROMP(&item)));
    EXPECT_EQ(item.afStyle, MIS_SUBMENU | MIS_TEXT);
    EXPECT_EQ(item.hwndSubMenu, more);
    // The separator at position 1 has the id 0.
    ASSERT_EQ(SHORT1FROMMR(WinSendMsg(popup, MM_ITEMIDFROMPOSITION, MPFROMSHORT(1), MPVOID)), 0);

    // The cascade style goes on the submenu window and not on the popup, and item 12 becomes its
    // default.
    EXPECT_TRUE(CtlMenuCascadeSubmenu(popup, 10, 12));
    EXPECT_TRUE(WinQueryWindowULong(more, QWL_STYLE) & MS_CONDITIONALCASCADE);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(more, MM_QUERYDEFAULTITEMID, MPVOID, MPVOID)), 12);
    // Taken before the two refused calls, to show that a failure leaves the popup's style alone.
    ULONG popupStyle = WinQueryWindowULong(popup, QWL_STYLE);
    EXPECT_FALSE(CtlMenuCascadeSubmenu(popup, 99, 1)) << "no such item";
    EXPECT_FALSE(CtlMenuCascadeSubmenu(popup, 1, 1)) << "an item without a submenu";
    EXPECT_EQ(WinQueryWindowULong(popup, QWL_STYLE), popupStyle);
}

TEST_F(ControlTest, MenuAttributeHelpersChangeOneBitAndFindItemsInSubmenus)
{
    HWND popup = CtlMenuCreatePopup(owner, 1000);
    HWND more = CtlMenuInsertSubmenu(popup, 10, "More");
    CtlMenuInsertItem(more, 11, "eleven");
    // A bit that none of the helpers deals with is set first. It has to survive each step, which
    // shows that they change their own bit and do not write the whole attribute word.
    WinSendMsg(popup, MM_SETITEMATTR, MPFROM2SHORT(11, TRUE), MPFROM2SHORT(MIA_FRAMED, MIA_FRAMED));

    struct Case {
        const char* why;
        BOOL (*change)(HWND, USHORT);
        USHORT want;
        BYTE wantChecked;
    };
    // The cases run in order on one item and each starts from the state the last one left, so they
    // can't be reordered: checked, then disabled as well, then enabled again, then unchecked. The
    // value 0x100 has a low byte of 0, so a helper that looked at that byte alone would disable
    // the item.
    const Case cases[] = {
        { "checked, through the parent menu", CtlMenuCheckItem, MIA_FRAMED | MIA_CHECKED, TRUE },
        { "disabled, still checked", [](HWND m, USHORT id) { return CtlMenuEnableItem(m, id, 0); },
            MIA_FRAMED | MIA_CHECKED | MIA_DISABLED, TRUE },
        { "any nonzero value enables", [](HWND m, USHORT id) { return CtlMenuEnableItem(m, id, 0x100); },
            MIA_FRAMED | MIA_CHECKED, TRUE },
        { "unchecked", CtlMenuUncheckItem, MIA_FRAMED, FALSE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Item 11 is in the submenu, but the helpers are given the popup and must find it from
        // there.
        EXPECT_TRUE(c.change(popup, 11));
        EXPECT_EQ(Attributes(popup, 11), c.want);
        EXPECT_EQ(CtlMenuQueryItemChecked(popup, 11), c.wantChecked) << "exactly TRUE or FALSE";
    }
    // An unknown id fails the change and reads as not checked.
    EXPECT_FALSE(CtlMenuCheckItem(popup, 99));
    EXPECT_EQ(CtlMenuQueryItemChecked(popup, 99), FALSE);
}

struct MleHelperTest : ControlTest {
    void SetUp() override
    {
        ControlTest::SetUp();
        mle = Make(WC_MLE, 20, "", MLS_BORDER, 10, 10, 300, 120);
    }
    // Copies the exported text and gives the buffer back, so that each call ends without one. A
    // null result is recorded as a failure and replaced by a marker, because a std::string must
    // not be built from a null pointer.
    std::string Export()
    {
        PSZ text = CtlMLEExportText(owner, 20);
        EXPECT_NE(text, nullptr);
        std::string got = text ? text : "(null)";
        CtlMLEFreeText(text);
        return got;
    }
    HWND mle = NULLHANDLE;
};

TEST_F(MleHelperTest, ImportGoesInFrontOfTheOldText)
{
    CtlMLEImportText(owner, 20, "old");
    // The CR LF reads back as a single LF and counts as one character, so "new", the break and
    // "old" make 7, which is where the full selection below ends.
    CtlMLEImportText(owner, 20, "new\r\n");
    EXPECT_EQ(pmtest::windowText(mle), "new\nold");
    EXPECT_TRUE(CtlMLESelectAll(owner, 20));
    EXPECT_EQ(LONGFROMMR(Send(mle, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MINSEL))), 0u);
    EXPECT_EQ(LONGFROMMR(Send(mle, MLM_QUERYSEL, MPFROMSHORT(MLFQS_MAXSEL))), 7u);
}

TEST_F(MleHelperTest, ExportKeepsEveryLineBreakAndRoundTrips)
{
    struct Case {
        const char* why;
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        { "an empty field gives just the NUL", "", "" },
        { "three lines", "one\r\ntwo\r\nthree", "one\r\ntwo\r\nthree" },
        { "a break that ends the text", "last\r\n", "last\r\n" },
        { "empty lines", "\r\n\r\nx", "\r\n\r\nx" },
        { "bare LF breaks come out as CR LF", "a\nb", "a\r\nb" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // An import adds to what is there, so the field must be emptied before each one or the
        // texts would pile up.
        WinSetWindowText(mle, "");
        CtlMLEImportText(owner, 20, c.text);
        std::string exported = Export();
        EXPECT_EQ(exported, c.want);
        WinSetWindowText(mle, "");
        // Feeds the export back in. The bare LF case shows why the wanted text is compared again:
        // "a\nb" comes out as "a\r\nb" and must then stay that way.
        CtlMLEImportText(owner, 20, exported.c_str());
        EXPECT_EQ(Export(), c.want) << "what was exported imports as it was";
    }
}

TEST_F(MleHelperTest, WrappedLinesExportWithoutBreaksOfTheirOwn)
{
    HWND narrow = Make(WC_MLE, 21, "", MLS_WORDWRAP, 10, 140, 60, 100);
    const char* text = "words that wrap in a narrow field\r\nand a second line";
    CtlMLEImportText(owner, 21, text);
    // The text has one break and so two lines of its own. More than three lines in the field prove
    // that it really wrapped, without which the comparison below would show nothing.
    ASSERT_GT(LONGFROMMR(Send(narrow, MLM_QUERYLINECOUNT)), 3u) << "the field wraps the text";
    PSZ exported = CtlMLEExportText(owner, 21);
    ASSERT_NE(exported, nullptr);
    EXPECT_STREQ(exported, text);
    CtlMLEFreeText(exported);
}

TEST_F(MleHelperTest, NoFieldNoTextAndNoBufferLeftBehind)
{
    // An unknown id gives a null pointer, and freeing a null pointer has to be harmless, so
    // callers may pass on the result unchecked.
    EXPECT_EQ(CtlMLEExportText(owner, 99), nullptr);
    CtlMLEFreeText(nullptr);
    CtlMLEImportText(owner, 20, "kept");
    PSZ text = CtlMLEExportText(owner, 20);
    CtlMLEFreeText(text);
    // The freed buffer is not the field's any more: an export without a new one writes nothing.
    IPT from = 0;
    // The four characters of "kept" are asked for, so there is text to export and the zero can
    // only come from the lack of a buffer.
    ULONG count = 4;
    EXPECT_EQ(LONGFROMMR(Send(mle, MLM_EXPORT, MPFROMP(&from), MPFROMP(&count))), 0u);
}

TEST_F(ControlTest, SpinButtonValueReplacesTextThatIsNoValue)
{
    HWND spin = Make(WC_SPINBUTTON, 30, "", SPBS_NUMERICONLY | SPBS_MASTER, 10, 10, 80, 20);
    // The upper limit comes first, so the range is 0 to 100.
    Send(spin, SPBM_SETLIMITS, MPFROMLONG(100), MPFROMLONG(0));
    Send(spin, SPBM_SETCURRENTVALUE, MPFROMLONG(42));
    EXPECT_EQ(CtlSBGetValue(owner, 30), 42);
    WinSetFocus(HWND_DESKTOP, spin);
    // Three backspaces are more than "42" needs, so the field is surely empty before "250" is
    // typed. That is above the upper limit, so the helper returns 100 and also puts it into the
    // field.
    for (int i = 0; i < 3; ++i)
        PressKey(VK_BACKSPACE, 8);
    for (char c : std::string("250"))
        PressKey(0, static_cast<UCHAR>(c));
    EXPECT_EQ(CtlSBGetValue(owner, 30), 100) << "the nearest limit";
    EXPECT_EQ(pmtest::windowText(spin), "100");
}

namespace {

constexpr ULONG PAGE_TEMPLATE = 301;
const DialogItemTemplate pageItems[] = {
    { WC_STATIC, "Page text", 3011, 4, 4, 80, 10, SS_TEXT, nullptr, 0, 0, nullptr },
};
const DialogTemplate pageDialog { PAGE_TEMPLATE, "", 0, 0, 120, 60, 0, 0, "8.Helv", pageItems, 1 };

// Counts the page dialogs that were created. It outlives a single test, so SetUp sets it back to
// 0.
int initDialogs = 0;
MRESULT EXPENTRY PageProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_INITDLG)
        ++initDialogs;
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

struct NotebookHelperTest : ControlTest {
    void SetUp() override
    {
        ControlTest::SetUp();
        // The page dialogs are made from this template, so it has to be registered before
        // NBSetupPage is called.
        ASSERT_TRUE(ResRegisterDialog(&pageDialog));
        book = Make(WC_NOTEBOOK, 40, "", 0, 10, 10, 360, 260);
        initDialogs = 0;
    }
    // The page id and the dialog handle stay zero here; NBSetupPage fills them in.
    NBPAGEINFO Page(PCSZ tab, PCSZ status, USHORT kind)
    {
        NBPAGEINFO page {};
        page.pageProc = PageProc;
        page.statusText = const_cast<PSZ>(status);
        page.tabText = const_cast<PSZ>(tab);
        page.templateId = PAGE_TEMPLATE;
        page.tabKind = kind;
        return page;
    }
    // The width and height of a tab text in the owner's font.
    SIZEL TextSize(PCSZ text)
    {
        // The owner's presentation space is used so that the expected size is measured in the same
        // font as the tabs.
        HPS hps = WinGetPS(owner);
        POINTL box[TXTBOX_COUNT] {};
        GpiQueryTextBox(hps, static_cast<LONG>(std::strlen(text)), const_cast<PCH>(text), TXTBOX_COUNT, box);
        WinReleasePS(hps);
        return { box[TXTBOX_TOPRIGHT].x - box[TXTBOX_TOPLEFT].x,
            box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y };
    }
    // The result packs the width into the low word and the height into the high word.
    ULONG Dimensions(USHORT which) { return LONGFROMMR(Send(book, BKM_QUERYDIMENSIONS, MPFROMSHORT(which))); }
    HWND book = NULLHANDLE;
};

// The tab text and the status line are queried with the same BOOKTEXT structure, so the message
// alone selects which one is read.
std::string PageText(HWND book, ULONG msg, ULONG pageId)
{
    char text[64] {};
    BOOKTEXT query { text, sizeof text };
    WinSendMsg(book, msg, MPFROMLONG(pageId), MPFROMP(&query));
    return text;
}

}

TEST_F(NotebookHelperTest, SetupPageInsertsEachPageAtTheEndWithItsDialog)
{
    NBPAGEINFO pages[] = {
        Page("~General", "Page 1 of 3", BKA_MAJOR),
        Page("Details", "Page 2 of 3", BKA_MINOR),
        Page("~Advanced", "Page 3 of 3", BKA_MAJOR),
    };
    NBINFO info { pages, 3, 40 };
    for (USHORT i = 0; i < 3; ++i)
        EXPECT_TRUE(NBSetupPage(&info, owner, i));
    EXPECT_EQ(initDialogs, 3);
    // The order is read from the notebook itself, from its first page on and then by BKA_NEXT, and
    // compared with the ids the helper stored in the table.
    ULONG expectedId = LONGFROMMR(Send(book, BKM_QUERYPAGEID, MPFROMLONG(0), MPFROM2SHORT(BKA_FIRST, 0)));
    for (const NBPAGEINFO& page : pages) {
        SCOPED_TRACE(page.tabText);
        EXPECT_EQ(page.pageId, expectedId) << "in table order";
        // The helper adds two bits to the page's own kind: the dialog is sized with the page, and
        // the status line is shown.
        EXPECT_EQ(SHORT1FROMMR(Send(book, BKM_QUERYPAGESTYLE, MPFROMLONG(page.pageId))),
            page.tabKind | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON);
        EXPECT_EQ(PageText(book, BKM_QUERYTABTEXT, page.pageId), page.tabText);
        EXPECT_EQ(PageText(book, BKM_QUERYSTATUSLINETEXT, page.pageId), page.statusText);
        ASSERT_NE(page.pageDialog, NULLHANDLE);
        EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(page.pageId))), page.pageDialog);
        // Owner and parent differ on purpose: the dialog sits inside the notebook, while its owner
        // is still the window given to the helper.
        EXPECT_EQ(WinQueryWindow(page.pageDialog, QW_OWNER), owner);
        EXPECT_EQ(WinQueryWindow(page.pageDialog, QW_PARENT), book) << "the notebook adopts it";
        expectedId
            = LONGFROMMR(Send(book, BKM_QUERYPAGEID, MPFROMLONG(page.pageId), MPFROM2SHORT(BKA_NEXT, 0)));
    }
    EXPECT_TRUE(WinIsWindowVisible(pages[0].pageDialog)) << "the first page is on top";
    EXPECT_FALSE(WinIsWindowVisible(pages[1].pageDialog));

    EXPECT_FALSE(NBSetupPage(&info, owner, 3)) << "one past the table";
    // Read as a signed 16-bit value this index would be -1 and pass a plain comparison with the
    // page count.
    EXPECT_FALSE(NBSetupPage(&info, owner, 0xffff));
    EXPECT_FALSE(NBSetupPage(nullptr, owner, 0));
    // The count says three pages but there is no table, so the count alone must not be relied on.
    NBINFO none { nullptr, 3, 40 };
    EXPECT_FALSE(NBSetupPage(&none, owner, 0));
    EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYPAGECOUNT, MPVOID, MPFROMSHORT(BKA_END))), 3u);
    EXPECT_EQ(initDialogs, 3) << "no dialog for a refused page";
}

TEST_F(NotebookHelperTest, TabDimensionsFitTheLargestTextsOfEachKind)
{
    NBPAGEINFO pages[] = {
        Page("General", "", BKA_MAJOR),
        Page("Much longer", "", BKA_MAJOR),
        Page("Detail", "", BKA_MINOR),
        Page("Other kind", "", 0),
    };
    NBINFO info { pages, 4, 40 };
    EXPECT_EQ(NBSetTabDimensions(&info, owner), 1);
    SIZEL major = TextSize("Much longer");
    SIZEL minor = TextSize("Other kind");
    ASSERT_GT(major.cx, TextSize("General").cx);
    // Each size is the widest text of the kind plus 10 across and 6 up. For the minor tabs that is
    // "Other kind", whose kind is 0, and not "Detail".
    EXPECT_EQ(Dimensions(BKA_MAJORTAB), MAKEULONG(major.cx + 10, major.cy + 6));
    EXPECT_EQ(Dimensions(BKA_MINORTAB), MAKEULONG(minor.cx + 10, minor.cy + 6)) << "any other kind is minor";

    // Starts at the third entry, which leaves the two pages that are not major. With no major text
    // to measure only the margins remain, and they replace the major size set by the call before.
    NBINFO minorOnly { pages + 2, 2, 40 };
    EXPECT_EQ(NBSetTabDimensions(&minorOnly, owner), 1);
    EXPECT_EQ(Dimensions(BKA_MAJORTAB), MAKEULONG(10, 6)) << "no major tabs";
    EXPECT_EQ(NBSetTabDimensions(nullptr, owner), 0);
}
