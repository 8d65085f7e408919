// NetSocket.h: the socket layer both servers stand on: listeners, per-connection options, whole
// buffers moved with a bounded or unbounded wait, and the stack's errors as English text.
// Plain functions over the stack's handles, callable from any thread on different sockets.
// Waiting is by DosSleep on non-blocking sockets (50 ms in the send loops and the untimed
// receive, 100 ms in the timed receive); a budget counts only those waits, not a clock.
// Nothing here logs except NetOpenListener; callers take sock_errno() right after a failure.
#pragma once

#include "vlos2types.h"

// Writes one line, printf-style, to the calling program's status log.
typedef void (*NetLogFunction)(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A non-blocking socket listening on every local address at port (host order), or -1 after
// one line was written through log. sock_init must have been called once before.
int NetOpenListener(USHORT port, NetLogFunction log);

// Raises the most handles the process may hold to what the system allows it, so that a busy
// server runs out of sockets as late as it can. Call once at start-up; returns the new maximum.
ULONG NetRaiseHandleLimit();

// 0 on success, -1 on failure.
int NetSetBlocking(int socket, BOOL blocking);
// Lingers on close for seconds; 0 switches lingering off. 0 on success, -1 on failure.
int NetSetLinger(int socket, ULONG seconds);
// 1 on success, 0 on failure.
int NetSetSendBuffer(int socket, ULONG bytes);
int NetSetReceiveBuffer(int socket, ULONG bytes);
// The local port in host order; 0 when the stack cannot tell.
USHORT NetLocalPort(int socket);

// 1 when all was sent, 0 when the budget (ms) ran out, -1 on a socket error.
int NetSendTimed(int socket, const void* data, LONG length, LONG budget);
// length when all was sent, -1 on a socket error.
LONG NetSendAll(int socket, const void* data, LONG length);
// length when all arrived; -1 on a socket error, a closed connection or a used-up budget.
LONG NetReceiveTimed(int socket, void* buffer, LONG length, LONG budget);
// length when all arrived; -1 on a socket error or a closed connection.
LONG NetReceiveAll(int socket, void* buffer, LONG length);
// Non-zero when the socket has data or a connection to accept, or when the test fails.
int NetPollReadable(int socket);

// The text of a sock_errno() number. The text lives in a buffer of the calling thread and
// stays valid until that thread's next call.
const char* NetErrorText(int error);
// Writes the dotted text of a network-order address into buffer (16 bytes at least); returns
// the bytes written including the terminating zero.
int NetAddressText(ULONG address, char* buffer);
