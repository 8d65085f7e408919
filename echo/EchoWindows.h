// EchoWindows.h: the echo server's windows: the templates of its main window and start-up
// dialog, their item ids, and the messages its threads send each other. Each window's message
// numbers start at WM_USER + 1 on their own.
#ifndef ECHOWINDOWS_H
#define ECHOWINDOWS_H

#include "vlpm.h"

constexpr ULONG ECHO_DLG_MAIN = 100;
constexpr ULONG ECHO_DLG_STARTUP = 200;
constexpr ULONG ECHO_MENU_MAIN = 1;

constexpr ULONG ECHO_ID_STATUSLOG = 101;   // the status log list box of the main window
constexpr ULONG ECHO_ID_BLINK = 201;       // the start-up dialog's blink control and Exit button
constexpr ULONG ECHO_ID_EXIT = 2;          // menu "~Exit..."
constexpr ULONG ECHO_ID_FILE = 1;          // submenu "~File"

// Main window.
constexpr ULONG WMU_LOGLINE = WM_USER + 1;       // mp1: heap text the window frees
constexpr ULONG WMU_SHOWSTARTUP = WM_USER + 2;   // run the start-up dialog
constexpr ULONG WMU_SETTITLE = WM_USER + 3;      // copy the title buffer into the title bar
// Object window.
constexpr ULONG WMU_NETSTART = WM_USER + 0x12;   // network start-up
// Start-up dialog.
constexpr ULONG WMU_STARTFAILED = WM_USER + 1;
constexpr ULONG WMU_STARTDONE = WM_USER + 2;

// Registers the dialog and menu templates of echo/resources.cpp under their ids.
void EchoRegisterResources();

#endif
