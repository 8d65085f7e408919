// PmTest.cpp: the test driver, over the desktop's own input path and queues.
#include "PmTest.h"

#include "Clock.h"
#include "Desktop.h"
#include "ThreadState.h"
#include "gpi/GpiCore.h"

#include <chrono>

namespace pmtest {

namespace {

    // Test actions go to the one shared Desktop object, with window-relative points first turned
    // into desktop positions by desktopPoint, while the queries read windows back through ordinary
    // Win calls. runUntilIdle drains the calling thread's queue and then presents that queue's
    // frames; runUntil repeats it around a condition and waits for arrivals between rounds. A test
    // injects input, runs the queue and then reads texts, items or pixels.
    gpi::Point desktopPoint(HWND hwnd, LONG x, LONG y)
    {
        POINTL point { x, y };
        WinMapWindowPoints(hwnd, HWND_DESKTOP, &point, 1);
        return { point.x, point.y };
    }

}

void useHeadlessDisplay() { pm::Desktop::instance().useHeadless(); }

void useManualClock(ULONG startMs) { pm::clockUseManual(startMs); }

void advanceClock(ULONG ms) { pm::clockAdvance(ms); }

HWND findWindow(HWND hwnd, ULONG id)
{
    // A child is tested before its own subtree, and that subtree before the next sibling, so with
    // duplicate ids the earliest in this order wins. hwnd itself is never tested.
    for (HWND child = WinQueryWindow(hwnd, QW_TOP); child; child = WinQueryWindow(child, QW_NEXT)) {
        if (WinQueryWindowUShort(child, QWS_ID) == static_cast<USHORT>(id))
            return child;
        if (HWND found = findWindow(child, id))
            return found;
    }
    return NULLHANDLE;
}

std::string windowText(HWND hwnd)
{
    // The extra byte is room for the terminating zero; the resize below drops it again, so a
    // three-letter text uses a buffer of 4 and returns 3 characters.
    std::string text(static_cast<size_t>(WinQueryWindowTextLength(hwnd)) + 1, '\0');
    LONG length = WinQueryWindowText(hwnd, static_cast<LONG>(text.size()), text.data());
    text.resize(static_cast<size_t>(length));
    return text;
}

std::vector<std::string> listItems(HWND listBox)
{
    std::vector<std::string> items;
    LONG count = LONGFROMMR(WinSendMsg(listBox, LM_QUERYITEMCOUNT, nullptr, nullptr));
    for (LONG i = 0; i < count; ++i) {
        LONG length = LONGFROMMR(WinSendMsg(listBox, LM_QUERYITEMTEXTLENGTH, MPFROMSHORT(i), nullptr));
        std::string text(static_cast<size_t>(length) + 1, '\0');
        WinSendMsg(listBox, LM_QUERYITEMTEXT, MPFROM2SHORT(i, text.size()), MPFROMP(text.data()));
        text.resize(static_cast<size_t>(length));
        items.push_back(text);
    }
    return items;
}

void movePointer(HWND hwnd, LONG x, LONG y)
{
    pm::Desktop::instance().pointerMoved(desktopPoint(hwnd, x, y));
}

void pressButton(HWND hwnd, int button, LONG x, LONG y)
{
    pm::Desktop::instance().buttonChanged(button, true, desktopPoint(hwnd, x, y));
}

void releaseButton(HWND hwnd, int button, LONG x, LONG y)
{
    pm::Desktop::instance().buttonChanged(button, false, desktopPoint(hwnd, x, y));
}

void click(HWND hwnd, int button, LONG x, LONG y)
{
    // Each of the three calls maps the point afresh, so if the window moves in between, the
    // release follows it to a new desktop position.
    movePointer(hwnd, x, y);
    pressButton(hwnd, button, x, y);
    releaseButton(hwnd, button, x, y);
}

void keyDown(USHORT virtualKey, USHORT character, USHORT shiftFlags)
{
    pm::Desktop::instance().keyChanged(virtualKey, character, 0, true, shiftFlags);
}

void keyUp(USHORT virtualKey, USHORT character, USHORT shiftFlags)
{
    pm::Desktop::instance().keyChanged(virtualKey, character, 0, false, shiftFlags);
}

void pressKey(USHORT virtualKey, USHORT character)
{
    keyDown(virtualKey, character);
    keyUp(virtualKey, character);
}

void moveFrameAsUser(HWND frame, LONG x, LONG y, LONG cx, LONG cy)
{
    // The size becomes the opposite corner: x 10 with cx 200 gives a right edge of 210.
    pm::Desktop::instance().frameMovedByUser(frame, { x, y, x + cx, y + cy });
}

void closeFrameAsUser(HWND frame) { pm::Desktop::instance().frameCloseRequested(frame); }

int runUntilIdle(HAB hab)
{
    int dispatched = 0;
    QMSG message;
    // Looking without removing lets a WM_QUIT be noticed while it is still in the queue.
    while (WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_NOREMOVE)) {
        if (message.msg == WM_QUIT)
            break;
        // This takes whatever is first now, which need not be the message just looked at, so the
        // test for WM_QUIT is repeated on it.
        WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_REMOVE);
        if (message.msg == WM_QUIT) {
            // Posted by another thread between the two peeks: it stays for the caller's loop.
            WinPostQueueMsg(pm::thisThread().queue->handle(), WM_QUIT, message.mp1, message.mp2);
            break;
        }
        WinDispatchMsg(hab, &message);
        ++dispatched;
    }
    // Frames are presented even when nothing was dispatched or WM_QUIT ended the loop.
    if (pm::MessageQueue* queue = pm::thisThread().queue)
        pm::Desktop::instance().presentFramesOf(*queue);
    return dispatched;
}

bool runUntil(HAB hab, const std::function<bool()>& done, ULONG limitMs)
{
    pm::MessageQueue* queue = pm::thisThread().queue;
    // The limit runs on real time, so it still expires when the timer clock is manual and stands
    // still.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        runUntilIdle(hab);
        // Tested before the deadline, so even a limit of 0 gets one full pass.
        if (done())
            return true;
        auto now = std::chrono::steady_clock::now();
        if (!queue || now >= deadline)
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        // The 50 ms cap makes done() be polled again even when its condition changes without a
        // message arriving.
        queue->waitForArrival(std::min(left, std::chrono::milliseconds(50)));
    }
}

unsigned presentedCount(HWND frame) { return pm::Desktop::instance().presentedCount(frame); }

ULONG pixelAt(HWND hwnd, LONG x, LONG y) { return pm::Desktop::instance().pixelAt(hwnd, { x, y }); }

}

namespace pmtest {

bool snapshot(HWND hwnd, const std::string& pngPath)
{
    return pm::Desktop::instance().writeVisiblePng(hwnd, pngPath);
}

}
