// TalkWindow.cpp: the talk server's windows. The main window (dialog 100: status log, statistics,
// connected people) and the start-up dialog (200) belong to the main thread; the object window
// belongs to ObjectThread and runs the start-up work. Other threads reach the main window only
// through the Talk* calls below, which post heap copies of their texts.
#include "TalkWindow.h"
#include "TalkServer.h"

#include "Post.h"
#include "Thread.h"
#include "vlpmctl.h"
#include "vlui.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The ids from 101 to 108 must match the item ids in the template of dialog 100. A control whose
// id differs on one side is no longer reached by the calls here.
constexpr ULONG ID_STATUS_LOG = 101;
constexpr ULONG ID_CURRENT = 102;
constexpr ULONG ID_MAXIMUM = 103;
constexpr ULONG ID_TOTAL = 104;
constexpr ULONG ID_PEOPLE = 105;
constexpr ULONG ID_NETWORK = 106;
constexpr ULONG ID_UPLINK = 107;
constexpr ULONG ID_DOWNLINKS = 108;
constexpr ULONG ID_BLINK = 201;   // the blink control and the Exit button share it
constexpr ULONG ID_EXIT = 2;      // menu item "~Exit..."
// Stack size in bytes handed to _beginthread for ObjectThread.
constexpr ULONG TALK_THREAD_STACK = 32768;

// Window state of the process. The handles are written once by the thread that makes the window
// and read by others; the statistics belong to the main thread.
struct TalkWindows {
    HAB hab = NULLHANDLE;
    // ObjectWndProc posts WM_QUIT here from its own thread, which is how the main thread's message
    // loop ends.
    HMQ mainQueue = NULLHANDLE;
    HSWITCH switchEntry = NULLHANDLE;
    // Set on ObjectThread and read on the main thread, hence atomic.
    std::atomic<HWND> objectWindow = NULLHANDLE;
    // Set and cleared on the main thread, read on ObjectThread when network start-up has finished.
    std::atomic<HWND> startupDialog = NULLHANDLE;
    // Holds at most 70 characters and the terminating zero. WMU_SETTITLE carries no text; its
    // handler reads the title from here.
    char title[71] {};
    long current = 0, maximum = 0, total = 0;
    WORKER objectWorker {};
};

TalkWindows windows;

// A heap copy of a text for a window message; the receiving window frees it.
char* heapText(const char* text)
{
    // The count includes the terminating zero, so an empty text still gets one byte and null means
    // that memory ran out.
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy)
        std::memcpy(copy, text, size);
    return copy;
}

// Posts a message carrying a heap text to the main window; the text is freed when it did not go.
void postText(HWND window, ULONG message, char* text)
{
    // Ownership passes to the window when the post succeeds. After a failed post no handler will
    // run for this text, so it is freed here.
    if (PostRetry(window, message, MPFROMP(text), MPVOID) != TRUE)
        std::free(text);
}

void setNumber(HWND dialog, ULONG id, long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    WinSetDlgItemText(dialog, id, text);
}

// Returns the index of the entry that matches the whole name, case included, or a negative value
// such as LIT_NONE. An entry "anna" does not count as "Anna".
LONG peopleSearch(HWND dialog, const char* name)
{
    return LONGFROMMR(WinSendDlgItemMsg(
        dialog, ID_PEOPLE, LM_SEARCHSTRING, MPFROM2SHORT(LSS_CASESENSITIVE, LIT_FIRST), MPFROMP(name)));
}

MRESULT mainShowStats(HWND dialog)
{
    // The list box is the source of the current count, so a change to the list must come before
    // WMU_STATS.
    windows.current = LONGFROMMR(WinSendDlgItemMsg(dialog, ID_PEOPLE, LM_QUERYITEMCOUNT, MPVOID, MPVOID));
    // The peak follows the current count upwards and stays there: with a maximum of 5, a current
    // count of 3 leaves 5, while 6 raises it.
    windows.maximum = std::max(windows.maximum, windows.current);
    setNumber(dialog, ID_CURRENT, windows.current);
    setNumber(dialog, ID_MAXIMUM, windows.maximum);
    setNumber(dialog, ID_TOTAL, windows.total);
    const bool uplink = talkServer.uplinkConnected != 0;
    WinSetDlgItemText(dialog, ID_UPLINK, uplink ? "Yes" : "No");
    long links = 0;
    {
        // The lock covers just the count and is released before the dialog is updated. If it could
        // not be taken, links stays 0 and 0 is shown.
        TableLock lock(talkServer.serversSem);
        if (lock.held())
            links = static_cast<long>(talkServer.links.count());
    }
    // While the uplink is connected, one entry of the links table is taken off for it: 3 entries
    // show as 2 downlinks, or as 3 when there is no uplink. The test for links > 0 keeps the
    // result from becoming -1.
    setNumber(dialog, ID_DOWNLINKS, uplink && links > 0 ? links - 1 : links);
    return 0;
}

MRESULT mainLogLine(HWND dialog, char* text)
{
    WinSendDlgItemMsg(dialog, ID_STATUS_LOG, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(text));
    const MRESULT count = WinSendDlgItemMsg(dialog, ID_STATUS_LOG, LM_QUERYITEMCOUNT, MPVOID, MPVOID);
    // Moves the top of the list towards its end after each insertion, so that the newest line
    // comes into view.
    WinSendDlgItemMsg(dialog, ID_STATUS_LOG, LM_SETTOPINDEX, MPFROMLONG(LONGFROMMR(count)), MPVOID);
    std::free(text);
    return 0;
}

MRESULT mainPersonJoined(HWND dialog, char* name)
{
    // A name already in the list is neither inserted nor counted again, so total rises once for
    // each entry added. It does not fall when people leave.
    if (peopleSearch(dialog, name) == LIT_NONE) {
        WinSendDlgItemMsg(dialog, ID_PEOPLE, LM_INSERTITEM, MPFROMLONG(LIT_SORTASCENDING), MPFROMP(name));
        ++windows.total;
        // Sent rather than posted, so the new figures are on the dialog before this handler
        // returns.
        WinSendMsg(dialog, WMU_STATS, MPVOID, MPVOID);
    }
    std::free(name);
    return 0;
}

MRESULT mainPersonLeft(HWND dialog, char* name)
{
    const LONG index = peopleSearch(dialog, name);
    // A name that is not in the list gives a negative index; the statistics then stay as they are
    // and just the text is freed.
    if (index >= 0) {
        WinSendDlgItemMsg(dialog, ID_PEOPLE, LM_DELETEITEM, MPFROMLONG(index), MPVOID);
        WinSendMsg(dialog, WMU_STATS, MPVOID, MPVOID);
    }
    std::free(name);
    return 0;
}

// Once the threads that post to the main window have stopped, what they posted and nobody read
// is taken off the queue; the heap texts of log lines and people are freed, the rest dropped.
void mainDiscardPending(HWND dialog)
{
    QMSG message;
    // The filter covers 0x1001 to 0x1006, which takes in the three messages that carry texts and
    // leaves out WMU_NETWORKCOUNT, whose mp1 is a number. PM_REMOVE makes each pass shorten the
    // queue, so the loop ends.
    while (WinPeekMsg(windows.hab, &message, dialog, WMU_LOGLINE, WMU_PERSONLEFT, PM_REMOVE)) {
        if (message.msg == WMU_LOGLINE || message.msg == WMU_PERSONJOINED || message.msg == WMU_PERSONLEFT)
            std::free(PVOIDFROMMP(message.mp1));
    }
}

// The first close request does not destroy the window. It sets closing and passes the request to
// the object window, which posts WM_QUIT to both threads; TalkMain then destroys the window after
// the other threads have stopped. Later requests go to the default procedure.
MRESULT mainClose(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (talkServer.closing)
        return WinDefDlgProc(dialog, msg, mp1, mp2);
    talkServer.closing = 1;
    WinPostMsg(windows.objectWindow, WM_CLOSE, MPVOID, MPVOID);
    return 0;
}

// The virtual key code in mp2 is meaningful only when KC_VIRTUALKEY is set in the flags of mp1, so
// the flag is tested first.
bool isEscape(MPARAM mp1, MPARAM mp2)
{
    return (SHORT1FROMMP(mp1) & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_ESC;
}

MRESULT EXPENTRY StartupDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2);

// Message numbers are per window: 0x1001 is WMU_LOGLINE here, WMU_NETSTART at the object window
// and WMU_STARTFAILED at the start-up dialog. A message sent to the wrong window would be taken
// for another one, and mp1 might be freed as a text.
MRESULT EXPENTRY MainDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        WinLoadMenu(dialog, NULLHANDLE, 1);
        WinSendMsg(dialog, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
        WinSendMsg(dialog, WMU_STATS, MPVOID, MPVOID);
        return MRFROMSHORT(FALSE);
    case WMU_LOGLINE: return mainLogLine(dialog, static_cast<char*>(PVOIDFROMMP(mp1)));
    // WinDlgBox runs its own message loop until the dialog is dismissed, so this case returns only
    // then. Messages for the main window are still dispatched meanwhile.
    case WMU_SHOWSTARTUP: WinDlgBox(HWND_DESKTOP, dialog, StartupDlgProc, NULLHANDLE, 200, nullptr); return 0;
    case WMU_SETTITLE: WinSetWindowText(dialog, windows.title); return 0;
    case WMU_STATS: return mainShowStats(dialog);
    case WMU_PERSONJOINED: return mainPersonJoined(dialog, static_cast<char*>(PVOIDFROMMP(mp1)));
    case WMU_PERSONLEFT: return mainPersonLeft(dialog, static_cast<char*>(PVOIDFROMMP(mp1)));
    case WMU_NETWORKCOUNT: setNumber(dialog, ID_NETWORK, static_cast<LONG>(LONGFROMMP(mp1))); return 0;
    case WM_COMMAND:
        // The close is posted, so the menu command finishes before closing begins.
        if (SHORT1FROMMP(mp1) == ID_EXIT)
            WinPostMsg(dialog, WM_CLOSE, MPVOID, MPVOID);
        return 0;
    case WM_CLOSE: return mainClose(dialog, msg, mp1, mp2);
    case WM_CHAR:
        // Esc is reported as handled. Default dialog processing would turn it into a cancel
        // command with id 2, the same value as ID_EXIT, and so close the server.
        if (isEscape(mp1, mp2))
            return MRFROMSHORT(TRUE);
        break;
    }
    return WinDefDlgProc(dialog, msg, mp1, mp2);
}

void showMainWindow()
{
    if (!talkServer.startHidden && talkServer.mainWindow != NULLHANDLE)
        WinShowWindow(talkServer.mainWindow, TRUE);
}

MRESULT EXPENTRY StartupDlgProc(HWND dialog, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_INITDLG:
        // Stored before WMU_NETSTART is posted, because the object thread sends its result to this
        // handle.
        windows.startupDialog = dialog;
        // The lookup finds the first item with id 201, which is the blink control, so the Exit
        // button stays enabled.
        WinEnableWindow(WinWindowFromID(dialog, ID_BLINK), FALSE);
        WinSendDlgItemMsg(dialog, ID_BLINK, UIBM_WORKING, MPVOID, MPVOID);
        // The object thread handles these two in the order they were posted, so the notice is read
        // after the network start has returned.
        WinPostMsg(windows.objectWindow, WMU_NETSTART, MPVOID, MPVOID);
        WinPostMsg(windows.objectWindow, WMU_READNOTICE, MPVOID, MPVOID);
        return MRFROMSHORT(FALSE);
    case WMU_STARTDONE:
        WinSendDlgItemMsg(dialog, ID_BLINK, UIBM_DONE, MPVOID, MPVOID);
        windows.startupDialog = NULLHANDLE;
        WinDismissDlg(dialog, 1);
        showMainWindow();
        // Accepting is enabled last, once the dialog is dismissed and the main window has been
        // dealt with.
        talkServer.acceptEnabled = 1;
        return 0;
    case WMU_STARTFAILED:
        WinSendDlgItemMsg(dialog, ID_BLINK, UIBM_FAILED, MPVOID, MPVOID);
        // After a failure the main window is still shown, unless startHidden is set, so the status
        // log can be read. acceptEnabled is left alone.
        showMainWindow();
        windows.startupDialog = NULLHANDLE;
        WinDismissDlg(dialog, 0);
        return 0;
    case WM_COMMAND:
        if (SHORT1FROMMP(mp1) != ID_BLINK)
            return 0;
        // Exit while start-up is under way: its result then reaches no dialog.
        windows.startupDialog = NULLHANDLE;
        WinDismissDlg(dialog, 0);
        // Closing takes the usual way through mainClose. The object thread sees the WM_CLOSE after
        // it returns from the start-up work it is in.
        WinSendMsg(talkServer.mainWindow, WM_CLOSE, MPVOID, MPVOID);
        return 0;
    case WM_CHAR:
        if (isEscape(mp1, mp2))
            return MRFROMSHORT(TRUE);
        break;
    }
    return WinDefDlgProc(dialog, msg, mp1, mp2);
}

// Network start-up tells the start-up dialog how it went; without a main window (and so without
// the dialog) a successful start enables accepting at once.
MRESULT objectStartNetwork()
{
    // Runs on ObjectThread, so a slow start does not keep the main thread from serving its
    // windows.
    const bool started = TalkStartNetwork();
    if (talkServer.mainWindow == NULLHANDLE) {
        talkServer.acceptEnabled = started ? 1 : 0;
        return 0;
    }
    WinPostMsg(windows.startupDialog, started ? WMU_STARTDONE : WMU_STARTFAILED, MPVOID, MPVOID);
    return 0;
}

MRESULT EXPENTRY ObjectWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    switch (msg) {
    case WM_CREATE:
        // WM_CREATE arrives before WinCreateWindow returns. The handle is stored here because the
        // start-up dialog, opened by the message posted next, posts its work to it.
        windows.objectWindow = hwnd;
        if (talkServer.mainWindow != NULLHANDLE) {
            WinPostMsg(talkServer.mainWindow, WMU_SHOWSTARTUP, MPVOID, MPVOID);
        } else {
            WinPostMsg(hwnd, WMU_NETSTART, MPVOID, MPVOID);
            WinPostMsg(hwnd, WMU_READNOTICE, MPVOID, MPVOID);
        }
        return 0;
    case WMU_NETSTART: return objectStartNetwork();
    case WMU_READNOTICE: TalkReadNotice(); return 0;
    case WM_CLOSE:
        // Ends both message loops: the first post stops this thread's, the second the main
        // thread's, which needs a queue post because there may be no main window.
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        WinPostQueueMsg(windows.mainQueue, WM_QUIT, MPVOID, MPVOID);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void ObjectThread(void* argument)
{
    WORKER* worker = static_cast<WORKER*>(argument);
    WorkerBegin(worker);
    const HAB hab = WinInitialize(0);
    const HMQ queue = WinCreateMsgQueue(hab, 0);
    // Registered before the object window is made, since creating that window leads to the
    // start-up dialog, whose template uses this class.
    UIRegisterBlinkClass(hab);
    WinRegisterClass(hab, "Object", ObjectWndProc, 0, 0);
    const HWND object = WinCreateWindow(
        HWND_OBJECT, "Object", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 0, nullptr, nullptr);
    // Without a main window the object window is what a close request (a signal) reaches.
    if (talkServer.mainWindow == NULLHANDLE) {
        SWCNTRL entry {};
        entry.hwnd = object;
        entry.uchVisibility = SWL_INVISIBLE;
        entry.fbJump = SWL_NOTJUMPABLE;
        TalkSetField(entry.szSwtitle, windows.title);
        windows.switchEntry = WinCreateSwitchEntry(hab, &entry);
    }
    QMSG message;
    while (WinGetMsg(hab, &message, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &message);
    // Teardown reverses the set-up, and WorkerEnd comes last because TalkMain waits on this worker
    // before it goes on with shutdown.
    WinDestroyWindow(object);
    windows.objectWindow = NULLHANDLE;
    WinDestroyMsgQueue(queue);
    WinTerminate(hab);
    WorkerEnd(worker);
}

void SetServerTitle(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetServerTitle(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    // A longer title is cut to 70 characters and still terminated.
    std::vsnprintf(windows.title, sizeof windows.title, format, arguments);
    va_end(arguments);
    if (windows.switchEntry != NULLHANDLE) {
        SWCNTRL entry {};
        // The entry is read first so that just its title changes and its window, visibility and
        // jump settings are kept.
        WinQuerySwitchEntry(windows.switchEntry, &entry);
        TalkSetField(entry.szSwtitle, windows.title);
        WinChangeSwitchEntry(windows.switchEntry, &entry);
    }
    if (talkServer.mainWindow != NULLHANDLE)
        WinPostMsg(talkServer.mainWindow, WMU_SETTITLE, MPVOID, MPVOID);
}

}   // namespace

void TalkShowLogLine(const char* line)
{
    const HWND main = talkServer.mainWindow;
    if (main == NULLHANDLE)
        return;
    // A copy is needed because a posted message is handled after this call has returned, when the
    // caller's buffer may be gone.
    char* text = heapText(line);
    if (!text)
        return;   // the line is lost
    // Thread 1 owns the main window, so sending calls the handler directly and the line is in the
    // list on return. Other threads post and do not wait for it.
    if (CurrentThreadId() == 1)
        WinSendMsg(main, WMU_LOGLINE, MPFROMP(text), MPVOID);
    else
        postText(main, WMU_LOGLINE, text);
}

bool TalkNotifyPerson(ULONG message, const char* name)
{
    const HWND main = talkServer.mainWindow;
    if (main == NULLHANDLE)
        return true;
    char* text = heapText(name);
    if (!text)
        return false;
    // A failed post frees the copy but is not reported; the result still is true.
    postText(main, message, text);
    return true;
}

void TalkPostStats()
{
    const HWND main = talkServer.mainWindow;
    if (main != NULLHANDLE)
        PostRetry(main, WMU_STATS, MPVOID, MPVOID);
}

bool TalkPostNetworkCount(long count)
{
    const HWND main = talkServer.mainWindow;
    // Posts once, without PostRetry, and leaves it to the caller to react to false. No main window
    // counts as success.
    return main == NULLHANDLE || WinPostMsg(main, WMU_NETWORKCOUNT, MPFROMLONG(count), MPVOID);
}

int TalkMain(int argc, char** argv)
{
    TalkReadCommandLine(argc, argv);
    windows.hab = WinInitialize(0);
    windows.mainQueue = WinCreateMsgQueue(windows.hab, 0);
    // Semaphores and templates must exist before WinLoadDlg: it looks up template 100, and
    // WM_INITDLG shows the statistics, which lock serversSem.
    TalkCreateSemaphores();
    TalkRegisterResources();
    talkServer.mainWindow = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, MainDlgProc, NULLHANDLE, 100, nullptr);
    if (talkServer.mainWindow != NULLHANDLE) {
        SWCNTRL entry {};
        entry.hwnd = talkServer.mainWindow;
        PPIB process = nullptr;
        DosGetInfoBlocks(nullptr, &process);
        entry.idProcess = process ? process->pib_ulpid : 0;
        entry.uchVisibility = SWL_VISIBLE;
        entry.fbJump = SWL_JUMPABLE;
        TalkSetField(entry.szSwtitle, TALK_TITLE);
        windows.switchEntry = WinCreateSwitchEntry(windows.hab, &entry);
    }
    // Also fills windows.title before ObjectThread starts, which copies it into its own switch
    // entry when there is no main window.
    SetServerTitle("%s", TALK_TITLE);
    WorkerClear(&windows.objectWorker);
    // If the thread cannot be started, the worker is marked ended here, as ObjectThread will not
    // do it and WorkerWaitEnded below waits for that.
    if (_beginthread(ObjectThread, nullptr, TALK_THREAD_STACK, &windows.objectWorker) == -1)
        WorkerEnd(&windows.objectWorker);
    QMSG message;
    while (WinGetMsg(windows.hab, &message, NULLHANDLE, 0, 0))
        WinDispatchMsg(windows.hab, &message);
    WorkerWaitEnded(&windows.objectWorker);
    // Nobody reads the window's messages any more: the last lines go to standard output only.
    const HWND main = talkServer.mainWindow.exchange(NULLHANDLE);
    // A thread may have read the window handle before it was cleared and still post to it. Pending
    // texts are therefore discarded after the threads have stopped, and before the window they are
    // addressed to is destroyed.
    TalkStopThreads();
    if (windows.switchEntry != NULLHANDLE)
        WinRemoveSwitchEntry(windows.switchEntry);
    if (main != NULLHANDLE) {
        mainDiscardPending(main);
        WinDestroyWindow(main);
    }
    WinDestroyMsgQueue(windows.mainQueue);
    WinTerminate(windows.hab);
    return 1;
}
