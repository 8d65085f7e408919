// SocketCore.cpp: the stack's calls on Linux sockets: errno values become the stack's BSD
// numbers, the stack's option numbers become Linux's, and os2_select runs on poll.
#include "SocketCore.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sockets {
namespace {

    // The stack's numbers for what vlsock.h names; the two headers never meet, so they repeat here.
    constexpr int STACK_AF_INET = 2;
    constexpr int STACK_SOCK_STREAM = 1;
    constexpr int STACK_SOCK_DGRAM = 2;
    constexpr int STACK_SOCK_RAW = 3;
    constexpr int STACK_SOL_SOCKET = 0xFFFF;
    constexpr int STACK_SO_REUSEADDR = 0x0004;
    constexpr int STACK_SO_KEEPALIVE = 0x0008;
    constexpr int STACK_SO_LINGER = 0x0080;
    constexpr int STACK_SO_SNDBUF = 0x1001;
    constexpr int STACK_SO_RCVBUF = 0x1002;
    constexpr int STACK_IPPROTO_TCP = 6;
    constexpr int STACK_TCP_NODELAY = 0x0001;
    constexpr int STACK_MSG_OOB = 0x1;
    constexpr int STACK_MSG_PEEK = 0x2;
    constexpr int STACK_FIONBIO = 0x667E;
    constexpr int STACK_ERROR_BASE = 10000;
    constexpr int STACK_ERROR_SYSTEM = 10100;

    // Each thread has its own slot, so a failure on one thread cannot replace the number another
    // is about to read. It holds the stack's numbering, not errno, and a successful call leaves it
    // as it was, so it means something only right after a -1.
    thread_local int threadError = 0;

    // bsdError is stored without the 10000 base, which stackErrorFromErrno adds.
    struct ErrnoRow {
        int linuxError;
        int bsdError;
    };

    // Linux and BSD agree on 1-34 except EAGAIN; from 35 on they differ. The stack reports a
    // shortage of memory as a shortage of buffer space.
    constexpr ErrnoRow ERRNO_TABLE[] = {
        { EPERM, 1 },
        { ENOENT, 2 },
        { ESRCH, 3 },
        { EINTR, 4 },
        { EIO, 5 },
        { ENXIO, 6 },
        { E2BIG, 7 },
        { EBADF, 9 },
        { ENOMEM, 55 },
        { EACCES, 13 },
        { EFAULT, 14 },
        { EBUSY, 16 },
        { EEXIST, 17 },
        { ENODEV, 19 },
        { ENOTDIR, 20 },
        { EISDIR, 21 },
        { EINVAL, 22 },
        { ENFILE, 23 },
        { EMFILE, 24 },
        { ENOSPC, 28 },
        { EPIPE, 32 },
        { EAGAIN, 35 },
        { EINPROGRESS, 36 },
        { EALREADY, 37 },
        { ENOTSOCK, 38 },
        { EDESTADDRREQ, 39 },
        { EMSGSIZE, 40 },
        { EPROTOTYPE, 41 },
        { ENOPROTOOPT, 42 },
        { EPROTONOSUPPORT, 43 },
        { ESOCKTNOSUPPORT, 44 },
        { EOPNOTSUPP, 45 },
        { EPFNOSUPPORT, 46 },
        { EAFNOSUPPORT, 47 },
        { EADDRINUSE, 48 },
        { EADDRNOTAVAIL, 49 },
        { ENETDOWN, 50 },
        { ENETUNREACH, 51 },
        { ENETRESET, 52 },
        { ECONNABORTED, 53 },
        { ECONNRESET, 54 },
        { ENOBUFS, 55 },
        { EISCONN, 56 },
        { ENOTCONN, 57 },
        { ESHUTDOWN, 58 },
        { ETOOMANYREFS, 59 },
        { ETIMEDOUT, 60 },
        { ECONNREFUSED, 61 },
        { ELOOP, 62 },
        { ENAMETOOLONG, 63 },
        { EHOSTDOWN, 64 },
        { EHOSTUNREACH, 65 },
        { ENOTEMPTY, 66 },
    };

    // The result is always -1, so a caller can record the error and return in one statement. Pass
    // errno straight in, before another call can change it; fail(ECONNREFUSED), for example,
    // leaves 10061 in lastError().
    int fail(int linuxError)
    {
        threadError = stackErrorFromErrno(linuxError);
        return -1;
    }

    // Port and address are copied without swapping bytes, since both sides keep them in network
    // order. The family is set outright and not taken from the argument, so callers must check
    // address.family first.
    sockaddr_in toLinux(const InetAddress& address)
    {
        sockaddr_in linuxAddress {};
        linuxAddress.sin_family = AF_INET;
        linuxAddress.sin_port = address.port;
        linuxAddress.sin_addr.s_addr = address.address;
        return linuxAddress;
    }

    // sin_family is not looked at, which is why localAddress tests it before converting.
    InetAddress fromLinux(const sockaddr_in& linuxAddress)
    {
        return InetAddress { STACK_AF_INET, linuxAddress.sin_port, linuxAddress.sin_addr.s_addr };
    }

    struct OptionName {
        int level;
        int option;
    };

    // Level and option are translated as a pair. On false, name has not been written, so callers
    // must test the result before reading it; they report an unlisted pair as ENOPROTOOPT, 10042.
    bool linuxOption(int level, int option, OptionName& name)
    {
        if (level == STACK_SOL_SOCKET) {
            switch (option) {
            case STACK_SO_REUSEADDR: name = { SOL_SOCKET, SO_REUSEADDR }; return true;
            case STACK_SO_KEEPALIVE: name = { SOL_SOCKET, SO_KEEPALIVE }; return true;
            case STACK_SO_LINGER: name = { SOL_SOCKET, SO_LINGER }; return true;
            case STACK_SO_SNDBUF: name = { SOL_SOCKET, SO_SNDBUF }; return true;
            case STACK_SO_RCVBUF: name = { SOL_SOCKET, SO_RCVBUF }; return true;
            }
        } else if (level == STACK_IPPROTO_TCP && option == STACK_TCP_NODELAY) {
            name = { IPPROTO_TCP, TCP_NODELAY };
            return true;
        }
        return false;
    }

    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE (10032) where it would otherwise
    // raise SIGPIPE and by default end the process. Flag bits other than the two tested here are
    // dropped without an error.
    int linuxMessageFlags(int flags)
    {
        int linuxFlags = MSG_NOSIGNAL;
        if (flags & STACK_MSG_OOB)
            linuxFlags |= MSG_OOB;
        if (flags & STACK_MSG_PEEK)
            linuxFlags |= MSG_PEEK;
        return linuxFlags;
    }

    // Errors that Linux's accept passes on from a connection that died in the queue; a BSD stack
    // drops such a connection itself, so we take the next one.
    bool isPendingNetworkError(int error)
    {
        switch (error) {
        case ENETDOWN:
        case EPROTO:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH: return true;
        }
        return false;
    }

}

int lastError() { return threadError; }

void setLastError(int stackError) { threadError = stackError; }

// The first matching row wins. The mapping cannot be reversed, since ENOMEM and ENOBUFS both give
// 10055; a value without a row, such as EPROTO, gives 10100.
int stackErrorFromErrno(int linuxError)
{
    for (const ErrnoRow& row : ERRNO_TABLE)
        if (row.linuxError == linuxError)
            return STACK_ERROR_BASE + row.bsdError;
    return STACK_ERROR_SYSTEM;
}

// The result is the Linux descriptor itself. The other calls hand it to the kernel unchanged, and
// selectSockets also uses it as a table index.
int openSocket(int family, int type, int protocol)
{
    if (family != STACK_AF_INET)
        return fail(EAFNOSUPPORT);
    int linuxType;
    switch (type) {
    case STACK_SOCK_STREAM: linuxType = SOCK_STREAM; break;
    case STACK_SOCK_DGRAM: linuxType = SOCK_DGRAM; break;
    case STACK_SOCK_RAW: linuxType = SOCK_RAW; break;
    default: return fail(ESOCKTNOSUPPORT);
    }
    // SOCK_CLOEXEC keeps the descriptor out of programs the process starts. Setting it in the same
    // call leaves no gap in which another thread could fork and exec. The protocol passes through
    // untranslated, and 0 lets the kernel choose the default for the type.
    int made = ::socket(AF_INET, linuxType | SOCK_CLOEXEC, protocol);
    if (made == -1)
        return fail(errno);
    // Linux lets a port whose old connections linger be bound again only when the option was
    // set before the first bind; a port another socket listens on stays refused all the same.
    if (linuxType == SOCK_STREAM) {
        // The result of setting the option is not checked: the socket works without it, and only a
        // later rebind would notice.
        int on = 1;
        ::setsockopt(made, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    return made;
}

int bindSocket(int socket, const InetAddress& address)
{
    // toLinux would turn any family into AF_INET, so a wrong one has to be refused here, as 10047.
    if (address.family != STACK_AF_INET)
        return fail(EAFNOSUPPORT);
    sockaddr_in linuxAddress = toLinux(address);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&linuxAddress), sizeof linuxAddress) == -1)
        return fail(errno);
    return 0;
}

int listenSocket(int socket, int backlog)
{
    if (::listen(socket, backlog) == -1)
        return fail(errno);
    return 0;
}

// Loops until a live connection arrives or a lasting error occurs, and writes peer only on
// success. On a non-blocking listener with an empty queue, EAGAIN ends the loop and the caller
// sees 10035.
int acceptSocket(int socket, InetAddress& peer)
{
    for (;;) {
        // Both are set afresh on each round because accept4 uses length as input and output: it
        // must hold the size of the buffer on every call.
        sockaddr_in linuxAddress {};
        socklen_t length = sizeof linuxAddress;
        // On Linux the accepted socket does not inherit O_NONBLOCK from the listener, so it starts
        // out blocking until controlSocket changes it.
        int accepted = ::accept4(socket, reinterpret_cast<sockaddr*>(&linuxAddress), &length, SOCK_CLOEXEC);
        if (accepted != -1) {
            peer = fromLinux(linuxAddress);
            return accepted;
        }
        if (errno != EINTR && !isPendingNetworkError(errno))
            return fail(errno);
    }
}

// Unlike send and receive, an interrupted connect is not repeated: the kernel carries on with the
// attempt, and a second call would report EALREADY. On a non-blocking socket the usual first
// answer is 10036 (EINPROGRESS), and the end of the attempt shows as a ready write entry in
// selectSockets.
int connectSocket(int socket, const InetAddress& address)
{
    if (address.family != STACK_AF_INET)
        return fail(EAFNOSUPPORT);
    sockaddr_in linuxAddress = toLinux(address);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&linuxAddress), sizeof linuxAddress) == -1)
        return fail(errno);
    return 0;
}

// The count returned may be smaller than length, above all on a non-blocking stream socket, so a
// caller with more to send must continue from there.
int sendBytes(int socket, const void* data, int length, int flags)
{
    // A negative length would become a huge size_t in the cast below.
    if (length < 0)
        return fail(EINVAL);
    for (;;) {
        ssize_t sent = ::send(socket, data, static_cast<size_t>(length), linuxMessageFlags(flags));
        if (sent >= 0)
            return static_cast<int>(sent);
        // send reports EINTR only when nothing was transferred, so repeating it cannot send bytes
        // twice.
        if (errno != EINTR)
            return fail(errno);
    }
}

// On a stream socket, 0 for a non-zero length means that the peer has closed its side; it is not
// an error, and lastError() is left alone. An empty non-blocking socket gives -1 with 10035.
int receiveBytes(int socket, void* buffer, int length, int flags)
{
    if (length < 0)
        return fail(EINVAL);
    for (;;) {
        ssize_t received = ::recv(socket, buffer, static_cast<size_t>(length), linuxMessageFlags(flags));
        if (received >= 0)
            return static_cast<int>(received);
        if (errno != EINTR)
            return fail(errno);
    }
}

int closeSocket(int socket)
{
    // Linux has already released the descriptor when close reports EINTR. Closing again could hit
    // a descriptor that another thread has just been given, so the interruption counts as success.
    if (::close(socket) == -1 && errno != EINTR)
        return fail(errno);
    return 0;
}

int localAddress(int socket, InetAddress& address)
{
    sockaddr_in linuxAddress {};
    socklen_t length = sizeof linuxAddress;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&linuxAddress), &length) == -1)
        return fail(errno);
    // getsockname also succeeds on sockets of other families, whose address bytes mean something
    // else, so the family is checked before the result is read as IPv4.
    if (linuxAddress.sin_family != AF_INET)
        return fail(EAFNOSUPPORT);
    address = fromLinux(linuxAddress);
    return 0;
}

// Values cross this boundary as 32-bit integers: one for most options, two for SO_LINGER. A longer
// buffer is accepted and its extra bytes are ignored; a shorter one gives 10022.
int setOption(int socket, int level, int option, const void* value, int length)
{
    OptionName name;
    if (!linuxOption(level, option, name))
        return fail(ENOPROTOOPT);
    if (!value)
        return fail(EFAULT);
    // Level and option are compared together because an option number has a meaning only within
    // its level.
    if (name.option == SO_LINGER && name.level == SOL_SOCKET) {
        if (length < 8)
            return fail(EINVAL);
        int32_t fields[2];
        // Copying by memcpy lets the caller's buffer have any alignment.
        memcpy(fields, value, sizeof fields);
        ::linger linuxLinger { fields[0], fields[1] };
        if (::setsockopt(socket, SOL_SOCKET, SO_LINGER, &linuxLinger, sizeof linuxLinger) == -1)
            return fail(errno);
        return 0;
    }
    if (length < 4)
        return fail(EINVAL);
    int32_t integer;
    memcpy(&integer, value, sizeof integer);
    int linuxValue = integer;
    if (::setsockopt(socket, name.level, name.option, &linuxValue, sizeof linuxValue) == -1)
        return fail(errno);
    return 0;
}

// *length is the room on entry and the number of bytes written on return. When the call fails,
// neither value nor *length has been changed.
int getOption(int socket, int level, int option, void* value, int* length)
{
    OptionName name;
    if (!linuxOption(level, option, name))
        return fail(ENOPROTOOPT);
    if (!value || !length)
        return fail(EFAULT);
    if (name.option == SO_LINGER && name.level == SOL_SOCKET) {
        ::linger linuxLinger {};
        socklen_t linuxLength = sizeof linuxLinger;
        if (*length < 8)
            return fail(EINVAL);
        if (::getsockopt(socket, SOL_SOCKET, SO_LINGER, &linuxLinger, &linuxLength) == -1)
            return fail(errno);
        int32_t fields[2] = { linuxLinger.l_onoff, linuxLinger.l_linger };
        memcpy(value, fields, sizeof fields);
        *length = 8;
        return 0;
    }
    if (*length < 4)
        return fail(EINVAL);
    int linuxValue = 0;
    socklen_t linuxLength = sizeof linuxValue;
    // Linux keeps double the requested buffer size for its own bookkeeping, so SO_SNDBUF set to
    // 8192 normally reads back as 16384.
    if (::getsockopt(socket, name.level, name.option, &linuxValue, &linuxLength) == -1)
        return fail(errno);
    int32_t integer = linuxValue;
    memcpy(value, &integer, sizeof integer);
    *length = 4;
    return 0;
}

int controlSocket(int socket, int request, void* data, int length)
{
    if (request != STACK_FIONBIO)
        return fail(EINVAL);
    if (!data || length < 4)
        return fail(EINVAL);
    int32_t nonBlocking;
    memcpy(&nonBlocking, data, sizeof nonBlocking);
    // The current flags are read first so that F_SETFL changes O_NONBLOCK alone and keeps the
    // other status flags.
    int flags = ::fcntl(socket, F_GETFL);
    if (flags == -1)
        return fail(errno);
    flags = nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    if (::fcntl(socket, F_SETFL, flags) == -1)
        return fail(errno);
    return 0;
}

// Builds one poll entry per distinct socket, polls, then maps the results back to array positions.
// With sockets {5, 7, 5}, reads 2 and writes 1, the entries are 5 (POLLIN and POLLOUT) and 7
// (POLLIN), and entryOf is {0, 1, 0}. If 5 is only writable, the array becomes {-1, -1, 5} and the
// result is 1. The array is overwritten, so the caller must fill it again before the next call.
int selectSockets(int* sockets, int reads, int writes, int excepts, long timeout)
{
    if (reads < 0 || writes < 0 || excepts < 0)
        return fail(EINVAL);
    size_t count = static_cast<size_t>(reads) + static_cast<size_t>(writes) + static_cast<size_t>(excepts);
    if (count > 0 && !sockets)
        return fail(EFAULT);
    // A socket named in several parts of the array (read, write and exception) is one poll entry
    // with the events merged: the kernel then looks at each socket once, which is most of the
    // cost of a select over many idle sockets. The tables are the thread's own, kept between
    // calls, so a select allocates nothing once they have grown.
    thread_local std::vector<pollfd> entries;
    thread_local std::vector<uint32_t> entryOf;   // array position -> entry
    // Both are indexed by descriptor number. entryOfSocket[s] counts only while stampOfSocket[s]
    // equals the current stamp, so raising the stamp empties the tables without touching them.
    thread_local std::vector<uint32_t> entryOfSocket, stampOfSocket;
    thread_local uint32_t stamp = 0;
    // Stamp 0 marks a slot as never used. When the counter wraps, old stamps could match again, so
    // all are cleared and counting restarts at 1.
    if (++stamp == 0) {
        std::fill(stampOfSocket.begin(), stampOfSocket.end(), 0);
        stamp = 1;
    }
    entries.clear();
    entryOf.resize(count);
    for (size_t i = 0; i < count; ++i) {
        short events = i < static_cast<size_t>(reads)                      ? POLLIN
            : i < static_cast<size_t>(reads) + static_cast<size_t>(writes) ? POLLOUT
                                                                           : POLLPRI;
        int socket = sockets[i];
        // A negative number cannot index the tables, so it gets an entry of its own. poll ignores
        // negative descriptors and reports no events, and the position ends up as -1.
        if (socket >= 0) {
            size_t index = static_cast<size_t>(socket);
            // The tables grow to the highest descriptor seen. New slots get stamp 0, which never
            // equals the current stamp.
            if (index >= stampOfSocket.size()) {
                stampOfSocket.resize(index + 1, 0);
                entryOfSocket.resize(index + 1, 0);
            }
            if (stampOfSocket[index] == stamp) {
                entries[entryOfSocket[index]].events |= events;
                entryOf[i] = entryOfSocket[index];
                continue;
            }
            stampOfSocket[index] = stamp;
            // This must come before the push_back: the present size is the index the new entry is
            // about to take.
            entryOfSocket[index] = static_cast<uint32_t>(entries.size());
        }
        entryOf[i] = static_cast<uint32_t>(entries.size());
        entries.push_back(pollfd { socket, events, 0 });
    }
    using Clock = std::chrono::steady_clock;
    // The end time is fixed once, so a signal does not restart the wait: with a timeout of 500, an
    // interruption after 200 ms leaves about 300 for the next poll. A negative timeout never reads
    // the deadline.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
    int ready;
    for (;;) {
        int wait = -1;
        if (timeout >= 0) {
            auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // A deadline already passed becomes 0, one last look without waiting; a negative value
            // would make poll wait for ever.
            wait = left < 0 ? 0 : static_cast<int>(left);
        }
        ready = ::poll(entries.data(), entries.size(), wait);
        if (ready != -1 || errno != EINTR)
            break;
    }
    if (ready == -1)
        return fail(errno);
    // This counts array positions, whereas poll's own result counts entries: a socket ready for
    // both reading and writing counts twice here.
    int marked = 0;
    for (size_t i = 0; i < count; ++i) {
        short revents = entries[entryOf[i]].revents;
        // The kernel sets POLLNVAL for a descriptor that is not open. One such socket fails the
        // whole call with 10038, and earlier positions may by then already be -1.
        if (revents & POLLNVAL)
            return fail(ENOTSOCK);
        bool isException = i >= static_cast<size_t>(reads) + static_cast<size_t>(writes);
        // A merged entry carries the events of all its positions, so each position tests only its
        // own. Errors and hang-ups count as ready for reading and writing, because a recv or send
        // would then return at once; exception positions react to POLLPRI alone.
        short wanted = isException           ? POLLPRI
            : i < static_cast<size_t>(reads) ? POLLIN | POLLERR | POLLHUP
                                             : POLLOUT | POLLERR | POLLHUP;
        if (revents & wanted)
            ++marked;
        else
            sockets[i] = -1;
    }
    return marked;
}

int openWakeHandle()
{
    // The counter starts at 0, so the handle is not readable until the first post. EFD_NONBLOCK is
    // needed so that resetting a handle with a zero counter returns EAGAIN and does not block.
    int handle = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return handle == -1 ? fail(errno) : handle;
}

int postWakeHandle(int handle)
{
    // The counter only overflows after 2^64 - 2 posts without a reset; EAGAIN then still means posted.
    if (::eventfd_write(handle, 1) == -1 && errno != EAGAIN)
        return fail(errno);
    return 0;
}

// One read takes the whole counter and sets it to 0, so a single reset undoes any number of posts:
// three posts leave 3, one reset leaves 0. EAGAIN means it was 0 already.
int resetWakeHandle(int handle)
{
    eventfd_t count;
    if (::eventfd_read(handle, &count) == -1 && errno != EAGAIN)
        return fail(errno);
    return 0;
}

// Failure shows only in the false result; lastError() is not set here.
bool resolveHost(const char* name, std::string& canonicalName, std::vector<uint32_t>& addresses)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (!name || ::getaddrinfo(name, nullptr, &hints, &found) != 0)
        return false;
    // The name must be copied before freeaddrinfo releases it. The resolver supplies it on the
    // first entry only; when there is none, the name asked for is used.
    canonicalName = found->ai_canonname ? found->ai_canonname : name;
    addresses.clear();
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
        // Only the first occurrence of an address is kept, so the resolver's order of preference
        // survives.
        bool seen = false;
        for (uint32_t known : addresses)
            seen = seen || known == address;
        if (!seen)
            addresses.push_back(address);
    }
    ::freeaddrinfo(found);
    return !addresses.empty();
}

bool parseAddress(const char* text, uint32_t& address)
{
    in_addr parsed {};
    if (!text || ::inet_aton(text, &parsed) == 0)
        return false;
    address = parsed.s_addr;
    return true;
}

void formatAddress(uint32_t address, char text[16])
{
    in_addr linuxAddress { address };
    ::inet_ntop(AF_INET, &linuxAddress, text, 16);
}

}
