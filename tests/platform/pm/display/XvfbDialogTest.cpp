// A whole program's view of the X11 display: a dialog from a template shows on a private Xvfb
// exactly as the window manager drew it, a click made with real X input presses its button,
// the dialog hears of it and the screen shows the change.
#include <gtest/gtest.h>

#include "XvfbServer.h"

#include "PmTest.h"
#include "vlpm.h"
#include "vlpmctl.h"

#include <X11/Xutil.h>

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

// Runs dialogs on one shared X server and checks them from both ends. Input and window manager
// requests are made over a separate X connection, and the results are read from window state,
// screenshots or X properties. Since the program's own message loop has to run for anything to
// arrive, most waits go through a helper that dispatches messages until a condition holds. Each
// test registers its templates, loads the dialogs, and at the end destroys the windows, then the
// queue, then the anchor block. Faked pointer positions flip y, because X counts rows from the
// top.
constexpr int SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480;
constexpr ULONG DIALOG_ID = 300;
constexpr USHORT BUTTON_ID = 10, STATUS_ID = 11;

// The two items leave the middle of the dialog free: at (75, 35) in template units the point lies
// above the button (10 to 24) and below the text (40 to 50). The first test relies on this when it
// looks for the background colour there.
const DialogItemTemplate DIALOG_ITEMS[] = {
    { WC_BUTTON, "Press me", BUTTON_ID, 20, 10, 60, 14, WS_VISIBLE | BS_PUSHBUTTON, nullptr, 0, 0, nullptr },
    { WC_STATIC, "Waiting", STATUS_ID, 20, 40, 100, 10, WS_VISIBLE | SS_TEXT | DT_LEFT, nullptr, 0, 0,
        nullptr },
};
const DialogTemplate DIALOG = { DIALOG_ID, "Xvfb dialog", 40, 40, 150, 70, WS_VISIBLE | FS_DLGBORDER,
    FCF_TITLEBAR | FCF_DLGBORDER, "8.Helv", DIALOG_ITEMS, 2 };

// A global, as the window procedure has no other link to the test. Nothing resets it, so it suits
// a single test that expects exactly one press.
int g_commands = 0;
// Counted by every pad window together and not reset; one test makes double clicks.
int g_doubleClicks = 0;

// A window that paints itself white and counts the double clicks it gets.
constexpr ULONG INPUT_DIALOG_ID = 301;
constexpr USHORT ENTRY_ID = 20, PAD_ID = 21;
constexpr const char* PAD_CLASS = "XvfbClickPad";

MRESULT EXPENTRY PadProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_PAINT: {
        RECTL area;
        // Beginning and ending the paint is what validates the window's update region; without the
        // pair WM_PAINT would keep coming back.
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &area);
        WinFillRect(hps, &area, CLR_WHITE);
        WinEndPaint(hps);
        return 0;
    }
    case WM_BUTTON1DBLCLK: ++g_doubleClicks; return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The field and the pad do not overlap (40 to 52 above 5 to 30), so a click in the middle of one
// cannot land on the other.
const DialogItemTemplate INPUT_ITEMS[] = {
    { WC_ENTRYFIELD, "", ENTRY_ID, 10, 40, 100, 12, WS_VISIBLE | ES_MARGIN, nullptr, 0, 0, nullptr },
    { PAD_CLASS, "", PAD_ID, 10, 5, 60, 25, WS_VISIBLE, nullptr, 0, 0, nullptr },
};
const DialogTemplate INPUT_DIALOG = { INPUT_DIALOG_ID, "Xvfb input", 40, 40, 150, 70,
    WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR | FCF_DLGBORDER, "8.Helv", INPUT_ITEMS, 2 };

// Counts the press, then changes the status text before returning, so both are done once the
// message has been dispatched. The command stops here because the default dialog procedure answers
// WM_COMMAND by dismissing the dialog; all other messages go on to it.
MRESULT EXPENTRY TestDialogProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_COMMAND && SHORT1FROMMP(mp1) == BUTTON_ID) {
        ++g_commands;
        WinSetDlgItemText(hwnd, STATUS_ID, "Pressed");
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// The process's X server, started before its window manager picks a display. The window manager
// keeps its display to the end of the process, so the server stays as long (and dies with it);
// every test of the process shares it. Null when it could not be started.
const XvfbServer* SharedServer()
{
    // The initialiser runs once per process, at the first call. A failed start is remembered as
    // null, so later tests stop at their assertion without trying again.
    static XvfbServer* server = [] {
        auto* started = new XvfbServer;   // never destroyed: it outlives the window manager
        started->keepUntilExit();
        return started->start(SCREEN_WIDTH, SCREEN_HEIGHT) ? started : nullptr;
    }();
    return server;
}

// The desktop rectangle of a window.
RECTL DesktopRect(HWND hwnd)
{
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    // The window's position is relative to its parent, so only its size is used. The corners start
    // in the window's own coordinates and are mapped to the desktop; the right and top edges stay
    // exclusive.
    POINTL corners[2] = { { 0, 0 }, { swp.cx, swp.cy } };
    WinMapWindowPoints(hwnd, HWND_DESKTOP, corners, 2);
    return { corners[0].x, corners[0].y, corners[1].x, corners[1].y };
}

// The same rectangle in the type that the screenshot call takes, to limit a shot to one window.
gpi::Rect AreaOf(HWND hwnd)
{
    RECTL r = DesktopRect(hwnd);
    return { r.xLeft, r.yBottom, r.xRight, r.yTop };
}

// Whether the screen shows, pixel for pixel, what the window manager drew for a window.
bool ScreenMatchesWindow(const gpi::Surface& shot, HWND hwnd)
{
    // The screenshot is read at desktop coordinates, also when it was taken of the window's area
    // alone; the window's own pixels are read relative to its bottom-left corner. The first
    // difference ends the comparison.
    RECTL r = DesktopRect(hwnd);
    for (LONG y = r.yBottom; y < r.yTop; ++y)
        for (LONG x = r.xLeft; x < r.xRight; ++x)
            if (shot.at(x, y) != pmtest::pixelAt(hwnd, x - r.xLeft, y - r.yBottom))
                return false;
    return true;
}

// Runs the thread's message loop as a program does, until done() holds or 30 s have passed:
// WinGetMsg waits, and frames are handed to the display while it waits. A timer wakes the loop
// so done() is looked at even when nothing else happens; it is slow enough that the loop still
// gets to wait (and so to present) when done() itself is slow, as under the sanitizers.
bool RunLoopUntil(HAB hab, HWND hwnd, const std::function<bool()>& done)
{
    constexpr ULONG WAKE_TIMER = 1;
    WinStartTimer(hab, hwnd, WAKE_TIMER, 250);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QMSG message;
    // Tried once before waiting, so a condition that already holds returns without a message being
    // needed.
    bool reached = done();
    // The deadline is checked between messages, and the timer sees to it that one comes. WM_QUIT
    // also ends the loop, because WinGetMsg then returns false; the result is then that of the
    // last check.
    while (!reached && std::chrono::steady_clock::now() < deadline
        && WinGetMsg(hab, &message, NULLHANDLE, 0, 0)) {
        WinDispatchMsg(hab, &message);
        reached = done();
    }
    WinStopTimer(hab, hwnd, WAKE_TIMER);
    return reached;
}

bool WritePng(const gpi::Surface& shot, const std::string& path)
{
    std::vector<png_byte> rgb;
    // Row 0 of the surface is the bottom, but a PNG starts at the top, so the rows are written
    // from the last to the first.
    for (int32_t y = shot.height - 1; y >= 0; --y)
        for (int32_t x = 0; x < shot.width; ++x) {
            uint32_t pixel = shot.at(x, y);
            // Pixels are 0xRRGGBB: 0x123456 becomes the bytes 0x12, 0x34, 0x56.
            rgb.insert(rgb.end(), { png_byte(pixel >> 16), png_byte(pixel >> 8), png_byte(pixel) });
        }
    // libpng wants the structure zeroed and its version set before use.
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(shot.width);
    image.height = png_uint_32(shot.height);
    image.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that rows follow each other without padding, which is how
    // they were collected.
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}

TEST(XvfbDialog, RealClickPressesTheButtonAndTheScreenShowsIt)
{
    const XvfbServer* started = SharedServer();
    ASSERT_TRUE(started) << "Xvfb is needed for this test";
    const XvfbServer& server = *started;
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    // Registering makes the template known under its id, which is what WinLoadDlg is given below.
    ASSERT_TRUE(ResRegisterDialog(&DIALOG));
    HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, TestDialogProc, NULLHANDLE, DIALOG_ID, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    HWND button = WinWindowFromID(dialog, BUTTON_ID);
    HWND status = WinWindowFromID(dialog, STATUS_ID);
    ASSERT_NE(button, NULLHANDLE);

    // The dialog is painted (its middle shows the dialog background) and the screen shows it.
    SWP place;
    WinQueryWindowPos(dialog, &place);
    // The match alone is not enough: an unpainted dialog and an empty screen could agree as well.
    // The cheap pixel test comes first, so a screenshot is taken only once the dialog has painted
    // itself.
    ASSERT_TRUE(RunLoopUntil(hab, dialog, [&] {
        return pmtest::pixelAt(dialog, place.cx / 2, place.cy / 2) == 0xCCCCCC
            && ScreenMatchesWindow(server.screenshot(AreaOf(dialog)), dialog);
    })) << "the X window shows the dialog's pixels where the dialog is";
    // The whole screen, not just the dialog, so that changes outside it are caught later.
    const gpi::Surface before = server.screenshot();

    // A click in the middle of the button, made by the X server's input path.
    RECTL face = DesktopRect(button);
    Display* input = XOpenDisplay(server.display().c_str());
    ASSERT_TRUE(input);
    // The centre of the button, with y turned into an X row.
    XTestFakeMotionEvent(
        input, 0, (face.xLeft + face.xRight) / 2, SCREEN_HEIGHT - 1 - (face.yBottom + face.yTop) / 2, 0);
    XTestFakeButtonEvent(input, 1, True, 0);
    XTestFakeButtonEvent(input, 1, False, 0);
    // The faked events sit in the connection's buffer until they are flushed.
    XFlush(input);
    // The click travels through the server and the display before it becomes a message, so the
    // loop has to run until the handler has counted it.
    ASSERT_TRUE(RunLoopUntil(hab, dialog, [] { return g_commands > 0; })) << "the dialog hears of the press";
    EXPECT_EQ(g_commands, 1);
    EXPECT_EQ(pmtest::windowText(status), "Pressed");

    // The screen shows the new status text and, but for the button, nothing else changed.
    const RECTL text = DesktopRect(status);
    // Left and bottom belong to the rectangle, right and top do not, so neighbouring rectangles
    // share no pixel.
    auto inside = [](const RECTL& r, int32_t x, int32_t y) {
        return x >= r.xLeft && x < r.xRight && y >= r.yBottom && y < r.yTop;
    };
    // Screen and window also agree before the new text is painted, so a match is not enough: some
    // pixel of the text must differ from the earlier shot too. Asking for the match first rules
    // out a half-updated screen.
    auto textChanged = [&] {
        gpi::Surface after = server.screenshot(AreaOf(dialog));
        if (!ScreenMatchesWindow(after, dialog))
            return false;
        for (int32_t y = text.yBottom; y < text.yTop; ++y)
            for (int32_t x = text.xLeft; x < text.xRight; ++x)
                if (before.at(x, y) != after.at(x, y))
                    return true;
        return false;
    };
    EXPECT_TRUE(RunLoopUntil(hab, dialog, textChanged)) << "the new status text shows";
    const gpi::Surface after = server.screenshot();
    // The button is exempt because being pressed may change its look. Every other pixel of the
    // screen has to be as it was before the click.
    bool restSame = true;
    for (int32_t y = 0; y < SCREEN_HEIGHT; ++y)
        for (int32_t x = 0; x < SCREEN_WIDTH; ++x)
            restSame
                = restSame && (inside(text, x, y) || inside(face, x, y) || before.at(x, y) == after.at(x, y));
    EXPECT_TRUE(restSame) << "nothing but the text and the button changed on screen";

    // When something failed, the screen as a file for a person to look at.
    if (HasFailure()) {
        // The process id keeps runs at the same time from writing to one file.
        std::string path = "/tmp/xvfb-dialog-" + std::to_string(getpid()) + ".png";
        if (WritePng(after, path))
            std::fprintf(stderr, "screenshot: %s\n", path.c_str());
    }

    XCloseDisplay(input);
    WinDestroyWindow(dialog);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

TEST(XvfbDialog, RealKeysReachTheFocusAndRealDoubleClicksArriveAsSuch)
{
    const XvfbServer* started = SharedServer();
    ASSERT_TRUE(started) << "Xvfb is needed for this test";
    const XvfbServer& server = *started;
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    // The class has to exist before the dialog is loaded, since loading creates the pad from its
    // class name.
    ASSERT_TRUE(WinRegisterClass(hab, PAD_CLASS, PadProc, 0, 0));
    ASSERT_TRUE(ResRegisterDialog(&INPUT_DIALOG));
    HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, INPUT_DIALOG_ID, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    HWND entry = WinWindowFromID(dialog, ENTRY_ID);
    HWND pad = WinWindowFromID(dialog, PAD_ID);
    ASSERT_NE(entry, NULLHANDLE);
    ASSERT_NE(pad, NULLHANDLE);
    // White at (1, 1) shows that the pad's own procedure has painted; the comparison then shows
    // that the picture has reached the screen.
    ASSERT_TRUE(RunLoopUntil(hab, dialog, [&] {
        return pmtest::pixelAt(pad, 1, 1) == 0xFFFFFF
            && ScreenMatchesWindow(server.screenshot(AreaOf(dialog)), dialog);
    }));

    Display* input = XOpenDisplay(server.display().c_str());
    ASSERT_TRUE(input);
    // Moves the pointer to the middle of a window and sends press and release pairs without delay
    // between them, so two pairs fall within the double-click time.
    auto clickAt = [&](HWND hwnd, int clicks) {
        RECTL r = DesktopRect(hwnd);
        XTestFakeMotionEvent(
            input, 0, (r.xLeft + r.xRight) / 2, SCREEN_HEIGHT - 1 - (r.yBottom + r.yTop) / 2, 0);
        for (int i = 0; i < clicks; ++i) {
            XTestFakeButtonEvent(input, 1, True, 0);
            XTestFakeButtonEvent(input, 1, False, 0);
        }
        XFlush(input);
    };

    clickAt(entry, 1);
    // Keys go to the window with the focus, so typing has to wait until the click has given it to
    // the entry field.
    ASSERT_TRUE(RunLoopUntil(hab, dialog, [&] { return WinQueryFocus(HWND_DESKTOP) == entry; }));
    // No modifier is held, so the two keys type lower-case letters.
    for (KeySym symbol : { XK_h, XK_i }) {
        KeyCode code = XKeysymToKeycode(input, symbol);
        XTestFakeKeyEvent(input, code, True, 0);
        XTestFakeKeyEvent(input, code, False, 0);
    }
    XFlush(input);
    EXPECT_TRUE(RunLoopUntil(hab, dialog, [&] { return pmtest::windowText(entry) == "hi"; }))
        << "typed into the entry field: " << pmtest::windowText(entry);

    // The first press is an ordinary one and the second arrives as the double click, so two clicks
    // count once.
    clickAt(pad, 2);
    EXPECT_TRUE(RunLoopUntil(hab, dialog, [] { return g_doubleClicks > 0; }));
    EXPECT_EQ(g_doubleClicks, 1);

    XCloseDisplay(input);
    WinDestroyWindow(dialog);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

namespace {

constexpr ULONG OWNED_DIALOG_ID = 302, MANNERS_MENU_ID = 303;
const MenuItemTemplate MANNERS_FILE[] = { { "~Exit...", 2, MIS_TEXT, 0, nullptr, 0 } };
// The bar holds one entry whose submenu is the one-item list above. The last number in each
// template is a count and has to match its array.
const MenuItemTemplate MANNERS_BAR[] = { { "~File", 1, MIS_TEXT | MIS_SUBMENU, 0, MANNERS_FILE, 1 } };
const MenuTemplate MANNERS_MENU { MANNERS_MENU_ID, MANNERS_BAR, 1 };
// Starts at the second entry of the shared item list and takes one, so this dialog holds the
// status text without the button.
const DialogTemplate OWNED_DIALOG = { OWNED_DIALOG_ID, "Owned", 60, 20, 100, 40, WS_VISIBLE | FS_DLGBORDER,
    FCF_TITLEBAR | FCF_DLGBORDER, "8.Helv", DIALOG_ITEMS + 1, 1 };

// The X windows of this process's frames, read through a connection of the test's own.
struct XView {
    // A failed connection leaves display null; tests have to check it before calling the other
    // methods.
    explicit XView(const XvfbServer& server)
        : display(XOpenDisplay(server.display().c_str()))
    {
    }
    ~XView()
    {
        if (display)
            XCloseDisplay(display);
    }
    // The top-level X window whose WM_NAME is name; 0 when none.
    ::Window named(const std::string& name)
    {
        ::Window root, parent, *children = nullptr, found = 0;
        unsigned count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        // The first match ends the search, so of several windows with the name the lowest in the
        // stack is returned.
        for (unsigned i = 0; i < count && !found; ++i) {
            char* text = nullptr;
            if (XFetchName(display, children[i], &text) && text && name == text)
                found = children[i];
            XFree(text);
        }
        XFree(children);
        return found;
    }
    // A window property's bytes (8-bit) or longs (32-bit, one per long).
    std::vector<long> property(::Window window, const char* name, int format)
    {
        Atom type;
        int gotFormat;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<long> values;
        // Reads up to 1024 units of 32 bits, so at most 4096 bytes. A property that is absent or
        // has another format gives an empty vector.
        if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                AnyPropertyType, &type, &gotFormat, &count, &after, &data)
                == Success
            && gotFormat == format) {
            // Xlib hands out 32-bit items as an array of long, also where a long has 64 bits, so
            // they are read as longs. Bytes are widened from unsigned char and stay between 0 and
            // 255.
            for (unsigned long i = 0; i < count; ++i)
                values.push_back(format == 8 ? long(data[i]) : reinterpret_cast<long*>(data)[i]);
        }
        XFree(data);
        return values;
    }
    Display* display;
};

}

TEST(XvfbDialog, FramesTellTheWindowManagerTheirTitleClassOwnerAndSizeAndPopupsAreUnmanaged)
{
    const XvfbServer* started = SharedServer();
    ASSERT_TRUE(started) << "Xvfb is needed for this test";
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(ResRegisterDialog(&DIALOG));
    ASSERT_TRUE(ResRegisterDialog(&OWNED_DIALOG));
    ASSERT_TRUE(ResRegisterMenu(&MANNERS_MENU));
    HWND main = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, DIALOG_ID, nullptr);
    ASSERT_NE(main, NULLHANDLE);
    // The menu becomes a child of the frame, and the update message makes the frame lay itself out
    // again with it.
    WinLoadMenu(main, NULLHANDLE, MANNERS_MENU_ID);
    WinSendMsg(main, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
    // The title bar's text names the window, as its own text does not.
    // The title bar's text is code page 850: "\x82" is "é", Latin-1 0xE9.
    WinSetWindowText(WinWindowFromID(main, FID_TITLEBAR), "Renamed \x82");
    // Naming the first dialog as owner is what the transient hint is checked against below.
    HWND owned = WinLoadDlg(HWND_DESKTOP, main, WinDefDlgProc, NULLHANDLE, OWNED_DIALOG_ID, nullptr);
    ASSERT_NE(owned, NULLHANDLE);
    pmtest::runUntilIdle(hab);

    XView x(*started);
    ASSERT_TRUE(x.display);
    ::Window mainX = x.named("Renamed \xe9"), ownedX = x.named("Owned");
    ASSERT_NE(mainX, 0u) << "WM_NAME follows the title bar";
    ASSERT_NE(ownedX, 0u);
    // The old name has to be gone, so that the title was replaced and not given to an extra
    // window.
    EXPECT_EQ(x.named("Xvfb dialog"), 0u);
    const std::string utf8 = "Renamed \xc3\xa9";
    std::vector<long> utf8Bytes;
    // A plain char may be signed: 0xC3 would become -61 and not equal the 195 read from the
    // property.
    for (char c : utf8)
        utf8Bytes.push_back(static_cast<unsigned char>(c));
    EXPECT_EQ(x.property(mainX, "_NET_WM_NAME", 8), utf8Bytes);
    XClassHint hint {};
    ASSERT_TRUE(XGetClassHint(x.display, mainX, &hint));
    // The C library's name for the running program, without its directory.
    EXPECT_STREQ(hint.res_name, program_invocation_short_name);
    EXPECT_STREQ(hint.res_class, "Vantorel");
    XFree(hint.res_name);
    XFree(hint.res_class);
    ::Window transientFor = 0;
    EXPECT_TRUE(XGetTransientForHint(x.display, ownedX, &transientFor));
    EXPECT_EQ(transientFor, mainX);
    // The main dialog has no owner, so it must not carry the hint at all.
    EXPECT_FALSE(XGetTransientForHint(x.display, mainX, &transientFor));
    // No decoration of the window manager's: the frame draws its own.
    std::vector<long> motif = x.property(mainX, "_MOTIF_WM_HINTS", 32);
    // The five values are flags, functions, decorations, input mode and status. Bit 2 of the flags
    // says that the decorations value counts, and 0 there asks for none.
    ASSERT_EQ(motif.size(), 5u);
    EXPECT_EQ(motif[0] & 2, 2);
    EXPECT_EQ(motif[2], 0);
    // A dialog border: the size is fixed at the real size, the menu bar included.
    SWP swp;
    WinQueryWindowPos(main, &swp);
    XSizeHints size {};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(x.display, mainX, &size, &supplied));
    // Both flags have to be set, or the sizes compared next would carry no meaning.
    EXPECT_EQ(size.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    // Minimum equal to maximum is how a window tells its window manager that it cannot be resized.
    EXPECT_EQ((std::vector<int> { size.min_width, size.max_width, size.min_height, size.max_height }),
        (std::vector<int> { swp.cx, swp.cx, swp.cy, swp.cy }));

    // A popup menu shows as it is, with no window manager in between.
    HWND popup = WinCreateWindow(main, WC_MENU, "", 0, 0, 0, 0, 0, main, HWND_TOP, 1000, nullptr, nullptr);
    MENUITEM item { MIT_END, MIS_TEXT, 0, 7, NULLHANDLE, 0 };
    WinSendMsg(popup, MM_INSERTITEM, MPFROMP(&item), MPFROMP("Popped"));
    WinSetFocus(HWND_DESKTOP, main);
    ASSERT_TRUE(WinPopupMenu(main, main, popup, 20, 20, 0, PU_KEYBOARD));
    pmtest::runUntilIdle(hab);
    XSync(x.display, False);
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x.display, DefaultRootWindow(x.display), &root, &parent, &children, &count);
    int unmanaged = 0, unmanagedNamed = 0;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        // Unmapped windows are left out, so the counts cover what can be seen on screen.
        if (!XGetWindowAttributes(x.display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        // With override-redirect set, the server maps a window without asking a window manager.
        // Exactly one such window is expected, and it must be neither of the two frames.
        if (attributes.override_redirect) {
            ++unmanaged;
            unmanagedNamed += children[i] == mainX || children[i] == ownedX;
        }
    }
    XFree(children);
    EXPECT_EQ(unmanaged, 1) << "the open popup";
    EXPECT_EQ(unmanagedNamed, 0) << "frames are managed";

    WinDestroyWindow(owned);
    WinDestroyWindow(main);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

namespace {

// Counted across all dialogs that use the procedure below, and not reset.
int g_closes = 0;

// Swallows WM_CLOSE after counting it. The default handling would dismiss the dialog, and the test
// goes on using it after the request.
MRESULT EXPENTRY CountClosesProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CLOSE) {
        ++g_closes;
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

constexpr ULONG SCROLL_DIALOG_ID = 304;
constexpr USHORT LIST_ID = 30, MLE_ID = 31;
// The two controls stand side by side with a gap (5 to 65 and 70 to 130), so the wheel turned over
// the middle of one cannot reach the other.
const DialogItemTemplate SCROLL_ITEMS[] = {
    { WC_LISTBOX, "", LIST_ID, 5, 5, 60, 40, WS_VISIBLE, nullptr, 0, 0, nullptr },
    { WC_MLE, "", MLE_ID, 70, 5, 60, 40, WS_VISIBLE | MLS_VSCROLL, nullptr, 0, 0, nullptr },
};
const DialogTemplate SCROLL_DIALOG = { SCROLL_DIALOG_ID, "Xvfb wheel", 40, 40, 140, 55,
    WS_VISIBLE | FS_DLGBORDER, FCF_TITLEBAR | FCF_DLGBORDER, "8.Helv", SCROLL_ITEMS, 2 };

// Takes a snapshot of what the window has drawn, not of the screen, row by row from the bottom.
// Two snapshots can be compared directly while the window keeps its size.
std::vector<ULONG> PixelsOf(HWND hwnd)
{
    SWP swp;
    WinQueryWindowPos(hwnd, &swp);
    std::vector<ULONG> pixels;
    for (LONG y = 0; y < swp.cy; ++y)
        for (LONG x = 0; x < swp.cx; ++x)
            pixels.push_back(pmtest::pixelAt(hwnd, x, y));
    return pixels;
}

}

TEST(XvfbDialog, AWindowDestroyedByAnotherClientIsAskedToCloseAndTheProgramGoesOn)
{
    const XvfbServer* started = SharedServer();
    ASSERT_TRUE(started) << "Xvfb is needed for this test";
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(ResRegisterDialog(&DIALOG));
    HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, CountClosesProc, NULLHANDLE, DIALOG_ID, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    pmtest::runUntilIdle(hab);
    XView x(*started);
    ASSERT_TRUE(x.display);
    ::Window window = x.named("Xvfb dialog");
    ASSERT_NE(window, 0u);
    XDestroyWindow(x.display, window);
    // Waits until the server has carried out the destruction, so the loop below starts with the X
    // window already gone.
    XSync(x.display, False);
    EXPECT_TRUE(RunLoopUntil(hab, dialog, [] { return g_closes > 0; })) << "WM_CLOSE reached the frame";
    EXPECT_EQ(g_closes, 1);
    // Painting and changing the window with its X window gone harms nothing.
    WinSetWindowText(dialog, "Still here");
    WinInvalidateRect(dialog, nullptr, TRUE);
    WinSetWindowPos(dialog, NULLHANDLE, 50, 50, 200, 100, SWP_MOVE | SWP_SIZE);
    pmtest::runUntilIdle(hab);
    // The frame has to outlive its X window, as the handler did not let the close request through.
    EXPECT_TRUE(WinIsWindow(hab, dialog));
    WinDestroyWindow(dialog);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

TEST(XvfbDialog, TheWheelScrollsAListBoxAndAnMle)
{
    const XvfbServer* started = SharedServer();
    ASSERT_TRUE(started) << "Xvfb is needed for this test";
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(ResRegisterDialog(&SCROLL_DIALOG));
    HWND dialog
        = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, SCROLL_DIALOG_ID, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    HWND list = WinWindowFromID(dialog, LIST_ID), mle = WinWindowFromID(dialog, MLE_ID);
    std::string lines;
    // Thirty lines are more than either control can show at once, so both have somewhere to
    // scroll.
    for (int i = 0; i < 30; ++i) {
        std::string item = "line " + std::to_string(i);
        WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(item.c_str()));
        lines += item + "\n";
    }
    WinSetWindowText(mle, lines.c_str());
    pmtest::runUntilIdle(hab);
    // Taken after the queue has run empty, so it shows the text already painted at its top.
    const std::vector<ULONG> mleBefore = PixelsOf(mle);

    Display* input = XOpenDisplay(started->display().c_str());
    ASSERT_TRUE(input);
    // X reports a wheel as buttons, 4 for up and 5 for down; one press and release is one notch.
    auto wheelOver = [&](HWND hwnd, unsigned button) {
        RECTL r = DesktopRect(hwnd);
        XTestFakeMotionEvent(
            input, 0, (r.xLeft + r.xRight) / 2, SCREEN_HEIGHT - 1 - (r.yBottom + r.yTop) / 2, 0);
        XTestFakeButtonEvent(input, button, True, 0);
        XTestFakeButtonEvent(input, button, False, 0);
        XFlush(input);
    };
    auto top = [&] { return SHORT1FROMMR(WinSendMsg(list, LM_QUERYTOPINDEX, MPVOID, MPVOID)); };
    // One notch moves the list by one line: two down from the top give index 2, and one up gives
    // 1.
    wheelOver(list, 5);
    wheelOver(list, 5);
    EXPECT_TRUE(RunLoopUntil(hab, dialog, [&] { return top() == 2; })) << "top index " << top();
    wheelOver(list, 4);
    EXPECT_TRUE(RunLoopUntil(hab, dialog, [&] { return top() == 1; })) << "top index " << top();

    wheelOver(mle, 5);
    // The scrolling has to show before the wheel is turned back; otherwise the next wait could
    // succeed on the unmoved picture.
    EXPECT_TRUE(RunLoopUntil(hab, dialog, [&] { return PixelsOf(mle) != mleBefore; })) << "the MLE scrolled";
    wheelOver(mle, 4);
    // The snapshot has to match pixel for pixel, so the text must return to exactly where it
    // started.
    EXPECT_TRUE(RunLoopUntil(hab, dialog, [&] { return PixelsOf(mle) == mleBefore; })) << "and back";

    XCloseDisplay(input);
    WinDestroyWindow(dialog);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

TEST(XvfbDialog, AFrameTheUserActivatesGivesTheFocusToTheItemThatHadItLast)
{
    const XvfbServer* started = SharedServer();
    ASSERT_TRUE(started) << "Xvfb is needed for this test";
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(WinRegisterClass(hab, PAD_CLASS, PadProc, 0, 0));
    ASSERT_TRUE(ResRegisterDialog(&INPUT_DIALOG));
    ASSERT_TRUE(ResRegisterDialog(&OWNED_DIALOG));
    HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, INPUT_DIALOG_ID, nullptr);
    HWND other = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, OWNED_DIALOG_ID, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    ASSERT_NE(other, NULLHANDLE);
    HWND entry = WinWindowFromID(dialog, ENTRY_ID);
    // The order sets up the case: the entry field gets the focus, then the other dialog takes it
    // away, which leaves the field as the last one focused in its frame.
    WinSetFocus(HWND_DESKTOP, entry);
    WinSetFocus(HWND_DESKTOP, other);
    pmtest::runUntilIdle(hab);
    // Without this the final wait could succeed before anything was activated.
    ASSERT_NE(WinQueryFocus(HWND_DESKTOP), entry);

    XView x(*started);
    ASSERT_TRUE(x.display);
    ::Window window = x.named("Xvfb input");
    ASSERT_NE(window, 0u);
    // Gives X's input focus to the frame's window, as a window manager does when the user picks
    // it. The entry field itself is not mentioned, so the frame has to find it.
    XSetInputFocus(x.display, window, RevertToPointerRoot, CurrentTime);
    XSync(x.display, False);
    EXPECT_TRUE(RunLoopUntil(hab, dialog, [&] { return WinQueryFocus(HWND_DESKTOP) == entry; }));

    WinDestroyWindow(other);
    WinDestroyWindow(dialog);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}

namespace {

constexpr ULONG LISTED_DIALOG_ID = 305;
// The style lacks WS_VISIBLE, so the frame starts hidden, and it has a minimise button; the last
// test needs both.
const DialogTemplate LISTED_DIALOG = { LISTED_DIALOG_ID, "Listed", 40, 40, 150, 70, FS_DLGBORDER,
    FCF_TITLEBAR | FCF_SYSMENU | FCF_MINBUTTON | FCF_DLGBORDER, "8.Helv", DIALOG_ITEMS, 2 };

}

TEST(XvfbDialog, UnderAWindowManagerAHiddenListedFrameIsAnIconAndTheMinimiseButtonIconifies)
{
    const XvfbServer* started = SharedServer();
    ASSERT_TRUE(started) << "Xvfb is needed for this test";
    // The test's connection plays the window manager: map requests and state changes come to it.
    XView wm(*started);
    ASSERT_TRUE(wm.display);
    const ::Window root = DefaultRootWindow(wm.display);
    // With this mask the server sends other clients' requests to map top-level windows here
    // instead of carrying them out. One client at a time can hold it, and it ends when the
    // connection closes.
    XSelectInput(wm.display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    // The mask has to be in force before the dialog exists, or its map request could slip past.
    XSync(wm.display, False);
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    ASSERT_TRUE(ResRegisterDialog(&LISTED_DIALOG));
    HWND dialog
        = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, LISTED_DIALOG_ID, nullptr);
    ASSERT_NE(dialog, NULLHANDLE);
    SWCNTRL entry { dialog, NULLHANDLE, 0, 0, 0, SWL_VISIBLE, SWL_JUMPABLE, "Listed", 0 };
    // Entering the hidden frame in the switch list is the step after which a map request is
    // expected.
    HSWITCH hswitch = WinCreateSwitchEntry(hab, &entry);
    ASSERT_NE(hswitch, 0u);
    // Runs the program's loop and, after each message, takes the X events that have arrived.
    // XPending keeps XNextEvent from blocking, which would stop the loop. Events that do not match
    // are dropped, so waits have to follow the order in which events come.
    auto waitFor = [&](const std::function<bool(const XEvent&)>& wanted) {
        return RunLoopUntil(hab, dialog, [&] {
            while (XPending(wm.display)) {
                XEvent event;
                XNextEvent(wm.display, &event);
                if (wanted(event))
                    return true;
            }
            return false;
        });
    };

    ::Window window = 0;
    // The id is stored for any event, but the wait ends at the first MapRequest, so the last value
    // stored is that of the right window.
    ASSERT_TRUE(waitFor([&](const XEvent& event) {
        window = event.xmaprequest.window;
        return event.type == MapRequest;
    })) << "the hidden frame asks to be mapped";
    XWMHints* hints = XGetWMHints(wm.display, window);
    ASSERT_TRUE(hints);
    // The initial state counts only when its flag is set.
    EXPECT_TRUE(hints->flags & StateHint);
    EXPECT_EQ(hints->initial_state, IconicState);
    XFree(hints);
    // Being an icon for the window manager must not make the frame visible to the program.
    EXPECT_FALSE(WinIsWindowVisible(dialog));

    // The user brings it up from its icon: the frame shows.
    XMapWindow(wm.display, window);
    // A map request from the client that holds the redirect mask is carried out and not sent back,
    // so this really shows the window.
    XFlush(wm.display);
    EXPECT_TRUE(RunLoopUntil(hab, dialog, [&] { return WinIsWindowVisible(dialog) != FALSE; }));

    // The minimise button asks the window manager to iconify the window.
    HWND minimise = WinWindowFromID(dialog, FID_MINMAX);
    ASSERT_NE(minimise, NULLHANDLE);
    pmtest::click(minimise, 1, 5, 5);
    const Atom changeState = XInternAtom(wm.display, "WM_CHANGE_STATE", False);
    // By convention a client asks to be iconified with a message to the root window that names its
    // own window and the wanted state. It arrives here through the mask chosen at the start.
    EXPECT_TRUE(waitFor([&](const XEvent& event) {
        return event.type == ClientMessage && event.xclient.window == window
            && event.xclient.message_type == changeState && event.xclient.data.l[0] == IconicState;
    })) << "WM_CHANGE_STATE to IconicState";

    // The entry refers to the dialog, so it goes before the window does.
    WinRemoveSwitchEntry(hswitch);
    WinDestroyWindow(dialog);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}
