// ControlsFixture.cpp: the owner that records notifications and the per-test set-up.
#include "ControlsFixture.h"

#include <ostream>

namespace {

// Gives each control test a window system and an owner window, and records what controls tell that
// owner. OwnerProc appends the chosen messages to notes, and Notes() hands them over and empties
// the list. The records live at file level because a window procedure is a plain function that
// gets no pointer to the fixture. The input helpers drive pmtest and then run the queue until
// idle, so they need the hab that SetUp() makes.
std::vector<Note> notes;
// Holds one function at a time: a second Later() before the first has run replaces it, and the
// extra WM_USER then finds the slot empty.
std::function<void()> later;

MRESULT EXPENTRY OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_COMMAND:
    case WM_CONTROL:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MENUEND:
    case WM_INITMENU:
    case WM_CHAR:
        // A key-up is answered as handled but not recorded, so pressing and releasing a key that
        // comes up to the owner leaves one note.
        if (msg == WM_CHAR && (SHORT1FROMMP(mp1) & KC_KEYUP))
            return MRFROMLONG(TRUE);
        notes.push_back({ msg, LONGFROMMP(mp1), LONGFROMMP(mp2) });
        return MRFROMLONG(TRUE);
    case WM_USER:
        if (later) {
            // The slot is emptied before the call, so fn may call Later() itself without its new
            // function being wiped afterwards.
            auto fn = std::move(later);
            later = nullptr;
            fn();
        }
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}

void PrintTo(const Note& note, std::ostream* os)
{
    *os << std::hex << "{msg 0x" << note.msg << ", mp1 0x" << note.mp1 << ", mp2 0x" << note.mp2 << "}"
        << std::dec;
}

void ControlTest::SetUp()
{
    pmtest::useHeadlessDisplay();
    pmtest::useManualClock();
    hab = WinInitialize(0);
    ASSERT_NE(hab, NULLHANDLE);
    hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_NE(hmq, NULLHANDLE);
    ASSERT_TRUE(WinRegisterClass(hab, "Owner", OwnerProc, 0, 0));
    owner = WinCreateWindow(
        HWND_DESKTOP, "Owner", "", WS_VISIBLE, 0, 0, 400, 300, NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    ASSERT_NE(owner, NULLHANDLE);
    pmtest::runUntilIdle(hab);
    // Whatever the owner received while it was being created is dropped, so a test starts with no
    // notes.
    notes.clear();
}

void ControlTest::TearDown()
{
    WinDestroyWindow(owner);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    notes.clear();
    // A function that never ran may hold references to locals of the finished test, so it must not
    // stay for the next one.
    later = nullptr;
}

HWND ControlTest::Make(
    PCSZ windowClass, ULONG id, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy, PVOID controlData)
{
    // The owner window is passed as parent and as owner, which is what brings the control's
    // notifications to OwnerProc.
    HWND hwnd = WinCreateWindow(owner, windowClass, text, style | WS_VISIBLE, x, y, cx, cy, owner, HWND_TOP,
        id, controlData, nullptr);
    pmtest::runUntilIdle(hab);
    return hwnd;
}

MRESULT ControlTest::Send(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinSendMsg(hwnd, msg, mp1, mp2);
}

void ControlTest::Click(HWND hwnd, int button, LONG x, LONG y)
{
    pmtest::click(hwnd, button, x, y);
    pmtest::runUntilIdle(hab);
}

void ControlTest::PressButton(HWND hwnd, int button, LONG x, LONG y)
{
    pmtest::pressButton(hwnd, button, x, y);
    pmtest::runUntilIdle(hab);
}

void ControlTest::ReleaseButton(HWND hwnd, int button, LONG x, LONG y)
{
    pmtest::releaseButton(hwnd, button, x, y);
    pmtest::runUntilIdle(hab);
}

void ControlTest::MovePointer(HWND hwnd, LONG x, LONG y)
{
    pmtest::movePointer(hwnd, x, y);
    pmtest::runUntilIdle(hab);
}

void ControlTest::PressKey(USHORT virtualKey, USHORT character)
{
    pmtest::pressKey(virtualKey, character);
    pmtest::runUntilIdle(hab);
}

void ControlTest::KeyDown(USHORT virtualKey, USHORT character, USHORT shiftFlags)
{
    pmtest::keyDown(virtualKey, character, shiftFlags);
    pmtest::runUntilIdle(hab);
}

void ControlTest::KeyUp(USHORT virtualKey, USHORT character, USHORT shiftFlags)
{
    pmtest::keyUp(virtualKey, character, shiftFlags);
    pmtest::runUntilIdle(hab);
}

std::vector<Note> ControlTest::Notes()
{
    pmtest::runUntilIdle(hab);
    std::vector<Note> got = std::move(notes);
    // A moved-from vector has no promised contents, so it is cleared explicitly.
    notes.clear();
    return got;
}

void ControlTest::Later(std::function<void()> fn)
{
    // The function is stored before the message is posted, so it is in place whenever WM_USER is
    // handled.
    later = std::move(fn);
    WinPostMsg(owner, WM_USER, MPVOID, MPVOID);
}

ControlTest::Ink ControlTest::InkOf(HWND hwnd, ULONG rgb, const RECTL& rect)
{
    // The bounds start crossed: for x from 10 to 20 they are left 20 and right 9. The first hit at
    // 12 pulls both to 12, and with no hit count stays 0 and left stays above right.
    Ink ink { 0, rect.xRight, rect.xLeft - 1 };
    for (LONG y = rect.yBottom; y < rect.yTop; ++y)
        for (LONG x = rect.xLeft; x < rect.xRight; ++x)
            if (pmtest::pixelAt(hwnd, x, y) == rgb) {
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

ControlTest::Ink ControlTest::InkOf(HWND hwnd, ULONG rgb)
{
    RECTL rect {};
    WinQueryWindowRect(hwnd, &rect);
    return InkOf(hwnd, rgb, rect);
}
