// VideoPaneBench.cpp: the cost of one paint of the video pane showing a 320 x 240 picture from
// the simulated camera (through QCScan and QCCreateBitmap) in a 640 x 480 pane, centred and
// stretched, on a headless desktop. One paint is an invalidation of the whole pane and the
// WM_PAINT that draws it, without presenting the frame.
#include "PmTest.h"
#include "vlcam.h"
#include "vlctrls.h"
#include "vlportio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int PAINTS = 301;

HBITMAP cameraPicture(HAB hab)
{
    portio::SimulatedCamera simulated(0x378);
    portio::ScopedPortProvider installed(simulated);
    QCCamera* camera = QCInit();
    HBITMAP picture = NULLHANDLE;
    if (camera && QCOpen(camera, 0x378) == 0 && QCSetResolution(camera, 320, 240) == 0) {
        QCSet(camera);
        if (QCScanData* frame = QCScan(camera)) {
            picture = QCCreateBitmap(frame, hab);
            QCDestroyScan(frame);
        }
        QCClose(camera);
    }
    QCDeinit(camera);
    return picture;
}

// Milliseconds of one paint, the median of PAINTS.
double timePaint(HWND pane)
{
    std::vector<double> times;
    for (int i = 0; i < PAINTS; ++i) {
        auto start = std::chrono::steady_clock::now();
        WinInvalidateRect(pane, nullptr, FALSE);
        WinSendMsg(pane, WM_PAINT, MPVOID, MPVOID);
        std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        times.push_back(spent.count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}

int main()
{
    pmtest::useHeadlessDisplay();
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    QCBitmapRegister(hab);
    HBITMAP picture = cameraPicture(hab);
    if (!picture) {
        std::fprintf(stderr, "video_pane_bench: no picture from the simulated camera\n");
        return 1;
    }
    HWND pane = WinCreateWindow(HWND_DESKTOP, "QCBITMAPCLASS", "", WS_VISIBLE, 0, 0, 640, 480, NULLHANDLE,
        HWND_TOP, 1, nullptr, nullptr);
    WinSendMsg(pane, QCBM_SETBITMAP, MPFROMLONG(picture), MPVOID);
    pmtest::runUntilIdle(hab);

    const double centred = timePaint(pane);
    WinSendMsg(pane, QCBM_SETSTRETCH, MPFROMLONG(1), MPVOID);
    pmtest::runUntilIdle(hab);
    const double stretched = timePaint(pane);

    std::printf("video pane 640x480, camera picture 320x240, median of %d paints:\n", PAINTS);
    std::printf("  centred    %7.3f ms\n", centred);
    std::printf("  stretched  %7.3f ms   (goal under 2 ms)\n", stretched);

    WinDestroyWindow(pane);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
