// DialogNavigation.cpp: focus moves between the controls of one parent, in the order of their
// z-order from the top (a dialog's items in template order). Tab goes to controls with
// WS_TABSTOP, or to any control that takes the focus when none has it.
#include "DialogNavigation.h"

#include "ControlLook.h"

#include <algorithm>
#include <vector>

namespace controls {

namespace {

    ULONG navDialogCode(HWND hwnd) { return LONGFROMMR(WinSendMsg(hwnd, WM_QUERYDLGCODE, MPVOID, MPVOID)); }

    bool navTakesFocus(HWND hwnd)
    {
        if (!WinIsWindowVisible(hwnd) || !WinIsWindowEnabled(hwnd))
            return false;
        ULONG code = navDialogCode(hwnd);
        return code != 0 && !(code & (DLGC_STATIC | DLGC_MENU));
    }

    // The siblings of control (itself included), top of the z-order first.
    std::vector<HWND> navSiblings(HWND control)
    {
        std::vector<HWND> siblings;
        HWND parent = WinQueryWindow(control, QW_PARENT);
        for (HWND child = WinQueryWindow(parent, QW_TOP); child; child = WinQueryWindow(child, QW_NEXT))
            siblings.push_back(child);
        return siblings;
    }

    // The next control from control in direction step among candidates that pass take.
    template <typename Take> HWND navStep(const std::vector<HWND>& order, HWND control, int step, Take take)
    {
        auto at = std::find(order.begin(), order.end(), control);
        if (at == order.end())
            return NULLHANDLE;
        size_t count = order.size();
        size_t index = static_cast<size_t>(at - order.begin());
        for (size_t n = 1; n < count; ++n) {
            HWND candidate
                = order[(index + count + step * static_cast<long>(n) % static_cast<long>(count)) % count];
            if (take(candidate))
                return candidate;
        }
        return NULLHANDLE;
    }

    void navFocus(HWND target)
    {
        WinSetFocus(HWND_DESKTOP, target);
        if (navDialogCode(target) & DLGC_ENTRYFIELD)
            WinSendMsg(target, EM_SETSEL, MPFROM2SHORT(0, 0x7fff), MPVOID);
    }

    bool navTab(HWND control, int step)
    {
        std::vector<HWND> order = navSiblings(control);
        bool anyTabStop = false;
        for (HWND hwnd : order)
            anyTabStop = anyTabStop || ((lookStyle(hwnd) & WS_TABSTOP) && navTakesFocus(hwnd));
        HWND target = navStep(order, control, step, [anyTabStop](HWND h) {
            return navTakesFocus(h) && (!anyTabStop || (lookStyle(h) & WS_TABSTOP));
        });
        if (!target)
            return false;
        navFocus(target);
        return true;
    }

    // The buttons of control's group: from the nearest WS_GROUP at or above it to the next one.
    std::vector<HWND> navGroup(HWND control)
    {
        std::vector<HWND> order = navSiblings(control);
        auto at = std::find(order.begin(), order.end(), control);
        auto first = at;
        while (first != order.begin() && !(lookStyle(*first) & WS_GROUP))
            --first;
        auto last = at + 1;
        while (last != order.end() && !(lookStyle(*last) & WS_GROUP))
            ++last;
        return std::vector<HWND>(first, last);
    }

    bool navArrow(HWND control, int step)
    {
        if (!(navDialogCode(control) & DLGC_BUTTON))
            return false;
        std::vector<HWND> group = navGroup(control);
        HWND target = navStep(group, control, step, navTakesFocus);
        if (!target)
            return false;
        navFocus(target);
        if ((navDialogCode(target) & DLGC_RADIOBUTTON)
            && (lookStyle(target) & BS_PRIMARYSTYLES) == BS_AUTORADIOBUTTON)
            WinSendMsg(target, BM_CLICK, MPFROMSHORT(TRUE), MPVOID);
        return true;
    }

    bool navPressDefault(HWND control)
    {
        for (HWND hwnd : navSiblings(control))
            if ((navDialogCode(hwnd) & DLGC_DEFAULT) && WinIsWindowEnabled(hwnd)
                && WinIsWindowVisible(hwnd)) {
                WinSendMsg(hwnd, BM_CLICK, MPFROMSHORT(TRUE), MPVOID);
                return true;
            }
        return false;
    }

    // A letter typed outside a text control, or with Alt anywhere, presses the button (or
    // focuses the control after the text) whose mnemonic it is; with Alt it may also open the
    // action bar's item.
    bool navMnemonic(HWND control, UCHAR key, bool alt)
    {
        std::vector<HWND> order = navSiblings(control);
        for (size_t i = 0; i < order.size(); ++i) {
            HWND hwnd = order[i];
            if (!WinIsWindowVisible(hwnd) || !WinIsWindowEnabled(hwnd)
                || !WinSendMsg(hwnd, WM_MATCHMNEMONIC, MPFROMCHAR(key), MPVOID))
                continue;
            ULONG code = navDialogCode(hwnd);
            if (code & DLGC_MENU) {
                if (!alt)
                    continue;
                // The action bar: in use from now on, working the letter as its own mnemonic.
                WinSendMsg(hwnd, MM_STARTMENUMODE, MPFROMSHORT(FALSE), MPVOID);
                WinSendMsg(hwnd, WM_CHAR, MPFROMSH2CH(KC_CHAR, 1, 0), MPFROM2SHORT(key, 0));
                return true;
            }
            if (code & DLGC_BUTTON) {
                navFocus(hwnd);
                WinSendMsg(hwnd, BM_CLICK, MPFROMSHORT(TRUE), MPVOID);
                return true;
            }
            if (HWND next = navStep(order, hwnd, 1, navTakesFocus)) {
                navFocus(next);
                return true;
            }
        }
        return false;
    }

    bool navToFrame(HWND control, MPARAM mp1, MPARAM mp2)
    {
        const HWND desktop = WinQueryDesktopWindow(NULLHANDLE, NULLHANDLE);
        HWND frame = control;
        for (HWND up = WinQueryWindow(frame, QW_PARENT); up && up != desktop;
             up = WinQueryWindow(frame, QW_PARENT))
            frame = up;
        return frame != control && WinSendMsg(frame, WM_CHAR, mp1, mp2) != nullptr;
    }

    // F10 puts the action bar among the siblings in use, on its first item.
    bool navStartMenu(HWND control)
    {
        for (HWND hwnd : navSiblings(control))
            if (navDialogCode(hwnd) & DLGC_MENU) {
                WinSendMsg(hwnd, MM_STARTMENUMODE, MPFROMSHORT(FALSE), MPVOID);
                return true;
            }
        return false;
    }

}

bool navHandleKey(HWND control, MPARAM mp1, MPARAM mp2)
{
    USHORT flags = SHORT1FROMMP(mp1);
    if (!control || (flags & KC_KEYUP))
        return false;
    bool handled = false;
    if (flags & KC_VIRTUALKEY) {
        switch (SHORT2FROMMP(mp2)) {
        case VK_TAB: handled = navTab(control, (flags & KC_SHIFT) ? -1 : 1); break;
        case VK_BACKTAB: handled = navTab(control, -1); break;
        case VK_UP:
        case VK_LEFT: handled = navArrow(control, -1); break;
        case VK_DOWN:
        case VK_RIGHT: handled = navArrow(control, 1); break;
        case VK_NEWLINE:
        case VK_ENTER: handled = navPressDefault(control); break;
        case VK_F10: handled = navStartMenu(control); break;
        case VK_F4:
        case VK_SPACE:
            // The frame's keys: closing and its system menu.
            if (flags & KC_ALT)
                handled = navToFrame(control, mp1, mp2);
            break;
        }
    }
    UCHAR character = static_cast<UCHAR>(SHORT1FROMMP(mp2));
    bool letter = (flags & KC_CHAR) && character > ' ' && !(flags & KC_CTRL);
    bool textControl = (navDialogCode(control) & (DLGC_ENTRYFIELD | DLGC_MLE)) != 0;
    if (!handled && letter && (!textControl || (flags & KC_ALT)))
        handled = navMnemonic(control, character, (flags & KC_ALT) != 0);
    return handled;
}

MRESULT navPassKey(HWND control, MPARAM mp1, MPARAM mp2)
{
    if (navHandleKey(control, mp1, mp2))
        return MRFROMLONG(TRUE);
    return WinDefWindowProc(control, WM_CHAR, mp1, mp2);
}

}
