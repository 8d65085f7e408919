// TalkStartup.cpp: the talk server's state, its status log, the command line, network start-up
// with the two accept threads, the notice file and the ordered stop of the threads. The windows
// that show all this are TalkWindow.cpp's.
#include "TalkServer.h"
#include "TalkWindow.h"

#include "LogLine.h"
#include "NetSocket.h"
#include "Str.h"
#include "vlsock.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

TalkServer talkServer;

namespace {

constexpr ULONG TALK_THREAD_STACK = 32768;
constexpr ULONG ACCEPT_POLL_MS = 250;
constexpr size_t LOG_LINE_SIZE = 152;
constexpr size_t NOTICE_LINE_SIZE = 1024;

// Accept errors that say nothing about the listener: a peer that gave up before it was accepted,
// or a shortage that passes. The thread goes on accepting after its pause.
bool acceptErrorPasses(int error)
{
    return error == SOCECONNABORTED || error == SOCECONNRESET || error == SOCEINTR || error == SOCEMFILE
        || error == SOCENOBUFS || error == SOCEOS2ERR;
}

// Waits up to ACCEPT_POLL_MS for a connection to become pending on the listener.
void waitForConnection(int listener)
{
    int sockets[1] = { listener };
    os2_select(sockets, 1, 0, 0, ACCEPT_POLL_MS);
}

// Accepts one pending connection and makes it non-blocking, with small packets sent at once. Stop:
// the accept loop ends (the reason has been reported).
enum class AcceptOutcome { Accepted, Nothing, Stop };
AcceptOutcome acceptConnection(int& listener, int& socket, uint32_t& address)
{
    sockaddr_in peer {};
    int peerLength = sizeof peer;
    socket = accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength);
    if (socket == -1) {
        const int error = sock_errno();
        if (error == SOCEWOULDBLOCK) {
            waitForConnection(listener);
            return AcceptOutcome::Nothing;
        }
        LogStatus("Error trying to accept Error = %d", error);
        if (acceptErrorPasses(error)) {
            DosSleep(ACCEPT_POLL_MS);
            return AcceptOutcome::Nothing;
        }
        return AcceptOutcome::Stop;
    }
    address = peer.sin_addr.s_addr;
    if (NetSetBlocking(socket, FALSE) != 0) {
        const int error = sock_errno();
        soclose(socket);
        soclose(listener);
        listener = -1;
        LogStatus(
            "Error trying to set socket accept socket to nonblocking mode. Error = %s", NetErrorText(error));
        return AcceptOutcome::Stop;
    }
    const int noDelay = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return AcceptOutcome::Accepted;
}

// What tells the client accept loop from the link accept loop: the listener, the table with its
// semaphore, the record made for a new connection and the lines that report failures.
template <typename Record> struct AcceptTarget {
    int& listener;   // closed and set to -1 by a failure that ends the loop
    Mutex& semaphore;
    RecordTable<Record>* table PT_GUARDED_BY(semaphore);
    ConnectionKind kind;
    const char* semaphoreError;
    const char* allocationError;
};

// Accepts connections while accepting is enabled, until a stop is requested or the listener
// fails; each becomes a record at the end of its table, served from the loop's next pass.
template <typename Record> void acceptLoop(WORKER* worker, const AcceptTarget<Record>& target)
{
    WorkerBegin(worker);
    while (!WorkerStopRequested(worker)) {
        if (!talkServer.acceptEnabled) {
            DosSleep(ACCEPT_POLL_MS);
            continue;
        }
        int socket = -1;
        uint32_t address = 0;
        const AcceptOutcome outcome = acceptConnection(target.listener, socket, address);
        if (outcome == AcceptOutcome::Stop)
            break;
        if (outcome == AcceptOutcome::Nothing)
            continue;
        {
            TableLock lock(target.semaphore, target.semaphoreError);
            if (!lock.held()) {
                soclose(socket);
                continue;
            }
            auto* record = new (std::nothrow) Record;
            if (!record) {
                LogStatus("%s", target.allocationError);
                soclose(socket);
                continue;
            }
            record->connection.kind = target.kind;
            record->connection.socket = socket;
            NetAddressText(address, record->address);
            target.table->append(record);
        }
        TalkRingDoorbell();   // served on the loop's next pass, not after its wait
        if (target.kind == ConnectionKind::Link)
            TalkPostStats();
    }
    WorkerEnd(worker);
}

void ClientAcceptThread(void* argument)
{
    acceptLoop<ClientRecord>(static_cast<WORKER*>(argument),
        { talkServer.clientListener, talkServer.clientsSem, &talkServer.clients, ConnectionKind::Client,
            CLIENTS_LOCK_FAILURE, "Error allocating client data." });
}

void LinkAcceptThread(void* argument)
{
    acceptLoop<LinkRecord>(static_cast<WORKER*>(argument),
        { talkServer.linkListener, talkServer.serversSem, &talkServer.links, ConnectionKind::Link,
            "Error getting server semaphore.", "Error allocating server data." });
}

}   // namespace

void LogStatus(const char* format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    char line[LOG_LINE_SIZE];
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    LogWriteLine(line);   // escaped: a peer's text can neither forge a line nor drive a terminal
    TalkShowLogLine(line);
}

void TalkReadCommandLine(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (TalkNamesEqual(std::string_view(argv[i]).substr(0, 4), "/min")) {
            talkServer.startHidden = 1;
            continue;
        }
        // A longer host name is cut to the buffer; resolving it then fails and says so.
        std::snprintf(talkServer.uplinkHost, sizeof talkServer.uplinkHost, "%s", argv[i]);
        talkServer.uplinkConfigured = 1;
    }
}

void TalkCreateSemaphores()
{
    if (!talkServer.clientsSem.create())
        LogStatus("Error creating clients sem.");
    if (!talkServer.serversSem.create())
        LogStatus("Error creating servers sem.");
}

bool TalkStartNetwork()
{
    NetRaiseHandleLimit();
    if (sock_init() != 0) {
        LogStatus("Unable to initialize sockets.");
        return false;
    }
    talkServer.clientListener = NetOpenListener(CLIENT_PORT, LogStatus);
    if (talkServer.clientListener == -1)
        return false;
    talkServer.linkListener = NetOpenListener(SERVER_PORT, LogStatus);
    if (talkServer.linkListener == -1)
        return false;
    TalkOpenDoorbell();
    WorkerClear(&talkServer.clientAcceptWorker);
    WorkerClear(&talkServer.linkAcceptWorker);
    WorkerClear(&talkServer.networkWorker);
    struct Start {
        void (*body)(void*);
        WORKER* worker;
    };
    const Start starts[] = {
        { ClientAcceptThread, &talkServer.clientAcceptWorker },
        { LinkAcceptThread, &talkServer.linkAcceptWorker },
        { NetworkLoop, &talkServer.networkWorker },
    };
    for (const Start& start : starts) {
        // A thread that cannot start counts as ended, so the stop at exit does not wait for it.
        if (_beginthread(start.body, nullptr, TALK_THREAD_STACK, start.worker) == -1)
            WorkerEnd(start.worker);
    }
    return true;
}

void TalkReadNotice()
{
    FILE* file = std::fopen("vltalk.not", "r");
    if (!file)
        return;
    auto* lines = new std::vector<std::vector<char>>;
    char line[NOTICE_LINE_SIZE];
    while (std::fgets(line, sizeof line, file)) {
        StrChompEol(line);
        StrTrim(line, STR_TRIM_TRAILING);
        if (line[0] == '\0')
            continue;
        lines->emplace_back(line, line + std::strlen(line) + 1);
    }
    std::fclose(file);
    talkServer.noticeLines.store(lines, std::memory_order_release);   // read once; kept for the run
}

void TalkStopThreads()
{
    for (WORKER* worker :
        { &talkServer.clientAcceptWorker, &talkServer.linkAcceptWorker, &talkServer.networkWorker }) {
        WorkerRequestStop(worker);
        WorkerWaitEnded(worker);
    }
    talkServer.clientsSem.close();
    talkServer.serversSem.close();
    for (int* listener : { &talkServer.clientListener, &talkServer.linkListener, &talkServer.wakeReceiver,
             &talkServer.wakeSender }) {
        if (*listener != -1)
            soclose(*listener);
        *listener = -1;
    }
}
