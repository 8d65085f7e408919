// The socket layer's loops, options and texts, on loopback pairs with ports the system picks.
// DosSleep on the test thread records instead of sleeping, so waits are counted, not timed.
#include "NetSocket.h"
#include "LoopbackPair.h"
#include "SleepRecorder.h"
#include "UniqueSocket.h"
#include "vlsock.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A fresh connected pair for each test, with the recorder in place before the body runs, so counts
// start at zero. Only the test thread is recorded; helper threads that call DosSleep really wait.
struct LoopbackPairTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(OpenLoopbackPair(near, far)); }
    UniqueSocket near, far;
    ScopedSleepRecorder sleeps;
};

// Sends until the stack would block and stays blocked: the peer reads nothing, so its window
// and our buffer fill. Acknowledgements may come up to 200 ms late and free room again, so fill
// again after a longer pause until a round finds no room at all.
void fillUntilWouldBlock(int socket, int peer)
{
    // Small buffers on both sides make the connection fill after far less data.
    int32_t small = 4096;
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::vector<char> chunk(65536, 'f');
    // Forty rounds with a pause of 250 ms bound the whole attempt to about ten seconds of waiting.
    for (int round = 0; round < 40; ++round) {
        bool tookAny = false;
        while (send(socket, chunk.data(), static_cast<int>(chunk.size()), 0) > 0)
            tookAny = true;
        ASSERT_EQ(sock_errno(), SOCEWOULDBLOCK);
        // A round that takes nothing counts only after at least one pause, when late
        // acknowledgements have had time to free room.
        if (!tookAny && round > 0)
            return;
        // This is a real sleep and not DosSleep, so time passes for the stack and the recorder's
        // count stays at zero for the test.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    FAIL() << "the socket never stayed full";
}

// The multiplier alone would repeat every 256 bytes; adding i / 251 shifts each stretch, so lost
// or swapped pieces show. Byte 0 is 0, while byte 256 is 1792 + 1, which is 1 in its low eight
// bits.
std::vector<unsigned char> pattern(size_t size)
{
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return bytes;
}

}

TEST_F(LoopbackPairTest, TimedSendIsTried101TimesOnASocketThatKeepsBlocking)
{
    fillUntilWouldBlock(near.get(), far.get());
    // Zero reports the timeout, apart from 1 for success and -1 for a socket error. Waits are 50
    // ms each, so 5000 ms allows 100 of them and the loop makes one more, 5050 ms in total.
    EXPECT_EQ(NetSendTimed(near.get(), "x", 1, 5000), 0);
    EXPECT_EQ(sleeps.count(), 101);
    EXPECT_EQ(sleeps.total(), 101u * 50);
}

TEST_F(LoopbackPairTest, TimedReceiveGivesUpOnAPeerThatStallsHalfWay)
{
    uint8_t header[6];
    ASSERT_EQ(send(far.get(), "\x4e\x00\x10", 3, 0), 3);   // half a header, then silence
    // The three bytes that did arrive are not reported: a partial header is a failure, -1. Here
    // the waits are 100 ms, so 5000 ms is exactly 50 of them.
    EXPECT_EQ(NetReceiveTimed(near.get(), header, sizeof header, 5000), -1);
    EXPECT_EQ(sleeps.count(), 50);
    EXPECT_EQ(sleeps.total(), 50u * 100);
}

TEST_F(LoopbackPairTest, BothReceivesFailWhenThePeerClosesPartWay)
{
    struct Case {
        const char* why;
        // Both receives are called through one signature, so the timed one is wrapped in a lambda
        // without captures that fixes its timeout.
        LONG (*receive)(int, void*, LONG);
    };
    const Case cases[] = {
        { "timed", [](int s, void* b, LONG n) { return NetReceiveTimed(s, b, n, 5000); } },
        { "untimed", NetReceiveAll },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        UniqueSocket reader, writer;
        ASSERT_TRUE(OpenLoopbackPair(reader, writer));
        ASSERT_EQ(send(writer.get(), "abc", 3, 0), 3);
        // The close comes after the three bytes, so the reader gets those first and then the end
        // of the stream, with three of its six bytes still missing.
        writer.reset();
        char buffer[6];
        EXPECT_EQ(c.receive(reader.get(), buffer, sizeof buffer), -1);
    }
}

TEST_F(LoopbackPairTest, WholeBuffersArriveIntactThroughPartialSends)
{
    // Far more than the socket buffers hold, so the stack takes it in pieces.
    std::vector<unsigned char> sent = pattern(8 * 1024 * 1024);
    std::vector<unsigned char> received(sent.size());
    int sendResult = 0;
    // The sender needs its own thread: with 8 MB to move it cannot finish until this thread reads.
    // The timeout of 600000 ms is generous so that it does not decide the result.
    std::thread sender(
        [&] { sendResult = NetSendTimed(far.get(), sent.data(), static_cast<LONG>(sent.size()), 600000); });
    LONG got = NetReceiveAll(near.get(), received.data(), static_cast<LONG>(received.size()));
    // sendResult is written by the other thread, so it may be read only after the join.
    sender.join();
    EXPECT_EQ(sendResult, 1);
    EXPECT_EQ(got, static_cast<LONG>(sent.size()));
    EXPECT_TRUE(received == sent) << "every byte once, in order";

    // The second transfer swaps the pairing, untimed send against timed receive. NetSendAll
    // returns the byte count, whereas NetSendTimed returned 1.
    std::thread untimed([&] { sendResult = NetSendAll(far.get(), sent.data(), 100000); });
    EXPECT_EQ(NetReceiveTimed(near.get(), received.data(), 100000, 600000), 100000);
    untimed.join();
    EXPECT_EQ(sendResult, 100000);
    EXPECT_EQ(memcmp(received.data(), sent.data(), 100000), 0);
}

TEST_F(LoopbackPairTest, EmptyTransfersFinishAtOnce)
{
    EXPECT_EQ(NetSendTimed(near.get(), "", 0, 5000), 1);
    // A negative length counts as nothing left to send and succeeds like zero.
    EXPECT_EQ(NetSendTimed(near.get(), "", -4, 5000), 1);
    EXPECT_EQ(NetSendAll(near.get(), "", 0), 0);
    char byte;
    EXPECT_EQ(NetReceiveTimed(near.get(), &byte, 0, 5000), 0);
    EXPECT_EQ(NetReceiveAll(near.get(), &byte, 0), 0);
    EXPECT_EQ(sleeps.count(), 0);
}

TEST_F(LoopbackPairTest, SocketErrorsEndTheLoopsWithoutWaiting)
{
    char byte;
    // Only a would-block result is worth waiting for; any other error must end the loop on the
    // first try, which the sleep count of zero confirms.
    EXPECT_EQ(NetReceiveTimed(-1, &byte, 1, 5000), -1);
    EXPECT_EQ(NetReceiveAll(-1, &byte, 1), -1);
    EXPECT_EQ(NetSendTimed(-1, "x", 1, 5000), -1);
    EXPECT_EQ(NetSendAll(-1, "x", 1), -1);
    EXPECT_EQ(sock_errno(), SOCEBADF);
    EXPECT_EQ(sleeps.count(), 0);
}

TEST_F(LoopbackPairTest, PollReadableSeesDataAndFailures)
{
    EXPECT_EQ(NetPollReadable(near.get()), 0);
    ASSERT_EQ(send(far.get(), "x", 1, 0), 1);
    EXPECT_NE(NetPollReadable(near.get()), 0);
    // No socket is open under this number. Nonzero therefore means either data or a failed test,
    // not data alone.
    EXPECT_NE(NetPollReadable(1 << 20), 0) << "a failed test reads as readable";
}

TEST_F(LoopbackPairTest, OptionSettersReachTheSocket)
{
    struct Case {
        ULONG seconds;
        int32_t wantOn;
    };
    // The order matters: 15 seconds turns lingering on first, so the zero case has something to
    // turn off.
    for (const Case& c : { Case { 15, 1 }, Case { 0, 0 } }) {
        SCOPED_TRACE(c.seconds);
        ASSERT_EQ(NetSetLinger(near.get(), c.seconds), 0);
        linger record {};
        int length = sizeof record;
        ASSERT_EQ(getsockopt(near.get(), SOL_SOCKET, SO_LINGER, &record, &length), 0);
        EXPECT_EQ(record.l_onoff, c.wantOn);
        // The time has a meaning only while lingering is on.
        if (c.wantOn) {
            EXPECT_EQ(record.l_linger, static_cast<int32_t>(c.seconds));
        }
    }
    EXPECT_EQ(NetSetSendBuffer(near.get(), 16384), 1);
    EXPECT_EQ(NetSetReceiveBuffer(near.get(), 16384), 1);
    int32_t size = 0;
    int length = sizeof size;
    ASSERT_EQ(getsockopt(near.get(), SOL_SOCKET, SO_SNDBUF, &size, &length), 0);
    // The system may grant a larger buffer than was asked for, so only the lower bound is fixed.
    EXPECT_GE(size, 16384);
    // The buffer setters report failure as 0 and success as 1, while the linger and blocking
    // setters use -1 for failure.
    EXPECT_EQ(NetSetSendBuffer(-1, 4096), 0);
    EXPECT_EQ(NetSetReceiveBuffer(-1, 4096), 0);
    EXPECT_EQ(NetSetLinger(-1, 15), -1);
    EXPECT_EQ(NetSetBlocking(-1, TRUE), -1);
}

TEST_F(LoopbackPairTest, LocalPortIsTheBoundOne)
{
    EXPECT_NE(NetLocalPort(near.get()), 0);
    EXPECT_NE(NetLocalPort(far.get()), NetLocalPort(near.get()));
    // Zero stands for failure, as a bound socket does not have port 0.
    EXPECT_EQ(NetLocalPort(-1), 0);
}

TEST(NetText, AddressTextIsDottedWithItsLength)
{
    struct Case {
        uint32_t hostOrder;
        const char* want;
    };
    const Case cases[] = {
        { 0x7F000001, "127.0.0.1" },
        { 0xFFFFFFFF, "255.255.255.255" },
        { 0, "0.0.0.0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        // Sixteen bytes are just enough for the longest address, 15 characters and the terminator.
        char buffer[16];
        memset(buffer, 'X', sizeof buffer);
        EXPECT_EQ(NetAddressText(htonl(c.hostOrder), buffer), static_cast<int>(strlen(c.want) + 1));
        EXPECT_STREQ(buffer, c.want);
    }
}

// The log lines name the errors the stack reports: a few numbers by their names, the table's
// two ends, and numbers it lacks (in a gap, past the end, negative) spelt out.
TEST(NetText, ErrorTextsNameTheStacksNumbersAndSpellOutOthers)
{
    struct Case {
        int error;
        const char* text;
    };
    // The lowest int is written as a subtraction because 2147483648 does not fit an int literal.
    const Case cases[] = {
        { SOCEPERM, "Not owner" },
        { SOCEWOULDBLOCK, "Operation would block" },
        { SOCEADDRINUSE, "Address already in use" },
        { SOCECONNRESET, "Connection reset by peer" },
        { SOCENOTEMPTY, "Directory not empty" },
        { SOCEOS2ERR, "OS/2 Error" },
        { 0, "Unknown error 0" },
        { SOCBASEERR + 2, "Unknown error 10002" },
        { SOCENOTEMPTY + 1, "Unknown error 10067" },
        { -2147483647 - 1, "Unknown error -2147483648" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_STREQ(NetErrorText(c.error), c.text);
    }
}

// What a refused connect leaves in sock_errno() reads as the refusal.
TEST(NetText, ARefusedConnectReadsAsRefused)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    {
        // Binding to port 0 lets the system pick a free port. The socket never listens and closes
        // with this block, so the connect below finds nobody at that port.
        UniqueSocket closed(socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_TRUE(closed);
        ASSERT_EQ(bind(closed.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        address.sin_port = htons(NetLocalPort(closed.get()));
    }
    UniqueSocket connecting(socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(connecting);
    ASSERT_EQ(connect(connecting.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), -1);
    EXPECT_STREQ(NetErrorText(sock_errno()), "Connection refused");
}

TEST(NetText, ErrorTextsOfOneThreadStayWhileAnotherFormatsItsOwn)
{
    // The pointer is kept across the other thread's call and compared after the join, so a buffer
    // shared between threads would show up as the wrong text.
    const char* mine = NetErrorText(SOCEWOULDBLOCK);
    std::thread([] { EXPECT_STREQ(NetErrorText(SOCECONNRESET), "Connection reset by peer"); }).join();
    EXPECT_STREQ(mine, "Operation would block");
}
