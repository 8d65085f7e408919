// Button.cpp: WC_BUTTON: push buttons (with the default-button look), check boxes and radio
// buttons. A push button posts WM_COMMAND to its owner; check boxes and radio buttons send
// WM_CONTROL with BN_CLICKED, the automatic kinds after changing their own state. A press
// acts at the release, over the button (mouse) or of Space (keyboard).
#include "ControlLook.h"
#include "Controls.h"
#include "DialogNavigation.h"

#include <algorithm>

namespace controls {

namespace {

    // The button's state, in its one window word.
    constexpr LONG BTW_STATE = 0;
    // The low two bits hold a number, not two flags, so they are read and replaced through this
    // mask; the bits above them are independent flags.
    constexpr ULONG BTS_CHECK_MASK = 0x0003;   // 0 unchecked, 1 checked, 2 indeterminate
    constexpr ULONG BTS_TRACKING = 0x0004;     // button 1 went down on it and is still down
    // Kept apart from BTS_TRACKING so that the button can pop up while the pointer is dragged off
    // it and go down again when it returns, all within one press.
    constexpr ULONG BTS_INSIDE = 0x0008;       // while tracking: the pointer is over it
    constexpr ULONG BTS_KEYDOWN = 0x0010;      // Space went down on it and is still down
    constexpr ULONG BTS_HILITE = 0x0020;       // BM_SETHILITE

    constexpr LONG BT_CHECK_GAP = 4;

    enum class Kind { Push, Check, Radio };

    struct ButtonLook {
        Kind kind = Kind::Push;
        std::string text;
        bool pressed = false;
        bool isDefault = false;
        bool focused = false;
        bool enabled = true;
        ULONG check = 0;
    };

    // The primary style is a number within the style word, so it is masked and compared as a
    // whole. Styles not listed here count as push buttons.
    Kind btKind(ULONG style)
    {
        switch (style & BS_PRIMARYSTYLES) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return Kind::Check;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return Kind::Radio;
        default: return Kind::Push;
        }
    }

    ULONG btState(HWND hwnd) { return WinQueryWindowULong(hwnd, BTW_STATE); }

    // Every change of the state after creation goes through here. The window is invalidated only
    // when the value differs, so the stream of mouse moves during a press causes no needless
    // repaints.
    void btSetState(HWND hwnd, ULONG state)
    {
        if (state != btState(hwnd)) {
            WinSetWindowULong(hwnd, BTW_STATE, state);
            WinInvalidateRect(hwnd, nullptr, FALSE);
        }
    }

    // Any one of three causes is enough: a highlight set by message, Space held down, or button 1
    // held with the pointer over the button.
    bool btLooksPressed(ULONG state)
    {
        return (state & BTS_HILITE) || (state & BTS_KEYDOWN)
            || ((state & BTS_TRACKING) && (state & BTS_INSIDE));
    }

    // Centres the text in rect; a positive shift moves it right and down, as y grows upwards. In a
    // rect 100 wide from 0, a text 40 wide starts at x = 30, or at 31 with a shift of 1. The
    // descender is added because y is the baseline, not the bottom of the character box.
    void btDrawCentredText(HPS hps, const RECTL& rect, const Mnemonic& text, LONG color, LONG shift)
    {
        FontBox font = lookFontBox(hps);
        LONG width = lookTextWidth(hps, text.text);
        LONG x = rect.xLeft + (rect.xRight - rect.xLeft - width) / 2 + shift;
        LONG y = rect.yBottom + (rect.yTop - rect.yBottom - font.height) / 2 + font.descender - shift;
        lookDrawMnemonic(hps, text, x, y, rect, color);
    }

    void btDrawPush(HPS hps, RECTL rect, const ButtonLook& look)
    {
        lookFill(hps, rect, LOOK_FACE);
        if (look.isDefault) {
            lookLine(hps, rect.xLeft, rect.yBottom, rect.xLeft, rect.yTop - 1, LOOK_BLACK);
            lookLine(hps, rect.xLeft, rect.yTop - 1, rect.xRight - 1, rect.yTop - 1, LOOK_BLACK);
            lookLine(hps, rect.xRight - 1, rect.yTop - 1, rect.xRight - 1, rect.yBottom, LOOK_BLACK);
            lookLine(hps, rect.xRight - 1, rect.yBottom, rect.xLeft, rect.yBottom, LOOK_BLACK);
            // The black frame of a default button takes one pixel from each side, so the edge
            // drawn next must start inside it or it would paint over the frame.
            rect = { rect.xLeft + 1, rect.yBottom + 1, rect.xRight - 1, rect.yTop - 1 };
        }
        // The returned rectangle lies inside the two-pixel edge, so the text and the focus frame
        // below are placed relative to the face.
        RECTL face = lookDrawEdge2(hps, rect, look.pressed ? Edge::Sunken : Edge::Raised);
        Mnemonic text = lookParseMnemonic(look.text);
        btDrawCentredText(
            hps, face, text, look.enabled ? LOOK_BLACK : LOOK_DISABLEDTEXT, look.pressed ? 1 : 0);
        if (look.focused)
            lookDrawFocus(hps, { face.xLeft + 1, face.yBottom + 1, face.xRight - 1, face.yTop - 1 });
    }

    // A disc of the given radius centred at (cx, cy), row by row.
    void btFillDisc(HPS hps, LONG cx, LONG cy, LONG radius, LONG color)
    {
        for (LONG dy = -radius; dy <= radius; ++dy) {
            LONG half = 0;
            // Finds the widest half row that still lies in the circle, by whole-number arithmetic.
            // For radius 2 the halves are 0, 1, 2, 1, 0, so the rows are 1, 3, 5, 3 and 1 pixels
            // wide.
            while ((half + 1) * (half + 1) + dy * dy <= radius * radius)
                ++half;
            lookLine(hps, cx - half, cy + dy, cx + half, cy + dy, color);
        }
    }

    void btDrawMark(HPS hps, const RECTL& box, const ButtonLook& look)
    {
        LONG color = look.enabled ? LOOK_BLACK : LOOK_DISABLEDTEXT;
        // The indeterminate state is a grey block in place of the tick; other non-zero values draw
        // the tick.
        if (look.check == 2) {
            RECTL grey { box.xLeft + 2, box.yBottom + 2, box.xRight - 2, box.yTop - 2 };
            lookFill(hps, grey, LOOK_DARK);
            return;
        }
        // A tick: down from the left third to the bottom middle, then up to the top right.
        LONG left = box.xLeft + 2, right = box.xRight - 3;
        LONG bottom = box.yBottom + 2, top = box.yTop - 3;
        // For an inside box from 2 to 14 both ways, left and bottom are 4, right and top are 11
        // and midX is 6. The first pass then runs from (4, 7) to (6, 4) to (11, 10), and the
        // second repeats it one pixel higher to thicken the stroke.
        LONG midX = left + (right - left) / 3;
        for (LONG thick = 0; thick < 2; ++thick) {
            lookLine(hps, left, bottom + (top - bottom) / 2 + thick, midX, bottom + thick, color);
            lookLine(hps, midX, bottom + thick, right, top + thick - 1, color);
        }
    }

    // A radio button: a sunken ring, white inside, with a black dot while checked.
    void btDrawRadio(HPS hps, const RECTL& box, const ButtonLook& look)
    {
        LONG radius = (box.xRight - box.xLeft) / 2;
        LONG cx = box.xLeft + radius;
        LONG cy = box.yBottom + radius;
        // The discs are painted over one another, so their order matters: each later one leaves
        // only a rim of those before it. The light disc is shifted right and down, so its rim
        // shows at the lower right, as on a sunken edge.
        btFillDisc(hps, cx, cy, radius, LOOK_DARK);
        btFillDisc(hps, cx + 1, cy - 1, radius - 1, LOOK_LIGHT);
        btFillDisc(hps, cx, cy, radius - 1, LOOK_BLACK);
        btFillDisc(hps, cx, cy, radius - 2, look.pressed ? LOOK_FACE : LOOK_FIELD);
        if (look.check)
            btFillDisc(hps, cx, cy, std::max<LONG>(1, radius / 2 - 1),
                look.enabled ? LOOK_BLACK : LOOK_DISABLEDTEXT);
    }

    void btDrawCheck(HPS hps, const RECTL& rect, const ButtonLook& look)
    {
        lookFill(hps, rect, LOOK_FACE);
        FontBox font = lookFontBox(hps);
        // The box is as tall as the font but no taller than the window, and at least 8 pixels. A
        // font height of 16 in a window 12 high gives 12. The inner max keeps the upper bound from
        // falling below 8, which std::clamp requires.
        LONG size = std::clamp<LONG>(font.height, 8, std::max<LONG>(8, rect.yTop - rect.yBottom));
        LONG bottom = rect.yBottom + (rect.yTop - rect.yBottom - size) / 2;
        RECTL box { rect.xLeft, bottom, rect.xLeft + size, bottom + size };
        if (look.kind == Kind::Radio) {
            btDrawRadio(hps, box, look);
        } else {
            lookFill(hps, box, look.pressed ? LOOK_FACE : LOOK_FIELD);
            RECTL inside = lookDrawEdge2(hps, box, Edge::Sunken);
            if (look.check != 0)
                btDrawMark(hps, inside, look);
        }
        Mnemonic text = lookParseMnemonic(look.text);
        LONG x = box.xRight + BT_CHECK_GAP;
        LONG width = lookTextWidth(hps, text.text);
        // The label is centred on the window's height independently of the box, then raised by the
        // descender to reach the baseline.
        LONG y = rect.yBottom + (rect.yTop - rect.yBottom - font.height) / 2 + font.descender;
        lookDrawMnemonic(hps, text, x, y, rect, look.enabled ? LOOK_BLACK : LOOK_DISABLEDTEXT);
        if (look.focused) {
            // Steps back from the baseline to the bottom of the text, so that the focus frame
            // encloses the label alone and not the box. Its bottom, top and right sides are held
            // within the window.
            LONG textBottom = y - font.descender;
            lookDrawFocus(hps,
                { x - 1, std::max(rect.yBottom, textBottom - 1), std::min(rect.xRight, x + width + 2),
                    std::min(rect.yTop, textBottom + font.height + 1) });
        }
    }

    void btDraw(HPS hps, const RECTL& rect, const ButtonLook& look)
    {
        if (look.kind == Kind::Push)
            btDrawPush(hps, rect, look);
        else
            btDrawCheck(hps, rect, look);
    }

    MRESULT btPaint(HWND hwnd)
    {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        // Must come before any drawing, since the LOOK_ colours are passed on as RGB values.
        lookUseRgb(hps);
        ULONG style = lookStyle(hwnd);
        ULONG state = btState(hwnd);
        // Everything the drawing needs is gathered here from the style, the state word, the text
        // and the focus, so the drawing functions below btPaint never query the window.
        ButtonLook look;
        look.kind = btKind(style);
        look.text = lookWindowText(hwnd);
        look.pressed = btLooksPressed(state);
        look.isDefault = (style & BS_DEFAULT) != 0;
        look.focused = lookHasFocus(hwnd);
        look.enabled = WinIsWindowEnabled(hwnd);
        look.check = state & BTS_CHECK_MASK;
        btDraw(hps, lookWindowRect(hwnd), look);
        WinEndPaint(hps);
        return 0;
    }

    // Replaces only the check bits, so a press in progress is not disturbed, and returns the
    // previous check value, which BM_SETCHECK hands to its sender.
    ULONG btSetCheck(HWND hwnd, ULONG check)
    {
        ULONG state = btState(hwnd);
        btSetState(hwnd, (state & ~BTS_CHECK_MASK) | (check & BTS_CHECK_MASK));
        return state & BTS_CHECK_MASK;
    }

    // An automatic radio button unchecks the radio buttons of its group: the siblings from the
    // nearest WS_GROUP at or before it up to the next WS_GROUP.
    void btUncheckGroup(HWND hwnd)
    {
        HWND first = hwnd;
        // If the button itself has WS_GROUP the loop ends at once and the group starts with it.
        // Without any WS_GROUP before it, the group starts at the first sibling.
        while (!(lookStyle(first) & WS_GROUP)) {
            HWND prev = WinQueryWindow(first, QW_PREV);
            if (!prev)
                break;
            first = prev;
        }
        for (HWND sibling = first; sibling; sibling = WinQueryWindow(sibling, QW_NEXT)) {
            // The first window is exempt, as its own WS_GROUP opens the group and would otherwise
            // end the walk at once.
            if (sibling != first && (lookStyle(sibling) & WS_GROUP))
                break;
            // Siblings are recognised by their answer to WM_QUERYDLGCODE, which must equal what
            // btQueryDlgCode returns for a radio button. Other controls in the group are passed
            // over, and so is the button itself, which btAct checks afterwards.
            if (sibling != hwnd
                && WinSendMsg(sibling, WM_QUERYDLGCODE, MPVOID, MPVOID)
                    == MRFROMLONG(DLGC_BUTTON | DLGC_RADIOBUTTON))
                WinSendMsg(sibling, BM_SETCHECK, MPFROMSHORT(0), MPVOID);
        }
    }

    // What a completed press does: notify, and for the automatic kinds change state first.
    void btAct(HWND hwnd, bool byPointer)
    {
        ULONG style = lookStyle(hwnd);
        HWND owner = WinQueryWindow(hwnd, QW_OWNER);
        switch (style & BS_PRIMARYSTYLES) {
        // Any non-zero check value, indeterminate included, goes back to unchecked.
        case BS_AUTOCHECKBOX: btSetCheck(hwnd, (btState(hwnd) & BTS_CHECK_MASK) ? 0 : 1); break;
        // Steps through 0, 1, 2 and back to 0.
        case BS_AUTO3STATE: btSetCheck(hwnd, ((btState(hwnd) & BTS_CHECK_MASK) + 1) % 3); break;
        case BS_AUTORADIOBUTTON:
            btUncheckGroup(hwnd);
            btSetCheck(hwnd, 1);
            break;
        }
        // A push button's command is posted, so it is handled after this call has returned. The
        // other kinds send their notification and wait; the state is already changed by then, so
        // an owner that asks with BM_QUERYCHECK sees the new value.
        if (btKind(style) == Kind::Push) {
            WinPostMsg(
                owner, WM_COMMAND, MPFROMSHORT(lookId(hwnd)), MPFROM2SHORT(CMDSRC_PUSHBUTTON, byPointer));
            return;
        }
        lookNotify(hwnd, BN_CLICKED, MPFROMHWND(hwnd));
    }

    // Starts a press; nothing is reported to the owner until btButtonUp. A disabled button
    // swallows the message.
    MRESULT btButtonDown(HWND hwnd)
    {
        if (!WinIsWindowEnabled(hwnd))
            return MRFROMLONG(TRUE);
        if (!(lookStyle(hwnd) & BS_NOPOINTERFOCUS))
            WinSetFocus(HWND_DESKTOP, hwnd);
        // With the capture, moves and the release reach the button even when the pointer has left
        // it; without it the press could not be ended there.
        WinSetCapture(HWND_DESKTOP, hwnd);
        btSetState(hwnd, btState(hwnd) | BTS_TRACKING | BTS_INSIDE);
        return MRFROMLONG(TRUE);
    }

    // The coordinates are signed because, under capture, the pointer may be left of or below the
    // window and so give negative values.
    MRESULT btMouseMove(HWND hwnd, SHORT x, SHORT y, MPARAM mp1, MPARAM mp2)
    {
        ULONG state = btState(hwnd);
        if (state & BTS_TRACKING) {
            RECTL rect = lookWindowRect(hwnd);
            POINTL p { x, y };
            bool inside = WinPtInRect(NULLHANDLE, &rect, &p);
            btSetState(hwnd, inside ? state | BTS_INSIDE : state & ~BTS_INSIDE);
        }
        return WinDefWindowProc(hwnd, WM_MOUSEMOVE, mp1, mp2);
    }

    MRESULT btButtonUp(HWND hwnd, SHORT x, SHORT y)
    {
        ULONG state = btState(hwnd);
        // A release without a press that began on this button is swallowed and does nothing.
        if (!(state & BTS_TRACKING))
            return MRFROMLONG(TRUE);
        WinSetCapture(HWND_DESKTOP, NULLHANDLE);
        // The capture and the tracking bits are dropped before btAct, so that the owner's code
        // runs with the press already over and the button drawn up.
        btSetState(hwnd, state & ~(BTS_TRACKING | BTS_INSIDE));
        RECTL rect = lookWindowRect(hwnd);
        POINTL p { x, y };
        // Tests the release point itself, not BTS_INSIDE, which only reflects the last move. The
        // enabled state is checked again because it may have changed since the press began.
        if (WinPtInRect(NULLHANDLE, &rect, &p) && WinIsWindowEnabled(hwnd))
            btAct(hwnd, true);
        return MRFROMLONG(TRUE);
    }

    MRESULT btChar(HWND hwnd, MPARAM mp1, MPARAM mp2)
    {
        USHORT flags = SHORT1FROMMP(mp1);
        USHORT key = SHORT2FROMMP(mp2);
        // Plain characters, and all keys while disabled, go to the dialog navigation.
        if (!(flags & KC_VIRTUALKEY) || !WinIsWindowEnabled(hwnd))
            return navPassKey(hwnd, mp1, mp2);
        ULONG state = btState(hwnd);
        if (key == VK_SPACE) {
            if (flags & KC_KEYUP) {
                // Space was pressed elsewhere, for instance before the focus came here, so its
                // release must not act on this button.
                if (!(state & BTS_KEYDOWN))
                    return navPassKey(hwnd, mp1, mp2);
                btSetState(hwnd, state & ~BTS_KEYDOWN);
                btAct(hwnd, false);
            } else if (!(flags & KC_PREVDOWN)) {
                btSetState(hwnd, state | BTS_KEYDOWN);
            }
            return MRFROMLONG(TRUE);
        }
        // Enter on a focused push button presses it, whichever button is the dialog's default.
        if ((key == VK_NEWLINE || key == VK_ENTER) && btKind(lookStyle(hwnd)) == Kind::Push) {
            // Enter acts on the way down, unlike Space, and once only: repeats and the release are
            // swallowed.
            if (!(flags & KC_KEYUP) && !(flags & KC_PREVDOWN))
                btAct(hwnd, false);
            return MRFROMLONG(TRUE);
        }
        return navPassKey(hwnd, mp1, mp2);
    }

    MRESULT btQueryDlgCode(HWND hwnd)
    {
        ULONG style = lookStyle(hwnd);
        switch (btKind(style)) {
        case Kind::Check: return MRFROMLONG(DLGC_BUTTON | DLGC_CHECKBOX);
        case Kind::Radio: return MRFROMLONG(DLGC_BUTTON | DLGC_RADIOBUTTON);
        default: return MRFROMLONG(DLGC_BUTTON | DLGC_PUSHBUTTON | ((style & BS_DEFAULT) ? DLGC_DEFAULT : 0));
        }
    }

    MRESULT btSetDefault(HWND hwnd, bool isDefault)
    {
        // The default look lives in the style word, not in the state word, so btSetState cannot
        // notice the change and the redraw is asked for here.
        WinSetWindowBits(hwnd, QWL_STYLE, isDefault ? BS_DEFAULT : 0, BS_DEFAULT);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return MRFROMLONG(TRUE);
    }

    // Returns whether the highlight was on before the call.
    MRESULT btSetHilite(HWND hwnd, bool hilite)
    {
        ULONG state = btState(hwnd);
        btSetState(hwnd, hilite ? state | BTS_HILITE : state & ~BTS_HILITE);
        return MRFROMLONG((state & BTS_HILITE) != 0);
    }

    // The default procedure runs first, so that the repaint finds the new text, colours or enabled
    // state already stored.
    MRESULT btRedrawAfter(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        MRESULT result = WinDefWindowProc(hwnd, msg, mp1, mp2);
        WinInvalidateRect(hwnd, nullptr, FALSE);
        return result;
    }

    MRESULT EXPENTRY ButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        switch (msg) {
        case WM_CREATE: WinSetWindowULong(hwnd, BTW_STATE, 0); return 0;
        case WM_PAINT: return btPaint(hwnd);
        case WM_BUTTON1DOWN:
        // A double click counts as another press, otherwise the second of two quick clicks would
        // be lost.
        case WM_BUTTON1DBLCLK: return btButtonDown(hwnd);
        case WM_MOUSEMOVE: return btMouseMove(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), mp1, mp2);
        case WM_BUTTON1UP: return btButtonUp(hwnd, SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
        case WM_CHAR: return btChar(hwnd, mp1, mp2);
        case WM_SETFOCUS:
        case WM_ENABLE:
        case WM_SETWINDOWPARAMS:
        case WM_PRESPARAMCHANGED: return btRedrawAfter(hwnd, msg, mp1, mp2);
        case WM_QUERYDLGCODE: return btQueryDlgCode(hwnd);
        case WM_MATCHMNEMONIC: return MRFROMLONG(lookMatchesMnemonic(lookWindowText(hwnd), CHAR1FROMMP(mp1)));
        // Acts at once, without passing through the pressed look, and is reported as not coming
        // from the pointer.
        case BM_CLICK: btAct(hwnd, false); return MRFROMLONG(TRUE);
        case BM_QUERYCHECK: return MRFROMLONG(btState(hwnd) & BTS_CHECK_MASK);
        case BM_SETCHECK: return MRFROMLONG(btSetCheck(hwnd, SHORT1FROMMP(mp1)));
        case BM_QUERYHILITE: return MRFROMLONG((btState(hwnd) & BTS_HILITE) != 0);
        case BM_SETHILITE: return btSetHilite(hwnd, SHORT1FROMMP(mp1) != 0);
        case BM_SETDEFAULT: return btSetDefault(hwnd, SHORT1FROMMP(mp1) != 0);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

// The ULONG of window words is the place of BTW_STATE; without it the state could not be stored.
bool registerButton(HAB hab) { return WinRegisterClass(hab, WC_BUTTON, ButtonWndProc, 0, sizeof(ULONG)); }

}
