// NetOpenListener on the talk server's fixed port, inside a network namespace of the test's own:
// every outcome is checked by the lines it logs.
#include "NetSocket.h"
#include "PrivateNetwork.h"
#include "UniqueSocket.h"
#include "vlsock.h"

#include <cstdarg>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr USHORT PORT = 1779;

std::vector<std::string> logged;

void logLine(const char* format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    logged.push_back(line);
}

sockaddr_in loopback(USHORT port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

struct PrivateNetworkTest : ::testing::Test {
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(EnterPrivateNetwork(why)) << why;
        ASSERT_EQ(sock_init(), 0);
        logged.clear();
    }
};

// A connection to the listener, accepted, then closed from the server's side first, which
// leaves the server's end of it in TIME_WAIT on the port.
void leaveConnectionLingering(int listener)
{
    UniqueSocket client(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = loopback(PORT);
    ASSERT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    UniqueSocket accepted;
    for (int tries = 0; tries < 1000 && !accepted; ++tries)
        accepted.reset(accept(listener, nullptr, nullptr));
    ASSERT_TRUE(accepted);
    accepted.reset();
    char byte;
    ASSERT_EQ(recv(client.get(), &byte, 1, 0), 0);   // the server's close has arrived
}

}

TEST_F(PrivateNetworkTest, ListenerIsNonBlockingAndLogsNothing)
{
    UniqueSocket listener(NetOpenListener(PORT, logLine));
    ASSERT_TRUE(listener);
    EXPECT_TRUE(logged.empty());
    EXPECT_EQ(NetLocalPort(listener.get()), PORT);
    EXPECT_EQ(accept(listener.get(), nullptr, nullptr), -1);
    EXPECT_EQ(sock_errno(), SOCEWOULDBLOCK);
}

TEST_F(PrivateNetworkTest, RestartedServerBindsAPortWithLingeringConnections)
{
    UniqueSocket first(NetOpenListener(PORT, logLine));
    ASSERT_TRUE(first);
    leaveConnectionLingering(first.get());
    first.reset();

    // Proof that the port lingers: a socket without SO_REUSEADDR cannot have it.
    UniqueSocket plain(socket(AF_INET, SOCK_STREAM, 0));
    int32_t off = 0;
    ASSERT_EQ(setsockopt(plain.get(), SOL_SOCKET, SO_REUSEADDR, &off, sizeof off), 0);
    sockaddr_in any = loopback(PORT);
    any.sin_addr.s_addr = INADDR_ANY;
    ASSERT_EQ(bind(plain.get(), reinterpret_cast<sockaddr*>(&any), sizeof any), -1);
    ASSERT_EQ(sock_errno(), SOCEADDRINUSE);

    UniqueSocket second(NetOpenListener(PORT, logLine));
    EXPECT_TRUE(second);
    EXPECT_TRUE(logged.empty()) << logged.front();
}

TEST_F(PrivateNetworkTest, APortAnotherProgramListensOnFailsAfterTheRetry)
{
    UniqueSocket holder(NetOpenListener(PORT, logLine));
    ASSERT_TRUE(holder);
    EXPECT_EQ(NetOpenListener(PORT, logLine), -1);
    EXPECT_EQ(logged, std::vector<std::string> { "Error 10048 trying to bind information to socket." });
}

TEST_F(PrivateNetworkTest, NoSocketLeftToOpenIsLogged)
{
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit none = saved;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    int listener = NetOpenListener(PORT, logLine);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(listener, -1);
    EXPECT_EQ(logged, std::vector<std::string> { "Unable to open socket. Error = Too many open files" });
}
