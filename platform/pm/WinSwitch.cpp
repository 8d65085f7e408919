// WinSwitch.cpp: the switch list of this process, and the signals that close it. While an
// entry exists, SIGTERM, SIGINT and SIGHUP ask the program to close as the window list's Close
// would: WM_CLOSE is posted to the window of the first entry. A second signal ends the process
// at once. The signal handler only writes a byte to a pipe; a watcher thread does the posting.
// A visible entry's window, while hidden, may show as an icon of the display's.
#include "Desktop.h"
#include "Lock.h"
#include "ThreadState.h"
#include "vlpm.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr int CLOSE_SIGNALS[] = { SIGTERM, SIGINT, SIGHUP };
constexpr char STOP_WATCHING = 0;
constexpr int POST_ATTEMPTS = 20;

pm::Lock switchLock;
std::map<HSWITCH, SWCNTRL> entries;   // by handle, which grows: the first entry has the lowest
HSWITCH nextSwitch = 1;

// The pipe and thread that serve signals while entries exist.
struct Watcher {
    int pipe[2] = { -1, -1 };
    std::thread thread;
};
// Guarded by switchLock. Deliberately a plain pointer: a process that ends with entries left
// must not run a destructor on a thread that still waits for signals.
Watcher* watching = nullptr;
std::atomic<int> signalWriteEnd = -1;
std::atomic<int> signalsSeen = 0;
struct sigaction previousActions[std::size(CLOSE_SIGNALS)];

void swOnSignal(int signo)
{
    if (signalsSeen.fetch_add(1) > 0) {
        // The program was asked once already: end it now, as the signal itself would.
        std::signal(signo, SIG_DFL);
        std::raise(signo);
        return;
    }
    char byte = static_cast<char>(signo);
    [[maybe_unused]] ssize_t written = write(signalWriteEnd.load(), &byte, 1);
}

HWND swFirstWindow()
{
    pm::LockHolder held(switchLock);
    return entries.empty() ? NULLHANDLE : entries.begin()->second.hwnd;
}

void swWatch(int readEnd)
{
    for (;;) {
        char byte = 0;
        ssize_t got = read(readEnd, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == STOP_WATCHING)
            return;
        HWND hwnd = swFirstWindow();
        bool posted = false;
        for (int attempt = 0; hwnd && attempt < POST_ATTEMPTS && !posted; ++attempt) {
            posted = WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr);
            if (!posted && (WinGetLastError(NULLHANDLE) & 0xffff) == PMERR_INVALID_HWND)
                break;
            if (!posted)
                usleep(100 * 1000);   // a full queue: the window thread is busy, try again shortly
        }
        if (!posted) {
            // No window takes the request: the signal does what it would have done alone.
            std::signal(static_cast<int>(byte), SIG_DFL);
            std::raise(static_cast<int>(byte));
        }
    }
}

// With the first entry: the pipe, the watcher and the handlers.
bool swStartWatching() REQUIRES(switchLock)
{
    auto watcher = std::make_unique<Watcher>();
    if (pipe2(watcher->pipe, O_CLOEXEC) != 0)
        return false;
    signalsSeen = 0;
    signalWriteEnd = watcher->pipe[1];
    watcher->thread = std::thread(swWatch, watcher->pipe[0]);
    watching = watcher.release();
    struct sigaction action { };
    action.sa_handler = swOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(CLOSE_SIGNALS); ++i)
        sigaction(CLOSE_SIGNALS[i], &action, &previousActions[i]);
    return true;
}

// With the last entry gone: the handlers as they were. The caller stops the watcher it gets,
// without the lock, since the watcher itself may be waiting for the lock.
std::unique_ptr<Watcher> swEndWatching() REQUIRES(switchLock)
{
    for (size_t i = 0; i < std::size(CLOSE_SIGNALS); ++i)
        sigaction(CLOSE_SIGNALS[i], &previousActions[i], nullptr);
    return std::unique_ptr<Watcher>(std::exchange(watching, nullptr));
}

void swStopWatcher(std::unique_ptr<Watcher> watcher)
{
    if (!watcher)
        return;
    char stop = STOP_WATCHING;
    [[maybe_unused]] ssize_t written = write(watcher->pipe[1], &stop, 1);
    watcher->thread.join();
    close(watcher->pipe[0]);
    close(watcher->pipe[1]);
}

void swCopy(SWCNTRL& to, const SWCNTRL& from)
{
    to = from;
    to.szSwtitle[sizeof to.szSwtitle - 1] = '\0';
}

}

HSWITCH APIENTRY WinCreateSwitchEntry(HAB, PSWCNTRL pswctl)
{
    if (!pswctl)
        return pm::failWith(PMERR_INVALID_PARAMETER);
    HSWITCH hswitch = 0;
    {
        pm::LockHolder held(switchLock);
        if (entries.empty() && !swStartWatching())
            return pm::failWith(PMERR_INVALID_PARAMETER);
        hswitch = nextSwitch++;
        swCopy(entries[hswitch], *pswctl);
    }
    // The entry is how the user brings up a window that starts hidden.
    if (pswctl->uchVisibility & SWL_VISIBLE)
        pm::Desktop::instance().listFrame(pswctl->hwnd);
    return hswitch;
}

ULONG APIENTRY WinChangeSwitchEntry(HSWITCH hswitch, PSWCNTRL pswctl)
{
    if (!pswctl)
        return PMERR_INVALID_PARAMETER;
    pm::LockHolder held(switchLock);
    auto found = entries.find(hswitch);
    if (found == entries.end())
        return PMERR_INVALID_PARAMETER;
    swCopy(found->second, *pswctl);
    return 0;
}

ULONG APIENTRY WinRemoveSwitchEntry(HSWITCH hswitch)
{
    std::unique_ptr<Watcher> ended;
    {
        pm::LockHolder held(switchLock);
        if (entries.erase(hswitch) == 0)
            return PMERR_INVALID_PARAMETER;
        if (entries.empty())
            ended = swEndWatching();
    }
    swStopWatcher(std::move(ended));
    return 0;
}

ULONG APIENTRY WinQuerySwitchEntry(HSWITCH hswitch, PSWCNTRL pswctl)
{
    if (!pswctl)
        return PMERR_INVALID_PARAMETER;
    pm::LockHolder held(switchLock);
    auto found = entries.find(hswitch);
    if (found == entries.end())
        return PMERR_INVALID_PARAMETER;
    *pswctl = found->second;
    return 0;
}
