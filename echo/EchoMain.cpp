// EchoMain.cpp: the echo server program: its entry, the main window with the status log, the
// start-up dialog, the object thread that runs network start-up, and the ordered shutdown.
// The calls themselves are EchoSession's. Thread 1 owns the main window and the start-up
// dialog; the object thread owns the object window; they reach each other by posted messages.
#include "EchoLog.h"
#include "EchoOptions.h"
#include "EchoSession.h"
#include "EchoWindows.h"
#include "Thread.h"
#include "Worker.h"
#include "vlos2.h"
#include "vlpm.h"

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
// The class of the main window when its dialog template cannot be made (a control class it
// needs is not registered): the same procedure, without the dialog.
constexpr PCSZ ECHO_PLAIN_MAIN_CLASS = "VLEchoMain";
constexpr int ECHO_POST_ATTEMPTS = 20;
constexpr ULONG ECHO_POST_WAIT = 100;
constexpr LONG ECHO_OBJECT_STOP_WAIT = 1000;

struct EchoProgram {
    HAB hab = NULLHANDLE;
    HMQ hmq = NULLHANDLE;
    HSWITCH switchEntry = NULLHANDLE;
    std::atomic<HWND> hwndMain = NULLHANDLE;
    std::atomic<HWND> hwndObject = NULLHANDLE;
    std::atomic<HWND> hwndStartup = NULLHANDLE;
    bool plainMain = false;              // the main window is not a dialog
    std::atomic<bool> closing = false;   // the first close request was passed on
    char title[ECHO_TITLE_SIZE] = {};    // written and read on thread 1 only
    WORKER objectWorker;
    EchoServer server;
};

EchoProgram program;

// Posts, retrying a full queue 20 times 100 ms apart; a window that is gone ends the tries.
bool echoPostRetry(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    for (int attempt = 1;; ++attempt) {
        if (WinPostMsg(hwnd, msg, mp1, mp2))
            return true;
        if ((WinGetLastError(WinQueryAnchorBlock(hwnd)) & 0xffff) == PMERR_INVALID_HWND
            || attempt == ECHO_POST_ATTEMPTS)
            return false;
        DosSleep(ECHO_POST_WAIT);
    }
}

// The status log's sink while the main window exists: the window appends the line and writes
// it to standard output, so both show lines in one order.
void echoLogToMainWindow(char* line)
{
    HWND hwnd = program.hwndMain.load();
    if (CurrentThreadId() == 1) {
        WinSendMsg(hwnd, WMU_LOGLINE, MPFROMP(line), MPVOID);
        return;
    }
    if (!echoPostRetry(hwnd, WMU_LOGLINE, MPFROMP(line), MPVOID))
        std::free(line);   // the line is lost, as a line that could not be copied would be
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
        WinSendDlgItemMsg(hwnd, ECHO_ID_BLINK, UI_BLINK_STARTING, MPVOID, MPVOID);
        WinPostMsg(program.hwndObject.load(), WMU_NETSTART, MPVOID, MPVOID);
        return MRFROMSHORT(FALSE);
    case WMU_STARTDONE:
        WinSendDlgItemMsg(hwnd, ECHO_ID_BLINK, UI_BLINK_SUCCEEDED, MPVOID, MPVOID);
        WinDismissDlg(hwnd, 1);
        echoStartupEnded(true);
        return nullptr;
    case WMU_STARTFAILED:
        WinSendDlgItemMsg(hwnd, ECHO_ID_BLINK, UI_BLINK_FAILED, MPVOID, MPVOID);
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
    EchoWriteLogLine(line);
    HWND list = WinWindowFromID(hwnd, ECHO_ID_STATUSLOG);
    if (list) {
        WinSendMsg(list, LM_INSERTITEM, MPFROMSHORT(-1), MPFROMP(line));   // -1: as the last item
        MRESULT count = WinSendMsg(list, LM_QUERYITEMCOUNT, MPVOID, MPVOID);
        WinSendMsg(list, LM_SETTOPINDEX, MPFROMSHORT(SHORT1FROMMR(count)), MPVOID);
    }
    std::free(line);
    return nullptr;
}

MRESULT echoMainShowStartup(HWND hwnd)
{
    WinDlgBox(HWND_DESKTOP, hwnd, EchoStartupDlgProc, NULLHANDLE, ECHO_DLG_STARTUP, nullptr);
    if (program.hwndStartup.load() || program.closing.load())
        return nullptr;
    // The start-up dialog could not be made: start the network without it.
    LogStatus("Start-up dialog unavailable (no UIBLINKCLASS or standard controls); starting without it.");
    WinPostMsg(program.hwndObject.load(), WMU_NETSTART, MPVOID, MPVOID);
    return nullptr;
}

MRESULT echoMainClose(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (program.closing.exchange(true))
        return program.plainMain ? WinDefWindowProc(hwnd, msg, mp1, mp2) : WinDefDlgProc(hwnd, msg, mp1, mp2);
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
    case WMU_STARTRESULT: echoStartupEnded(LONGFROMMP(mp1) != 0); return nullptr;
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
    return program.plainMain ? WinDefWindowProc(hwnd, msg, mp1, mp2) : WinDefDlgProc(hwnd, msg, mp1, mp2);
}

// Tells whoever waits for network start-up how it went: the start-up dialog, or the main
// window when there is no dialog.
void echoReportStartup(bool succeeded)
{
    HWND dialog = program.hwndStartup.load();
    if (dialog)
        WinPostMsg(dialog, succeeded ? WMU_STARTDONE : WMU_STARTFAILED, MPVOID, MPVOID);
    else
        WinPostMsg(program.hwndMain.load(), WMU_STARTRESULT, MPFROMLONG(succeeded), MPVOID);
}

MRESULT EXPENTRY EchoObjectWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        program.hwndObject.store(hwnd);
        WinPostMsg(program.hwndMain.load(), WMU_SHOWSTARTUP, MPVOID, MPVOID);
        return nullptr;
    case WMU_NETSTART: echoReportStartup(EchoStartNetwork(program.server, ECHO_PORT)); return nullptr;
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

HWND echoCreatePlainMain()
{
    if (!WinRegisterClass(program.hab, ECHO_PLAIN_MAIN_CLASS, EchoMainDlgProc, 0, 0))
        return NULLHANDLE;
    program.plainMain = true;
    return WinCreateWindow(HWND_OBJECT, ECHO_PLAIN_MAIN_CLASS, "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_BOTTOM,
        ECHO_DLG_MAIN, nullptr, nullptr);
}

}

int main(int argc, char** argv)
{
    program.hab = WinInitialize(0);
    program.hmq = WinCreateMsgQueue(program.hab, 0);
    EchoRegisterResources();
    HWND hwndMain
        = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, EchoMainDlgProc, NULLHANDLE, ECHO_DLG_MAIN, nullptr);
    bool windowed = hwndMain != NULLHANDLE;
    if (!windowed)
        hwndMain = echoCreatePlainMain();
    if (!hwndMain) {
        EchoWriteLogLine("Unable to create the main window.");
        return 1;
    }
    program.hwndMain.store(hwndMain);
    EchoSetLogSink(echoLogToMainWindow);
    if (!windowed)
        LogStatus(
            "Main window unavailable (no standard list box); the status log goes to standard output only.");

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
    std::quick_exit(0);
}
