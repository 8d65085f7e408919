// Backend.h: what a display backend does for the window manager. The core tells it about
// frames (top-level windows: created, destroyed, moved or resized, shown or hidden, retitled)
// and hands it finished pixels to present; the backend feeds the user's input back through an
// InputSink. The core serialises its calls into a backend; a backend may call the sink from
// any thread (an event thread of its own, typically).
#pragma once

#include "gpi/Geometry.h"
#include "gpi/Surface.h"
#include "vlos2types.h"

#include <memory>
#include <string>
#include <string_view>

namespace pm::display {

// Input as the user produced it, in desktop coordinates (origin bottom left). The core routes
// it: hit testing, capture, focus, double clicks and WM_CHAR flags are its business.
class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void pointerMoved(gpi::Point desktopPoint) = 0;
    virtual void buttonChanged(int button, bool down, gpi::Point desktopPoint) = 0;
    // virtualKey is a VK_* value or 0; character the single-byte character or 0; shiftFlags
    // the KC_SHIFT, KC_CTRL and KC_ALT bits that hold.
    virtual void keyChanged(USHORT virtualKey, USHORT character, UCHAR scanCode, bool down, USHORT shiftFlags)
        = 0;
    // The user moved or resized a frame through the display's own window manager (desktopRect
    // is where it is now), or asked it to close. Ignored unless the sink follows such changes.
    virtual void frameMovedByUser(HWND, gpi::Rect) { }
    virtual void frameCloseRequested(HWND) { }
    // The display's user brought up a hidden frame that the display showed as an icon.
    virtual void frameShownByUser(HWND) { }
    // The display's user made the frame the active window (the keyboard's focus is in it).
    virtual void frameActivatedByUser(HWND) { }
    // The wheel turned one step (up: away from the user) with the pointer there.
    virtual void wheelTurned(bool, gpi::Point) { }
};

// What the display keeps of a top-level window besides its place.
struct FrameTraits {
    std::string title;
    bool popup = false;        // a menu or other window that is no frame: shown as it is, undecorated
    HWND owner = NULLHANDLE;   // the top-level window it belongs to, when another one
    bool fixedSize = false;    // its border cannot be dragged: the user may not resize it
};

class Backend {
public:
    virtual ~Backend() = default;
    // The desktop's size in pixels.
    virtual gpi::Rect screen() const = 0;
    virtual void frameCreated(HWND frame, gpi::Rect desktopRect, const FrameTraits& traits) = 0;
    virtual void frameDestroyed(HWND frame) = 0;
    virtual void frameMoved(HWND frame, gpi::Rect desktopRect) = 0;
    virtual void frameShown(HWND frame, bool visible) = 0;
    virtual void frameRetitled(HWND frame, std::string_view title) = 0;
    // The frame goes down to an icon of the display's, or comes back from it; a display without
    // icons keeps it as it is.
    virtual void frameMinimised(HWND) { }
    virtual void frameRestored(HWND) { }
    // A hidden frame the user may bring up (the program lists it in its switch list): a display
    // with a window manager shows it as an icon, one without keeps it hidden.
    virtual void frameListedHidden(HWND) { }
    // The frame's pixels changed inside dirty (surface coordinates); surface is the whole
    // frame, sized as its last frameMoved, and is read only during the call.
    virtual void present(HWND frame, const gpi::Surface& surface, gpi::Rect dirty) = 0;
    // How many times frame's pixels were presented, for the test driver; a backend that keeps
    // no count answers 0.
    virtual unsigned presentedCount(HWND) const { return 0; }
};

// No display: frames exist only in memory, where the test driver reads their pixels and
// how often they were presented.
std::unique_ptr<Backend> createHeadlessBackend();

// The backend for this process: X11 when DISPLAY names a display and X11 support is built
// in, headless otherwise. Input goes to sink.
std::unique_ptr<Backend> createBackend(InputSink& sink);

}
