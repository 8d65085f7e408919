// EchoMain.cpp: the echo server program: its entry, the main window with the status log, the
// start-up dialog, the object thread that runs network start-up, and the ordered shutdown.
// The calls themselves are EchoSession's. Thread 1 owns the main window and the start-up
// dialog; the object thread owns the object window; they reach each other by posted messages.
#include "EchoLog.h"
#include "EchoOptions.h"
#include "EchoSession.h"
#include "EchoWindows.h"
#include "LogLine.h"
#include "Post.h"
#include "Thread.h"
#include "Worker.h"
#include "vlos2.h"
#include "vlpm.h"
#include "vlpmctl.h"
#include "vlui.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* ECHO_TITLE = "VLEcho Server 3.16";
constexpr size_t ECHO_TITLE_SIZE = 72;
constexpr ULONG ECHO_OBJECT_STACK = 16384;
constexpr PCSZ ECHO_OBJECT_CLASS = "Object";
constexpr LONG ECHO_OBJECT_STOP_WAIT = 1000;

struct EchoProgram {
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HSWITCH switchEntry = NULLHANDLE;
    std::atomic<HWND> hwndMain = NULLHANDLE;
    std::atomic<HWND> hwndObject = NULLHANDLE;
    std::atomic<HWND> hwndStartup = NULLHANDLE;
    std::atomic<bool> closing = false;   // the first close request was passed on
    char title[ECHO_TITLE_SIZE] = {};    // written and read on thread 1 only
    WORKER objectWorker;
    EchoServer server;
};

EchoProgram program;

// The status log's sink while the main window exists: the window appends the line (LogStatus
// has written it to standard output already).
void echoLogToMainWindow(char* line)
{
    HWND hwnd = program.hwndMain.load();
    if (CurrentThreadId() == 1) {
        WinSendMsg(hwnd, WMU_LOGLINE, MPFROMP(line), MPVOID);
        return;
    }
    // Posted, or the window is gone: either way the line is out of our hands... unless it was
    // never taken, in which case it is lost, as a line that could not be copied would be.
    if (PostRetry(hwnd, WMU_LOGLINE, MPFROMP(line), MPVOID) != TRUE)
        std::free(line);
}

void SetServerTitle(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetServerTitle(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(program.title, sizeof program.title, format, arguments);
    va_end(arguments);
    if (program.switchEntry) {
        SWCNTRL entry {};
        WinQuerySwitchEntry(program.switchEntry, &entry);
        size_t length = strnlen(program.title, sizeof entry.szSwtitle - 1);
        std::memcpy(entry.szSwtitle, program.title, length);
        entry.szSwtitle[length] = '\0';
        WinChangeSwitchEntry(program.switchEntry, &entry);
    }
    WinPostMsg(program.hwndMain.load(), WMU_SETTITLE, MPVOID, MPVOID);
}

bool echoIsEscape(MPARAM mp1, MPARAM mp2)
{
    return (SHORT1FROMMP(mp1) & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_ESC;
}

// Start-up ended, on thread 1: the main window shows, and calls are accepted if it succeeded.
void echoStartupEnded(bool succeeded)
{
    WinShowWindow(program.hwndMain.load(), TRUE);
    if (succeeded)
        program.server.acceptEnabled.store(true);
}

MRESULT EXPENTRY EchoStartupDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        program.hwndStartup.store(hwnd);
        WinEnableWindow(WinWindowFromID(hwnd, ECHO_ID_BLINK), FALSE);
        WinSendDlgItemMsg(hwnd, ECHO_ID_BLINK, UIBM_WORKING, MPVOID, MPVOID);
        WinPostMsg(program.hwndObject.load(), WMU_NETSTART, MPVOID, MPVOID);
        return MRFROMSHORT(FALSE);
    case WMU_STARTDONE:
        WinSendDlgItemMsg(hwnd, ECHO_ID_BLINK, UIBM_DONE, MPVOID, MPVOID);
        WinDismissDlg(hwnd, 1);
        echoStartupEnded(true);
        return nullptr;
    case WMU_STARTFAILED:
        WinSendDlgItemMsg(hwnd, ECHO_ID_BLINK, UIBM_FAILED, MPVOID, MPVOID);
        echoStartupEnded(false);
        WinDismissDlg(hwnd, 0);
        return nullptr;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) != ECHO_ID_BLINK)
            return nullptr;
        WinDismissDlg(hwnd, 0);
        WinSendMsg(program.hwndMain.load(), WM_CLOSE, MPVOID, MPVOID);
        return nullptr;
    case WM_CHAR:
        if (echoIsEscape(mp1, mp2))
            return MRFROMSHORT(TRUE);
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT echoMainLogLine(HWND hwnd, char* line)
{
    HWND list = WinWindowFromID(hwnd, ECHO_ID_STATUSLOG);
    if (list) {
        WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(LIT_END), MPFROMP(line));
        MRESULT count = WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID);
        WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(SHORT1FROMMR(count)), MPVOID);
    }
    std::free(line);
    return nullptr;
}

MRESULT echoMainShowStartup(HWND hwnd)
{
    if (WinDlgBox(HWND_DESKTOP, hwnd, EchoStartupDlgProc, NULLHANDLE, ECHO_DLG_STARTUP, nullptr) == DID_ERROR
        && !program.hwndStartup.load()) {
        LogStatus("Unable to show the start-up dialog.");
        WinShowWindow(hwnd, TRUE);
    }
    return nullptr;
}

MRESULT echoMainClose(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (program.closing.exchange(true))
        return WinDefDlgProc(hwnd, msg, mp1, mp2);
    WinPostMsg(program.hwndObject.load(), WM_CLOSE, MPVOID, MPVOID);
    return nullptr;
}

MRESULT EXPENTRY EchoMainDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        WinLoadMenu(hwnd, NULLHANDLE, ECHO_MENU_MAIN);
        WinSendMsg(hwnd, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
        return MRFROMSHORT(FALSE);
    case WMU_LOGLINE: return echoMainLogLine(hwnd, static_cast<char*>(PVOIDFROMMP(mp1)));
    case WMU_SHOWSTARTUP: return echoMainShowStartup(hwnd);
    case WMU_SETTITLE: WinSetWindowText(WinWindowFromID(hwnd, FID_TITLEBAR), program.title); return nullptr;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) == ECHO_ID_EXIT)
            WinPostMsg(hwnd, WM_CLOSE, MPVOID, MPVOID);
        return nullptr;   // no other command may dismiss the main window
    case WM_CLOSE: return echoMainClose(hwnd, msg, mp1, mp2);
    case WM_CHAR:
        if (echoIsEscape(mp1, mp2))
            return MRFROMSHORT(TRUE);
        break;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

MRESULT EXPENTRY EchoObjectWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        program.hwndObject.store(hwnd);
        WinPostMsg(program.hwndMain.load(), WMU_SHOWSTARTUP, MPVOID, MPVOID);
        return nullptr;
    case WMU_NETSTART: {
        bool started = EchoStartNetwork(program.server, ECHO_PORT);
        WinPostMsg(program.hwndStartup.load(), started ? WMU_STARTDONE : WMU_STARTFAILED, MPVOID, MPVOID);
        return nullptr;
    }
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
    UIRegisterBlinkClass(hab);
    HWND hwnd = NULLHANDLE;
    if (WinRegisterClass(hab, ECHO_OBJECT_CLASS, EchoObjectWndProc, 0, 0))
        hwnd = WinCreateWindow(
            HWND_OBJECT, ECHO_OBJECT_CLASS, "", 0, 0, 0, 0, 0, HWND_OBJECT, HWND_BOTTOM, 0, nullptr, nullptr);
    QMSG message;
    while (hwnd && WinGetMsg(hab, &message, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &message);
    if (hwnd)
        WinDestroyWindow(hwnd);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    WorkerEnd(&program.objectWorker);
}

}

int main(int argc, char** argv)
{
    program.hab = WinInitialize(0);
    program.hmq = WinCreateMsgQueue(program.hab, 0);
    EchoRegisterResources();
    HWND hwndMain
        = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, EchoMainDlgProc, NULLHANDLE, ECHO_DLG_MAIN, nullptr);
    if (!hwndMain) {
        LogWriteLine("Unable to create the main window.");
        return 1;
    }
    program.hwndMain.store(hwndMain);
    EchoSetLogSink(echoLogToMainWindow);

    SWCNTRL entry {};
    entry.hwnd = hwndMain;
    entry.idProcess = static_cast<PID>(getpid());
    entry.uchVisibility = SWL_VISIBLE;
    entry.fbJump = SWL_JUMPABLE;
    std::snprintf(entry.szSwtitle, sizeof entry.szSwtitle, "%s", ECHO_TITLE);
    program.switchEntry = WinCreateSwitchEntry(program.hab, &entry);
    SetServerTitle("%s", ECHO_TITLE);

    WorkerClear(&program.objectWorker);
    if (_beginthread(ObjectThread, nullptr, ECHO_OBJECT_STACK, nullptr) == -1)
        WorkerEnd(&program.objectWorker);
    // Read before the loop runs, so before start-up can enable accepting.
    EchoReadOptions(argc, argv, program.server);

    QMSG message;
    while (WinGetMsg(program.hab, &message, NULLHANDLE, 0, 0))
        WinDispatchMsg(program.hab, &message);

    // Running calls are not stopped: they end with the process.
    EchoStopNetwork(program.server);
    WorkerWaitEndedTimed(&program.objectWorker, ECHO_OBJECT_STOP_WAIT);
    if (program.switchEntry)
        WinRemoveSwitchEntry(program.switchEntry);
    EchoSetLogSink(nullptr);
    program.hwndMain.store(NULLHANDLE);
    WinDestroyWindow(hwndMain);
    WinDestroyMsgQueue(program.hmq);
    WinTerminate(program.hab);
    // Calls still running end with the process, as they are: leaving through the static
    // destructors would take the platform's tables away from under their threads.
    std::fflush(stdout);
    std::quick_exit(1);   // every close ends with 1, however start-up went
}
