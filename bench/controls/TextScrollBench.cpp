// TextScrollBench.cpp: the ticker on a 600 x 20 control, headless: the cost of one scroll step
// (its timer message alone, and through the queue with the frame presented), the pixels a step
// paints (the control is painted red behind its back; what is not red after the step was
// painted by it), and the CPU of a ticker scrolling for 10 s on the real clock.
#include "PmTest.h"
#include "vlctrls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// A scrolling text control is measured first in real time, for its share of a processor, and then
// step by step on a clock that the benchmark moves itself. The real-time part has to come first,
// because main switches to the manual clock after it and does not switch back. Each part creates
// its own ticker through makeTicker, which puts CountingProc in front of the control's procedure
// to count its timer messages. The painted area is found by covering the control in red and
// counting the pixels that changed.
constexpr LONG WIDTH = 600;
constexpr LONG HEIGHT = 20;
// This has to equal the id of the control's own scroll timer, as CountingProc recognises steps by
// it and measureSteps sends it to force one.
constexpr ULONG STEP_TIMER = 1;
constexpr ULONG STOP_TIMER = 9;
constexpr ULONG RED = 0xFF0000;

const std::string LONG_TEXT = "A ticker text long enough to scroll for the whole run of the benchmark, "
                              "repeated: one two three four five six seven eight nine ten eleven twelve";

int steps = 0;
// One variable is enough because only one ticker exists at a time. It is set in makeTicker before
// any further message is dispatched to the ticker.
PFNWP tickerProc = nullptr;

// Messages are counted and still passed on, so the control scrolls as it would without the
// counter.
MRESULT EXPENTRY CountingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_TIMER && SHORT1FROMMP(mp1) == STEP_TIMER)
        ++steps;
    return tickerProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY HostProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_TIMER && SHORT1FROMMP(mp1) == STOP_TIMER) {
        // WM_QUIT makes WinGetMsg return false, which ends the loop in runForTenSeconds.
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Processor time of the whole process, all threads together. Time spent blocked waiting for
// messages does not add to it.
double cpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void paintRed(HWND ticker)
{
    HPS hps = WinGetPS(ticker);
    // Switches this presentation space to direct RGB values, without which RED would be taken as a
    // colour index.
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    RECTL all { 0, 0, WIDTH, HEIGHT };
    WinFillRect(hps, &all, RED);
    WinReleasePS(hps);
}

int paintedPixels(HWND ticker)
{
    int painted = 0;
    for (LONG y = 0; y < HEIGHT; ++y)
        for (LONG x = 0; x < WIDTH; ++x)
            painted += pmtest::pixelAt(ticker, x, y) != RED;
    return painted;
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

// The vector is taken by value, so sorting leaves the caller's samples in order. It must not be
// empty. With 2000 samples the median is at index 1000 and the 99th percentile at 1980.
Figures figuresOf(std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    return { micros[micros.size() / 2], micros[micros.size() * 99 / 100] };
}

HWND makeTicker(HAB hab, HWND host)
{
    HWND ticker = WinCreateWindow(
        host, "TEXTSCROLLCLASS", "", WS_VISIBLE, 10, 10, WIDTH, HEIGHT, host, HWND_TOP, 1, nullptr, nullptr);
    tickerProc = WinSubclassWindow(ticker, CountingProc);
    // Handles the messages of the creation, the first paint included, before anything is measured.
    pmtest::runUntilIdle(hab);
    return ticker;
}

void addTexts(HWND ticker, int count)
{
    for (int i = 0; i < count; ++i)
        WinSendMsg(ticker, TSM_ADDTEXT, MPFROMP(const_cast<char*>(LONG_TEXT.c_str())), MPVOID);
}

// Ten seconds of scrolling on the real clock, through the ordinary message loop.
void runForTenSeconds(HAB hab, HWND host)
{
    HWND ticker = makeTicker(hab, host);
    addTexts(ticker, 2);
    // The counter is shared by all tickers, so it is cleared just before the timed stretch.
    steps = 0;
    WinStartTimer(hab, host, STOP_TIMER, 10000);
    double cpuBefore = cpuSeconds();
    auto start = std::chrono::steady_clock::now();
    QMSG qmsg {};
    // WinGetMsg blocks until a message arrives, so the idle time between steps counts in the wall
    // time but not in the CPU time.
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    double cpu = cpuSeconds() - cpuBefore;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    WinStopTimer(hab, host, STOP_TIMER);
    WinDestroyWindow(ticker);
    // The percentage sets processor time against wall time: 50 ms over 10 s prints 0.50%.
    std::printf("a ticker scrolling for %.1f s on the real clock: %d steps, CPU %.1f ms, %.2f%% of a core "
                "(goal: under 1%%)\n",
        wall, steps, cpu * 1000, 100 * cpu / wall);
}

// Single steps on the manual clock.
void measureSteps(HAB hab, HWND host)
{
    HWND ticker = makeTicker(hab, host);
    constexpr int RUNS = 2000;
    addTexts(ticker, 10);   // more than 2000 steps' worth
    pmtest::runUntilIdle(hab);
    std::vector<double> alone, queued;
    for (int i = 0; i < RUNS; ++i) {
        auto start = std::chrono::steady_clock::now();
        // Sent straight to the window procedure, so the queue takes no part. The manual clock
        // stands still meanwhile, and no timer of the control's own comes due between samples.
        WinSendMsg(ticker, WM_TIMER, MPFROMSHORT(STEP_TIMER), MPVOID);
        alone.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // Emptying and refilling the control gives the second series the same texts as the first.
    WinSendMsg(ticker, TSM_CLEAR, MPVOID, MPVOID);
    addTexts(ticker, 10);
    pmtest::runUntilIdle(hab);
    for (int i = 0; i < RUNS; ++i) {
        auto start = std::chrono::steady_clock::now();
        pmtest::advanceClock(50);
        pmtest::runUntilIdle(hab);
        queued.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::vector<double> repaints;
    for (int i = 0; i < RUNS; ++i) {
        auto start = std::chrono::steady_clock::now();
        // The clock is not advanced in this loop, so the samples hold full repaints without a
        // scroll step mixed in.
        WinInvalidateRect(ticker, nullptr, FALSE);
        pmtest::runUntilIdle(hab);
        repaints.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    WinSendMsg(ticker, TSM_CLEAR, MPVOID, MPVOID);
    addTexts(ticker, 1);
    for (int i = 0; i < 100; ++i) {   // the text halfway in
        pmtest::advanceClock(50);
        pmtest::runUntilIdle(hab);
    }
    // The red goes on after the queue is drained and before a single advance, so whatever is no
    // longer red comes from that one step.
    paintRed(ticker);
    pmtest::advanceClock(50);
    pmtest::runUntilIdle(hab);
    int painted = paintedPixels(ticker);

    Figures a = figuresOf(alone), q = figuresOf(queued), r = figuresOf(repaints);
    std::printf("one scroll step of a %ld x %ld ticker, %d runs each:\n", long(WIDTH), long(HEIGHT), RUNS);
    std::printf("  timer message alone: median %.2f us, 99th percentile %.2f us (goal: under 10 us)\n",
        a.median, a.p99);
    std::printf(
        "  through the queue, frame presented: median %.2f us, 99th percentile %.2f us\n", q.median, q.p99);
    std::printf("  for comparison, a full repaint of the control: median %.2f us, 99th percentile %.2f us\n",
        r.median, r.p99);
    // The expected figure is 6 columns of 20 pixels, 120 of the 12,000 in the control.
    std::printf("  pixels painted by a step: %d of %ld (the 5-pixel strip and the left frame edge: %ld)\n",
        painted, long(WIDTH * HEIGHT), long(6 * HEIGHT));
    WinDestroyWindow(ticker);
}

}

int main()
{
    pmtest::useHeadlessDisplay();
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    TextScrollRegister(hab);
    WinRegisterClass(hab, "Host", HostProc, 0, 0);
    // The host is 20 pixels larger each way, which leaves a margin of 10 around the ticker placed
    // at 10, 10.
    HWND host = WinCreateWindow(HWND_DESKTOP, "Host", "", WS_VISIBLE, 0, 0, WIDTH + 20, HEIGHT + 20,
        NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    runForTenSeconds(hab, host);
    pmtest::useManualClock();   // from here on only the benchmark moves the clock
    measureSteps(hab, host);
    WinDestroyWindow(host);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
