// The stand-in's socket calls must not replace the C library's for the rest of the process:
// this file sees only Linux's headers, so its send and socket are the C library's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>

TEST(Linkage, TheCLibrarysSocketCallsStayTheCLibrarys)
{
    for (const char* name : { "socket", "bind", "listen", "accept", "connect", "send", "recv", "setsockopt",
             "getsockname", "gethostbyname", "inet_addr", "inet_ntoa" }) {
        SCOPED_TRACE(name);
        void* symbol = dlsym(RTLD_DEFAULT, name);
        ASSERT_NE(symbol, nullptr);
        Dl_info where {};
        ASSERT_NE(dladdr(symbol, &where), 0);
        EXPECT_EQ(std::string(where.dli_fname).find("libvlos2"), std::string::npos) << where.dli_fname;
    }
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_EQ(::send(pair[0], "x", 1, 0), 1);
    char byte = 0;
    EXPECT_EQ(::recv(pair[1], &byte, 1, 0), 1);
    EXPECT_EQ(byte, 'x');
}
