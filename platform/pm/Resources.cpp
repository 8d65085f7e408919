// Resources.cpp: the template registry behind ResRegisterDialog, ResRegisterMenu, WinLoadDlg
// and WinLoadMenu. The module handle of a load names no module here: a process has one set of
// templates. Pointers are drawn from their registered pixels.
#include "Resources.h"

#include "Lock.h"
#include "ThreadState.h"
#include "vlgpi.h"

#include <map>

namespace {

// Keeps three maps from id to template, all guarded by this one lock, and draws pointers from
// them. Registration checks a template's basic shape and stores its address, replacing an earlier
// one with the same id; lookups rely on that check. The lock covers the maps only, not the
// templates, which are read after it is released and so must stay alive and unchanged. A pointer
// handle is computed from its id, so loading one allocates nothing.
pm::Lock resourcesLock;
std::map<ULONG, const DialogTemplate*> dialogs;
std::map<ULONG, const MenuTemplate*> menus;
std::map<ULONG, const PointerTemplate*> pointers;

// A pointer's handle tells it from window and drawing handles: a high tag, then the id.
constexpr HPOINTER POINTER_TAG = 0x7f000000;

}

namespace pm {

const DialogTemplate* findDialogTemplate(ULONG id)
{
    LockHolder held(resourcesLock);
    auto found = dialogs.find(id);
    return found == dialogs.end() ? nullptr : found->second;
}

const MenuTemplate* findMenuTemplate(ULONG id)
{
    LockHolder held(resourcesLock);
    auto found = menus.find(id);
    return found == menus.end() ? nullptr : found->second;
}

}

BOOL APIENTRY ResRegisterDialog(const DialogTemplate* dialog)
{
    // A dialog without items may have a null items pointer; the items themselves are not examined.
    if (!dialog || (dialog->itemCount > 0 && !dialog->items))
        return pm::failWith(PMERR_INVALID_PARAMETER);
    pm::LockHolder held(resourcesLock);
    dialogs[dialog->id] = dialog;
    return TRUE;
}

BOOL APIENTRY ResRegisterMenu(const MenuTemplate* menu)
{
    if (!menu || (menu->itemCount > 0 && !menu->items))
        return pm::failWith(PMERR_INVALID_PARAMETER);
    pm::LockHolder held(resourcesLock);
    menus[menu->id] = menu;
    return TRUE;
}

BOOL APIENTRY ResRegisterPointer(const PointerTemplate* pointer)
{
    // The id must fit in 24 bits because the handle's top eight hold the tag; a larger one would
    // corrupt it.
    if (!pointer || pointer->cx <= 0 || pointer->cy <= 0 || !pointer->pixels || pointer->id > 0xffffff)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    pm::LockHolder held(resourcesLock);
    pointers[pointer->id] = pointer;
    return TRUE;
}

HPOINTER APIENTRY WinLoadPointer(HWND hwndDesktop, HMODULE, ULONG idres)
{
    if (hwndDesktop != HWND_DESKTOP)
        return pm::failWith(PMERR_INVALID_HWND);
    pm::LockHolder held(resourcesLock);
    if (pointers.find(idres) == pointers.end())
        return pm::failWith(PMERR_RESOURCE_NOT_FOUND);
    // Id 0x1234 gives 0x7f001234, and loading it again gives the same handle.
    return POINTER_TAG | idres;
}

// Loaded pointers are the program's static resources: destroying one frees nothing.
BOOL APIENTRY WinDestroyPointer(HPOINTER hptr)
{
    pm::LockHolder held(resourcesLock);
    // The tag is tested as well as the id, since another kind of handle could have low bits equal
    // to a registered id.
    if ((hptr & 0xff000000) != POINTER_TAG || pointers.find(hptr & 0xffffff) == pointers.end())
        return pm::failWith(PMERR_INVALID_PARAMETER);
    return TRUE;
}

BOOL APIENTRY WinDrawPointer(HPS hps, LONG x, LONG y, HPOINTER hptr, ULONG fs)
{
    const PointerTemplate* pointer = nullptr;
    {
        // Held just for the lookup, so drawing does not block other threads' registrations and
        // loads.
        pm::LockHolder held(resourcesLock);
        auto found = pointers.find(hptr & 0xffffff);
        if ((hptr & 0xff000000) == POINTER_TAG && found != pointers.end())
            pointer = found->second;
    }
    if (!pointer)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    // DP_MINI draws every second pixel of every second row: 32 by 32 becomes 16 by 16, and an odd
    // last row or column is dropped.
    const LONG step = (fs & DP_MINI) ? 2 : 1;
    // Puts the space in RGB mode, so that the pixel values passed to GpiSetColor are taken as
    // colours and not as table indexes.
    if (!GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr))
        return FALSE;
    for (LONG row = 0; row < pointer->cy / step; ++row)
        for (LONG column = 0; column < pointer->cx / step; ++column) {
            POINTL at { x + column, y + row };
            // Rows are stored one after another, cx pixels each: with cx 32 and step 2, row 3 and
            // column 5 read index 3 * 2 * 32 + 10 = 202.
            GpiSetColor(hps, static_cast<LONG>(pointer->pixels[row * step * pointer->cx + column * step]));
            GpiSetPel(hps, &at);
        }
    return TRUE;
}
