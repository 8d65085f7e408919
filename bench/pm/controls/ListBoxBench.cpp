// ListBoxBench.cpp: the figures of a list box that serves as a status log: appending a line and
// scrolling to it, repainting, a search that finds nothing, and insertion in sorted order.
#include "PmTest.h"
#include "vlpmctl.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Average cost of one operation: 2 s spent on 100,000 lines gives 20 us. The count must not be
// zero.
double microsecondsSince(Clock::time_point start, int count)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

MRESULT EXPENTRY OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}

int main()
{
    pmtest::useHeadlessDisplay();
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "BenchOwner", OwnerProc, 0, 0);
    HWND owner = WinCreateWindow(HWND_DESKTOP, "BenchOwner", "", WS_VISIBLE, 0, 0, 400, 300, NULLHANDLE,
        HWND_TOP, 1, nullptr, nullptr);
    HWND log = WinCreateWindow(owner, WC_LISTBOX, "", WS_VISIBLE | LS_HORZSCROLL, 10, 10, 330, 60, owner,
        HWND_TOP, 101, nullptr, nullptr);
    pmtest::runUntilIdle(hab);

    constexpr int LINES = 100000;
    Clock::time_point start = Clock::now();
    for (int i = 0; i < LINES; ++i) {
        std::string line
            = "Received call from 192.168.1." + std::to_string(i % 256) + " (line " + std::to_string(i) + ")";
        // The pointer into line is good for this call because WinSendMsg returns only after the
        // list box has processed the message, and line lives to the end of the turn.
        WinSendMsg(log, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(line.c_str()));
        // The inner query runs first and its result becomes the index, so each appended line costs
        // three sent messages.
        WinSendMsg(log, LM_SETTOPINDEX, WinSendMsg(log, LM_QUERYITEMCOUNT, MPVOID, MPVOID), MPVOID);
        // True for i = 99, 199 and so on up to 99,999, which gives 1,000 rounds of painting spread
        // over the run. Their cost is part of the figure per line.
        if (i % 100 == 99)
            pmtest::runUntilIdle(hab);
    }
    pmtest::runUntilIdle(hab);
    std::printf("append a line and show it (100,000 lines, painted every 100): %.2f us per line\n",
        microsecondsSince(start, LINES));

    constexpr int REPAINTS = 200;
    start = Clock::now();
    for (int i = 0; i < REPAINTS; ++i) {
        // A null rectangle marks the whole window as needing paint. Without it runUntilIdle would
        // find nothing to redraw.
        WinInvalidateRect(log, nullptr, FALSE);
        pmtest::runUntilIdle(hab);
    }
    std::printf(
        "repaint of the list at the end of 100,000 lines: %.1f us\n", microsecondsSince(start, REPAINTS));

    // No line contains "nobody", and the search starts at the first item, so each one has to look
    // through the whole list.
    constexpr int SEARCHES = 20;
    start = Clock::now();
    for (int i = 0; i < SEARCHES; ++i)
        WinSendMsg(log, LM_SEARCHSTRING, MPFROM2SHORT(LSS_CASESENSITIVE, LIT_FIRST), MPFROMP("nobody"));
    std::printf("case-sensitive search of 100,000 lines that finds nothing: %.0f us\n",
        microsecondsSince(start, SEARCHES));

    HWND people = WinCreateWindow(
        owner, WC_LISTBOX, "", WS_VISIBLE, 10, 100, 200, 100, owner, HWND_TOP, 105, nullptr, nullptr);
    constexpr int NAMES = 10000;
    start = Clock::now();
    for (int i = 0; i < NAMES; ++i) {
        // 7919 shares no factor with 10,000, so the numbers 0, 7919, 5838, 3757 and so on hit each
        // value below 10,000 exactly once: the names are scattered but have no duplicates. The
        // largest product, about 79 million, fits an int.
        std::string name = "person" + std::to_string((i * 7919) % NAMES);
        WinSendMsg(people, LM_INSERTITEM, MPFROMSHORT(LIT_SORTASCENDING), MPFROMP(name.c_str()));
    }
    pmtest::runUntilIdle(hab);
    std::printf("sorted insertion into a list of up to 10,000 names: %.2f us per name\n",
        microsecondsSince(start, NAMES));

    // Destroying the owner also destroys both list boxes, which are its children.
    WinDestroyWindow(owner);
    WinTerminate(hab);
    return 0;
}
