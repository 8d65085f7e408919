// NotebookTest.cpp: pages, their tabs and status texts, page windows and turning pages.
#include "ControlsFixture.h"

namespace {

// Builds notebooks page by page and checks page order, texts, the windows attached to pages and
// what the owner hears when a page is turned. InsertPage returns the id by which later messages
// name the page, or 0 when the insertion fails. A page window is attached by
// BKM_SETPAGEWINDOWHWND, and from then on the notebook places it and shows or hides it with its
// page.
ULONG InsertPage(HWND book, USHORT style, USHORT order = BKA_LAST, ULONG neighbour = 0)
{
    return LONGFROMMR(WinSendMsg(book, BKM_INSERTPAGE, MPFROMLONG(neighbour), MPFROM2SHORT(style, order)));
}

}

TEST_F(ControlTest, NotebookPagesInOrderWithTheirTexts)
{
    HWND book = Make(WC_NOTEBOOK, 40, "", 0, 10, 10, 300, 200);
    ULONG first = InsertPage(book, BKA_MAJOR | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON);
    ULONG third = InsertPage(book, BKA_MAJOR | BKA_AUTOPAGESIZE | BKA_STATUSTEXTON);
    // Inserted last but placed after the first page, so the order is first, second, third and
    // differs from the order of creation.
    ULONG second = InsertPage(book, BKA_MINOR, BKA_NEXT, first);
    ASSERT_NE(first, 0u);
    EXPECT_NE(first, second);
    EXPECT_EQ(InsertPage(book, BKA_MAJOR, BKA_NEXT, 999), 0u) << "no such neighbour";
    EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYPAGECOUNT, MPVOID, MPFROMSHORT(BKA_END))), 3u);
    EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYPAGEID, MPFROMLONG(first), MPFROM2SHORT(BKA_NEXT, 0))), second);
    EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYPAGEID, MPFROMLONG(0), MPFROM2SHORT(BKA_LAST, 0))), third);
    // The first page inserted is on top, though later ones were added and no page was turned.
    EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYPAGEID, MPFROMLONG(0), MPFROM2SHORT(BKA_TOP, 0))), first);

    EXPECT_TRUE(Send(book, BKM_SETTABTEXT, MPFROMLONG(first), MPFROMP("~General")));
    EXPECT_TRUE(Send(book, BKM_SETSTATUSLINETEXT, MPFROMLONG(first), MPFROMP("Page 1 of 2")));
    EXPECT_FALSE(Send(book, BKM_SETTABTEXT, MPFROMLONG(999), MPFROMP("x")));
    char text[32] {};
    // The query takes the buffer and its size in a BOOKTEXT and answers with the text's length, 11
    // here without the terminating zero.
    BOOKTEXT query { text, sizeof text };
    EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYSTATUSLINETEXT, MPFROMLONG(first), MPFROMP(&query))), 11u);
    EXPECT_STREQ(text, "Page 1 of 2");
    EXPECT_TRUE(Send(book, BKM_SETDIMENSIONS, MPFROM2SHORT(10, 6), MPFROMSHORT(BKA_MAJORTAB)));
    // Width and height come back packed in one value, with the width in the low word.
    EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYDIMENSIONS, MPFROMSHORT(BKA_MAJORTAB))), MAKEULONG(10, 6));
    EXPECT_TRUE(Send(book, BKM_SETNOTEBOOKCOLORS, MPFROMLONG(SYSCLR_FIELDBACKGROUND),
        MPFROMLONG(BKA_BACKGROUNDPAGECOLORINDEX)));
}

TEST_F(ControlTest, TurningPagesShowsOnlyTheTopPagesWindowAndTellsTheOwner)
{
    HWND book = Make(WC_NOTEBOOK, 40, "", 0, 10, 10, 300, 200);
    ULONG one = InsertPage(book, BKA_MAJOR | BKA_AUTOPAGESIZE);
    ULONG two = InsertPage(book, BKA_MAJOR | BKA_AUTOPAGESIZE);
    // Neither page window has WS_VISIBLE, so if one is visible below, the notebook showed it.
    HWND pageOne
        = WinCreateWindow(book, WC_STATIC, "one", SS_TEXT, 0, 0, 10, 10, book, HWND_TOP, 1, nullptr, nullptr);
    HWND pageTwo
        = WinCreateWindow(book, WC_STATIC, "two", SS_TEXT, 0, 0, 10, 10, book, HWND_TOP, 2, nullptr, nullptr);
    Send(book, BKM_SETPAGEWINDOWHWND, MPFROMLONG(one), MPFROMHWND(pageOne));
    Send(book, BKM_SETPAGEWINDOWHWND, MPFROMLONG(two), MPFROMHWND(pageTwo));
    EXPECT_TRUE(WinIsWindowVisible(pageOne));
    EXPECT_FALSE(WinIsWindowVisible(pageTwo));
    SWP pos {};
    WinQueryWindowPos(pageOne, &pos);
    EXPECT_GT(pos.cx, 150) << "sized to the page";
    EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYPAGEWINDOWHWND, MPFROMLONG(two))), pageTwo);
    // Drops the notes from building the book, so that the two counted below come from the turn
    // alone.
    Notes();

    EXPECT_TRUE(Send(book, BKM_TURNTOPAGE, MPFROMLONG(two)));
    EXPECT_FALSE(WinIsWindowVisible(pageOne));
    EXPECT_TRUE(WinIsWindowVisible(pageTwo));
    std::vector<Note> notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    // The control's id is in the low word and the notification code in the high word.
    EXPECT_EQ(notes[1].mp1, MAKEULONG(40, BKN_PAGESELECTED));

    WinSetFocus(HWND_DESKTOP, book);
    PressKey(VK_LEFT);
    EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYPAGEID, MPFROMLONG(0), MPFROM2SHORT(BKA_TOP, 0))), one);
    // Page one is on top at this moment, so deleting it must bring up page two and its window.
    EXPECT_TRUE(Send(book, BKM_DELETEPAGE, MPFROMLONG(one), MPFROMSHORT(BKA_SINGLE)));
    EXPECT_EQ(LONGFROMMR(Send(book, BKM_QUERYPAGEID, MPFROMLONG(0), MPFROM2SHORT(BKA_TOP, 0))), two);
    EXPECT_TRUE(WinIsWindowVisible(pageTwo));
}

TEST_F(ControlTest, NotebookAdoptsAPageWindowMadeElsewhere)
{
    HWND book = Make(WC_NOTEBOOK, 40, "", 0, 100, 50, 250, 200);
    ULONG page = InsertPage(book, BKA_MAJOR | BKA_AUTOPAGESIZE);
    // The owner is both parent and owner of this window. Attaching it to a page changes the parent
    // alone, which is why the two are checked apart.
    HWND window = WinCreateWindow(
        owner, WC_STATIC, "page", SS_TEXT, 0, 0, 10, 10, owner, HWND_TOP, 7, nullptr, nullptr);
    ASSERT_TRUE(Send(book, BKM_SETPAGEWINDOWHWND, MPFROMLONG(page), MPFROMHWND(window)));
    EXPECT_EQ(WinQueryWindow(window, QW_PARENT), book);
    EXPECT_EQ(WinQueryWindow(window, QW_OWNER), owner) << "its owner stays";
    RECTL pageRect {};
    Send(book, BKM_CALCPAGERECT, MPFROMP(&pageRect), MPFROMLONG(TRUE));
    SWP pos {};
    WinQueryWindowPos(window, &pos);
    // Both sides are in the notebook's coordinates, because a window's position is relative to its
    // parent and that is now the book.
    EXPECT_EQ(pos.x, pageRect.xLeft);
    EXPECT_EQ(pos.y, pageRect.yBottom);
    EXPECT_TRUE(WinIsWindowVisible(window));
    pmtest::runUntilIdle(hab);
    POINTL inOwner { pos.x + 2, pos.y + 2 };
    // The book starts at x = 100 in the owner, so a mapped point beyond 100 lies inside the book.
    WinMapWindowPoints(book, owner, &inOwner, 1);
    EXPECT_GT(inOwner.x, 100) << "on the notebook's page, not at the owner's corner";
    WinDestroyWindow(book);
    // As a child of the book the window is destroyed with it, even though its owner lives on.
    EXPECT_FALSE(WinIsWindow(hab, window));
}
