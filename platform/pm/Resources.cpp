// Resources.cpp: the template registry behind ResRegisterDialog, ResRegisterMenu, WinLoadDlg
// and WinLoadMenu. The module handle of a load names no module here: a process has one set of
// templates.
#include "Resources.h"

#include "Lock.h"
#include "ThreadState.h"

#include <map>

namespace {

pm::Lock resourcesLock;
std::map<ULONG, const DialogTemplate*> dialogs;
std::map<ULONG, const MenuTemplate*> menus;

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
