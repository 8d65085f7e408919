// WindowTest.cpp: creating and destroying windows, the tree, window words, positions and text.
#include "PmFixture.h"

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Holds a copy of the text, because the structure that WM_CREATE points to belongs to the creation
// call.
std::string createdText;

MRESULT EXPENTRY RefusingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    // Handled before RecorderProc, so the refused window's own WM_CREATE is not recorded.
    if (msg == WM_CREATE) {
        createdText = static_cast<const CREATESTRUCT*>(mp2)->pszText;
        // Gives the refused window a child, so that the refusal has something to clean up.
        WinCreateWindow(hwnd, "Recorder", "", 0, 0, 0, 1, 1, hwnd, HWND_TOP, 9, nullptr, nullptr);
        // A non-zero answer to WM_CREATE makes the creation fail.
        return MRFROMSHORT(TRUE);
    }
    return RecorderProc(hwnd, msg, mp1, mp2);
}

}

TEST_F(PmThread, CreationPassesTheTextAndANonZeroResultRefusesIt)
{
    ASSERT_TRUE(WinRegisterClass(hab, "Refusing", RefusingProc, 0, 0));
    HWND refused = WinCreateWindow(
        HWND_DESKTOP, "Refusing", "hello", 0, 0, 0, 5, 5, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    EXPECT_EQ(refused, NULLHANDLE);
    EXPECT_EQ(createdText, "hello");
    // The refused window got no WM_DESTROY; the child it made on the way did.
    std::vector<Recorded> got = RecordedMessages();
    // Both entries are the child's. A WM_DESTROY to the refused window would have gone through
    // RecorderProc and made a third.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg, ULONG(WM_CREATE));
    EXPECT_EQ(got[1].msg, ULONG(WM_DESTROY));
    EXPECT_EQ(
        WinCreateWindow(HWND_DESKTOP, "NoSuchClass", "", 0, 0, 0, 1, 1, 0, HWND_TOP, 0, nullptr, nullptr),
        NULLHANDLE);
    // An unknown class gives no handle and sets this error code.
    EXPECT_EQ(WinGetLastError(hab) & 0xffff, ULONG(PMERR_INVALID_CLASS));
}

TEST_F(PmThread, DestroyingAWindowDestroysItsChildrenAndKillsTheirHandles)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND child = MakeChild(frame, 5, 0, 0, 10, 10);
    HWND grandchild = MakeChild(child, 6, 0, 0, 5, 5);
    // Drops the messages from creation, so that the destruction is judged by itself.
    ClearRecorded();
    ASSERT_TRUE(WinDestroyWindow(frame));
    std::vector<Recorded> got = RecordedMessages();
    std::vector<HWND> destroyed;
    for (const Recorded& r : got) {
        // The order of WM_DESTROY is what counts here; other messages on the way do not matter.
        if (r.msg == WM_DESTROY)
            destroyed.push_back(r.hwnd);
    }
    EXPECT_EQ(destroyed, (std::vector<HWND> { frame, child, grandchild }));   // parents first
    for (HWND hwnd : { frame, child, grandchild }) {
        EXPECT_FALSE(WinIsWindow(hab, hwnd));
        // A dead handle gives a plain 0 as the style, so it takes the error to tell this from a
        // real zero.
        EXPECT_EQ(WinQueryWindowULong(hwnd, QWL_STYLE), 0u);
        EXPECT_EQ(WinGetLastError(hab) & 0xffff, ULONG(PMERR_INVALID_HWND));
    }
    // A new window never gets a dead window's handle back.
    HWND next = MakeFrame(0, 0, 1, 1);
    EXPECT_NE(next, frame);
    EXPECT_NE(next, child);
}

// Four windows show parent, owner and z-order apart from each other. From the top, the frame's
// children are high, low and bottom, with the ids 8, 7 and 7.
TEST_F(PmThread, TreeQueriesFollowParentOwnerIdsAndZOrder)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND owner = MakeFrame(0, 0, 10, 10);
    HWND low = MakeChild(frame, 7, 0, 0, 10, 10);
    // Parent and owner differ here, so a query that mixed them up would be caught.
    HWND high = WinCreateWindow(
        frame, "Recorder", "", WS_VISIBLE, 0, 0, 10, 10, owner, HWND_TOP, 8, nullptr, nullptr);
    // HWND_BOTTOM puts it below the others although it is made last. It shares id 7 with low, for
    // the lookup by id further down.
    HWND bottom
        = WinCreateWindow(frame, "Recorder", "", 0, 0, 0, 1, 1, NULLHANDLE, HWND_BOTTOM, 7, nullptr, nullptr);
    HWND object = WinCreateWindow(
        HWND_OBJECT, "Recorder", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);

    EXPECT_EQ(WinQueryWindow(high, QW_PARENT), frame);
    EXPECT_EQ(WinQueryWindow(frame, QW_PARENT), HWND_DESKTOP);
    EXPECT_EQ(WinQueryWindow(object, QW_PARENT), HWND_OBJECT);
    EXPECT_EQ(WinQueryWindow(high, QW_OWNER), owner);
    EXPECT_EQ(WinQueryWindow(low, QW_OWNER), frame);
    EXPECT_EQ(WinQueryWindow(frame, QW_TOP), high);
    EXPECT_EQ(WinQueryWindow(frame, QW_BOTTOM), bottom);
    EXPECT_EQ(WinQueryWindow(high, QW_NEXT), low);
    EXPECT_EQ(WinWindowFromID(frame, 8), high);
    EXPECT_EQ(WinWindowFromID(frame, 7), low);   // the higher of two with the same id
    EXPECT_EQ(WinWindowFromID(frame, 99), NULLHANDLE);
    EXPECT_EQ(WinQueryWindowUShort(high, QWS_ID), 8);
    EXPECT_EQ(WinQueryAnchorBlock(high), hab);
    // SWP_ZORDER alone makes the zeros for position and size count for nothing.
    ASSERT_TRUE(WinSetWindowPos(low, HWND_TOP, 0, 0, 0, 0, SWP_ZORDER));
    EXPECT_EQ(WinQueryWindow(frame, QW_TOP), low);
    ASSERT_TRUE(WinDestroyWindow(owner));
    EXPECT_EQ(WinQueryWindow(high, QW_OWNER), NULLHANDLE);   // a dead owner is no owner
}

// The item moves from one child of the frame to the other, and the refusals after that must leave
// the tree as it is.
TEST_F(PmThread, SetParentMovesAChildUnderAnotherParentOfItsFrame)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND left = MakeChild(frame, 1, 0, 0, 40, 40);
    HWND right = MakeChild(frame, 2, 50, 50, 40, 40);
    HWND item = MakeChild(left, 3, 5, 5, 10, 10);
    HWND grandchild = MakeChild(item, 4, 0, 0, 5, 5);
    ASSERT_TRUE(WinSetParent(item, right, TRUE));
    EXPECT_EQ(WinQueryWindow(item, QW_PARENT), right);
    EXPECT_EQ(WinWindowFromID(right, 3), item);
    EXPECT_EQ(WinWindowFromID(left, 3), NULLHANDLE);
    // A moved window goes to the top of its new parent's children.
    EXPECT_EQ(WinQueryWindow(right, QW_TOP), item);
    POINTL corner { 0, 0 };
    // The item keeps its place (5, 5) within its parent, and the new parent stands at (50, 50), so
    // its corner is at 55 in the frame. Under the old parent it was at 5.
    WinMapWindowPoints(item, frame, &corner, 1);
    EXPECT_EQ(corner.x, 55) << "the same rectangle, in the new parent";
    EXPECT_EQ(corner.y, 55);
    EXPECT_TRUE(WinSetParent(item, right, TRUE)) << "already there";

    struct Case {
        const char* why;
        HWND hwnd;
        HWND parent;
        ULONG wantError;
    };
    // The first two would make a loop in the tree. The next two would turn a child into a
    // top-level window or the other way round. The last names a parent that does not exist.
    const Case refused[] = {
        { "under itself", item, item, PMERR_PARAMETER_OUT_OF_RANGE },
        { "under its own child", item, grandchild, PMERR_PARAMETER_OUT_OF_RANGE },
        { "a child onto the desktop", item, HWND_DESKTOP, PMERR_PARAMETER_OUT_OF_RANGE },
        { "a frame into a window", frame, left, PMERR_PARAMETER_OUT_OF_RANGE },
        { "no such parent", item, 0x7777, PMERR_INVALID_HWND },
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(WinSetParent(c.hwnd, c.parent, FALSE));
        EXPECT_EQ(WinGetLastError(hab) & 0xffff, c.wantError);
    }
    // The five refusals have moved nothing.
    EXPECT_EQ(WinQueryWindow(item, QW_PARENT), right);
    EXPECT_EQ(WinQueryWindow(frame, QW_PARENT), HWND_DESKTOP);
    ASSERT_TRUE(WinDestroyWindow(right));
    EXPECT_FALSE(WinIsWindow(hab, item)) << "it goes with its new parent";
    EXPECT_TRUE(WinIsWindow(hab, left));
}

TEST_F(PmThread, WindowWordsKeepPointersWholeAndCheckTheirRange)
{
    HWND hwnd = MakeFrame(0, 0, 10, 10);   // the class has 8 bytes of words
    int anything = 0;
    // A pointer goes in whole at index 0, although bytes 4 to 7 of the words are written
    // separately below.
    EXPECT_TRUE(WinSetWindowPtr(hwnd, 0, &anything));
    EXPECT_EQ(WinQueryWindowPtr(hwnd, 0), &anything);
    EXPECT_TRUE(WinSetWindowULong(hwnd, 4, 0xdeadbeef));
    EXPECT_EQ(WinQueryWindowULong(hwnd, 4), 0xdeadbeefu);
    EXPECT_TRUE(WinSetWindowUShort(hwnd, 6, 0x1234));
    EXPECT_EQ(WinQueryWindowUShort(hwnd, 6), 0x1234);
    // The 16 bits at index 6 are the upper half of the 32 bits at index 4, so 0xdeadbeef becomes
    // 0x1234beef.
    EXPECT_EQ(WinQueryWindowULong(hwnd, 4), 0x1234beefu);
    // The writes at 4 and 6 have not touched the pointer, so it is not kept in those same bytes.
    EXPECT_EQ(WinQueryWindowPtr(hwnd, 0), &anything);

    struct Case {
        const char* why;
        LONG index;
    };
    // A ULONG takes 4 bytes, so with 8 bytes of words index 4 is the last that fits. Index 6 would
    // need bytes 6 to 9.
    for (const Case& c :
        { Case { "past the end", 8 }, Case { "straddling the end", 6 }, Case { "negative", -7 } }) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(WinSetWindowULong(hwnd, c.index, 1));
        EXPECT_EQ(WinGetLastError(hab) & 0xffff, ULONG(PMERR_PARAMETER_OUT_OF_RANGE));
    }
    // QWL_STYLE is a negative index as well, but one with a meaning, so it is not the sign alone
    // that refuses -7.
    EXPECT_TRUE(WinSetWindowULong(hwnd, QWL_STYLE, WS_VISIBLE | 0x44));
    EXPECT_EQ(WinQueryWindowULong(hwnd, QWL_STYLE), WS_VISIBLE | 0x44);
    // Just the bits in the mask 0x44 change: 0x40 is given and stays set, 0x04 is not given and
    // goes off. WS_VISIBLE lies outside the mask and is kept.
    EXPECT_TRUE(WinSetWindowBits(hwnd, QWL_STYLE, 0x40, 0x40 | 0x04));
    EXPECT_EQ(WinQueryWindowULong(hwnd, QWL_STYLE), WS_VISIBLE | 0x40);
}

TEST_F(PmThread, PositionChangesReportSizeAndVisibility)
{
    HWND frame = MakeFrame(10, 20, 100, 50);
    HWND child = MakeChild(frame, 1, 5, 6, 30, 40);
    ClearRecorded();
    ASSERT_TRUE(WinSetWindowPos(child, NULLHANDLE, 7, 8, 60, 70, SWP_MOVE | SWP_SIZE));
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(child, &swp));
    EXPECT_EQ((std::vector<LONG> { swp.x, swp.y, swp.cx, swp.cy }), (std::vector<LONG> { 7, 8, 60, 70 }));
    RECTL rect;
    ASSERT_TRUE(WinQueryWindowRect(child, &rect));
    // A window's own rectangle starts at 0, 0, whatever its position, so just the new size shows
    // in it.
    EXPECT_EQ((std::vector<LONG> { rect.xLeft, rect.yBottom, rect.xRight, rect.yTop }),
        (std::vector<LONG> { 0, 0, 60, 70 }));
    std::vector<Recorded> got = RecordedMessages();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].msg, ULONG(WM_SIZE));
    // WM_SIZE carries the old size in mp1 and the new one in mp2, with the width in the low word
    // and the height in the high word.
    EXPECT_EQ(LONGFROMMP(got[0].mp1), MAKEULONG(30, 40));
    EXPECT_EQ(LONGFROMMP(got[0].mp2), MAKEULONG(60, 70));

    ClearRecorded();
    ASSERT_TRUE(WinShowWindow(frame, FALSE));
    EXPECT_FALSE(WinIsWindowVisible(child));   // its parent is hidden
    EXPECT_EQ(RecordedNumbers(frame, WM_SHOW, WM_SHOW).size(), 1u);
    ASSERT_TRUE(WinShowWindow(frame, TRUE));
    // Hiding the frame did not change the child's own state, so showing the frame brings the child
    // back.
    EXPECT_TRUE(WinIsWindowVisible(child));

    ASSERT_TRUE(WinEnableWindow(child, FALSE));
    EXPECT_FALSE(WinIsWindowEnabled(child));
    // Disabling goes to the window named and not up to its parent.
    EXPECT_TRUE(WinIsWindowEnabled(frame));
    EXPECT_EQ(RecordedNumbers(child, WM_ENABLE, WM_ENABLE).size(), 1u);

    POINTL points[] = { { 1, 2 } };
    ASSERT_TRUE(WinMapWindowPoints(child, HWND_DESKTOP, points, 1));
    // The positions add up on the way to the desktop: frame 10, child 7 and point 1 give 18, and
    // upwards 20, 8 and 2 give 30.
    EXPECT_EQ(points[0].x, 10 + 7 + 1);
    EXPECT_EQ(points[0].y, 20 + 8 + 2);
}

TEST_F(PmThread, WindowTextGoesThroughTheWindowParameterMessages)
{
    HWND hwnd = MakeFrame(0, 0, 10, 10);
    ASSERT_TRUE(WinSetWindowText(hwnd, "Status Log"));
    EXPECT_EQ(pmtest::windowText(hwnd), "Status Log");
    // The length leaves out the terminating zero; a space counts like any other character.
    EXPECT_EQ(WinQueryWindowTextLength(hwnd), 10);
    char small[5];
    EXPECT_EQ(WinQueryWindowText(hwnd, sizeof small, small), 4);   // cut to the buffer, terminated
    EXPECT_STREQ(small, "Stat");
    // One message for one change: reading the text and its length sends no WM_SETWINDOWPARAMS.
    EXPECT_EQ(RecordedNumbers(hwnd, WM_SETWINDOWPARAMS, WM_SETWINDOWPARAMS).size(), 1u);
}

TEST_F(PmThread, ClassInfoTellsWhatWasRegistered)
{
    CLASSINFO info {};
    ASSERT_TRUE(WinQueryClassInfo(hab, "Recorder", &info));
    EXPECT_EQ(info.pfnWindowProc, RecorderProc);
    EXPECT_EQ(info.cbWindowData, 8u);
    // Registering a name again replaces the class, so the style and the 12 bytes take the place of
    // what SetUp gave.
    ASSERT_TRUE(WinRegisterClass(hab, "Recorder", RecorderProc, CS_SIZEREDRAW, 12));
    ASSERT_TRUE(WinQueryClassInfo(hab, "Recorder", &info));
    EXPECT_EQ(info.flClassStyle, ULONG(CS_SIZEREDRAW));
    EXPECT_EQ(info.cbWindowData, 12u);
    // The frame class is there although the fixture does not register it.
    EXPECT_TRUE(WinQueryClassInfo(hab, WC_FRAME, &info));
    EXPECT_FALSE(WinQueryClassInfo(hab, "NoSuchClass", &info));
    EXPECT_EQ(WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL), 16);
}

TEST_F(PmThread, TheDisplaysUserMovesAndClosesFramesThroughTheirThread)
{
    HWND frame = MakeFrame(10, 10, 100, 50);
    pmtest::runUntilIdle(hab);
    ClearRecorded();
    pmtest::moveFrameAsUser(frame, 30, 40, 120, 50);
    // The user's move is checked after the frame's thread has handled its messages, since it is
    // that thread which carries it out.
    pmtest::runUntilIdle(hab);
    SWP swp;
    ASSERT_TRUE(WinQueryWindowPos(frame, &swp));
    EXPECT_EQ((std::vector<LONG> { swp.x, swp.y, swp.cx, swp.cy }), (std::vector<LONG> { 30, 40, 120, 50 }));
    // The width went from 100 to 120, and this one change of size must be reported once.
    EXPECT_EQ(RecordedNumbers(frame, WM_SIZE, WM_SIZE).size(), 1u);
    pmtest::closeFrameAsUser(frame);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(RecordedNumbers(frame, WM_CLOSE, WM_CLOSE).size(), 1u);
}

// The worker has no queue and does not own the child, so its calls depend on this thread running
// the child's procedure for them.
TEST_F(PmThread, OtherThreadsMoveShowAndEnableAWindowThroughItsThread)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND child = MakeChild(frame, 1, 0, 0, 10, 10);
    pmtest::runUntilIdle(hab);
    ClearRecorded();
    std::atomic<bool> done = false;
    std::atomic<bool> allTrue = false;
    std::thread worker([&] {
        bool ok = WinSetWindowPos(child, NULLHANDLE, 5, 6, 20, 30, SWP_MOVE | SWP_SIZE);
        // The call stands before ok, so it is made even when an earlier one failed.
        ok = WinShowWindow(child, FALSE) && ok;
        ok = WinEnableWindow(child, FALSE) && ok;
        allTrue = ok;
        // Set last, so that allTrue holds its final value once done is seen.
        done = true;
    });
    // Keeps this thread handling messages while the worker waits on it; a join at this point would
    // leave both stuck.
    ASSERT_TRUE(pmtest::runUntil(hab, [&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(allTrue);
    SWP swp;
    WinQueryWindowPos(child, &swp);
    EXPECT_EQ((std::vector<LONG> { swp.x, swp.y, swp.cx, swp.cy }), (std::vector<LONG> { 5, 6, 20, 30 }));
    EXPECT_FALSE(WinIsWindowVisible(child));
    EXPECT_FALSE(WinIsWindowEnabled(child));
    // The procedure heard of each change on its own thread.
    EXPECT_EQ(
        RecordedNumbers(child, WM_ENABLE, WM_SIZE), (std::vector<ULONG> { WM_SIZE, WM_SHOW, WM_ENABLE }));
    // Starts with text in it, so the 0 below is the call's own result and not read off an empty
    // buffer.
    char text[8] = "x";
    EXPECT_EQ(WinQueryWindowText(HWND_DESKTOP, sizeof text, text), 0);   // the desktop has no text
}
