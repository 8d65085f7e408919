// Window.h: the window manager's records for a window class and a window. The fields of the
// tree (parent, children, owner, position, style, id, update area) are written only by the
// window's own thread and only under the desktop's lock; other threads read them under the lock.
// Text, words and presentation parameters follow the same rule.
#pragma once

#include "gpi/Geometry.h"
#include "gpi/Surface.h"
#include "vlpm.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pm {

class MessageQueue;

struct WindowClass {
    std::string name;
    PFNWP procedure = nullptr;
    ULONG style = 0;
    ULONG wordBytes = 0;
};

// One presentation parameter: its id and its bytes, as WinSetPresParam gave them.
struct PresParam {
    ULONG id = 0;
    std::vector<uint8_t> bytes;
};

// What a window made from a dialog template keeps about its dialog.
struct DialogState {
    bool dismissed = false;
    ULONG result = 0;
    HWND firstItem = NULLHANDLE;   // the item that takes the focus when the dialog starts
};

struct Window {
    HWND handle = NULLHANDLE;
    const WindowClass* windowClass = nullptr;   // classes live as long as the process
    MessageQueue* queue = nullptr;              // none for the desktop and object windows
    Window* parent = nullptr;
    HWND owner = NULLHANDLE;
    std::vector<Window*> children;   // bottom of the z-order first
    gpi::Rect rect;                  // in the parent's coordinates
    ULONG style = 0;
    USHORT id = 0;
    std::string text;
    std::vector<uint8_t> words;
    std::vector<void*> pointerWords;   // one per 4-byte word: pointers keep their width
    std::vector<PresParam> presParams;
    gpi::Rect update;   // area waiting for WM_PAINT, window coordinates
    bool destroying = false;

    // Frames (children of the desktop) own the surface their whole subtree draws into.
    std::unique_ptr<gpi::Surface> surface;
    gpi::Rect surfaceDirty;   // drawn since the backend last presented

    // Frame windows.
    ULONG frameFlags = 0;
    std::optional<gpi::Rect> movedByUser;   // where the display's user put it, to apply
    HPOINTER icon = NULLHANDLE;
    HWND lastFocus = NULLHANDLE;    // the window inside that had the focus last
    bool activatedByUser = false;   // the display's user made it the active window, to apply
    bool shownByUser = false;       // the display's user brought it up from an icon, to apply

    std::unique_ptr<DialogState> dialog;

    bool isVisible() const { return (style & WS_VISIBLE) != 0; }
    bool isEnabled() const { return (style & WS_DISABLED) == 0; }
    gpi::Rect bounds() const { return { 0, 0, rect.width(), rect.height() }; }
};

}
