// InputTest.cpp: where input goes: keys to the focus window with their WM_CHAR flags, the
// pointer to the window under it that accepts it, or to the window holding the capture.
#include "PmFixture.h"

#include <functional>

namespace {

// A pointer message cut down to what the tests compare. The coordinates are signed, because a
// captured pointer can lie left of or below the window.
struct Input {
    HWND hwnd;
    ULONG msg;
    SHORT x;
    SHORT y;
};

// Picks the pointer messages out of the record and keeps their order; others, such as WM_HITTEST,
// are dropped. The clicks need a range of their own because their numbers lie outside the one that
// starts at WM_MOUSEMOVE. x is the low half of mp1 and y the high half, and the cast restores the
// sign: 0xfffb becomes -5.
std::vector<Input> PointerInput()
{
    std::vector<Input> input;
    for (const Recorded& r : RecordedMessages()) {
        if ((r.msg >= WM_MOUSEMOVE && r.msg <= WM_BUTTON3DBLCLK)
            || (r.msg >= WM_BUTTON1CLICK && r.msg <= WM_BUTTON3CLICK) || r.msg == WM_CONTEXTMENU)
            input.push_back({ r.hwnd, r.msg, static_cast<SHORT>(SHORT1FROMMP(r.mp1)),
                static_cast<SHORT>(SHORT2FROMMP(r.mp1)) });
    }
    return input;
}

// Lets EXPECT_EQ compare whole vectors, so a test checks target, message, position and order at
// once.
bool operator==(const Input& a, const Input& b)
{
    return a.hwnd == b.hwnd && a.msg == b.msg && a.x == b.x && a.y == b.y;
}

// GoogleTest finds this by its name and parameter type and uses it in failure messages. The stream
// is set back to decimal after the message number, or the coordinates would come out in hex.
void PrintTo(const Input& i, std::ostream* os)
{
    *os << "{" << i.hwnd << ", 0x" << std::hex << i.msg << std::dec << ", " << i.x << ", " << i.y << "}";
}

}

TEST_F(PmThread, KeysGoToTheFocusWindowWithTheirFlags)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND field = MakeChild(frame, 1, 0, 0, 10, 10);
    // Works off the messages that creating the windows left behind.
    pmtest::runUntilIdle(hab);
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, field));
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), field);
    ClearRecorded();

    struct Case {
        const char* why;
        bool down;
        USHORT virtualKey;
        USHORT character;
        USHORT wantFlags;
    };
    // The order matters, as the key's state carries over: the second case is a repeat only because
    // the first left the space bar down, and the third releases it.
    const Case cases[] = {
        { "a first key-down", true, VK_SPACE, ' ', KC_VIRTUALKEY | KC_CHAR | KC_SCANCODE },
        { "an auto-repeat has the key down already", true, VK_SPACE, ' ',
            KC_VIRTUALKEY | KC_CHAR | KC_SCANCODE | KC_PREVDOWN },
        { "the release", false, VK_SPACE, ' ', KC_VIRTUALKEY | KC_CHAR | KC_SCANCODE | KC_KEYUP },
        { "a plain character", true, 0, 'a', KC_CHAR | KC_SCANCODE },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ClearRecorded();
        if (c.down)
            pmtest::keyDown(c.virtualKey, c.character);
        else
            pmtest::keyUp(c.virtualKey, c.character);
        pmtest::runUntilIdle(hab);
        std::vector<Recorded> got = RecordedMessages();
        ASSERT_GE(got.size(), 1u);
        EXPECT_EQ(got[0].hwnd, field);
        EXPECT_EQ(got[0].msg, ULONG(WM_CHAR));
        // The flags are the low half of mp1. In mp2 the character is the low half and the virtual
        // key the high half.
        EXPECT_EQ(SHORT1FROMMP(got[0].mp1), c.wantFlags);
        EXPECT_EQ(SHORT1FROMMP(got[0].mp2), c.character);
        EXPECT_EQ(SHORT2FROMMP(got[0].mp2), c.virtualKey);
        // Unhandled, a key goes on to the owner.
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[1].hwnd, frame);
        EXPECT_EQ(got[1].msg, ULONG(WM_CHAR));
    }
}

TEST_F(PmThread, FocusChangesTellBothWindows)
{
    HWND frame = MakeFrame(0, 0, 100, 100);
    HWND first = MakeChild(frame, 1, 0, 0, 10, 10);
    HWND second = MakeChild(frame, 2, 20, 0, 10, 10);
    WinSetFocus(HWND_DESKTOP, first);
    ClearRecorded();
    ASSERT_TRUE(WinSetFocus(HWND_DESKTOP, second));
    std::vector<Recorded> got = RecordedMessages();
    // The window losing the focus is told first. Each message names the other window in mp1, and
    // mp2 says whether the receiver gains the focus.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, first);
    EXPECT_EQ(HWNDFROMMP(got[0].mp1), second);
    EXPECT_EQ(SHORT1FROMMP(got[0].mp2), FALSE);
    EXPECT_EQ(got[1].hwnd, second);
    EXPECT_EQ(HWNDFROMMP(got[1].mp1), first);
    EXPECT_EQ(SHORT1FROMMP(got[1].mp2), TRUE);

    ClearRecorded();
    // FC_NOLOSEFOCUS holds back the message to the window losing the focus, while the one gaining
    // it is told as usual.
    ASSERT_TRUE(WinFocusChange(HWND_DESKTOP, first, FC_NOLOSEFOCUS));
    EXPECT_EQ(RecordedNumbers(second).size(), 0u);
    EXPECT_EQ(RecordedNumbers(first, WM_SETFOCUS, WM_SETFOCUS).size(), 1u);
    WinDestroyWindow(first);
    // The focus is dropped when its window goes, not handed on to the frame.
    EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), NULLHANDLE);
}

TEST_F(PmThread, ThePointerGoesToTheTopmostWindowThatAcceptsIt)
{
    // In frame coordinates the low child covers 10 to 59 on both axes and the high one 30 to 79,
    // so (40, 40) lies in both and (15, 15) only in the low one. The expected positions are
    // relative to the receiver: 40 - 30 = 10 and 15 - 10 = 5.
    HWND frame = MakeFrame(100, 100, 200, 100);
    HWND low = MakeChild(frame, 1, 10, 10, 50, 50);
    HWND high = MakeChild(frame, 2, 30, 30, 50, 50);
    // The point (155, 15) lies in this window and in its enabled child. Neither gets the message,
    // and it doesn't fall through to the frame behind them.
    HWND disabled = MakeChild(frame, 3, 150, 10, 20, 20, WS_VISIBLE | WS_DISABLED);
    HWND inside = MakeChild(disabled, 4, 0, 0, 20, 20);
    pmtest::runUntilIdle(hab);

    struct Case {
        const char* why;
        LONG x, y;   // frame coordinates
        std::vector<Input> want;
    };
    const std::vector<Case> cases = {
        { "the higher of two overlapping children", 40, 40, { { high, WM_MOUSEMOVE, 10, 10 } } },
        { "the lower where only it lies", 15, 15, { { low, WM_MOUSEMOVE, 5, 5 } } },
        { "the frame where no child lies", 190, 90, { { frame, WM_MOUSEMOVE, 190, 90 } } },
        { "a disabled window and its children take nothing", 155, 15, {} },
        { "outside every window", -5, 500, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ClearRecorded();
        pmtest::movePointer(frame, c.x, c.y);
        pmtest::runUntilIdle(hab);
        std::vector<Input> got = PointerInput();
        EXPECT_EQ(got, c.want);
    }
    // A window that answers WM_HITTEST with HT_TRANSPARENT lets the pointer through.
    AnswerWith(WM_HITTEST, MRFROMLONG(HT_TRANSPARENT));
    ClearRecorded();
    pmtest::movePointer(frame, 40, 40);
    pmtest::runUntilIdle(hab);
    EXPECT_TRUE(PointerInput().empty());   // every Recorder is transparent now: nobody takes it
    (void)inside;
}

TEST_F(PmThread, CaptureTakesThePointerWhereverItIs)
{
    HWND frame = MakeFrame(100, 100, 200, 100);
    HWND pane = MakeChild(frame, 1, 10, 10, 50, 50);
    HWND other = MakeChild(frame, 2, 100, 10, 50, 50);
    pmtest::runUntilIdle(hab);
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, pane));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), pane);
    ClearRecorded();
    // The pane sits at (10, 10) in the frame and the other child at (100, 10). So (5, 5) in the
    // other child is (105, 15) in the frame and (95, 5) in the pane, and the next move, to (20,
    // 300), is (10, 290) there.
    pmtest::movePointer(other, 5, 5);
    pmtest::movePointer(frame, 20, 300);   // far above the pane: negative y is fine, high y too
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(PointerInput(),
        (std::vector<Input> { { pane, WM_MOUSEMOVE, 95, 5 }, { pane, WM_MOUSEMOVE, 10, 290 } }));
    POINTL pointer;
    ASSERT_TRUE(WinQueryPointerPos(HWND_DESKTOP, &pointer));
    // Desktop coordinates, whoever has the capture: the frame's corner at (100, 100) plus (20,
    // 300).
    EXPECT_EQ(pointer.x, 120);
    EXPECT_EQ(pointer.y, 400);

    // A null handle releases the capture, and the same move as before now reaches the window under
    // the pointer.
    ASSERT_TRUE(WinSetCapture(HWND_DESKTOP, NULLHANDLE));
    ClearRecorded();
    pmtest::movePointer(other, 5, 5);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(PointerInput(), (std::vector<Input> { { other, WM_MOUSEMOVE, 5, 5 } }));
}

// Capture set while handling one event already decides where the next, queued one goes.
TEST_F(PmThread, InputIsRoutedOneEventAtATime)
{
    static HWND pane;
    // Takes the capture on the press and then records the message as the fixture's own windows do,
    // so PointerInput sees both events.
    struct Grabber {
        static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg == WM_BUTTON1DOWN)
                WinSetCapture(HWND_DESKTOP, hwnd);
            return RecorderProc(hwnd, msg, mp1, mp2);
        }
    };
    WinRegisterClass(hab, "Grabber", Grabber::Proc, 0, 0);
    HWND frame = MakeFrame(0, 0, 200, 100);
    pane = WinCreateWindow(
        frame, "Grabber", "", WS_VISIBLE, 10, 10, 50, 50, frame, HWND_TOP, 1, nullptr, nullptr);
    pmtest::runUntilIdle(hab);
    ClearRecorded();
    pmtest::pressButton(pane, 1, 5, 5);
    // The point is outside the pane, so without the capture the frame would get it at (150, 50).
    // With it the pane does, at 150 - 10 = 140 and 50 - 10 = 40.
    pmtest::movePointer(frame, 150, 50);   // queued before the press was handled
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(PointerInput(),
        (std::vector<Input> { { pane, WM_BUTTON1DOWN, 5, 5 }, { pane, WM_MOUSEMOVE, 140, 40 } }));
}

// A click or a key on this thread's window moves the focus to another thread's window; the
// key typed right after goes there, even though that thread looks at its queue (and so for
// input) while the first event is still being handled.
TEST_F(PmThread, TheNextKeyWaitsUntilTheEventBeforeMovedTheFocusAcrossThreads)
{
    constexpr ULONG WMT_LOOK = WM_USER + 10;
    // Static, so that the procedures of the local classes can reach it.
    static HWND theirs;
    struct Mover {
        static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            bool tab = msg == WM_CHAR && SHORT1FROMMP(mp2) == '\t' && !(SHORT1FROMMP(mp1) & KC_KEYUP);
            if (msg == WM_BUTTON1DOWN || tab) {
                // Sent before the focus moves, and WinSendMsg returns only when the other thread
                // has handled it. That thread therefore looks for input while this event is
                // unfinished and the focus is still here. The other way round, the next key would
                // have nothing to wait for.
                WinSendMsg(theirs, WMT_LOOK, nullptr, nullptr);
                WinSetFocus(HWND_DESKTOP, theirs);
            }
            return RecorderProc(hwnd, msg, mp1, mp2);
        }
    };
    struct Looker {
        static MRESULT EXPENTRY Proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
        {
            if (msg == WMT_LOOK) {
                QMSG message;
                // PM_NOREMOVE leaves whatever is found in the queue, for the thread's own loop to
                // handle.
                WinPeekMsg(WinQueryAnchorBlock(hwnd), &message, NULLHANDLE, 0, 0, PM_NOREMOVE);
            }
            return RecorderProc(hwnd, msg, mp1, mp2);
        }
    };
    WinRegisterClass(hab, "Mover", Mover::Proc, 0, 0);
    HWND mine = WinCreateWindow(
        HWND_DESKTOP, "Mover", "", WS_VISIBLE, 0, 0, 100, 100, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
    // A window belongs to the thread that creates it, so this one has to be made on the peer.
    QueueThread peer([](HAB theirHab) {
        WinRegisterClass(theirHab, "Looker", Looker::Proc, 0, 0);
        theirs = WinCreateWindow(HWND_DESKTOP, "Looker", "", WS_VISIBLE, 200, 0, 100, 100, NULLHANDLE,
            HWND_TOP, 0, nullptr, nullptr);
        return true;
    });
    struct Case {
        const char* name;
        std::function<void()> move;
        std::vector<ULONG> keysHere;
    };
    // The tab is itself a key typed at this window, so it is expected in the list; the click adds
    // none. An 'x' in either list would mean that the key was delivered before the focus had
    // moved.
    const Case cases[] = {
        { "a click", [&] { pmtest::pressButton(mine, 1, 50, 50); }, {} },
        { "a key", [] { pmtest::keyDown(0, '\t'); }, { '\t' } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before left the focus with the other thread, so each one takes it back first.
        WinSetFocus(HWND_DESKTOP, mine);
        pmtest::runUntilIdle(hab);
        ClearRecorded();
        c.move();
        pmtest::keyDown(0, 'x');
        // The key arrives on the other thread in its own time, so this runs the local queue until
        // it has been recorded there.
        EXPECT_TRUE(pmtest::runUntil(hab, [] { return !RecordedNumbers(theirs, WM_CHAR, WM_CHAR).empty(); }));
        // Confirms that the other thread did look at its queue during the event; without that the
        // case would prove nothing.
        EXPECT_EQ(RecordedNumbers(theirs, WMT_LOOK, WMT_LOOK).size(), 1u);
        std::vector<ULONG> keysHere;
        for (const Recorded& r : RecordedMessages()) {
            if (r.hwnd == mine && r.msg == WM_CHAR)
                keysHere.push_back(SHORT1FROMMP(r.mp2));
        }
        EXPECT_EQ(keysHere, c.keysHere);
    }
    WinPostMsg(theirs, WM_QUIT, nullptr, nullptr);
}

TEST_F(PmThread, ClicksDoubleClicksAndTheContextMenu)
{
    HWND frame = MakeFrame(0, 0, 200, 100);
    HWND pane = MakeChild(frame, 1, 10, 10, 50, 50);
    pmtest::runUntilIdle(hab);

    ClearRecorded();
    pmtest::click(pane, 1, 5, 5);
    pmtest::click(pane, 1, 6, 5);   // at once and close by: a double click
    pmtest::runUntilIdle(hab);
    std::vector<ULONG> buttons;
    for (const Input& i : PointerInput()) {
        // Moves are left out, so only what the buttons did is compared.
        if (i.msg != WM_MOUSEMOVE)
            buttons.push_back(i.msg);
    }
    // The second press comes as WM_BUTTON1DBLCLK in place of WM_BUTTON1DOWN, and its release
    // brings no further WM_BUTTON1CLICK.
    EXPECT_EQ(buttons,
        (std::vector<ULONG> {
            WM_BUTTON1DOWN, WM_BUTTON1UP, WM_BUTTON1CLICK, WM_BUTTON1DBLCLK, WM_BUTTON1UP }));

    ClearRecorded();
    // Follows the double click with no time passed, yet must count as a plain press: a finished
    // double click doesn't pair with the next one.
    pmtest::click(pane, 1, 5, 5);
    pmtest::advanceClock(600);   // too late for a double click
    pmtest::click(pane, 1, 5, 5);
    pmtest::runUntilIdle(hab);
    EXPECT_EQ(RecordedNumbers(pane, WM_BUTTON1DBLCLK, WM_BUTTON1DBLCLK).size(), 0u);
    EXPECT_EQ(RecordedNumbers(pane, WM_BUTTON1DOWN, WM_BUTTON1DOWN).size(), 2u);

    // Button 2 clicked: unhandled, the click becomes WM_CONTEXTMENU at the pointer.
    ClearRecorded();
    pmtest::click(pane, 2, 7, 8);
    pmtest::runUntilIdle(hab);
    std::vector<Recorded> got = RecordedMessages();
    ASSERT_FALSE(got.empty());
    // The last message is the one to check, since the context menu comes after the press, the
    // release and the click it grew from.
    EXPECT_EQ(got.back().hwnd, pane);
    EXPECT_EQ(got.back().msg, ULONG(WM_CONTEXTMENU));
    // The position is relative to the pane, with x in the low half: (7, 8) packs to 0x00080007.
    EXPECT_EQ(LONGFROMMP(got.back().mp1), MAKEULONG(7, 8));
    EXPECT_EQ(LONGFROMMP(got.back().mp2), 0x00010000u);
}
