// EchoProgramTest.cpp: the program around the calls: its status log on standard output, the
// start-up on a port that is taken, and the shutdown on a close signal.
#include "CallWire.h"
#include "EchoCaller.h"
#include "EchoLog.h"
#include "EchoServerUnderTest.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Connects caller to the server and sends a call whose record starts with the bytes of name.
bool CallWithName(EchoCaller& caller, const EchoServerUnderTest& server, std::string_view name)
{
    std::vector<uint8_t> record(CALL_RECORD_SIZE, 0);
    std::memcpy(record.data(), name.data(), name.size());
    return caller.connectTo(server.port()) && caller.send(CP_CALL, 0, record);
}

}

TEST(EchoProgram, ACallersNameReachesTheLogEscaped)
{
    ASSERT_TRUE(EchoServerUnderTest::enterNetwork());
    EchoServerUnderTest server;
    ASSERT_TRUE(server.start({}));
    EchoCaller caller;
    ASSERT_TRUE(CallWithName(caller, server, "eve\nForged line\x1b[31m"));
    EXPECT_TRUE(server.waitForLogLine("Received call from eve\\nForged line\\x1b[31m"));
    for (const std::string& line : server.logLines())
        EXPECT_NE(line.rfind("Forged line", 0), 0u) << "a caller started a log line of its own";
    std::optional<int> status = server.stop();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == ECHO_EXIT_VALUE);
}

// Callers' texts are code page 850: a name holding "\x82" is "José", written as UTF-8.
TEST(EchoProgram, ACallersNameInTheCodePageReachesTheLogAsUtf8)
{
    ASSERT_TRUE(EchoServerUnderTest::enterNetwork());
    EchoServerUnderTest server;
    ASSERT_TRUE(server.start({}));
    EchoCaller caller;
    ASSERT_TRUE(CallWithName(caller, server, "Jos\x82"));
    EXPECT_TRUE(server.waitForLogLine("Received call from Jos\xc3\xa9"));
    ASSERT_TRUE(server.stop());
}

TEST(EchoProgram, CloseSignalEndsTheProgramAndStopsAccepting)
{
    ASSERT_TRUE(EchoServerUnderTest::enterNetwork());
    EchoServerUnderTest server;
    ASSERT_TRUE(server.start({}));
    EchoCaller caller;
    ASSERT_TRUE(caller.connectTo(server.port()));
    ASSERT_TRUE(caller.placeCall());
    std::optional<int> status = server.stop();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == ECHO_EXIT_VALUE) << *status;
    EchoCaller late;
    EXPECT_FALSE(late.connectTo(server.port(), 200));
}

TEST(EchoProgram, APortInUseIsLoggedAndNoCallIsAccepted)
{
    ASSERT_TRUE(EchoServerUnderTest::enterNetwork());
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(1777);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 5), 0);

    EchoServerUnderTest server;
    ASSERT_TRUE(server.start({}));
    EXPECT_TRUE(server.waitForLogLine("Error 10048 trying to bind information to socket."));
    EXPECT_TRUE(server.running());
    std::optional<int> status = server.stop();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == ECHO_EXIT_VALUE);
    close(holder);
}

// A line reaches standard output when it is logged, whatever becomes of the window's copy: here
// the sink drops it unseen, as a window that is gone or never handles it would.
TEST(EchoProgram, EveryLogLineReachesStandardOutputEvenIfTheWindowNeverTakesIt)
{
    static int dropped = 0;
    dropped = 0;
    EchoSetLogSink([](char* line) {
        ++dropped;
        std::free(line);
    });
    testing::internal::CaptureStdout();
    LogStatus("Received call from %s", "ann");
    std::string out = testing::internal::GetCapturedStdout();
    EchoSetLogSink(nullptr);
    EXPECT_EQ(out, "Received call from ann\n");
    EXPECT_EQ(dropped, 1);
}
