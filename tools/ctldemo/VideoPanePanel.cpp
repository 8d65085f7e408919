// VideoPanePanel.cpp: the video panes' panel of the demo: pictures from the simulated camera
// (the one camsnap -sim uses) through the camera library, a new one every second in turn
// centred at 160 x 120, stretched from 80 x 60 and centred at 320 x 240, and below it a pane
// showing each of the two notices over a picture it keeps hidden.
#include "CtlDemo.h"

#include "vlcam.h"
#include "vlportio.h"

#include <memory>

namespace {

constexpr LONG VIDEO_PANEL_WIDTH = 300;
constexpr LONG VIDEO_PANEL_HEIGHT = 301;
constexpr ULONG VIDEO_TIMER = 1;
constexpr ULONG VIDEO_TICK_MS = 1000;
constexpr ULONG ID_PICTURE = 31, ID_DECLINED = 32, ID_FLOATING = 33;
constexpr USHORT SIMULATED_PORT = 0x378;

struct Shot {
    SHORT width, height;
    bool stretch;
};
constexpr Shot SHOTS[] = { { 160, 120, false }, { 80, 60, true }, { 320, 240, false } };

// The simulated camera on its port for the life of the demo, and the camera library over it.
struct DemoCamera {
    portio::SimulatedCamera simulated { SIMULATED_PORT };
    portio::ScopedPortProvider installed { simulated };
    QCCamera* camera = nullptr;
    ~DemoCamera()
    {
        if (camera) {
            QCClose(camera);
            QCDeinit(camera);
        }
    }
};

DemoCamera* demoCamera()
{
    static std::unique_ptr<DemoCamera> made;
    if (!made) {
        made = std::make_unique<DemoCamera>();
        made->camera = QCInit();
        if (made->camera && QCOpen(made->camera, SHORT(SIMULATED_PORT)) != 0) {
            QCDeinit(made->camera);
            made->camera = nullptr;
        }
    }
    return made->camera ? made.get() : nullptr;
}

// A picture of the size asked for, the caller's to delete; 0 when the camera fails.
HBITMAP videoTakePicture(HAB hab, SHORT width, SHORT height)
{
    DemoCamera* camera = demoCamera();
    if (!camera || QCSetResolution(camera->camera, width, height) != 0)
        return NULLHANDLE;
    QCSet(camera->camera);
    QCScanData* frame = QCScan(camera->camera);
    if (!frame)
        return NULLHANDLE;
    HBITMAP picture = QCCreateBitmap(frame, hab);
    QCDestroyScan(frame);
    return picture;
}

// The next shot goes to the picture pane, which deletes the one it showed.
MRESULT videoTick(HWND panel)
{
    const ULONG next = (WinQueryWindowULong(panel, 0) + 1) % (sizeof SHOTS / sizeof SHOTS[0]);
    WinSetWindowULong(panel, 0, next);
    const Shot& shot = SHOTS[next];
    HBITMAP picture = videoTakePicture(WinQueryAnchorBlock(panel), shot.width, shot.height);
    if (!picture)
        return 0;
    HWND pane = WinWindowFromID(panel, ID_PICTURE);
    WinSendMsg(pane, QCBM_SETSTRETCH, MPFROMLONG(shot.stretch), MPVOID);
    WinSendMsg(pane, QCBM_SETBITMAP, MPFROMLONG(picture), MPVOID);
    return 0;
}

MRESULT EXPENTRY VideoPanelProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_TIMER: return videoTick(hwnd);
    case WM_PAINT: return CtlDemoPaintPanel(hwnd);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

HWND videoMakePane(HWND panel, ULONG id, LONG y, LONG cy, ULONG notice)
{
    HWND pane = WinCreateWindow(panel, "QCBITMAPCLASS", "", WS_VISIBLE, 0, y, VIDEO_PANEL_WIDTH, cy, panel,
        HWND_TOP, id, nullptr, nullptr);
    HBITMAP picture = videoTakePicture(WinQueryAnchorBlock(panel), SHOTS[0].width, SHOTS[0].height);
    if (!pane || !picture) {
        GpiDeleteBitmap(picture);
        return NULLHANDLE;
    }
    WinSendMsg(pane, QCBM_SETBITMAP, MPFROMLONG(picture), MPVOID);
    if (notice)
        WinSendMsg(pane, notice, MPFROMLONG(1), MPVOID);
    return pane;
}

bool videoPanelCreate(HAB hab, HWND parent, LONG x, LONG y, const std::vector<std::string>&)
{
    if (!QCBitmapRegister(hab) || !WinRegisterClass(hab, "CtlDemoVideo", VideoPanelProc, CS_SIZEREDRAW, 4))
        return false;
    HWND panel = WinCreateWindow(parent, "CtlDemoVideo", "", WS_VISIBLE | WS_CLIPCHILDREN, x, y,
        VIDEO_PANEL_WIDTH, VIDEO_PANEL_HEIGHT, parent, HWND_TOP, 0, nullptr, nullptr);
    if (!panel || !videoMakePane(panel, ID_PICTURE, 76, 225, 0)
        || !videoMakePane(panel, ID_DECLINED, 38, 34, QCBM_SETDECLINED)
        || !videoMakePane(panel, ID_FLOATING, 0, 34, QCBM_SETFLOATING))
        return false;
    return WinStartTimer(hab, panel, VIDEO_TIMER, VIDEO_TICK_MS) != 0;
}

const bool added = CtlDemoAddPanel({ "video pane", VIDEO_PANEL_WIDTH, VIDEO_PANEL_HEIGHT, videoPanelCreate });

}
