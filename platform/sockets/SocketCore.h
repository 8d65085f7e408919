// SocketCore.h: the socket stand-in's core over Linux sockets. It speaks in plain integers, so
// that neither the stand-in's structures (vlsock.h) nor Linux's meet in one file: SocketCore.cpp
// includes Linux's headers, SocketApi.cpp includes vlsock.h, and this header neither.
// Every function that fails returns -1 and leaves the stack's error number in lastError().
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sockets {

// An IPv4 address as the stack's 16-byte record carries it: port and address in network order.
struct InetAddress {
    uint16_t family;
    uint16_t port;
    uint32_t address;
};

int lastError();
void setLastError(int stackError);
// 10000 + the BSD number for a Linux errno value; 10100 for one without a BSD counterpart.
int stackErrorFromErrno(int linuxError);

int openSocket(int family, int type, int protocol);
int bindSocket(int socket, const InetAddress& address);
int listenSocket(int socket, int backlog);
int acceptSocket(int socket, InetAddress& peer);
int connectSocket(int socket, const InetAddress& address);
int sendBytes(int socket, const void* data, int length, int flags);
int receiveBytes(int socket, void* buffer, int length, int flags);
int closeSocket(int socket);
int localAddress(int socket, InetAddress& address);
int setOption(int socket, int level, int option, const void* value, int length);
int getOption(int socket, int level, int option, void* value, int* length);
int controlSocket(int socket, int request, void* data, int length);
int selectSockets(int* sockets, int reads, int writes, int excepts, long timeout);
// A wake-up handle is an eventfd: readable while its counter is non-zero.
int openWakeHandle();
int postWakeHandle(int handle);
int resetWakeHandle(int handle);

// Thread-safe host lookup: false when the name resolves to no IPv4 address.
bool resolveHost(const char* name, std::string& canonicalName, std::vector<uint32_t>& addresses);
// Dotted text (also the short and hexadecimal forms) to a network-order address.
bool parseAddress(const char* text, uint32_t& address);
// "a.b.c.d" of a network-order address, into 16 bytes.
void formatAddress(uint32_t address, char text[16]);

}
