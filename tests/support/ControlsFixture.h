// ControlsFixture.h: a thread on a headless desktop with a manual clock, and an owner window
// (class "Owner") that records the notifications its controls send or post: WM_COMMAND,
// WM_CONTROL, WM_HSCROLL, WM_VSCROLL, WM_MENUEND, WM_INITMENU and the key-downs (WM_CHAR) that came up to it.
#pragma once

#include "PmTest.h"
#include "vlpmctl.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

struct Note {
    ULONG msg;
    ULONG mp1;
    ULONG mp2;
    friend bool operator==(const Note&, const Note&) = default;
};
void PrintTo(const Note& note, std::ostream* os);

struct ControlTest : ::testing::Test {
    void SetUp() override;
    void TearDown() override;

    // A control of class on the owner, at (x, y) of size cx by cy, visible.
    HWND Make(PCSZ windowClass, ULONG id, PCSZ text, ULONG style, LONG x, LONG y, LONG cx, LONG cy,
        PVOID controlData = nullptr);
    MRESULT Send(HWND hwnd, ULONG msg, MPARAM mp1 = MPVOID, MPARAM mp2 = MPVOID);
    // Input through the test driver, each followed by running the queue until idle.
    void Click(HWND hwnd, int button, LONG x, LONG y);
    void PressButton(HWND hwnd, int button, LONG x, LONG y);
    void ReleaseButton(HWND hwnd, int button, LONG x, LONG y);
    void MovePointer(HWND hwnd, LONG x, LONG y);
    void PressKey(USHORT virtualKey, USHORT character = 0);
    void KeyDown(USHORT virtualKey, USHORT character = 0, USHORT shiftFlags = 0);
    void KeyUp(USHORT virtualKey, USHORT character = 0, USHORT shiftFlags = 0);
    // Runs the queue until idle and returns what reached the owner since the last call.
    std::vector<Note> Notes();
    // Runs fn when the owner next gets WM_USER (posted now), inside whatever loop runs then.
    void Later(std::function<void()> fn);
    // The number of pixels of colour rgb inside rect of hwnd, and the leftmost and rightmost x.
    struct Ink {
        int count = 0;
        LONG left = 0;
        LONG right = 0;
    };
    Ink InkOf(HWND hwnd, ULONG rgb, const RECTL& rect);
    Ink InkOf(HWND hwnd, ULONG rgb);

    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HWND owner = NULLHANDLE;
};
