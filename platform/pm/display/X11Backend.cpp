// X11Backend.cpp: the display on an X server. Every frame is an X window showing a copy of the
// frame's surface; exposure is answered from that copy without asking the window manager to
// repaint. An event thread of the backend reads the X connection and hands pointer, button and
// key input to the sink, in desktop coordinates (origin bottom left, X's origin is top left).
//
// Threads: the window manager calls the Backend methods (serialised by its backend lock); the
// event thread answers exposure and reads input. m_lock guards the X connection and the frame
// table, and is never held while the sink is called, so the sink may call back into the
// backend.
#include "Backend.h"

#include "vlcodepage.h"
#include "vlpm.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace pm::display {

namespace {

    constexpr size_t X11_REMEMBERED_MOVES = 16;
    constexpr long X11_EVENT_MASK = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask
        | KeyPressMask | KeyReleaseMask | StructureNotifyMask | FocusChangeMask;

    // The VK_* value of an X key symbol, or 0 for a key that only gives a character.
    USHORT x11VirtualKey(KeySym symbol)
    {
        if (symbol >= XK_F1 && symbol <= XK_F12)
            return USHORT(VK_F1 + (symbol - XK_F1));
        switch (symbol) {
        case XK_BackSpace: return VK_BACKSPACE;
        case XK_Tab: return VK_TAB;
        case XK_ISO_Left_Tab: return VK_BACKTAB;
        case XK_Return: return VK_NEWLINE;
        case XK_KP_Enter: return VK_ENTER;
        case XK_Shift_L:
        case XK_Shift_R: return VK_SHIFT;
        case XK_Control_L:
        case XK_Control_R: return VK_CTRL;
        case XK_Alt_L:
        case XK_Meta_L: return VK_ALT;
        case XK_Alt_R:
        case XK_ISO_Level3_Shift: return VK_ALTGRAF;
        case XK_Pause: return VK_PAUSE;
        case XK_Caps_Lock: return VK_CAPSLOCK;
        case XK_Escape: return VK_ESC;
        case XK_space: return VK_SPACE;
        case XK_Prior:
        case XK_KP_Prior: return VK_PAGEUP;
        case XK_Next:
        case XK_KP_Next: return VK_PAGEDOWN;
        case XK_End:
        case XK_KP_End: return VK_END;
        case XK_Home:
        case XK_KP_Home: return VK_HOME;
        case XK_Left:
        case XK_KP_Left: return VK_LEFT;
        case XK_Up:
        case XK_KP_Up: return VK_UP;
        case XK_Right:
        case XK_KP_Right: return VK_RIGHT;
        case XK_Down:
        case XK_KP_Down: return VK_DOWN;
        case XK_Print: return VK_PRINTSCRN;
        case XK_Insert:
        case XK_KP_Insert: return VK_INSERT;
        case XK_Delete:
        case XK_KP_Delete: return VK_DELETE;
        case XK_Scroll_Lock: return VK_SCRLLOCK;
        case XK_Num_Lock: return VK_NUMLOCK;
        case XK_Sys_Req: return VK_SYSRQ;
        }
        return 0;
    }

    USHORT x11ShiftFlags(unsigned int state)
    {
        USHORT flags = 0;
        if (state & ShiftMask)
            flags |= KC_SHIFT;
        if (state & ControlMask)
            flags |= KC_CTRL;
        if (state & Mod1Mask)
            flags |= KC_ALT;
        return flags;
    }

    // Where a channel of a pixel goes in the visual's pixel value.
    struct ChannelShift {
        int shift = 0;   // positive: left
        unsigned long mask = 0;
    };

    ChannelShift x11Channel(unsigned long mask, int sourceTopBit)
    {
        int top = 0;
        for (unsigned long m = mask; m; m >>= 1)
            ++top;
        return { top - sourceTopBit, mask };
    }

    unsigned long x11Place(uint32_t value, const ChannelShift& channel)
    {
        unsigned long v = value;
        return (channel.shift >= 0 ? v << channel.shift : v >> -channel.shift) & channel.mask;
    }

    // What another client did wrong by us (a window of ours it destroyed, say) is an X protocol
    // error on our next request there: it is logged and the program goes on.
    int x11LogError(Display* display, XErrorEvent* error)
    {
        char text[128] = {};
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "X protocol error: %s (request %d.%d, resource 0x%lx)\n", text,
            int(error->request_code), int(error->minor_code), error->resourceid);
        return 0;
    }

    // Motif window manager hints: decorations none, the platform draws its own frame.
    struct MotifHints {
        unsigned long flags = 2;   // decorations given
        unsigned long functions = 0;
        unsigned long decorations = 0;
        long inputMode = 0;
        unsigned long status = 0;
    };

    // Xlib reports a lost connection to this handler first (for every display of the process)
    // and ends the process unless the display's exit handler returns; ours does.
    int x11QuietIOError(Display*) { return 0; }

    // One user action, collected under the lock and handed to the sink after it.
    struct PendingInput {
        enum class Kind { Move, Button, Key, FrameMoved, CloseRequested, Wheel, Activated, ShownByUser };
        PendingInput(Kind k, gpi::Point p = {})
            : kind(k)
            , point(p)
        {
        }
        Kind kind;
        gpi::Point point;
        int button = 0;
        bool down = false;
        USHORT virtualKey = 0;
        USHORT character = 0;
        UCHAR scanCode = 0;
        USHORT shiftFlags = 0;
        HWND frame = NULLHANDLE;   // of FrameMoved and CloseRequested
        gpi::Rect rect;            // of FrameMoved
    };

    class X11Backend final : public Backend {
    public:
        X11Backend(Display* display, InputSink& sink)
            : m_display(display)
            , m_sink(sink)
        {
            m_screen = DefaultScreen(display);
            m_visual = DefaultVisual(display, m_screen);
            m_depth = DefaultDepth(display, m_screen);
            m_red = x11Channel(m_visual->red_mask, 24);
            m_green = x11Channel(m_visual->green_mask, 16);
            m_blue = x11Channel(m_visual->blue_mask, 8);
            m_deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
            m_netWmName = XInternAtom(display, "_NET_WM_NAME", False);
            m_utf8String = XInternAtom(display, "UTF8_STRING", False);
            m_motifHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
            XSetErrorHandler(x11LogError);
            XSetIOErrorHandler(x11QuietIOError);
            XSetIOErrorExitHandler(display, x11ConnectionLost, this);
            Bool supported = False;
            XkbSetDetectableAutoRepeat(display, True, &supported);   // repeats arrive as presses only
            if (pipe(m_wake) != 0)
                m_wake[0] = m_wake[1] = -1;
            m_thread = std::thread([this] { eventLoop(); });
        }

        ~X11Backend() override
        {
            if (m_wake[1] >= 0) {
                char stop = 1;
                [[maybe_unused]] ssize_t written = write(m_wake[1], &stop, 1);
            }
            m_thread.join();
            for (auto& [hwnd, frame] : m_frames) {
                XFreeGC(m_display, frame.gc);   // the client side of a graphics context, even when lost
                if (!m_lost)
                    XDestroyWindow(m_display, frame.window);
            }
            XCloseDisplay(m_display);
            if (m_wake[0] >= 0) {
                close(m_wake[0]);
                close(m_wake[1]);
            }
        }

        gpi::Rect screen() const override
        {
            return { 0, 0, DisplayWidth(m_display, m_screen), DisplayHeight(m_display, m_screen) };
        }

        void frameCreated(HWND frame, gpi::Rect desktopRect, const FrameTraits& traits) override
        {
            std::lock_guard guard(m_lock);
            if (m_lost)
                return;
            Frame& f = m_frames[frame];
            f.rect = desktopRect;
            f.fixedSize = traits.fixedSize;
            XSetWindowAttributes attributes {};
            attributes.background_pixmap = None;   // exposure is painted from the copy, never cleared
            attributes.event_mask = X11_EVENT_MASK;
            // Menus and other popups are placed and shown as they are, never managed.
            attributes.override_redirect = traits.popup ? True : False;
            const XPoint at = xOrigin(desktopRect);
            f.window = XCreateWindow(m_display, RootWindow(m_display, m_screen), at.x, at.y,
                unsigned(std::max(1, desktopRect.width())), unsigned(std::max(1, desktopRect.height())), 0,
                m_depth, InputOutput, m_visual, CWBackPixmap | CWEventMask | CWOverrideRedirect, &attributes);
            f.gc = XCreateGC(m_display, f.window, 0, nullptr);
            m_byWindow[f.window] = frame;
            if (!traits.popup) {
                setSizeHints(f);
                XSetWMProtocols(m_display, f.window, &m_deleteWindow, 1);
                XClassHint classHint {};
                std::string name = program_invocation_short_name, className = "Vantorel";
                classHint.res_name = name.data();
                classHint.res_class = className.data();
                XSetClassHint(m_display, f.window, &classHint);
                MotifHints motif;
                XChangeProperty(m_display, f.window, m_motifHints, m_motifHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&motif), 5);
                if (const Frame* owner = find(traits.owner))
                    XSetTransientForHint(m_display, f.window, owner->window);
                setTitle(f, traits.title);
            }
            XFlush(m_display);
        }

        void frameDestroyed(HWND frame) override
        {
            std::lock_guard guard(m_lock);
            if (m_lost)
                return;
            auto found = m_frames.find(frame);
            if (found == m_frames.end())
                return;
            m_byWindow.erase(found->second.window);
            XFreeGC(m_display, found->second.gc);
            XDestroyWindow(m_display, found->second.window);
            m_frames.erase(found);
            XFlush(m_display);
        }

        void frameMoved(HWND frame, gpi::Rect desktopRect) override
        {
            std::lock_guard guard(m_lock);
            if (m_lost)
                return;
            Frame* f = find(frame);
            if (!f)
                return;
            f->rect = desktopRect;
            const XPoint at = xOrigin(desktopRect);
            const int32_t width = std::max(1, desktopRect.width()),
                          height = std::max(1, desktopRect.height());
            XMoveResizeWindow(m_display, f->window, at.x, at.y, unsigned(width), unsigned(height));
            if (f->fixedSize)
                setSizeHints(*f);
            // What the server will echo back for this move; a few are remembered at most.
            f->requested.push_back(
                { desktopRect.left, desktopRect.top - height, desktopRect.left + width, desktopRect.top });
            if (f->requested.size() > X11_REMEMBERED_MOVES)
                f->requested.pop_front();
            XFlush(m_display);
        }

        void frameShown(HWND frame, bool visible) override
        {
            std::lock_guard guard(m_lock);
            if (m_lost)
                return;
            Frame* f = find(frame);
            if (!f)
                return;
            if (visible) {
                if (f->iconicHidden)
                    setInitialState(*f, NormalState);
                f->iconicHidden = false;
                XMapRaised(m_display, f->window);
            } else {
                XUnmapWindow(m_display, f->window);
            }
            XFlush(m_display);
        }

        void frameRetitled(HWND frame, std::string_view title) override
        {
            std::lock_guard guard(m_lock);
            if (m_lost)
                return;
            if (Frame* f = find(frame)) {
                setTitle(*f, title);
                XFlush(m_display);
            }
        }

        void frameListedHidden(HWND frame) override
        {
            std::lock_guard guard(m_lock);
            if (m_lost)
                return;
            Frame* f = find(frame);
            // Without a window manager there is no icon, and mapping would show the window.
            if (!f || f->iconicHidden || !windowManagerRunning())
                return;
            f->iconicHidden = true;
            setInitialState(*f, IconicState);
            XMapWindow(m_display, f->window);
            XFlush(m_display);
        }

        void frameMinimised(HWND frame) override
        {
            std::lock_guard guard(m_lock);
            if (m_lost)
                return;
            if (Frame* f = find(frame)) {
                XIconifyWindow(m_display, f->window, m_screen);
                XFlush(m_display);
            }
        }

        void frameRestored(HWND frame) override
        {
            std::lock_guard guard(m_lock);
            if (m_lost)
                return;
            if (Frame* f = find(frame)) {
                XMapRaised(m_display, f->window);
                XFlush(m_display);
            }
        }

        void present(HWND frame, const gpi::Surface& surface, gpi::Rect dirty) override
        {
            std::lock_guard guard(m_lock);
            if (m_lost)
                return;
            Frame* f = find(frame);
            if (!f)
                return;
            if (f->width != surface.width || f->height != surface.height) {
                f->width = surface.width;
                f->height = surface.height;
                f->pixels.assign(size_t(f->width) * size_t(f->height), 0);
                dirty = surface.bounds();
            }
            dirty = dirty.intersectedWith(surface.bounds());
            if (dirty.isEmpty())
                return;
            // The copy is kept in X's order, top row first, in the visual's pixel layout.
            for (int32_t y = dirty.bottom; y < dirty.top; ++y) {
                const uint32_t* in = surface.row(y) + dirty.left;
                uint32_t* out = &f->pixels[size_t(f->height - 1 - y) * size_t(f->width) + size_t(dirty.left)];
                for (int32_t x = 0; x < dirty.width(); ++x)
                    out[x] = pixelValue(in[x]);
            }
            putPixels(*f, dirty.left, f->height - dirty.top, dirty.width(), dirty.height());
            XFlush(m_display);
        }

    private:
        struct Frame {
            ::Window window = 0;
            GC gc = nullptr;
            gpi::Rect rect;
            std::deque<gpi::Rect> requested;   // moves asked for whose echo has not come back
            bool reparented = false;           // inside a window manager's decoration
            bool fixedSize = false;
            bool iconicHidden = false;   // hidden by the program, shown as an icon by the window manager
            int32_t width = 0;
            int32_t height = 0;
            std::vector<uint32_t> pixels;
        };

        Frame* find(HWND frame)
        {
            auto found = m_frames.find(frame);
            return found == m_frames.end() ? nullptr : &found->second;
        }

        // Where the window is and how large it may be: a fixed size is its size now. Static
        // gravity: the place asked for is the window's own, not that of a decoration around it,
        // so reporting a place back never makes the window drift.
        void setSizeHints(const Frame& f)
        {
            XSizeHints hints {};
            const XPoint at = xOrigin(f.rect);
            hints.flags = USPosition | USSize | PWinGravity;
            hints.win_gravity = StaticGravity;
            hints.x = at.x;
            hints.y = at.y;
            hints.width = std::max(1, f.rect.width());
            hints.height = std::max(1, f.rect.height());
            if (f.fixedSize) {
                hints.flags |= PMinSize | PMaxSize;
                hints.min_width = hints.max_width = hints.width;
                hints.min_height = hints.max_height = hints.height;
            }
            XSetWMNormalHints(m_display, f.window, &hints);
        }

        void setInitialState(const Frame& f, int state)
        {
            XWMHints hints {};
            hints.flags = StateHint;
            hints.initial_state = state;
            XSetWMHints(m_display, f.window, &hints);
        }

        // Some client redirects the root's map requests: a window manager.
        bool windowManagerRunning()
        {
            XWindowAttributes root {};
            return XGetWindowAttributes(m_display, RootWindow(m_display, m_screen), &root)
                && (root.all_event_masks & SubstructureRedirectMask);
        }

        void setTitle(const Frame& f, std::string_view title)
        {
            // Titles are code-page text: WM_NAME is Latin-1, _NET_WM_NAME UTF-8.
            const std::string name = VlCodePageToLatin1(title);
            XStoreName(m_display, f.window, name.c_str());
            const std::string utf8 = VlCodePageToUtf8(title);
            XChangeProperty(m_display, f.window, m_netWmName, m_utf8String, 8, PropModeReplace,
                reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
        }

        XPoint xOrigin(const gpi::Rect& desktopRect) const
        {
            return { short(desktopRect.left), short(DisplayHeight(m_display, m_screen) - desktopRect.top) };
        }

        uint32_t pixelValue(uint32_t rgb) const
        {
            return uint32_t(x11Place(rgb & 0xFF0000, m_red) | x11Place(rgb & 0x00FF00, m_green)
                | x11Place(rgb & 0x0000FF, m_blue));
        }

        // Puts a part of the frame's copy (X coordinates) on screen.
        void putPixels(Frame& f, int x, int y, int width, int height)
        {
            x = std::max(x, 0);
            y = std::max(y, 0);
            width = std::min(width, f.width - x);
            height = std::min(height, f.height - y);
            if (width <= 0 || height <= 0 || f.pixels.empty())
                return;
            XImage* image = XCreateImage(m_display, m_visual, unsigned(m_depth), ZPixmap, 0,
                reinterpret_cast<char*>(f.pixels.data()), unsigned(f.width), unsigned(f.height), 32,
                f.width * int(sizeof(uint32_t)));
            if (!image)
                return;
            XPutImage(m_display, f.window, f.gc, image, x, y, x, y, unsigned(width), unsigned(height));
            image->data = nullptr;   // the frame owns the pixels
            XDestroyImage(image);
        }

        gpi::Point desktopPoint(const Frame& f, int x, int y) const
        {
            return { f.rect.left + x, f.rect.top - 1 - y };
        }

        void eventLoop()
        {
            const int connection = ConnectionNumber(m_display);
            std::vector<PendingInput> pending;
            for (;;) {
                pollfd fds[2] = { { connection, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
                // Events already read into Xlib's queue do not show on the socket, so look first.
                bool queued;
                {
                    std::lock_guard guard(m_lock);
                    queued = XPending(m_display) > 0;
                    if (m_lost)
                        return;
                }
                if (!queued && poll(fds, m_wake[0] >= 0 ? 2 : 1, 250) < 0)
                    continue;
                if (fds[1].revents & POLLIN)
                    return;
                {
                    std::lock_guard guard(m_lock);
                    while (!m_lost && XPending(m_display) > 0) {
                        XEvent event;
                        XNextEvent(m_display, &event);
                        handle(event, pending);
                    }
                    if (m_lost)
                        return;
                }
                for (const PendingInput& input : pending) {
                    switch (input.kind) {
                    case PendingInput::Kind::Move: m_sink.pointerMoved(input.point); break;
                    case PendingInput::Kind::Button:
                        m_sink.buttonChanged(input.button, input.down, input.point);
                        break;
                    case PendingInput::Kind::Key:
                        m_sink.keyChanged(
                            input.virtualKey, input.character, input.scanCode, input.down, input.shiftFlags);
                        break;
                    case PendingInput::Kind::FrameMoved:
                        m_sink.frameMovedByUser(input.frame, input.rect);
                        break;
                    case PendingInput::Kind::CloseRequested: m_sink.frameCloseRequested(input.frame); break;
                    case PendingInput::Kind::Wheel: m_sink.wheelTurned(input.button == 4, input.point); break;
                    case PendingInput::Kind::Activated: m_sink.frameActivatedByUser(input.frame); break;
                    case PendingInput::Kind::ShownByUser: m_sink.frameShownByUser(input.frame); break;
                    }
                }
                pending.clear();
            }
        }

        void handle(XEvent& event, std::vector<PendingInput>& pending)
        {
            auto known = m_byWindow.find(event.xany.window);
            if (known == m_byWindow.end())
                return;
            Frame& f = m_frames[known->second];
            switch (event.type) {
            case DestroyNotify: {
                // Another client destroyed the window: the frame is asked to close, as by the
                // window manager's close, and shows nowhere from now on.
                if (event.xdestroywindow.window != f.window)
                    break;
                PendingInput close(PendingInput::Kind::CloseRequested);
                close.frame = known->second;
                pending.push_back(close);
                XFreeGC(m_display, f.gc);
                m_byWindow.erase(known);
                m_frames.erase(close.frame);
                break;
            }
            case ReparentNotify:
                f.reparented = event.xreparent.parent != RootWindow(m_display, m_screen);
                break;
            case ConfigureNotify: {
                const XConfigureEvent& configure = event.xconfigure;
                int rootX = configure.x, rootY = configure.y;
                // Inside a window manager's decoration the event's place is relative to that;
                // the manager's own (synthetic) events give places on the root.
                if (f.reparented && !configure.send_event) {
                    ::Window child;
                    if (!XTranslateCoordinates(m_display, f.window, RootWindow(m_display, m_screen), 0, 0,
                            &rootX, &rootY, &child))
                        break;
                }
                const int32_t screenHeight = DisplayHeight(m_display, m_screen);
                const gpi::Rect now { rootX, screenHeight - rootY - configure.height, rootX + configure.width,
                    screenHeight - rootY };
                // The echo of a move we asked for (echoes come in the order asked) is nobody's doing.
                auto echo = std::find(f.requested.begin(), f.requested.end(), now);
                if (echo != f.requested.end()) {
                    f.requested.erase(f.requested.begin(), echo + 1);
                    break;
                }
                if (now == f.rect)
                    break;
                f.rect = now;
                PendingInput moved(PendingInput::Kind::FrameMoved);
                moved.frame = known->second;
                moved.rect = now;
                pending.push_back(moved);
                break;
            }
            case MapNotify:
                // The window manager mapped a window the program keeps hidden: its user brought
                // it up from its icon.
                if (f.iconicHidden) {
                    f.iconicHidden = false;
                    PendingInput shown(PendingInput::Kind::ShownByUser);
                    shown.frame = known->second;
                    pending.push_back(shown);
                }
                break;
            case FocusIn:
                // The keyboard came to the window: not a grab's coming and going, nor the pointer
                // passing over it while the focus follows the pointer.
                if ((event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed)
                    && event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior) {
                    PendingInput activated(PendingInput::Kind::Activated);
                    activated.frame = known->second;
                    pending.push_back(activated);
                }
                break;
            case ClientMessage:
                if (event.xclient.format == 32 && Atom(event.xclient.data.l[0]) == m_deleteWindow) {
                    PendingInput close(PendingInput::Kind::CloseRequested);
                    close.frame = known->second;
                    pending.push_back(close);
                }
                break;
            case Expose:
                putPixels(f, event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
                break;
            case MotionNotify:
                pending.push_back(
                    { PendingInput::Kind::Move, desktopPoint(f, event.xmotion.x, event.xmotion.y) });
                break;
            case ButtonPress:
            case ButtonRelease: {
                // X numbers the middle button 2 and the right one 3; here button 2 is the right one.
                static constexpr int BUTTONS[] = { 0, 1, 3, 2 };
                if ((event.xbutton.button == 4 || event.xbutton.button == 5) && event.type == ButtonPress) {
                    PendingInput wheel { PendingInput::Kind::Wheel,
                        desktopPoint(f, event.xbutton.x, event.xbutton.y) };
                    wheel.button = int(event.xbutton.button);
                    pending.push_back(wheel);
                    break;
                }
                if (event.xbutton.button < 1 || event.xbutton.button > 3)
                    break;   // extra buttons have no meaning here
                PendingInput input { PendingInput::Kind::Button,
                    desktopPoint(f, event.xbutton.x, event.xbutton.y) };
                input.button = BUTTONS[event.xbutton.button];
                input.down = event.type == ButtonPress;
                pending.push_back(input);
                break;
            }
            case KeyPress:
            case KeyRelease: {
                char text[8] = {};
                KeySym symbol = NoSymbol;
                const int length = XLookupString(&event.xkey, text, sizeof text, &symbol, nullptr);
                PendingInput input(PendingInput::Kind::Key);
                input.virtualKey = x11VirtualKey(symbol);
                // The character the key types (keypad digits too); with Ctrl, whose text is a
                // control code, the character of the key itself, since Latin-1 key symbols are
                // their characters.
                const auto typed = static_cast<unsigned char>(text[0]);
                if (length == 1 && typed >= 0x20 && typed != 0x7F)
                    input.character = typed;
                else if (symbol >= 0x20 && symbol <= 0xFF)
                    input.character = USHORT(symbol);
                input.scanCode = UCHAR(event.xkey.keycode > 8 ? event.xkey.keycode - 8 : 0);
                input.down = event.type == KeyPress;
                input.shiftFlags = x11ShiftFlags(event.xkey.state);
                if (input.virtualKey || input.character)
                    pending.push_back(input);
                break;
            }
            }
        }

        // The X server went away: from now on the backend shows nothing and reads no input, as
        // if headless, and the program goes on. Called inside an Xlib call, so under m_lock.
        static void x11ConnectionLost(Display*, void* backend)
        {
            static_cast<X11Backend*>(backend)->m_lost = true;
            std::fprintf(stderr, "The X display went away; windows are no longer shown.\n");
        }

        Display* m_display;
        InputSink& m_sink;
        bool m_lost = false;   // guarded by m_lock
        int m_screen = 0;
        Visual* m_visual = nullptr;
        int m_depth = 0;
        ChannelShift m_red, m_green, m_blue;
        Atom m_deleteWindow = 0;
        Atom m_netWmName = 0;
        Atom m_utf8String = 0;
        Atom m_motifHints = 0;
        int m_wake[2] = { -1, -1 };
        std::mutex m_lock;
        std::unordered_map<HWND, Frame> m_frames;
        std::unordered_map<::Window, HWND> m_byWindow;
        std::thread m_thread;
    };

}

// The X11 backend on the display DISPLAY names; null when it cannot be opened or does not
// show colours as red, green and blue channels.
std::unique_ptr<Backend> createX11Backend(InputSink& sink)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    if (visual->c_class != TrueColor || DefaultDepth(display, DefaultScreen(display)) < 24) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Backend>(display, sink);
}

}
