// The X11 display on a private Xvfb: frames become X windows that show their surfaces where
// the desktop coordinates say, keep showing them after exposure, and real X input (through the
// XTest extension) reaches the sink in desktop coordinates.
// GoogleTest comes before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "XvfbServer.h"

#include "display/Backend.h"
#include "vlpm.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pm::display {
// Checks the X11 backend in both directions. Outward, the tests create, show, paint and move a
// frame through the backend and poll screenshots for the expected pixels. Inward, a second X
// connection fakes input or plays the window manager, and a recording sink queues what the backend
// reports. Reports arrive on another thread while the test waits, so the queue is locked and every
// wait has a limit. Desktop rows count from the bottom and X rows from the top, so y is flipped on
// the way to X.
std::unique_ptr<Backend> createX11Backend(InputSink& sink);
}

using gpi::Point;
using gpi::Rect;

namespace {

// One call to the sink, flattened into a single record. Fields that a kind does not use keep their
// defaults, so the kind has to be checked before the rest is read.
struct Recorded {
    enum class Kind { Move, Button, Key, FrameMoved, CloseRequested };
    Recorded(Kind k, Point p = {})
        : kind(k)
        , point(p)
    {
    }
    Kind kind;
    Point point;
    int button = 0;
    bool down = false;
    USHORT virtualKey = 0;
    USHORT character = 0;
    USHORT shiftFlags = 0;
    HWND frame = NULLHANDLE;
    Rect rect;
};

// Hands reports from the backend's thread to the test's thread. Each override builds a record and
// passes it to add(), which queues it in order of arrival; waitFor() takes records from the front.
class RecordingSink : public pm::display::InputSink {
public:
    void pointerMoved(Point p) override { add(Recorded(Recorded::Kind::Move, p)); }
    void buttonChanged(int button, bool down, Point p) override
    {
        Recorded r(Recorded::Kind::Button, p);
        r.button = button;
        r.down = down;
        add(r);
    }
    void keyChanged(USHORT virtualKey, USHORT character, UCHAR, bool down, USHORT shiftFlags) override
    {
        Recorded r(Recorded::Kind::Key);
        r.virtualKey = virtualKey;
        r.character = character;
        r.down = down;
        r.shiftFlags = shiftFlags;
        add(r);
    }
    void frameMovedByUser(HWND frame, Rect rect) override
    {
        Recorded r(Recorded::Kind::FrameMoved);
        r.frame = frame;
        r.rect = rect;
        add(r);
    }
    void frameCloseRequested(HWND frame) override
    {
        Recorded r(Recorded::Kind::CloseRequested);
        r.frame = frame;
        add(r);
    }
    // Waits (10 s unless told) for an event that matches, and returns it; events before it are
    // dropped.
    std::optional<Recorded> waitFor(const std::function<bool(const Recorded&)>& matches, int limitMs = 10000)
    {
        // A unique_lock, because the wait has to release the mutex while it sleeps; otherwise
        // add() could not get in.
        std::unique_lock held(m_lock);
        std::optional<Recorded> found;
        // The condition is tried before sleeping, so events queued earlier are found at once. It
        // takes events off up to and including the match and leaves the later ones: with move,
        // press and release queued, a wait for a button returns the press and the next such wait
        // returns the release. On a timeout the result stays empty.
        m_changed.wait_for(held, std::chrono::milliseconds(limitMs), [&] {
            while (!m_events.empty()) {
                Recorded r = m_events.front();
                m_events.erase(m_events.begin());
                if (matches(r)) {
                    found = r;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    void add(const Recorded& r)
    {
        std::lock_guard held(m_lock);
        m_events.push_back(r);
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Recorded> m_events;
};

// Polls the screen until the pixel at a desktop point has the colour, for up to 10 s.
bool ScreenShows(const XvfbServer& server, Point p, uint32_t rgb)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
        gpi::Surface shot = server.screenshot();
        // The bounds test comes first, so a point outside the screen gives false instead of a read
        // outside the pixels.
        if (shot.bounds().contains(p) && shot.at(p.x, p.y) == rgb)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

::Window WindowNamedNow(Display* display, const std::string& wanted)
{
    ::Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    // Lists the direct children of the root window, from the bottom of the stack to the top.
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        // Windows without a name are passed over. The loop does not stop at a match, so of several
        // windows with the name the topmost is returned.
        if (XFetchName(display, children[i], &name) && name) {
            if (wanted == name)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

// The top-level X window of that name, or 0 when none has it within 10 s (another client's
// requests reach the server in their own time).
::Window WindowNamed(Display* display, const std::string& wanted)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // Success and timeout leave by the same return: when time has run out without a match,
        // found is 0.
        if (::Window found = WindowNamedNow(display, wanted);
            found || std::chrono::steady_clock::now() > until)
            return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Just a key that the tests hand to the backend and expect back in its reports; no window with
// this handle is created here.
constexpr HWND FRAME = 0x10001;
// The height is also what y is flipped with, so the server has to be started at this very size.
constexpr int SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480;

// Holds the server, the sink, the backend and a separate input connection. The sink is declared
// before the backend because the backend is built with a reference to it.
struct X11Display : ::testing::Test {
    void SetUp() override
    {
        // A failed assertion here ends SetUp, but TearDown still runs, so TearDown has to cope
        // with members that were not set.
        ASSERT_TRUE(server.start(SCREEN_WIDTH, SCREEN_HEIGHT)) << "Xvfb is needed for this test";
        backend = pm::display::createX11Backend(sink);
        ASSERT_TRUE(backend);
        input = XOpenDisplay(server.display().c_str());
        ASSERT_TRUE(input);
    }
    void TearDown() override
    {
        // The backend goes first, while the server still runs and the sink it reports to still
        // exists.
        backend.reset();
        if (input)
            XCloseDisplay(input);
    }
    // A 200 x 100 surface: red left half, blue right half, a green pixel in the bottom-left corner.
    static gpi::Surface Pattern()
    {
        gpi::Surface surface(200, 100, 0xFF0000);
        for (int y = 0; y < 100; ++y)
            for (int x = 100; x < 200; ++x)
                surface.at(x, y) = 0x0000FF;
        // Row 0 is the bottom row. The pattern differs left from right and bottom from top, so a
        // mirrored or upside-down copy would put a wrong colour at the tested points.
        surface.at(0, 0) = 0x00FF00;
        return surface;
    }
    // Moves the real pointer to a desktop point (X counts rows from the top).
    void PointerTo(Point p)
    {
        // For y = 350 the X row is 480 - 1 - 350 = 129.
        XTestFakeMotionEvent(input, 0, p.x, SCREEN_HEIGHT - 1 - p.y, 0);
        XFlush(input);
    }

    XvfbServer server;
    RecordingSink sink;
    std::unique_ptr<pm::display::Backend> backend;
    // The test's own connection, so that input and window requests reach the server as another
    // client's would.
    Display* input = nullptr;
};

}

TEST_F(X11Display, FrameShowsItsSurfaceAtItsDesktopPlace)
{
    EXPECT_EQ(backend->screen(), (Rect { 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT }));
    // Left, bottom, right and top, with right and top exclusive: 200 x 100 pixels whose last
    // column is 299 and last row 399.
    const Rect place { 100, 300, 300, 400 };
    backend->frameCreated(FRAME, place, { "Vantorel test" });
    backend->frameShown(FRAME, true);
    gpi::Surface surface = Pattern();
    backend->present(FRAME, surface, surface.bounds());
    EXPECT_TRUE(ScreenShows(server, { 100, 300 }, 0x00FF00))
        << "bottom-left pixel at the frame's bottom left";
    // The frame starts at (100, 300), so this is surface pixel (50, 99) in the red half; the next
    // point is (199, 50) in the blue half.
    EXPECT_TRUE(ScreenShows(server, { 150, 399 }, 0xFF0000));
    EXPECT_TRUE(ScreenShows(server, { 299, 350 }, 0x0000FF));
    EXPECT_TRUE(ScreenShows(server, { 99, 350 }, 0x000000)) << "nothing outside the frame";

    // The title is the X window's name, and follows the frame's.
    ::Window window = WindowNamed(input, "Vantorel test");
    EXPECT_NE(window, 0u);
    backend->frameRetitled(FRAME, "Vantorel test v2");
    // The same window id shows that the window was renamed and not replaced.
    EXPECT_EQ(WindowNamed(input, "Vantorel test v2"), window);

    // A part redrawn changes only that part; exposure after unmapping shows the last pixels.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            surface.at(190 + x, 90 + y) = 0xFFFF00;
    // The changed area is given in surface coordinates; desktop point (295, 395) is surface point
    // (195, 95), inside it.
    backend->present(FRAME, surface, { 190, 90, 200, 100 });
    EXPECT_TRUE(ScreenShows(server, { 295, 395 }, 0xFFFF00));
    backend->frameShown(FRAME, false);
    // Waiting for black makes sure the window is really gone before it is shown again; otherwise
    // the old picture could pass for a repaint.
    EXPECT_TRUE(ScreenShows(server, { 150, 350 }, 0x000000));
    backend->frameShown(FRAME, true);
    EXPECT_TRUE(ScreenShows(server, { 150, 350 }, 0xFF0000)) << "exposure repaints from the kept pixels";
    EXPECT_TRUE(ScreenShows(server, { 295, 395 }, 0xFFFF00));

    // A move with a new size, then the pixels for it.
    backend->frameMoved(FRAME, { 20, 20, 120, 70 });
    // 100 x 50 matches the new rectangle, 120 - 20 by 70 - 20.
    gpi::Surface smaller(100, 50, 0x00FFFF);
    backend->present(FRAME, smaller, smaller.bounds());
    EXPECT_TRUE(ScreenShows(server, { 20, 20 }, 0x00FFFF));
    // This point lay in the old place and is outside the new one, so the root window has to show
    // there.
    EXPECT_TRUE(ScreenShows(server, { 150, 350 }, 0x000000));
    backend->frameDestroyed(FRAME);
    EXPECT_TRUE(ScreenShows(server, { 20, 20 }, 0x000000));
}

TEST_F(X11Display, RealInputReachesTheSinkInDesktopCoordinates)
{
    backend->frameCreated(FRAME, { 100, 300, 300, 400 }, { "input" });
    backend->frameShown(FRAME, true);
    gpi::Surface surface = Pattern();
    backend->present(FRAME, surface, surface.bounds());
    // The window has to be on screen before input is faked, or the pointer would move over the
    // bare root.
    ASSERT_TRUE(ScreenShows(server, { 150, 350 }, 0xFF0000));

    PointerTo({ 150, 350 });
    auto moved
        = sink.waitFor([](const Recorded& r) { return r.kind == Recorded::Kind::Move && r.point.x == 150; });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->point, (Point { 150, 350 }));

    struct Case {
        unsigned xButton;
        int button;
    };
    // X numbers the middle button 2 and the right one 3, while the desktop calls the right button
    // 2 and the middle one 3, so the last two pairs cross over.
    for (const Case& c : { Case { 1, 1 }, Case { 3, 2 }, Case { 2, 3 } }) {
        SCOPED_TRACE(c.xButton);
        XTestFakeButtonEvent(input, c.xButton, True, 0);
        XTestFakeButtonEvent(input, c.xButton, False, 0);
        XFlush(input);
        auto down = sink.waitFor([](const Recorded& r) { return r.kind == Recorded::Kind::Button; });
        ASSERT_TRUE(down);
        EXPECT_EQ(down->button, c.button);
        EXPECT_TRUE(down->down);
        EXPECT_EQ(down->point, (Point { 150, 350 }));
        auto up = sink.waitFor([](const Recorded& r) { return r.kind == Recorded::Kind::Button; });
        ASSERT_TRUE(up);
        EXPECT_FALSE(up->down);
    }

    struct Key {
        KeySym symbol;
        KeySym modifier;   // held around the key, or 0
        USHORT virtualKey;
        USHORT character;
        USHORT shiftFlags;
    };
    // Shift changes the character, while Ctrl leaves it at 'a' and shows in the flags alone. Num
    // Lock turns the keypad key into '1' without setting a flag. The function keys are
    // consecutive, so F3 is VK_F1 + 2.
    const Key keys[] = { { XK_a, 0, 0, 'a', 0 }, { XK_a, XK_Shift_L, 0, 'A', KC_SHIFT },
        { XK_a, XK_Control_L, 0, 'a', KC_CTRL }, { XK_KP_1, XK_Num_Lock, 0, '1', 0 },
        { XK_Return, 0, VK_NEWLINE, 0, 0 }, { XK_space, 0, VK_SPACE, ' ', 0 }, { XK_Down, 0, VK_DOWN, 0, 0 },
        { XK_F3, 0, VK_F1 + 2, 0, 0 } };
    for (const Key& k : keys) {
        SCOPED_TRACE(XKeysymToString(k.symbol));
        // Key codes come from the server's keyboard map. Both 'a' and 'A' use the same code; the
        // held modifier makes the difference.
        const KeyCode code = XKeysymToKeycode(input, k.symbol);
        const KeyCode modifier = k.modifier ? XKeysymToKeycode(input, k.modifier) : 0;
        // Num Lock locks: a press and release switches it on, another pair off again.
        const bool locks = k.modifier == XK_Num_Lock;
        if (modifier) {
            XTestFakeKeyEvent(input, modifier, True, 0);
            if (locks)
                XTestFakeKeyEvent(input, modifier, False, 0);
        }
        XTestFakeKeyEvent(input, code, True, 0);
        XTestFakeKeyEvent(input, code, False, 0);
        if (modifier) {
            if (locks)
                XTestFakeKeyEvent(input, modifier, True, 0);
            XTestFakeKeyEvent(input, modifier, False, 0);
        }
        XFlush(input);
        // Modifier presses reach the sink as keys too. They are skipped here, including the
        // modifier release still queued from the row before.
        auto isKey = [&](const Recorded& r) {
            return r.kind == Recorded::Kind::Key && r.virtualKey != VK_SHIFT && r.virtualKey != VK_CTRL
                && r.virtualKey != VK_NUMLOCK;
        };
        auto down = sink.waitFor(isKey);
        ASSERT_TRUE(down);
        EXPECT_TRUE(down->down);
        EXPECT_EQ(down->virtualKey, k.virtualKey);
        EXPECT_EQ(down->character, k.character);
        EXPECT_EQ(down->shiftFlags, k.shiftFlags);
        // Taking the release as well keeps it from being mistaken for the next row's press.
        auto up = sink.waitFor(isKey);
        ASSERT_TRUE(up);
        EXPECT_FALSE(up->down);
    }
}

TEST_F(X11Display, MovesAndCloseRequestsFromOutsideReachTheSink)
{
    backend->frameCreated(FRAME, { 100, 300, 300, 400 }, { "moved" });
    backend->frameShown(FRAME, true);
    gpi::Surface surface = Pattern();
    backend->present(FRAME, surface, surface.bounds());
    ASSERT_TRUE(ScreenShows(server, { 150, 350 }, 0xFF0000));

    // Our own moves are not reported back.
    backend->frameMoved(FRAME, { 110, 300, 310, 400 });
    ::Window window = WindowNamed(input, "moved");
    ASSERT_NE(window, 0u);

    // As a desktop's window manager would: move and resize the window, then ask it to close.
    XMoveResizeWindow(input, window, 40, SCREEN_HEIGHT - 260, 150, 60);
    XFlush(input);
    // Had the move through the backend been reported, it would come first here, with a left edge
    // of 110, and fail the comparison below.
    auto moved = sink.waitFor([](const Recorded& r) { return r.kind == Recorded::Kind::FrameMoved; });
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->frame, FRAME);
    EXPECT_EQ(moved->rect, (Rect { 40, 200, 190, 260 }));

    // The standard close request: a WM_PROTOCOLS client message in 32-bit format whose first item
    // is the WM_DELETE_WINDOW atom.
    XEvent close {};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(input, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(input, "WM_DELETE_WINDOW", False));
    XSendEvent(input, window, False, NoEventMask, &close);
    XFlush(input);
    auto closing = sink.waitFor([](const Recorded& r) { return r.kind == Recorded::Kind::CloseRequested; });
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->frame, FRAME);
    // Nothing is expected, so this wait runs its full length when the test passes; hence the short
    // limit.
    EXPECT_FALSE(sink.waitFor([](const Recorded& r) { return r.kind == Recorded::Kind::FrameMoved; }, 300))
        << "nothing else moved";
}
