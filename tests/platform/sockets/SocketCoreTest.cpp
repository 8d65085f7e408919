// The errno table: Linux's numbers differ from BSD's, and the stack reports BSD's plus 10000.
#include "SocketCore.h"

#include <cerrno>
#include <gtest/gtest.h>

// Runs a table of Linux errno values through stackErrorFromErrno and compares each with the number
// the stack should report. The low numbers agree on both systems, so EPERM, 1, gives 10001, but
// later ones part: EAGAIN is 11 on Linux and 35 on BSD, hence 10035.
TEST(SocketCore, LinuxErrorsBecomeTheStacksNumbers)
{
    struct Case {
        int linuxError;
        int stackError;
    };
    // The mapping cannot be reversed: ENOBUFS and ENOMEM share 10055, and ENOLINK and EKEYEXPIRED
    // share 10100. EAGAIN and EWOULDBLOCK are one number on Linux, so their rows must agree.
    const Case cases[] = {
        { EPERM, 10001 },
        { ESRCH, 10003 },
        { EINTR, 10004 },
        { ENXIO, 10006 },
        { EBADF, 10009 },
        { EACCES, 10013 },
        { EFAULT, 10014 },
        { EINVAL, 10022 },
        { EMFILE, 10024 },
        { EPIPE, 10032 },
        { EAGAIN, 10035 },
        { EWOULDBLOCK, 10035 },
        { EINPROGRESS, 10036 },
        { EALREADY, 10037 },
        { ENOTSOCK, 10038 },
        { EDESTADDRREQ, 10039 },
        { EMSGSIZE, 10040 },
        { EPROTOTYPE, 10041 },
        { ENOPROTOOPT, 10042 },
        { EPROTONOSUPPORT, 10043 },
        { ESOCKTNOSUPPORT, 10044 },
        { EOPNOTSUPP, 10045 },
        { EPFNOSUPPORT, 10046 },
        { EAFNOSUPPORT, 10047 },
        { EADDRINUSE, 10048 },
        { EADDRNOTAVAIL, 10049 },
        { ENETDOWN, 10050 },
        { ENETUNREACH, 10051 },
        { ENETRESET, 10052 },
        { ECONNABORTED, 10053 },
        { ECONNRESET, 10054 },
        { ENOBUFS, 10055 },
        { ENOMEM, 10055 },
        { EISCONN, 10056 },
        { ENOTCONN, 10057 },
        { ESHUTDOWN, 10058 },
        { ETOOMANYREFS, 10059 },
        { ETIMEDOUT, 10060 },
        { ECONNREFUSED, 10061 },
        { ELOOP, 10062 },
        { ENAMETOOLONG, 10063 },
        { EHOSTDOWN, 10064 },
        { EHOSTUNREACH, 10065 },
        { ENOTEMPTY, 10066 },
        { ENOLINK, 10100 },
        { EKEYEXPIRED, 10100 },
    };
    for (const Case& c : cases) {
        // The trace prints the Linux number, which tells apart rows that expect the same result.
        SCOPED_TRACE(c.linuxError);
        EXPECT_EQ(sockets::stackErrorFromErrno(c.linuxError), c.stackError);
    }
}
