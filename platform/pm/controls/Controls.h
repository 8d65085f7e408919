// Controls.h: the registration of the standard controls, one function per control, and the
// window manager's single entry that registers them all for an anchor block.
#pragma once

#include "vlpmctl.h"

namespace controls {

bool registerStatic(HAB hab);
bool registerButton(HAB hab);
bool registerEntryField(HAB hab);
bool registerListBox(HAB hab);
bool registerScrollBar(HAB hab);
bool registerMenu(HAB hab);
bool registerMle(HAB hab);
bool registerSpinButton(HAB hab);
bool registerNotebook(HAB hab);
bool registerMessageBox(HAB hab);
bool registerTitleBar(HAB hab);
bool registerFrameButtons(HAB hab);

// WinPopupMenu's work, on the menu's thread.
BOOL popupMenuShow(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem, ULONG fs);

// WinMessageBox's work: the box runs modally on the calling thread.
ULONG messageBoxRun(
    HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow, ULONG flStyle);

// Registers every standard control class; true when all of them were registered.
bool registerStandardControls(HAB hab);

}
