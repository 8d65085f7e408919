// vlsock.h: the socket stand-in (in library vlos2): the stack's BSD calls, structures and
// constants, as the system's code uses them. Options and error numbers are the stack's own
// (SOL_SOCKET 0xFFFF; sock_errno() is 10000 + the BSD error number), translated inside.
//
// These entry points have C++ linkage on purpose: they share their names (socket, send, recv,
// ...) with the C library's, and must never stand in for those in the rest of the process
// (X11, libzip and the C library's own resolver call the C library's). For the same reason a
// file that includes this header includes none of Linux's socket headers; the structure and
// constant names would clash, so mixing them fails to compile.
//
// Stand-in behaviour beyond the stack's: every stream socket has SO_REUSEADDR set before its
// first bind (so a restarted server binds a port whose old connections linger in TIME_WAIT,
// while a port another socket listens on still answers SOCEADDRINUSE); a send to a closed peer
// never raises SIGPIPE; sock_errno() is per thread; gethostbyname and inet_ntoa return per-thread
// results; os2_select has no limit on the number of sockets and also waits on wake-up handles.
#ifndef VLSOCK_H
#define VLSOCK_H

#ifndef __cplusplus
#error "vlsock.h declares C++ entry points"
#endif
#if defined(_SYS_SOCKET_H) || defined(_NETINET_IN_H) || defined(_ARPA_INET_H) || defined(_NETDB_H)
#error "vlsock.h and Linux's socket headers do not mix in one file"
#endif

#include "vlos2types.h"

#include <stdint.h>

/* Exported with C++ linkage, see above. */
#define VL_SOCK_API VL_EXPORT

#define AF_INET     2
#define PF_INET     2
#define SOCK_STREAM 1
#define SOCK_DGRAM  2
#define SOCK_RAW    3
#define IPPROTO_IP  0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY      ((uint32_t)0x00000000)
#define INADDR_LOOPBACK ((uint32_t)0x7f000001)
#define INADDR_NONE     ((uint32_t)0xffffffff)

/* setsockopt levels and options, the stack's numbers. */
#define SOL_SOCKET   0xFFFF
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_LINGER    0x0080
#define SO_SNDBUF    0x1001
#define SO_RCVBUF    0x1002
#define TCP_NODELAY  0x0001

#define MSG_OOB  0x1
#define MSG_PEEK 0x2

/* os2_ioctl requests: FIONBIO takes a 4-byte value, non-zero for non-blocking. */
#define FIONBIO 0x667E

/* sock_errno() values. */
#define SOCBASEERR         10000
#define SOCEPERM           (SOCBASEERR + 1)
#define SOCESRCH           (SOCBASEERR + 3)
#define SOCEINTR           (SOCBASEERR + 4)
#define SOCENXIO           (SOCBASEERR + 6)
#define SOCEBADF           (SOCBASEERR + 9)
#define SOCEACCES          (SOCBASEERR + 13)
#define SOCEFAULT          (SOCBASEERR + 14)
#define SOCEINVAL          (SOCBASEERR + 22)
#define SOCEMFILE          (SOCBASEERR + 24)
#define SOCEPIPE           (SOCBASEERR + 32)
#define SOCEWOULDBLOCK     (SOCBASEERR + 35)
#define SOCEINPROGRESS     (SOCBASEERR + 36)
#define SOCEALREADY        (SOCBASEERR + 37)
#define SOCENOTSOCK        (SOCBASEERR + 38)
#define SOCEDESTADDRREQ    (SOCBASEERR + 39)
#define SOCEMSGSIZE        (SOCBASEERR + 40)
#define SOCEPROTOTYPE      (SOCBASEERR + 41)
#define SOCENOPROTOOPT     (SOCBASEERR + 42)
#define SOCEPROTONOSUPPORT (SOCBASEERR + 43)
#define SOCESOCKTNOSUPPORT (SOCBASEERR + 44)
#define SOCEOPNOTSUPP      (SOCBASEERR + 45)
#define SOCEPFNOSUPPORT    (SOCBASEERR + 46)
#define SOCEAFNOSUPPORT    (SOCBASEERR + 47)
#define SOCEADDRINUSE      (SOCBASEERR + 48)
#define SOCEADDRNOTAVAIL   (SOCBASEERR + 49)
#define SOCENETDOWN        (SOCBASEERR + 50)
#define SOCENETUNREACH     (SOCBASEERR + 51)
#define SOCENETRESET       (SOCBASEERR + 52)
#define SOCECONNABORTED    (SOCBASEERR + 53)
#define SOCECONNRESET      (SOCBASEERR + 54)
#define SOCENOBUFS         (SOCBASEERR + 55)
#define SOCEISCONN         (SOCBASEERR + 56)
#define SOCENOTCONN        (SOCBASEERR + 57)
#define SOCESHUTDOWN       (SOCBASEERR + 58)
#define SOCETOOMANYREFS    (SOCBASEERR + 59)
#define SOCETIMEDOUT       (SOCBASEERR + 60)
#define SOCECONNREFUSED    (SOCBASEERR + 61)
#define SOCELOOP           (SOCBASEERR + 62)
#define SOCENAMETOOLONG    (SOCBASEERR + 63)
#define SOCEHOSTDOWN       (SOCBASEERR + 64)
#define SOCEHOSTUNREACH    (SOCBASEERR + 65)
#define SOCENOTEMPTY       (SOCBASEERR + 66)
/* Any failure of the system underneath that has no BSD number. */
#define SOCEOS2ERR (SOCBASEERR + 100)

struct in_addr {
    uint32_t s_addr; /* network order */
};

/* 16 bytes: family, port (network order), address (network order), 8 zero bytes. */
struct sockaddr_in {
    int16_t sin_family;
    uint16_t sin_port;
    struct in_addr sin_addr;
    char sin_zero[8];
};

struct sockaddr {
    uint16_t sa_family;
    char sa_data[14];
};

struct linger {
    int32_t l_onoff;
    int32_t l_linger; /* seconds */
};

struct hostent {
    char* h_name;
    char** h_aliases;
    int h_addrtype;
    int h_length;
    char** h_addr_list; /* null-terminated list of 4-byte addresses in network order */
};
#define h_addr h_addr_list[0]

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
inline uint16_t htons(uint16_t value) { return __builtin_bswap16(value); }
inline uint32_t htonl(uint32_t value) { return __builtin_bswap32(value); }
#else
inline uint16_t htons(uint16_t value) { return value; }
inline uint32_t htonl(uint32_t value) { return value; }
#endif
inline uint16_t ntohs(uint16_t value) { return htons(value); }
inline uint32_t ntohl(uint32_t value) { return htonl(value); }

/* Every call below that fails returns -1 (or null) and leaves the reason in sock_errno(). */
VL_SOCK_API int sock_init(void);
VL_SOCK_API int sock_errno(void);
VL_SOCK_API int socket(int domain, int type, int protocol);
VL_SOCK_API int bind(int s, const struct sockaddr* name, int namelen);
VL_SOCK_API int listen(int s, int backlog);
VL_SOCK_API int accept(int s, struct sockaddr* name, int* namelen);
VL_SOCK_API int connect(int s, const struct sockaddr* name, int namelen);
VL_SOCK_API int send(int s, const void* buf, int len, int flags);
VL_SOCK_API int recv(int s, void* buf, int len, int flags);
VL_SOCK_API int soclose(int s);
VL_SOCK_API int getsockname(int s, struct sockaddr* name, int* namelen);
VL_SOCK_API int setsockopt(int s, int level, int optname, const void* optval, int optlen);
VL_SOCK_API int getsockopt(int s, int level, int optname, void* optval, int* optlen);
VL_SOCK_API int os2_ioctl(int s, int request, void* data, int length);
/* Waits up to timeout ms (-1: for ever) until one of the sockets is ready. The array holds
 * reads read entries, then writes write entries, then excepts exception entries; entries that
 * are not ready are set to -1. Returns the number of ready entries, 0 on time-out. With all
 * counts 0 it waits the time-out. */
VL_SOCK_API int os2_select(int* sockets, int reads, int writes, int excepts, long timeout);
/* Wake-up handles, the stand-in's own: a handle that os2_select reports readable from the time
 * VlPostWakeHandle is called on it until VlResetWakeHandle, so that a thread waiting in
 * os2_select on its sockets can be woken by another thread. Posting a posted handle and
 * resetting a reset one change nothing. A wake-up handle carries no data (send and recv on it
 * fail) and is closed with soclose. -1 on failure, with sock_errno(). */
VL_SOCK_API int VlOpenWakeHandle(void);
VL_SOCK_API int VlPostWakeHandle(int handle);
VL_SOCK_API int VlResetWakeHandle(int handle);
/* The result belongs to the calling thread until its next gethostbyname. */
VL_SOCK_API struct hostent* gethostbyname(const char* name);
/* INADDR_NONE for a text that is no address. */
VL_SOCK_API uint32_t inet_addr(const char* text);
/* The result belongs to the calling thread until its next inet_ntoa. */
VL_SOCK_API char* inet_ntoa(struct in_addr address);
VL_SOCK_API uint16_t bswap(uint16_t value);

#endif
