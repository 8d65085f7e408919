// SocketApi.cpp: the stack's entry points. The stack's 16-byte address records are read and
// written here byte by byte; everything else is sockets::'s, over Linux.
#include "SocketCore.h"
#include "vlsock.h"

#include <cstring>

namespace {

constexpr int INET_RECORD_SIZE = 16;

// Storage behind the hostent that gethostbyname returns. The pointers in entry lead into the other
// members, so the object must stay in place while a caller uses the result.
struct ResolvedHost {
    std::string name;
    std::vector<uint32_t> addresses;
    std::vector<char*> addressList;
    char* noAliases[1] = { nullptr };
    hostent entry {};
};

// Family at offset 0, port at 2, address at 4, all as the caller stored them.
bool readInetRecord(const sockaddr* name, int length, sockets::InetAddress& address)
{
    // A longer record is accepted, but only its first eight bytes are read.
    if (!name || length < INET_RECORD_SIZE) {
        sockets::setLastError(SOCEINVAL);
        return false;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(name);
    // Copied with memcpy because the caller's record may be unaligned. Nothing is swapped: port
    // bytes 1F 90 stay in that order, 8080 in network order.
    memcpy(&address.family, bytes, 2);
    memcpy(&address.port, bytes + 2, 2);
    memcpy(&address.address, bytes + 4, 4);
    return true;
}

// Writes as much of the 16-byte record as the caller has room for, and tells its full size.
bool writeInetRecord(const sockets::InetAddress& address, sockaddr* name, int* length)
{
    // A caller that passes null for either one does not want the address, which counts as success.
    if (!name || !length)
        return true;
    if (*length < 0) {
        sockets::setLastError(SOCEINVAL);
        return false;
    }
    // Zeroed first, so the eight bytes after the address go out as zeros.
    unsigned char record[INET_RECORD_SIZE] = {};
    memcpy(record, &address.family, 2);
    memcpy(record + 2, &address.port, 2);
    memcpy(record + 4, &address.address, 4);
    // With *length 8 the caller gets the family, port and address, and *length becomes 16.
    memcpy(name, record, *length < INET_RECORD_SIZE ? static_cast<size_t>(*length) : sizeof record);
    *length = INET_RECORD_SIZE;
    return true;
}

}

int sock_init(void) { return 0; }

int sock_errno(void) { return sockets::lastError(); }

int socket(int domain, int type, int protocol) { return sockets::openSocket(domain, type, protocol); }

int bind(int s, const sockaddr* name, int namelen)
{
    sockets::InetAddress address;
    if (!readInetRecord(name, namelen, address))
        return -1;
    return sockets::bindSocket(s, address);
}

int listen(int s, int backlog) { return sockets::listenSocket(s, backlog); }

int accept(int s, sockaddr* name, int* namelen)
{
    sockets::InetAddress peer {};
    int accepted = sockets::acceptSocket(s, peer);
    // The new socket is returned whatever becomes of the address record; without its number the
    // caller could not close it.
    if (accepted != -1)
        writeInetRecord(peer, name, namelen);
    return accepted;
}

int connect(int s, const sockaddr* name, int namelen)
{
    sockets::InetAddress address;
    // A bad record fails here with SOCEINVAL, before the socket is touched.
    if (!readInetRecord(name, namelen, address))
        return -1;
    return sockets::connectSocket(s, address);
}

int send(int s, const void* buf, int len, int flags) { return sockets::sendBytes(s, buf, len, flags); }

int recv(int s, void* buf, int len, int flags) { return sockets::receiveBytes(s, buf, len, flags); }

int soclose(int s) { return sockets::closeSocket(s); }

int getsockname(int s, sockaddr* name, int* namelen)
{
    sockets::InetAddress address;
    if (sockets::localAddress(s, address) == -1)
        return -1;
    return writeInetRecord(address, name, namelen) ? 0 : -1;
}

int setsockopt(int s, int level, int optname, const void* optval, int optlen)
{
    return sockets::setOption(s, level, optname, optval, optlen);
}

int getsockopt(int s, int level, int optname, void* optval, int* optlen)
{
    return sockets::getOption(s, level, optname, optval, optlen);
}

int os2_ioctl(int s, int request, void* data, int length)
{
    return sockets::controlSocket(s, request, data, length);
}

int os2_select(int* sockets, int reads, int writes, int excepts, long timeout)
{
    // The parameter has the namespace's name, but lookup before :: skips variables, so the call
    // still reaches the namespace.
    return sockets::selectSockets(sockets, reads, writes, excepts, timeout);
}

int VlOpenWakeHandle(void) { return sockets::openWakeHandle(); }

int VlPostWakeHandle(int handle) { return sockets::postWakeHandle(handle); }

int VlResetWakeHandle(int handle) { return sockets::resetWakeHandle(handle); }

hostent* gethostbyname(const char* name)
{
    // One result per thread: threads do not disturb each other, but the next lookup on the same
    // thread overwrites what the last one returned.
    thread_local ResolvedHost resolved;
    if (!sockets::resolveHost(name, resolved.name, resolved.addresses))
        return nullptr;
    // Rebuilt after resolveHost has filled the addresses, since growing that vector can move its
    // elements and leave older pointers dangling.
    resolved.addressList.clear();
    for (uint32_t& address : resolved.addresses)
        resolved.addressList.push_back(reinterpret_cast<char*>(&address));
    // Callers walk the list up to this null; without addresses it is the only element.
    resolved.addressList.push_back(nullptr);
    resolved.entry.h_name = resolved.name.data();
    resolved.entry.h_aliases = resolved.noAliases;
    resolved.entry.h_addrtype = AF_INET;
    // Bytes per address: each list entry points at one uint32_t.
    resolved.entry.h_length = 4;
    resolved.entry.h_addr_list = resolved.addressList.data();
    return &resolved.entry;
}

uint32_t inet_addr(const char* text)
{
    uint32_t address;
    return sockets::parseAddress(text, address) ? address : INADDR_NONE;
}

char* inet_ntoa(in_addr address)
{
    thread_local char text[16];
    sockets::formatAddress(address.s_addr, text);
    return text;
}

// 0x1234 widens to int and becomes 0x123400 | 0x12 = 0x123412; the cast keeps the low 16 bits,
// 0x3412.
uint16_t bswap(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }
