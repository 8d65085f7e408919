// NetSocket.cpp: listeners, socket options, the send and receive loops and the error texts.
#include "NetSocket.h"

#include "UniqueSocket.h"
#include "vlos2.h"
#include "vlsock.h"

#include <cstdio>
#include <cstring>

namespace {

// The longest text in the table below has 47 characters, so it fits with its terminator; snprintf
// would cut a text of 64 or more short.
constexpr int NET_ERROR_TEXT_SIZE = 64;
constexpr int NET_LISTEN_BACKLOG = 5;
// Each wait constant is both the time slept after a would-block result and the amount a timed call
// takes off its budget, so changing one also changes how many tries a given budget buys.
constexpr LONG NET_SEND_WAIT_MS = 50;
constexpr LONG NET_RECEIVE_TIMED_WAIT_MS = 100;
constexpr LONG NET_RECEIVE_WAIT_MS = 50;

struct ErrorTextRow {
    int error;
    const char* text;
};

// Searched from the top by NetErrorText, which falls back to a numbered text for an error without
// a row, so gaps between the numbers are harmless.
constexpr ErrorTextRow NET_ERROR_TEXTS[] = {
    { 10001, "Not owner" },
    { 10003, "No such process" },
    { 10004, "Interrupted system call" },
    { 10006, "No such device or address" },
    { 10009, "Bad file number" },
    { 10013, "Permission denied" },
    { 10014, "Bad address" },
    { 10022, "Invalid argument" },
    { 10024, "Too many open files" },
    { 10032, "Broken pipe" },
    { 10035, "Operation would block" },
    { 10036, "Operation now in progress" },
    { 10037, "Operation already in progress" },
    { 10038, "Socket operation on non-socket" },
    { 10039, "Destination address required" },
    { 10040, "Message too long" },
    { 10041, "Protocol wrong type for socket" },
    { 10042, "Protocol not available" },
    { 10043, "Protocol not supported" },
    { 10044, "Socket type not supported" },
    { 10045, "Operation not supported on socket" },
    { 10046, "Protocol family not supported" },
    { 10047, "Address family not supported by protocol family" },
    { 10048, "Address already in use" },
    { 10049, "Can't assign requested address" },
    { 10050, "Network is down" },
    { 10051, "Network is unreachable" },
    { 10052, "Network dropped connection on reset" },
    { 10053, "Software caused connection abort" },
    { 10054, "Connection reset by peer" },
    { 10055, "No buffer space available" },
    { 10056, "Socket is already connected" },
    { 10057, "Socket is not connected" },
    { 10058, "Can't send after socket shutdown" },
    { 10059, "Too many references: can't splice" },
    { 10060, "Connection timed out" },
    { 10061, "Connection refused" },
    { 10062, "Too many levels of symbolic links" },
    { 10063, "File name too long" },
    { 10064, "Host is down" },
    { 10065, "No route to host" },
    { 10066, "Directory not empty" },
    { 10100, "OS/2 Error" },
};

}

// A listener that fails half-way is closed again; -1 is all the caller sees of it.
int NetOpenListener(USHORT port, NetLogFunction log)
{
    UniqueSocket listener(socket(AF_INET, SOCK_STREAM, 0));
    if (!listener) {
        log("Unable to open socket. Error = %s", NetErrorText(sock_errno()));
        return -1;
    }
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; NetLocalPort then tells which one it was.
    address.sin_port = htons(port);
    address.sin_addr.s_addr = INADDR_ANY;
    const auto* name = reinterpret_cast<const sockaddr*>(&address);
    if (bind(listener.get(), name, sizeof address) == -1) {
        // Saved at once, because a later socket call may overwrite the thread's error.
        int bindError = sock_errno();
        if (bindError != SOCEADDRINUSE) {
            log("Error trying to bind information to socket. Error = %s", NetErrorText(bindError));
            return -1;
        }
        // Address reuse is switched on only after a plain bind found the address taken, so a port
        // that is free is bound without the option.
        int32_t on = 1;
        if (setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == -1) {
            log("Error trying to set socket option. Error = %s", NetErrorText(sock_errno()));
            return -1;
        }
        if (bind(listener.get(), name, sizeof address) == -1) {
            log("Error %ld trying to bind information to socket.", static_cast<long>(bindError));
            return -1;
        }
    }
    // Set before listening, so that an accept on this socket returns at once when no connection is
    // pending.
    if (NetSetBlocking(listener.get(), FALSE) == -1) {
        log("Error trying to set socket accept socket to nonblocking. Error = %s",
            NetErrorText(sock_errno()));
        return -1;
    }
    if (listen(listener.get(), NET_LISTEN_BACKLOG) == -1) {
        log("Error trying to listen. Error = %s", NetErrorText(sock_errno()));
        return -1;
    }
    // Ownership passes to the caller, who must close the socket from here on; without the release
    // the local holder would close it on return.
    return listener.release();
}

ULONG NetRaiseHandleLimit()
{
    // The count is relative: it is added to the present limit, and the call reports the resulting
    // total, which is what the caller gets.
    LONG more = 0x7FFFFFFF;   // as many as the system allows
    ULONG limit = 0;
    DosSetRelMaxFH(&more, &limit);
    return limit;
}

int NetSetBlocking(int socket, BOOL blocking)
{
    // FIONBIO takes the opposite sense of the parameter: 1 makes the socket nonblocking, 0 makes
    // it wait.
    int32_t nonBlocking = blocking ? 0 : 1;
    return os2_ioctl(socket, FIONBIO, &nonBlocking, sizeof nonBlocking);
}

int NetSetLinger(int socket, ULONG seconds)
{
    // Zero seconds switches lingering off instead of requesting a zero linger time, which would
    // make close drop unsent data and reset the connection. A value of 5 gives the record 1, 5.
    linger record { seconds != 0 ? 1 : 0, static_cast<int32_t>(seconds) };
    return setsockopt(socket, SOL_SOCKET, SO_LINGER, &record, sizeof record);
}

int NetSetSendBuffer(int socket, ULONG bytes)
{
    int32_t size = static_cast<int32_t>(bytes);
    // Success is 1 and failure 0 here and in NetSetReceiveBuffer, unlike NetSetBlocking and
    // NetSetLinger, which hand on the system's -1.
    return setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) == -1 ? 0 : 1;
}

int NetSetReceiveBuffer(int socket, ULONG bytes)
{
    int32_t size = static_cast<int32_t>(bytes);
    return setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) == -1 ? 0 : 1;
}

USHORT NetLocalPort(int socket)
{
    sockaddr_in address {};
    int length = sizeof address;
    // 0 stands for failure, and also for a socket that has no port yet.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) < 0)
        return 0;
    return ntohs(address.sin_port);
}

// Only the waits count against the budget; the try after the last wait still happens, so a
// budget of 5000 means 101 tries.
int NetSendTimed(int socket, const void* data, LONG length, LONG budget)
{
    const char* position = static_cast<const char*>(data);
    LONG remaining = length;
    while (remaining > 0) {
        // The test is for below zero, so a budget of 0 still gets one try. A result of 0 may
        // follow a partial send, and the caller isn't told how many bytes went out.
        if (budget < 0)
            return 0;
        int sent = send(socket, position, remaining, 0);
        if (sent == -1) {
            if (sock_errno() != SOCEWOULDBLOCK)
                return -1;
            DosSleep(NET_SEND_WAIT_MS);
            budget -= NET_SEND_WAIT_MS;
            continue;
        }
        // send may take only part of the data: if 600 of 1000 bytes are taken, the next try offers
        // the other 400. Such progress costs no budget.
        position += sent;
        remaining -= sent;
    }
    return 1;
}

// Works like NetSendTimed but without a budget: a peer that stops reading while the connection
// stays up keeps the calling thread here.
LONG NetSendAll(int socket, const void* data, LONG length)
{
    const char* position = static_cast<const char*>(data);
    LONG remaining = length;
    while (remaining > 0) {
        int sent = send(socket, position, remaining, 0);
        if (sent == -1) {
            if (sock_errno() != SOCEWOULDBLOCK)
                return -1;
            DosSleep(NET_SEND_WAIT_MS);
            continue;
        }
        position += sent;
        remaining -= sent;
    }
    return length;
}

LONG NetReceiveTimed(int socket, void* buffer, LONG length, LONG budget)
{
    char* bytes = static_cast<char*>(buffer);
    LONG received = 0;
    if (length == 0)
        return 0;
    // Unlike NetSendTimed, this needs a budget above zero: 250 allows three tries that find
    // nothing, at 250, 150 and 50, and 0 returns -1 without trying.
    while (received < length && budget > 0) {
        int count = recv(socket, bytes + received, length - received, 0);
        // The loop always asks for at least one byte, so a count of 0 can only mean that the peer
        // closed its side.
        if (count == 0)
            return -1;
        if (count == -1) {
            if (sock_errno() != SOCEWOULDBLOCK)
                return -1;
            DosSleep(NET_RECEIVE_TIMED_WAIT_MS);
            budget -= NET_RECEIVE_TIMED_WAIT_MS;
            continue;
        }
        received += count;
    }
    // Running out of budget gives the same -1 as a closed or failed connection. Bytes already
    // received have left the stream, so the caller can't simply start the same read again.
    return received == length ? received : -1;
}

// Returns only when the full length has arrived, the peer has closed or an error other than
// would-block occurs; silence alone never ends it.
LONG NetReceiveAll(int socket, void* buffer, LONG length)
{
    char* bytes = static_cast<char*>(buffer);
    LONG received = 0;
    if (length == 0)
        return 0;
    while (received < length) {
        int count = recv(socket, bytes + received, length - received, 0);
        if (count == 0)
            return -1;
        if (count == -1) {
            if (sock_errno() != SOCEWOULDBLOCK)
                return -1;
            DosSleep(NET_RECEIVE_WAIT_MS);
            continue;
        }
        received += count;
    }
    return received;
}

int NetPollReadable(int socket)
{
    int sockets[1] = { socket };
    // The one socket is passed in the read group, and the zero time-out makes the call return at
    // once: 1 when readable, 0 when not, -1 on error. A closed connection also counts as readable,
    // and a receive then returns 0.
    return os2_select(sockets, 1, 0, 0, 0);
}

// One buffer per thread: the servers log from several threads at once, and a text must not
// change under a thread that is still formatting its line.
const char* NetErrorText(int error)
{
    // The returned pointer stays valid, but the same thread's next call overwrites the text, so
    // two results can't be used in one log line.
    thread_local char text[NET_ERROR_TEXT_SIZE];
    for (const ErrorTextRow& row : NET_ERROR_TEXTS) {
        if (row.error == error) {
            snprintf(text, sizeof text, "%s", row.text);
            return text;
        }
    }
    snprintf(text, sizeof text, "Unknown error %d", error);
    return text;
}

int NetAddressText(ULONG address, char* buffer)
{
    in_addr inet { address };
    const char* text = inet_ntoa(inet);
    size_t size = strlen(text) + 1;
    memcpy(buffer, text, size);
    return static_cast<int>(size);
}
