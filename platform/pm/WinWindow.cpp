// WinWindow.cpp: classes, creating and destroying windows, the tree, window words, position,
// visibility, enabling, text and coordinate mapping. Handles are checked here; the rules live
// in pm::Desktop.
#include "Desktop.h"
#include "ThreadState.h"

#include <algorithm>
#include <cstring>

namespace {

// Where a window word lies: its offset must leave room for size bytes inside the class words.
bool pmWordFits(const pm::Window& window, LONG index, size_t size)
{
    return index >= 0 && static_cast<size_t>(index) + size <= window.words.size();
}

// A window word of type T at a byte offset of the class words; false where it does not fit.
template <typename T> bool pmStoreWord(pm::Window& window, LONG index, T value)
{
    if (!pmWordFits(window, index, sizeof value))
        return false;
    std::memcpy(window.words.data() + index, &value, sizeof value);
    return true;
}

template <typename T> bool pmLoadWord(const pm::Window& window, LONG index, T& value)
{
    if (!pmWordFits(window, index, sizeof value))
        return false;
    std::memcpy(&value, window.words.data() + index, sizeof value);
    return true;
}

}

BOOL APIENTRY WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData)
{
    if (!pszClassName || !*pszClassName || !pfnWndProc)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    return pm::Desktop::instance().registerClass(pszClassName, pfnWndProc, flStyle, cbWindowData);
}

BOOL APIENTRY WinQueryClassInfo(HAB, PCSZ pszClassName, PCLASSINFO pClassInfo)
{
    if (!pszClassName || !pClassInfo)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    auto info = pm::Desktop::instance().classInfo(pszClassName);
    if (!info)
        return pm::failWith(PMERR_INVALID_CLASS);
    *pClassInfo = CLASSINFO { info->style, info->procedure, info->wordBytes };
    return TRUE;
}

PFNWP APIENTRY WinSubclassWindow(HWND hwnd, PFNWP pfnwp)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::Window* window = desktop.ownWindow(hwnd);
    if (!window || !pfnwp) {
        pm::failWith(PMERR_INVALID_HWND);
        return nullptr;
    }
    return desktop.subclass(*window, pfnwp);
}

HWND APIENTRY WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
    LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id, PVOID pCtlData, PVOID pPresParams)
{
    if (!pszClass)
        return pm::failWith(PMERR_INVALID_CLASS);
    pm::CreateArgs args;
    args.parent = hwndParent;
    args.className = pszClass;
    args.text = pszName ? pszName : "";
    args.style = flStyle;
    args.rect = { x, y, x + std::max(cx, 0), y + std::max(cy, 0) };
    args.owner = hwndOwner;
    args.insertBehind = hwndInsertBehind;
    args.id = id;
    args.controlData = pCtlData;
    args.presParams = pPresParams;
    return pm::Desktop::instance().createWindow(args);
}

BOOL APIENTRY WinDestroyWindow(HWND hwnd) { return pm::Desktop::instance().destroyWindow(hwnd); }

BOOL APIENTRY WinIsWindow(HAB, HWND hwnd)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    return window && !window->destroying;
}

HWND APIENTRY WinQueryWindow(HWND hwnd, LONG cmd)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    auto siblingAt = [&](long offset) -> HWND {
        if (!window->parent)
            return NULLHANDLE;
        auto& siblings = window->parent->children;
        auto self = std::find(siblings.begin(), siblings.end(), window);
        long index = (self - siblings.begin()) + offset;
        if (index < 0 || index >= static_cast<long>(siblings.size()))
            return NULLHANDLE;
        return siblings[static_cast<size_t>(index)]->handle;
    };
    switch (cmd) {
    case QW_PARENT: return window->parent ? window->parent->handle : NULLHANDLE;
    case QW_OWNER: return desktop.find(window->owner) ? window->owner : NULLHANDLE;
    case QW_NEXT: return siblingAt(-1);   // the next window down the z-order
    case QW_PREV: return siblingAt(1);
    case QW_TOP: return window->children.empty() ? NULLHANDLE : window->children.back()->handle;
    case QW_BOTTOM: return window->children.empty() ? NULLHANDLE : window->children.front()->handle;
    }
    return pm::failWith(PMERR_PARAMETER_OUT_OF_RANGE);
}

HWND APIENTRY WinWindowFromID(HWND hwndParent, ULONG id)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* parent = desktop.find(hwndParent);
    if (!parent)
        return pm::failWith(PMERR_INVALID_HWND);
    // The highest child with the id wins: the first item of a dialog template lies on top.
    for (auto it = parent->children.rbegin(); it != parent->children.rend(); ++it) {
        if ((*it)->id == static_cast<USHORT>(id) && !(*it)->destroying)
            return (*it)->handle;
    }
    return NULLHANDLE;
}

HWND APIENTRY WinQueryDesktopWindow(HAB, HDC) { return HWND_DESKTOP; }

HWND APIENTRY WinQueryObjectWindow(HWND) { return HWND_OBJECT; }

// ---- Window words ------------------------------------------------------------------------

BOOL APIENTRY WinSetWindowPtr(HWND hwnd, LONG index, PVOID p)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    if (index % 4 != 0 || !pmWordFits(*window, index, 4))
        return pm::failWith(PMERR_PARAMETER_OUT_OF_RANGE);
    window->pointerWords[static_cast<size_t>(index) / 4] = p;
    return TRUE;
}

PVOID APIENTRY WinQueryWindowPtr(HWND hwnd, LONG index)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window) {
        pm::failWith(PMERR_INVALID_HWND);
        return nullptr;
    }
    if (index == QWP_PFNWP)
        return reinterpret_cast<PVOID>(desktop.slot(hwnd).procedure.load(std::memory_order_relaxed));
    if (index % 4 != 0 || !pmWordFits(*window, index, 4)) {
        pm::failWith(PMERR_PARAMETER_OUT_OF_RANGE);
        return nullptr;
    }
    return window->pointerWords[static_cast<size_t>(index) / 4];
}

BOOL APIENTRY WinSetWindowULong(HWND hwnd, LONG index, ULONG ul)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    if (index == QWL_STYLE) {
        window->style = ul;
        return TRUE;
    }
    return pmStoreWord(*window, index, ul) ? TRUE : pm::failWith(PMERR_PARAMETER_OUT_OF_RANGE);
}

ULONG APIENTRY WinQueryWindowULong(HWND hwnd, LONG index)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    if (index == QWL_STYLE)
        return window->style;
    if (index == QWL_HMQ)
        return window->queue ? window->queue->handle() : NULLHANDLE;
    ULONG value = 0;
    return pmLoadWord(*window, index, value) ? value : pm::failWith(PMERR_PARAMETER_OUT_OF_RANGE);
}

BOOL APIENTRY WinSetWindowUShort(HWND hwnd, LONG index, USHORT us)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window)
        return pm::failWith(PMERR_INVALID_HWND);
    if (index == QWS_ID) {
        window->id = us;
        return TRUE;
    }
    return pmStoreWord(*window, index, us) ? TRUE : pm::failWith(PMERR_PARAMETER_OUT_OF_RANGE);
}

USHORT APIENTRY WinQueryWindowUShort(HWND hwnd, LONG index)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window)
        return static_cast<USHORT>(pm::failWith(PMERR_INVALID_HWND));
    if (index == QWS_ID)
        return window->id;
    USHORT value = 0;
    return pmLoadWord(*window, index, value)
        ? value
        : static_cast<USHORT>(pm::failWith(PMERR_PARAMETER_OUT_OF_RANGE));
}

BOOL APIENTRY WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask)
{
    ULONG value = WinQueryWindowULong(hwnd, index);
    return WinSetWindowULong(hwnd, index, (value & ~flMask) | (flData & flMask));
}

// ---- Position, visibility and enabling ----------------------------------------------------

BOOL APIENTRY WinQueryWindowRect(HWND hwnd, PRECTL prclDest)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window || !prclDest)
        return pm::failWith(window ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HWND);
    *prclDest = RECTL { 0, 0, window->rect.width(), window->rect.height() };
    return TRUE;
}

BOOL APIENTRY WinQueryWindowPos(HWND hwnd, PSWP pswp)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    if (!window || !pswp)
        return pm::failWith(window ? PMERR_INVALID_PARAMETER : PMERR_INVALID_HWND);
    ULONG flags = window->isVisible() ? SWP_SHOW : SWP_HIDE;
    if (window->style & WS_MINIMIZED)
        flags |= SWP_MINIMIZE;
    if (window->style & WS_MAXIMIZED)
        flags |= SWP_MAXIMIZE;
    *pswp = SWP { flags, window->rect.height(), window->rect.width(), window->rect.bottom, window->rect.left,
        NULLHANDLE, hwnd, 0, 0 };
    return TRUE;
}

BOOL APIENTRY WinSetWindowPos(HWND hwnd, HWND hwndInsertBehind, LONG x, LONG y, LONG cx, LONG cy, ULONG fl)
{
    gpi::Rect rect { x, y, x + cx, y + cy };
    return pm::Desktop::instance().setWindowPos(hwnd, hwndInsertBehind, rect, fl);
}

BOOL APIENTRY WinShowWindow(HWND hwnd, BOOL fShow)
{
    return pm::Desktop::instance().setWindowPos(hwnd, NULLHANDLE, {}, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL APIENTRY WinEnableWindow(HWND hwnd, BOOL fEnable)
{
    return pm::Desktop::instance().enableWindow(hwnd, fEnable);
}

BOOL APIENTRY WinIsWindowEnabled(HWND hwnd)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    return window && window->isEnabled();
}

BOOL APIENTRY WinIsWindowVisible(HWND hwnd)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* window = desktop.find(hwnd);
    return window && desktop.isShowing(*window);
}

BOOL APIENTRY WinEnableWindowUpdate(HWND hwnd, BOOL fEnable)
{
    return pm::Desktop::instance().enableWindowUpdate(hwnd, fEnable);
}

// ---- Text ----------------------------------------------------------------------------------

BOOL APIENTRY WinSetWindowText(HWND hwnd, PCSZ pszText)
{
    std::string text = pszText ? pszText : "";
    WNDPARAMS params {};
    params.fsStatus = WPM_TEXT;
    params.cchText = static_cast<ULONG>(text.size());
    params.pszText = text.data();
    return WinSendMsg(hwnd, WM_SETWINDOWPARAMS, &params, nullptr) != nullptr;
}

LONG APIENTRY WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer)
{
    if (!pchBuffer || cchBufferMax <= 0)
        return 0;
    std::memset(pchBuffer, 0, static_cast<size_t>(cchBufferMax));
    WNDPARAMS params {};
    params.fsStatus = WPM_TEXT;
    params.cchText = static_cast<ULONG>(cchBufferMax);
    params.pszText = pchBuffer;
    WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, &params, nullptr);
    pchBuffer[cchBufferMax - 1] = '\0';
    return static_cast<LONG>(std::strlen(pchBuffer));
}

LONG APIENTRY WinQueryWindowTextLength(HWND hwnd)
{
    WNDPARAMS params {};
    params.fsStatus = WPM_CCHTEXT;
    WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, &params, nullptr);
    return static_cast<LONG>(params.cchText);
}

// ---- Coordinates -----------------------------------------------------------------------------

BOOL APIENTRY WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt)
{
    pm::Desktop& desktop = pm::Desktop::instance();
    pm::LockHolder held(desktop.lock);
    pm::Window* from = desktop.find(hwndFrom);
    pm::Window* to = desktop.find(hwndTo);
    if (!from || !to)
        return pm::failWith(PMERR_INVALID_HWND);
    if (!prgptl || cwpt < 0)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    gpi::Point a = desktop.originOnDesktop(*from);
    gpi::Point b = desktop.originOnDesktop(*to);
    for (LONG i = 0; i < cwpt; ++i) {
        prgptl[i].x += a.x - b.x;
        prgptl[i].y += a.y - b.y;
    }
    return TRUE;
}
