// CBButton.cpp: "CBBUTTONCLASS", a self-drawn push button: pale grey face, a two-pixel dark
// frame and a white highlight that moves when it is pressed. It posts WM_COMMAND to its owner
// at a release over itself, or in momentary mode at the press and at the release, and asks
// its owner for a context menu at a click of button 2.
#include "vlctrls.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Each window owns one heap CBDATA, reached through its window word from WM_CREATE until
// WM_DESTROY. The window procedure looks it up once per message and hands it to the handlers,
// which change its flags and, where the look depends on them, invalidate the window. Painting then
// turns the flags into a ButtonLook, so cbDraw needs neither the record nor the window handle.
// Capture, tracking and pointerInside belong together: a press sets them up, and a release or a
// reset ends them.
constexpr LONG CBW_DATA = 0;
constexpr ULONG CB_WORDS = 4;
constexpr ULONG CB_BY_MOUSE = 0x00010000;
constexpr ULONG CB_BY_KEY = 0;
constexpr ULONG CB_CONTEXT_BY_POINTER = 0x00010000;

// The ULONG flags are used as booleans. pointerInside has a meaning only while tracking is set,
// and is kept apart from it so that a drag off the button and back can raise and press it again.
struct CBDATA {
    std::string text;
    ULONG momentary = 0;
    ULONG tracking = 0;   // button 1 went down on it and the mouse is captured
    ULONG focus = 0;
    ULONG pointerInside = 0;
    ULONG keyDown = 0;   // Space, Enter or Newline is held
};

CBDATA* cbData(HWND hwnd) { return static_cast<CBDATA*>(WinQueryWindowPtr(hwnd, CBW_DATA)); }

// A normal button dragged off (tracking 1, pointerInside 0) looks raised, since a release there
// sends nothing. A momentary one stays pressed wherever the pointer is, because its release counts
// anywhere.
bool cbLooksPressed(const CBDATA& data)
{
    if (data.momentary)
        return data.tracking || data.keyDown;
    return (data.tracking && data.pointerInside) || data.keyDown;
}

struct ButtonLook {
    std::string text;
    bool pressed = false;
    bool focus = false;
    bool enabled = true;
};

// GpiBox draws both corners, while a RECTL leaves out its right and top edge, hence the two
// subtractions: an 80 by 24 rect gives corners (0, 0) and (79, 23).
void cbBox(HPS hps, const RECTL& rect, LONG color)
{
    GpiSetColor(hps, color);
    POINTL corner { rect.xLeft, rect.yBottom };
    GpiMove(hps, &corner);
    corner = { rect.xRight - 1, rect.yTop - 1 };
    GpiBox(hps, DRO_OUTLINE, &corner, 1, 1);
}

void cbDraw(HPS hps, RECTL rect, ButtonLook& look)
{
    // Kept because rect shrinks below, while the disabled pattern at the end has to cover the
    // whole button.
    const RECTL window = rect;
    WinFillRect(hps, &rect, CLR_PALEGRAY);
    if (look.focus)
        cbBox(hps, rect, CLR_BLACK);
    WinInflateRect(NULLHANDLE, &rect, -1, -1);
    cbBox(hps, rect, CLR_DARKGRAY);
    WinInflateRect(NULLHANDLE, &rect, -1, -1);
    cbBox(hps, rect, CLR_DARKGRAY);

    GpiSetColor(hps, CLR_WHITE);
    POINTL point { rect.xLeft, rect.yBottom };
    GpiMove(hps, &point);
    // The white line runs over two sides of the inner dark box just drawn: left and top when
    // raised, bottom and right when pressed. For an 80 by 24 button, rect is now (2, 2) to (78,
    // 22), so the raised line goes (2, 2), (2, 21), (77, 21).
    point = look.pressed ? POINTL { rect.xRight - 1, rect.yBottom } : POINTL { rect.xLeft, rect.yTop - 1 };
    GpiLine(hps, &point);
    point = { rect.xRight - 1, rect.yTop - 1 };
    GpiLine(hps, &point);

    const LONG length = LONG(look.text.size());
    POINTL box[TXTBOX_COUNT] {};
    GpiQueryTextBox(hps, length, look.text.data(), TXTBOX_COUNT, box);
    GpiSetColor(hps, CLR_BLACK);
    // The text box is relative to the baseline, so its bottom is negative for descenders. With an
    // inner height of 20, a top of 12 and a bottom of -4, the baseline lands at 2 + (20 - 12 + 4)
    // / 2 = 8, leaving 2 pixels above and below.
    POINTL at { rect.xLeft + (rect.xRight - rect.xLeft - box[TXTBOX_CONCAT].x) / 2,
        rect.yBottom + (rect.yTop - rect.yBottom - box[TXTBOX_TOPLEFT].y - box[TXTBOX_BOTTOMLEFT].y) / 2 };
    GpiCharStringAt(hps, &at, length, look.text.data());

    if (look.enabled)
        return;
    // Drawn last, in the face colour, so the halftone thins out the text and frame already there.
    GpiSetColor(hps, CLR_PALEGRAY);
    GpiSetPattern(hps, PATSYM_HALFTONE);
    POINTL corner { 0, 0 };
    GpiMove(hps, &corner);
    corner = { window.xRight - 1, window.yTop - 1 };
    GpiBox(hps, DRO_OUTLINEFILL, &corner, 0, 0);
}

RECTL cbWindowRect(HWND hwnd)
{
    RECTL rect {};
    WinQueryWindowRect(hwnd, &rect);
    return rect;
}

// The coordinates are signed because a captured mouse also reports positions left of or below the
// window, as negative values.
bool cbContains(HWND hwnd, SHORT x, SHORT y)
{
    RECTL rect = cbWindowRect(hwnd);
    POINTL point { x, y };
    return WinPtInRect(NULLHANDLE, &rect, &point);
}

void cbRedraw(HWND hwnd) { WinInvalidateRect(hwnd, nullptr, FALSE); }

// Posted, not sent: the owner acts after the handler has returned, so it may even destroy the
// button without pulling the record from under it.
void cbCommand(HWND hwnd, ULONG source)
{
    const USHORT id = WinQueryWindowUShort(hwnd, QWS_ID);
    WinPostMsg(WinQueryWindow(hwnd, QW_OWNER), WM_COMMAND, MPFROMLONG(id), MPFROMLONG(source));
}

MRESULT cbCreate(HWND hwnd, const CREATESTRUCT* create)
{
    CBDATA* data = new (std::nothrow) CBDATA;
    // A nonzero answer to WM_CREATE makes the window creation fail.
    if (!data)
        return MRFROMLONG(TRUE);
    if (create && create->pszText)
        data->text = create->pszText;
    WinSetWindowPtr(hwnd, CBW_DATA, data);
    return 0;
}

MRESULT cbDestroy(HWND hwnd)
{
    delete cbData(hwnd);
    // With the word cleared, a later message finds no record and goes to the default procedure.
    WinSetWindowPtr(hwnd, CBW_DATA, nullptr);
    return 0;
}

MRESULT cbSetParams(CBDATA& data, const WNDPARAMS* params)
{
    if (params && (params->fsStatus & WPM_TEXT))
        data.text = params->pszText ? params->pszText : "";
    return MRFROMLONG(TRUE);
}

// cchText is the size of the caller's buffer on the way in: it is read before anything is
// written, the text is cut to fit with its NUL, and the length comes back in it.
MRESULT cbQueryParams(const CBDATA& data, WNDPARAMS* params)
{
    if (!params)
        return MRFROMLONG(FALSE);
    const ULONG status = params->fsStatus;
    const ULONG bufferSize = params->cchText;
    if ((status & WPM_TEXT) && params->pszText && bufferSize > 0) {
        // A 10-character text and a buffer of 8 give 7 characters and the NUL at index 7.
        const size_t count = std::min<size_t>(data.text.size(), bufferSize - 1);
        std::memcpy(params->pszText, data.text.data(), count);
        params->pszText[count] = '\0';
    }
    // This is the full length, not the copied one, so a caller can tell that its text was cut.
    if (status & WPM_CCHTEXT)
        params->cchText = ULONG(data.text.size());
    if (status & WPM_CBPRESPARAMS)
        params->cbPresParams = 0;
    if (status & WPM_PRESPARAMS)
        params->pPresParams = nullptr;
    if (status & WPM_CBCTLDATA)
        params->cbCtlData = 0;
    if (status & WPM_CTLDATA)
        params->pCtlData = nullptr;
    return MRFROMLONG(TRUE);
}

MRESULT cbPaint(HWND hwnd, const CBDATA& data)
{
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
    if (!hps)
        return 0;
    ButtonLook look { data.text, cbLooksPressed(data), data.focus != 0, WinIsWindowEnabled(hwnd) != FALSE };
    cbDraw(hps, cbWindowRect(hwnd), look);
    WinEndPaint(hps);
    return 0;
}

MRESULT cbButtonDown(HWND hwnd, CBDATA& data)
{
    WinSetFocus(HWND_DESKTOP, hwnd);
    WinSetCapture(HWND_DESKTOP, hwnd);
    data.tracking = 1;
    // A disabled button stops here with capture and tracking set, so that cbButtonUp still
    // releases the mouse.
    if (!WinIsWindowEnabled(hwnd))
        return 0;
    data.pointerInside = 1;
    if (data.momentary)
        cbCommand(hwnd, CB_BY_MOUSE);
    cbRedraw(hwnd);
    return 0;
}

MRESULT cbMouseMove(HWND hwnd, CBDATA& data, MPARAM mp1, MPARAM mp2)
{
    if (data.tracking) {
        const ULONG inside = cbContains(hwnd, SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1))) ? 1 : 0;
        // Only a crossing of the edge matters, and a momentary button looks the same on both sides
        // of it.
        if (inside != data.pointerInside) {
            data.pointerInside = inside;
            if (!data.momentary)
                cbRedraw(hwnd);
        }
    }
    return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
}

// A release always lets go of the mouse and ends the press: captured input skips hit testing,
// so a capture kept here would take every later click of the program. Only the command waits
// on the button being enabled.
MRESULT cbButtonUp(HWND hwnd, CBDATA& data, MPARAM mp1, MPARAM mp2)
{
    const bool enabled = WinIsWindowEnabled(hwnd) != FALSE;
    if (!data.tracking)
        return enabled ? WinDefWindowProc(hwnd, WM_BUTTON1UP, mp1, mp2) : 0;
    WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    data.tracking = 0;
    data.pointerInside = 0;
    // A momentary release counts outside too, so the owner gets the partner of the command sent at
    // the press.
    if (enabled && (data.momentary || cbContains(hwnd, SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1)))))
        cbCommand(hwnd, CB_BY_MOUSE);
    cbRedraw(hwnd);
    return 0;
}

MRESULT cbChar(HWND hwnd, CBDATA& data, MPARAM mp1, MPARAM mp2)
{
    if (!WinIsWindowEnabled(hwnd))
        return 0;
    const USHORT flags = SHORT1FROMMP(mp1);
    const USHORT key = SHORT2FROMMP(mp2);
    const bool keyUp = flags & KC_KEYUP;
    // KC_PREVDOWN filters out the auto-repeat of a held key. A release without a press seen here
    // is refused as well, such as that of an Enter pressed in another window before the focus
    // moved.
    const bool handled = !(keyUp && !data.keyDown) && (flags & KC_VIRTUALKEY) && !(flags & KC_PREVDOWN)
        && (key == VK_SPACE || key == VK_ENTER || key == VK_NEWLINE);
    if (!handled)
        return WinDefWindowProc(hwnd, WM_CHAR, mp1, mp2);
    if (keyUp) {
        data.keyDown = 0;
        cbCommand(hwnd, CB_BY_KEY);
    } else {
        data.keyDown = 1;
        if (data.momentary)
            cbCommand(hwnd, CB_BY_KEY);
    }
    cbRedraw(hwnd);
    return 0;
}

MRESULT cbContextMenu(HWND hwnd, MPARAM mp1)
{
    HWND owner = WinQueryWindow(hwnd, QW_OWNER);
    POINTL point { SHORT(SHORT1FROMMP(mp1)), SHORT(SHORT2FROMMP(mp1)) };
    // The owner gets the point in its own coordinates: a click at (5, 7) in a button at (100, 50)
    // of the owner becomes (105, 57).
    WinMapWindowPoints(hwnd, owner, &point, 1);
    WinSendMsg(owner, WM_CONTEXTMENU, MPFROM2SHORT(point.x, point.y), MPFROMLONG(CB_CONTEXT_BY_POINTER));
    return 0;
}

MRESULT cbReset(HWND hwnd, CBDATA& data)
{
    // Only a capture taken by this button is let go. No command is sent, and with the flags
    // cleared a late release goes to the default procedure.
    if (data.tracking)
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
    data.tracking = 0;
    data.pointerInside = 0;
    data.keyDown = 0;
    cbRedraw(hwnd);
    return 0;
}

// Disabled, the button takes no more input, so a press or key hold in progress ends here: its
// release may never come back to it.
MRESULT cbEnable(HWND hwnd, CBDATA& data, bool enabled)
{
    if (!enabled)
        return cbReset(hwnd, data);
    cbRedraw(hwnd);
    return 0;
}

MRESULT cbSetFocus(HWND hwnd, CBDATA& data, bool focus)
{
    data.focus = focus;
    cbRedraw(hwnd);
    return 0;
}

MRESULT cbSetMomentary(CBDATA& data, ULONG momentary)
{
    data.momentary = momentary;
    return 0;
}

MRESULT EXPENTRY CBButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_CREATE)
        return cbCreate(hwnd, static_cast<const CREATESTRUCT*>(mp2));
    // WM_CREATE is handled before this lookup because it makes the record.
    CBDATA* data = cbData(hwnd);
    if (!data)
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_DESTROY: return cbDestroy(hwnd);
    case WM_SETWINDOWPARAMS: return cbSetParams(*data, static_cast<const WNDPARAMS*>(mp1));
    case WM_QUERYWINDOWPARAMS: return cbQueryParams(*data, static_cast<WNDPARAMS*>(mp1));
    case WM_SETFOCUS: return cbSetFocus(hwnd, *data, SHORT1FROMMP(mp2) != 0);
    case WM_ENABLE: return cbEnable(hwnd, *data, SHORT1FROMMP(mp1) != 0);
    case WM_PAINT: return cbPaint(hwnd, *data);
    case WM_BUTTON1DOWN: return cbButtonDown(hwnd, *data);
    case WM_MOUSEMOVE: return cbMouseMove(hwnd, *data, mp1, mp2);
    case WM_BUTTON1UP: return cbButtonUp(hwnd, *data, mp1, mp2);
    case WM_CHAR: return cbChar(hwnd, *data, mp1, mp2);
    case WM_BUTTON2CLICK: return cbContextMenu(hwnd, mp1);
    case CBM_RESET: return cbReset(hwnd, *data);
    case CBM_SETMOMENTARY: return cbSetMomentary(*data, LONGFROMMP(mp1));
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}

// CS_SIZEREDRAW repaints the whole button on a size change, since frame and centred text depend on
// its size.
BOOL APIENTRY CBButtonRegister(HAB hab)
{
    return WinRegisterClass(hab, "CBBUTTONCLASS", CBButtonWndProc, CS_SIZEREDRAW, CB_WORDS);
}
