// InstallProgram.cpp: the main window, the object thread and its object window, and the title.
// Thread 1 owns the main window; the object thread owns the object window and runs the
// installation (InstallSteps) there; each reaches the other's window by posted messages only.
#include "InstallProgram.h"
#include "LogLine.h"

#include "InstallLog.h"
#include "InstallSteps.h"
#include "InstallWindows.h"
#include "Post.h"
#include "Worker.h"
#include "vlos2.h"
#include "vlpmctl.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr PCSZ INSTALL_TITLE = "Vantorel v3.16 Installation";
constexpr PCSZ INSTALL_DEFAULT_TARGET = "C:\\VANTOREL";
constexpr PCSZ INSTALL_OBJECT_CLASS = "Object";
constexpr ULONG INSTALL_OBJECT_STACK = 16384;
constexpr ULONG INSTALL_CLOSE_DELAY = 3000;   // a successful installation closes the program after it
constexpr ULONG INSTALL_START_POLL = 10;

struct InstallProgram {
    HSWITCH switchEntry = NULLHANDLE;
    std::atomic<HWND> hwndMain = NULLHANDLE;
    std::atomic<HWND> hwndObject = NULLHANDLE;
    char title[MAXNAMEL + 4] = {};   // thread 1 only
    // Written by thread 1 before it posts WMU_INSTALL, read afterwards by the object thread only.
    char targetDirectory[INSTALL_TARGET_SIZE] = {};
    DesktopIcon icon = DesktopIcon::Create;
    WORKER objectWorker;
};

InstallProgram program;

void SetServerTitle(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetServerTitle(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(program.title, sizeof program.title, format, arguments);
    va_end(arguments);
    SWCNTRL entry {};
    if (program.switchEntry && WinQuerySwitchEntry(program.switchEntry, &entry) == 0) {
        std::snprintf(entry.szSwtitle, sizeof entry.szSwtitle, "%s", program.title);
        WinChangeSwitchEntry(program.switchEntry, &entry);
    }
    WinPostMsg(program.hwndMain.load(), WMU_SETTITLE, MPVOID, MPVOID);
}

// The topmost item, the target directory's group box with its label, reaches up under the
// title bar, so a menu bar would cover part of it: the frame grows upwards until every item is
// below the menu.
void installMakeRoomForMenu(HWND hwnd)
{
    SWP frame, menu;
    if (!WinQueryWindowPos(hwnd, &frame) || !WinQueryWindowPos(WinWindowFromID(hwnd, FID_MENU), &menu))
        return;
    LONG highest = 0;
    for (HWND child = WinQueryWindow(hwnd, QW_TOP); child; child = WinQueryWindow(child, QW_NEXT)) {
        USHORT id = WinQueryWindowUShort(child, QWS_ID);
        SWP item;
        if ((id >= FID_SYSMENU && id <= FID_CLIENT) || !WinQueryWindowPos(child, &item))
            continue;   // the frame's own controls move with its top
        highest = std::max(highest, item.y + item.cy);
    }
    if (highest > menu.y)
        WinSetWindowPos(hwnd, NULLHANDLE, 0, 0, frame.cx, frame.cy + highest - menu.y, SWP_SIZE);
}

MRESULT installInitDialog(HWND hwnd)
{
    WinSendMsg(
        hwnd, WM_SETICON, MPFROMLONG(WinLoadPointer(HWND_DESKTOP, NULLHANDLE, INSTALL_POINTER_MAIN)), MPVOID);
    WinLoadMenu(hwnd, NULLHANDLE, INSTALL_MENU_MAIN);
    WinSendMsg(hwnd, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
    installMakeRoomForMenu(hwnd);
    WinSendDlgItemMsg(hwnd, INSTALL_ID_TARGET, EM_SETTEXTLIMIT, MPFROMSHORT(INSTALL_TARGET_LENGTH), MPVOID);
    WinSetDlgItemText(hwnd, INSTALL_ID_TARGET, INSTALL_DEFAULT_TARGET);
    WinSendDlgItemMsg(hwnd, INSTALL_ID_ICON, BM_SETCHECK, MPFROMSHORT(1), MPVOID);
    return MRFROMSHORT(FALSE);
}

// The button is never enabled again once the installation was handed on; an empty directory
// is not handed on, so the user may type one and press again.
MRESULT installPressed(HWND hwnd)
{
    HWND button = WinWindowFromID(hwnd, INSTALL_ID_INSTALL);
    if (!WinIsWindowEnabled(button))
        return nullptr;   // a press that was queued before the first one disabled it
    char typed[INSTALL_TARGET_SIZE] = {};
    WinQueryDlgItemText(hwnd, INSTALL_ID_TARGET, INSTALL_TARGET_LENGTH + 1, typed);
    if (typed[0] == '\0') {
        LogStatus("No target directory: enter one and press Install.");
        return nullptr;
    }
    bool checked = LONGFROMMR(WinSendDlgItemMsg(hwnd, INSTALL_ID_ICON, BM_QUERYCHECK, MPVOID, MPVOID)) != 0;
    program.icon = checked ? DesktopIcon::Create : DesktopIcon::Skip;
    WinEnableWindow(button, FALSE);
    std::memcpy(program.targetDirectory, typed, sizeof typed);
    WinPostMsg(program.hwndObject.load(), WMU_INSTALL, MPVOID, MPVOID);
    return nullptr;
}

// Default dialog processing answers a close with the command DID_CANCEL, which shares its
// number with Exit: only the menu's Exit closes, and no command dismisses the main window.
MRESULT installCommand(HWND hwnd, USHORT id, USHORT source)
{
    if (id == INSTALL_ID_INSTALL)
        return installPressed(hwnd);
    if (id == INSTALL_ID_EXIT && source == CMDSRC_MENU)
        WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
    return nullptr;
}

// The object window ends both loops once it is free, so a running installation is finished first.
MRESULT installClose(HWND hwnd, MPARAM mp1, MPARAM mp2)
{
    if (HWND object = program.hwndObject.load())
        PostRetry(object, WM_CLOSE, MPVOID, MPVOID);
    else
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);   // no object thread is left to end the loop
    return WinDefDlgProc(hwnd, WM_CLOSE, mp1, mp2);
}

MRESULT installAppendLine(HWND hwnd, char* line)
{
    if (!line)
        return nullptr;
    HWND list = WinWindowFromID(hwnd, INSTALL_ID_STATUS);
    WinSendMsg(list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(line));
    MRESULT count = WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID);
    WinSendMsg(list, LM_SETTOPINDEX, MPFROMLONG(LONGFROMMR(count)), MPVOID);
    std::free(line);
    return nullptr;
}

bool installIsEscape(MPARAM mp1, MPARAM mp2)
{
    return (SHORT1FROMMP(mp1) & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_ESC;
}

MRESULT EXPENTRY InstallMainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG: return installInitDialog(hwnd);
    case WM_COMMAND: return installCommand(hwnd, SHORT1FROMMP(mp1), SHORT1FROMMP(mp2));
    case WM_CLOSE: return installClose(hwnd, mp1, mp2);
    case WM_CHAR:
        if (installIsEscape(mp1, mp2))
            return MRFROMSHORT(TRUE);
        break;
    case WMU_LOGLINE: return installAppendLine(hwnd, static_cast<char*>(PVOIDFROMMP(mp1)));
    case WMU_SETTITLE: WinSetWindowText(hwnd, program.title); return nullptr;
    case WMU_OBJECTREADY:
    case WMU_FATALERROR: return nullptr;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// A failed installation leaves the window open with only Exit to choose; a successful one
// closes the program after a pause in which its lines can be read.
MRESULT installObjectInstall()
{
    InstallOutcome outcome = InstallRun(program.targetDirectory, program.icon);
    HWND hwndMain = program.hwndMain.load();
    if (outcome == InstallOutcome::FatalError)
        WinPostMsg(hwndMain, WMU_FATALERROR, MPVOID, MPVOID);
    if (outcome != InstallOutcome::Installed)
        return nullptr;
    DosSleep(INSTALL_CLOSE_DELAY);
    PostRetry(hwndMain, WM_CLOSE, MPVOID, MPVOID);
    return nullptr;
}

MRESULT EXPENTRY InstallObjectWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        program.hwndObject.store(hwnd);
        WinPostMsg(program.hwndMain.load(), WMU_OBJECTREADY, MPVOID, MPVOID);
        return nullptr;
    case WMU_INSTALL: return installObjectInstall();
    case WM_CLOSE:
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        WinPostMsg(program.hwndMain.load(), WM_QUIT, MPVOID, MPVOID);
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void ObjectThread(void*)
{
    WorkerBegin(&program.objectWorker);
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND hwnd = NULLHANDLE;
    if (hmq && WinRegisterClass(hab, INSTALL_OBJECT_CLASS, InstallObjectWndProc, 0, 0))
        hwnd = WinCreateWindow(HWND_OBJECT, INSTALL_OBJECT_CLASS, "", 0, 0, 0, 0, 0, HWND_OBJECT, HWND_BOTTOM,
            0, nullptr, nullptr);
    QMSG message;
    while (hwnd && WinGetMsg(hab, &message, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &message);
    program.hwndObject.store(NULLHANDLE);
    if (hwnd)
        WinDestroyWindow(hwnd);
    if (hmq)
        WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    WorkerEnd(&program.objectWorker);
}

// Until the object window exists an Install or a close would have nowhere to go.
bool installWaitForObjectWindow()
{
    while (!program.hwndObject.load()) {
        if (program.objectWorker.ended.load())
            return false;
        DosSleep(INSTALL_START_POLL);
    }
    return true;
}

}

HWND InstallStart(HAB hab)
{
    InstallRegisterResources();
    HWND hwnd
        = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, InstallMainDlgProc, NULLHANDLE, INSTALL_DLG_MAIN, nullptr);
    if (!hwnd) {
        LogWriteLine("Unable to create the main window.");
        return NULLHANDLE;
    }
    program.hwndMain.store(hwnd);
    InstallSetLogWindow(hwnd);

    PPIB process = nullptr;
    DosGetInfoBlocks(nullptr, &process);
    SWCNTRL entry {};
    entry.hwnd = hwnd;
    entry.idProcess = process ? process->pib_ulpid : 0;
    entry.uchVisibility = SWL_VISIBLE;
    entry.fbJump = SWL_JUMPABLE;
    std::snprintf(entry.szSwtitle, sizeof entry.szSwtitle, "%s", INSTALL_TITLE);
    program.switchEntry = WinCreateSwitchEntry(hab, &entry);
    SetServerTitle("%s", INSTALL_TITLE);

    WorkerClear(&program.objectWorker);
    if (_beginthread(ObjectThread, nullptr, INSTALL_OBJECT_STACK, nullptr) == -1)
        WorkerEnd(&program.objectWorker);
    if (!installWaitForObjectWindow()) {
        LogStatus("Unable to start the installation thread.");
        WinEnableWindow(WinWindowFromID(hwnd, INSTALL_ID_INSTALL), FALSE);
    }
    return hwnd;
}

void InstallFinish()
{
    WorkerWaitEnded(&program.objectWorker);
    if (program.switchEntry)
        WinRemoveSwitchEntry(program.switchEntry);
    program.switchEntry = NULLHANDLE;
    InstallSetLogWindow(NULLHANDLE);
    WinDestroyWindow(program.hwndMain.exchange(NULLHANDLE));
}
