// PercentBarBench.cpp: the cost of a percent bar's value change on a 300 x 24 bar, drawn on a
// headless desktop the way a client drives it (PBM_SETVALUE sent on the window's thread), and
// what an unchanged value draws: the window is painted over with a marker colour first and the
// pixels that lose it are counted.
#include "PmTest.h"
#include "vlctrls.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int BATCHES = 21;
constexpr int CHANGES_PER_BATCH = 2000;
constexpr ULONG MARKER = 0xFF00FF;

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Microseconds per PBM_SETVALUE, the median of the batches; each value from next(i).
template <typename Next> double timeValues(HWND bar, Next next)
{
    std::vector<double> perChange;
    int i = 0;
    for (int batch = 0; batch < BATCHES; ++batch) {
        auto start = std::chrono::steady_clock::now();
        for (int n = 0; n < CHANGES_PER_BATCH; ++n, ++i)
            WinSendMsg(bar, PBM_SETVALUE, MPFROMSHORT(next(i)), MPVOID);
        std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        perChange.push_back(spent.count() / CHANGES_PER_BATCH);
    }
    return medianOf(perChange);
}

int pixelsWithout(HWND hwnd, ULONG rgb, LONG cx, LONG cy)
{
    int count = 0;
    for (LONG y = 0; y < cy; ++y)
        for (LONG x = 0; x < cx; ++x)
            count += pmtest::pixelAt(hwnd, x, y) != rgb;
    return count;
}

}

int main()
{
    pmtest::useHeadlessDisplay();
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    PercentBarRegister(hab);
    const LONG cx = 300, cy = 24;
    HWND bar = WinCreateWindow(HWND_DESKTOP, "PERCENTBAR", "", WS_VISIBLE | PBS_LABELSBOTTOM, 0, 0, cx, cy,
        NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
    pmtest::runUntilIdle(hab);

    const double changed = timeValues(bar, [](int i) { return USHORT(i % 101); });
    WinSendMsg(bar, PBM_SETVALUE, MPFROMSHORT(37), MPVOID);
    HPS hps = WinGetPS(bar);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    RECTL all { 0, 0, cx, cy };
    WinFillRect(hps, &all, LONG(MARKER));
    WinReleasePS(hps);
    const double unchanged = timeValues(bar, [](int) { return USHORT(37); });
    pmtest::runUntilIdle(hab);
    const int drawn = pixelsWithout(bar, MARKER, cx, cy);

    std::printf("percent bar %ldx%ld, labels below, median of %d batches of %d:\n", long(cx), long(cy),
        BATCHES, CHANGES_PER_BATCH);
    std::printf("  value change     %8.2f us   (goal under 20 us)\n", changed);
    std::printf("  unchanged value  %8.2f us   %d pixels drawn (goal 0)\n", unchanged, drawn);

    WinDestroyWindow(bar);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return drawn == 0 ? 0 : 1;
}
