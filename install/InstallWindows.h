// InstallWindows.h: the installer's windows: the main window's template, its item ids and menu,
// and the messages the two threads send each other. Each window numbers its messages from
// WM_USER + 1 on its own.
#pragma once

#include "vlpm.h"

constexpr ULONG INSTALL_DLG_MAIN = 100;
constexpr ULONG INSTALL_MENU_MAIN = 1;
constexpr ULONG INSTALL_POINTER_MAIN = 105;   // the frame's icon

constexpr ULONG INSTALL_ID_TARGET = 101;    // entry field: the target directory
constexpr ULONG INSTALL_ID_INSTALL = 102;   // push button "Install"
constexpr ULONG INSTALL_ID_STATUS = 103;    // list box: the status lines
constexpr ULONG INSTALL_ID_ICON = 104;      // check box "Create icon on desktop"
constexpr ULONG INSTALL_ID_FILE = 1;        // submenu "~File"
constexpr ULONG INSTALL_ID_EXIT = 2;        // menu item "~Exit..."

// Main window.
constexpr ULONG WMU_LOGLINE = WM_USER + 1;       // mp1: heap text the window appends and frees
constexpr ULONG WMU_OBJECTREADY = WM_USER + 2;   // the object window exists; no action
constexpr ULONG WMU_SETTITLE = WM_USER + 3;      // copy the title buffer into the title bar
constexpr ULONG WMU_FATALERROR = WM_USER + 4;    // a fatal error stopped the installation; no action
// Object window.
constexpr ULONG WMU_INSTALL = WM_USER + 1;   // run the installation

// Registers the dialog and menu templates of install/resources.cpp under their ids.
void InstallRegisterResources();
