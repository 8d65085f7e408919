// ctldemo.cpp: one window holding every control of the controls library, one panel per family.
// Under X (DISPLAY set) it is an ordinary window until it is closed; "-snapshot FILE" draws the
// same window headless and writes it as a PNG file instead.
#include "CtlDemo.h"
#include "PmTest.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr ULONG DEMO_DIALOG_ID = 100;
constexpr LONG DEMO_GAP = 8;            // between panels and around them, in pixels
constexpr LONG DEMO_LINE_WIDTH = 960;   // panels wrap onto a new line beyond this

// The list is a function-local static because panels register from initialisers of namespace-scope
// constants in several source files, whose order between files is not fixed. It is built at the
// first call, so it exists even when another file's initialiser runs before this one's.
std::vector<DemoPanel>& demoPanels()
{
    static std::vector<DemoPanel> panels;
    return panels;
}

struct Options {
    std::string snapshot;
    std::vector<std::string> arguments;
};

bool demoParseArguments(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-snapshot") == 0) {
            // A trailing -snapshot with no file name fails the parse. Whatever else is on the
            // line, unknown options included, is handed unchanged to each panel's create function.
            if (i + 1 >= argc)
                return false;
            options.snapshot = argv[++i];
        } else {
            options.arguments.emplace_back(argv[i]);
        }
    }
    return true;
}

MRESULT EXPENTRY DemoDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    // Closing only posts WM_QUIT, which ends the loop in main; main then destroys the window
    // itself, before the queue and the anchor block.
    case WM_CLOSE: WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID); return 0;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == DID_CANCEL) {
            WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
            return 0;
        }
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Points into the vector of demoPanels, so adding a panel or sorting the list would leave it
// wrong.
struct Placed {
    const DemoPanel* panel;
    LONG x;
    LONG top;   // distance of the panel's top from the top of the client area
};

// Panels left to right, wrapping; the client area's size comes back in width and height.
std::vector<Placed> demoLayout(LONG& width, LONG& height)
{
    std::vector<Placed> placed;
    LONG x = DEMO_GAP, top = DEMO_GAP, lineHeight = 0;
    width = DEMO_GAP;
    for (const DemoPanel& panel : demoPanels()) {
        // The first test keeps the first panel of a line from wrapping, so one wider than the
        // limit still gets a line and leaves no empty one. With widths 300, 320 and 300, x runs 8,
        // 316, 644; the third ends at 944 and fits, and a fourth starts the next line.
        if (x > DEMO_GAP && x + panel.cx > DEMO_LINE_WIDTH) {
            x = DEMO_GAP;
            top += lineHeight + DEMO_GAP;
            lineHeight = 0;
        }
        placed.push_back({ &panel, x, top });
        x += panel.cx + DEMO_GAP;
        // x already includes the gap after the panel, which becomes the right margin.
        width = std::max(width, x);
        lineHeight = std::max(lineHeight, panel.cy);
    }
    height = top + lineHeight + DEMO_GAP;
    width = std::max<LONG>(width, 240);
    height = std::max<LONG>(height, 60);
    return placed;
}

HWND demoOpenWindow(HAB hab, const Options& options)
{
    static const DialogTemplate dialog = { DEMO_DIALOG_ID, "Vantorel controls", 20, 20, 100, 60, FS_DLGBORDER,
        FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER, "8.Helv", nullptr, 0 };
    ResRegisterDialog(&dialog);
    HWND frame = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, DemoDlgProc, NULLHANDLE, DEMO_DIALOG_ID, nullptr);
    if (!frame)
        return NULLHANDLE;
    // Sorting by name makes the layout independent of registration order. It has to come before
    // demoLayout, which takes the elements' addresses.
    std::sort(demoPanels().begin(), demoPanels().end(),
        [](const DemoPanel& a, const DemoPanel& b) { return std::strcmp(a.name, b.name) < 0; });
    LONG width = 0, height = 0;
    std::vector<Placed> placed = demoLayout(width, height);
    LONG border = WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME);
    LONG title = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
    WinSetWindowPos(
        frame, NULLHANDLE, 40, 40, width + 2 * border, height + title + 2 * border, SWP_MOVE | SWP_SIZE);
    for (const Placed& p : placed) {
        // Window coordinates grow upwards from the bottom, while the layout measures down from the
        // top. A lone panel 301 high at top 8 gives a height of 317, so y is border + 8.
        LONG y = border + height - p.top - p.panel->cy;
        if (!p.panel->create(hab, frame, border + p.x, y, options.arguments)) {
            std::fprintf(stderr, "ctldemo: the %s panel could not be made\n", p.panel->name);
            WinDestroyWindow(frame);
            return NULLHANDLE;
        }
    }
    WinShowWindow(frame, TRUE);
    return frame;
}

}

// The constant result lets a panel's file register itself by initialising a namespace-scope bool.
bool CtlDemoAddPanel(const DemoPanel& panel)
{
    demoPanels().push_back(panel);
    return true;
}

MRESULT CtlDemoPaintPanel(HWND panel)
{
    // WinBeginPaint also validates the update region; without it WM_PAINT would keep coming back.
    RECTL rect {};
    HPS hps = WinBeginPaint(panel, NULLHANDLE, &rect);
    WinFillRect(hps, &rect, SYSCLR_DIALOGBACKGROUND);
    WinEndPaint(hps);
    return 0;
}

int main(int argc, char** argv)
{
    Options options;
    if (!demoParseArguments(argc, argv, options)) {
        std::fprintf(stderr, "usage: ctldemo [-snapshot picture.png]\n");
        return 2;
    }
    const bool headless = !options.snapshot.empty();
    if (headless)
        pmtest::useHeadlessDisplay();
    else if (!std::getenv("DISPLAY"))
        std::fprintf(
            stderr, "ctldemo: DISPLAY is not set; the window exists only in memory (try -snapshot)\n");
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND frame = demoOpenWindow(hab, options);
    if (!frame) {
        std::fprintf(stderr, "ctldemo: the window could not be opened\n");
        return 1;
    }
    int result = 0;
    if (headless) {
        pmtest::runUntilIdle(hab);
        if (!pmtest::snapshot(frame, options.snapshot)) {
            std::fprintf(stderr, "ctldemo: could not write %s\n", options.snapshot.c_str());
            result = 1;
        }
    } else {
        QMSG qmsg;
        while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
            WinDispatchMsg(hab, &qmsg);
    }
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return result;
}
