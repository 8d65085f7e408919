// FrameButtons.cpp: the frame's system menu button (WC_SYSMENUBUTTON, FID_SYSMENU) and its
// minimise button (WC_MINBUTTON, FID_MINMAX). The system menu button shows the frame's icon (a
// bar when it has none) and opens the system menu: Restore, Move, Minimize where the frame has
// the button, Close Alt+F4. Its choices and the minimise button reach the frame as
// WM_SYSCOMMAND.
#include "ControlLook.h"
#include "Controls.h"

namespace controls {

namespace {

    constexpr USHORT SM_MENU_ID = 0x8010;   // the popup's own id
    constexpr LONG SMW_MENU = 0;            // the popup, made when first opened
    constexpr ULONG SM_WORDS = 4;

    HWND fbFrame(HWND hwnd) { return WinQueryWindow(hwnd, QW_PARENT); }

    void fbCommand(HWND hwnd, USHORT command, USHORT source)
    {
        WinPostMsg(fbFrame(hwnd), WM_SYSCOMMAND, MPFROMSHORT(command), MPFROM2SHORT(source, FALSE));
    }

    MRESULT smPaint(HWND hwnd)
    {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        lookUseRgb(hps);
        RECTL rect = lookWindowRect(hwnd);
        lookFill(hps, rect, SYSCLR_BUTTONMIDDLE);
        HPOINTER icon = LONGFROMMR(WinSendMsg(fbFrame(hwnd), WM_QUERYICON, MPVOID, MPVOID));
        const LONG size = 16;   // the icon at half size
        if (icon && WinDrawPointer(hps, (rect.xRight - size) / 2, (rect.yTop - size) / 2, icon, DP_MINI)) {
            lookUseRgb(hps);
        } else {
            LONG middle = rect.yTop / 2;
            lookFill(hps, { 3, middle - 1, rect.xRight - 3, middle + 2 }, SYSCLR_BUTTONDARK);
        }
        lookDrawEdge(hps, rect, Edge::Raised);
        WinEndPaint(hps);
        return 0;
    }

    HWND smMenu(HWND hwnd)
    {
        if (HWND menu = static_cast<HWND>(reinterpret_cast<uintptr_t>(WinQueryWindowPtr(hwnd, SMW_MENU))))
            if (WinIsWindow(NULLHANDLE, menu))
                return menu;
        HWND menu
            = WinCreateWindow(hwnd, WC_MENU, "", 0, 0, 0, 0, 0, hwnd, HWND_TOP, SM_MENU_ID, nullptr, nullptr);
        struct Item {
            USHORT id;
            PCSZ text;
        };
        const bool minimises = WinWindowFromID(fbFrame(hwnd), FID_MINMAX) != NULLHANDLE;
        for (const Item& item :
            { Item { SC_RESTORE, "~Restore" }, Item { SC_MOVE, "~Move" }, Item { SC_MINIMIZE, "Mi~nimize" },
                Item { 0, nullptr }, Item { SC_CLOSE, "~Close\tAlt+F4" } }) {
            if (item.id == SC_MINIMIZE && !minimises)
                continue;
            MENUITEM entry { MIT_END, USHORT(item.text ? MIS_TEXT | MIS_SYSCOMMAND : MIS_SEPARATOR), 0,
                item.id, NULLHANDLE, 0 };
            WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&entry), MPFROMP(item.text));
        }
        WinSetWindowPtr(hwnd, SMW_MENU, reinterpret_cast<PVOID>(static_cast<uintptr_t>(menu)));
        return menu;
    }

    // The menu opens under the button, its first item chosen when the keyboard opened it.
    MRESULT smOpen(HWND hwnd, bool byKeyboard)
    {
        HWND menu = smMenu(hwnd);
        HWND frame = fbFrame(hwnd);
        SWP swp;
        WinQueryWindowPos(hwnd, &swp);
        ULONG flags = PU_MOUSEBUTTON1 | PU_KEYBOARD | PU_HCONSTRAIN | PU_VCONSTRAIN;
        if (byKeyboard)
            flags |= PU_SELECTITEM;
        WinPopupMenu(frame, hwnd, menu, swp.x, swp.y, byKeyboard ? SC_RESTORE : 0, flags);
        return MRFROMLONG(TRUE);
    }

    MRESULT EXPENTRY SysMenuWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        switch (msg) {
        case WM_PAINT: return smPaint(hwnd);
        case WM_BUTTON1DOWN: return smOpen(hwnd, false);
        case WM_SYSCOMMAND: return smOpen(hwnd, true);   // Alt+Space, passed on by the frame
        case WM_COMMAND: fbCommand(hwnd, SHORT1FROMMP(mp1), CMDSRC_MENU); return 0;
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

    MRESULT mbPaint(HWND hwnd)
    {
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        lookUseRgb(hps);
        RECTL rect = lookWindowRect(hwnd);
        lookFill(hps, rect, SYSCLR_BUTTONMIDDLE);
        // A small box at the bottom: the window goes down to its icon.
        LONG middle = rect.xRight / 2;
        lookFill(hps, { middle - 3, 5, middle + 3, 9 }, SYSCLR_BUTTONDARK);
        lookDrawEdge(hps, rect, Edge::Raised);
        WinEndPaint(hps);
        return 0;
    }

    MRESULT EXPENTRY MinButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
    {
        switch (msg) {
        case WM_PAINT: return mbPaint(hwnd);
        case WM_BUTTON1DOWN: return MRFROMLONG(TRUE);
        case WM_BUTTON1CLICK: fbCommand(hwnd, SC_MINIMIZE, CMDSRC_PUSHBUTTON); return MRFROMLONG(TRUE);
        }
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }

}

bool registerFrameButtons(HAB hab)
{
    bool ok = WinRegisterClass(hab, WC_SYSMENUBUTTON, SysMenuWndProc, 0, SM_WORDS);
    return WinRegisterClass(hab, WC_MINBUTTON, MinButtonWndProc, 0, 0) && ok;
}

}
