// StreamChannelTest.cpp: the channel over a real loopback connection. The test holds the far
// end as a plain socket and drives the channel's owner side itself.
#include "StreamChannel.h"

#include "EchoCaller.h"
#include "PlainSocketPair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Polls a condition for up to five seconds: channel state changes on the pump's thread.
template <typename Condition> bool eventually(Condition condition)
{
    auto deadline = Clock::now() + std::chrono::seconds(5);
    // The condition is tested before the clock, so one that already holds passes without sleeping.
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Each test gets a fresh connection and channel. The test's own thread acts as the channel's
// owner; a second thread is used only where one side could block the other.
struct ChannelOnLoopback : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(pair.open());
        ASSERT_EQ(ChannelOpen(handle, pair.near), 1);
    }
    void TearDown() override
    {
        // The channel is closed before the socket under it. The far end, if still open, is left to
        // the pair's destructor.
        int socket = ChannelClose(handle);
        if (socket > 0)
            pair.closeNear();
    }

    PlainSocketPair pair;
    ChannelHandle handle;
};

}

TEST_F(ChannelOnLoopback, WritesArriveContiguousAndInOrder)
{
    std::vector<uint8_t> small = CallPattern(6, 1);
    std::vector<uint8_t> large = CallPattern(3000, 2);
    ASSERT_EQ(ChannelWrite(handle, small.data(), 6), 1);
    ASSERT_EQ(ChannelWrite(handle, large.data(), 3000), 1);
    std::vector<uint8_t> want = small;
    want.insert(want.end(), large.begin(), large.end());
    // TCP keeps no boundary between the two writes, so the far end asks for all 3006 bytes at once
    // and compares them as one run.
    EXPECT_EQ(pair.receiveFar(want.size()), want);
    // Polled, because the far end can have the bytes before the pump's thread has updated the
    // channel's state.
    EXPECT_TRUE(eventually([&] { return ChannelDrained(handle); }));
}

TEST_F(ChannelOnLoopback, WriteRoomStopsShortOfTheBufferSize)
{
    // One byte is held back even with nothing queued: of a 32768-byte buffer, 32767 can be
    // written.
    EXPECT_TRUE(ChannelCanWrite(handle, CHANNEL_BUFFER_SIZE - 1));
    EXPECT_FALSE(ChannelCanWrite(handle, CHANNEL_BUFFER_SIZE));
}

TEST_F(ChannelOnLoopback, BytesThatArrivedStayReadableAfterThePeerCloses)
{
    std::vector<uint8_t> sent = CallPattern(100, 3);
    pair.sendFar(sent);
    pair.closeFar();
    // Waiting for the failure first makes sure the read below happens after the close was noticed,
    // not ahead of it.
    ASSERT_TRUE(eventually([&] { return ChannelFailed(handle); }));
    ASSERT_TRUE(ChannelCanRead(handle, 100));
    std::vector<uint8_t> read(100);
    ASSERT_EQ(ChannelRead(handle, read.data(), 100), 1);
    EXPECT_EQ(read, sent);
    // Nothing more will come: a read that would have to wait gives up instead.
    EXPECT_EQ(ChannelRead(handle, read.data(), 1), 0);
}

TEST_F(ChannelOnLoopback, InputIsCompactedOnceTheReaderIsFarIn)
{
    // 5000 bytes more than the input buffer holds, so the end of the stream cannot fit until the
    // reader has made room. The sender has its own thread because it may block until then.
    std::vector<uint8_t> sent = CallPattern(CHANNEL_BUFFER_SIZE + 5000, 4);
    std::thread sender([&] { pair.sendFar(sent); });
    // A completely full buffer makes the numbers below exact: 32768 less the 24577 read first
    // leaves 8191 unread.
    ASSERT_TRUE(eventually([&] { return ChannelCanRead(handle, CHANNEL_BUFFER_SIZE); }));
    std::vector<uint8_t> read(sent.size());
    const uint32_t first = CHANNEL_COMPACT_AFTER + 1;
    ASSERT_EQ(ChannelRead(handle, read.data(), first), 1);
    // The unread 8191 bytes move to the front, which makes room for the rest of the stream.
    ASSERT_TRUE(eventually([&] { return handle.channel->inRead.load() == 0; }));
    // 37768 - 24577 = 13191 bytes, the 8191 moved ones and the last 5000, which must all be
    // readable together.
    const uint32_t rest = static_cast<uint32_t>(sent.size()) - first;
    ASSERT_TRUE(eventually([&] { return ChannelCanRead(handle, rest); }));
    ASSERT_EQ(ChannelRead(handle, read.data() + first, rest), 1);
    sender.join();
    EXPECT_EQ(read, sent);
}

TEST_F(ChannelOnLoopback, ReadsStayInOrderWhileThePumpCompactsAndResets)
{
    // A long stream read the way the call handler reads it, headers and body pieces, so the
    // pump compacts and resets the input buffer under the reader again and again.
    std::vector<uint8_t> sent = CallPattern(16 * 1024 * 1024, 8);
    std::thread sender([&] { pair.sendFar(sent); });
    // Sizes that add up to 29088 bytes a round, so the stream takes over 570 rounds and the reads
    // meet the buffer's end at shifting places.
    const uint32_t sizes[] = { 6, 8192, 1400, 6, 100, 8192, 8192, 3000 };
    std::vector<uint8_t> piece(8192);
    size_t position = 0;
    size_t turn = 0;
    while (position < sent.size()) {
        uint32_t want
            = static_cast<uint32_t>(std::min<size_t>(sizes[turn % std::size(sizes)], sent.size() - position));
        // Asking first keeps ChannelRead from having to wait. Position and turn move only after a
        // read, so the same size is tried again after the idle wait.
        if (!ChannelCanRead(handle, want)) {
            ASSERT_FALSE(ChannelFailed(handle));
            ChannelIdleWait(handle, SEM_INDEFINITE_WAIT);   // ends on the pump's next move
            continue;
        }
        ASSERT_EQ(ChannelRead(handle, piece.data(), want), 1);
        ASSERT_EQ(0, std::memcmp(piece.data(), sent.data() + position, want)) << "at " << position;
        position += want;
        ++turn;
    }
    sender.join();
}

TEST_F(ChannelOnLoopback, TransfersLargerThanTheBuffersGoInPieces)
{
    std::vector<uint8_t> outgoing = CallPattern(200000, 5);
    std::vector<uint8_t> incoming = CallPattern(150000, 6);
    std::vector<uint8_t> farReceived;
    // The far end sends everything before it reads anything, while the test writes before it
    // reads, so both directions are loaded at once. Both transfers are several times the
    // 32768-byte buffer.
    std::thread far([&] {
        pair.sendFar(incoming);
        farReceived = pair.receiveFar(outgoing.size());
    });
    ASSERT_EQ(ChannelWrite(handle, outgoing.data(), static_cast<uint32_t>(outgoing.size())), 1);
    std::vector<uint8_t> read(incoming.size());
    ASSERT_EQ(ChannelRead(handle, read.data(), static_cast<uint32_t>(read.size())), 1);
    // farReceived is filled by the other thread and may be looked at only after this join.
    far.join();
    EXPECT_EQ(read, incoming);
    EXPECT_EQ(farReceived, outgoing);
}

TEST_F(ChannelOnLoopback, LargeWriteToAPeerThatNeverReadsGivesUpWhenItLeaves)
{
    pair.shrinkBuffers(4096);   // so the stack cannot swallow the whole write either
    std::vector<uint8_t> outgoing = CallPattern(4 * 1024 * 1024, 7);
    int result = -1;
    std::thread writer(
        [&] { result = ChannelWrite(handle, outgoing.data(), static_cast<uint32_t>(outgoing.size())); });
    // Gives the writer time to fill the buffers and get stuck, so that the reset meets a write in
    // progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pair.resetFar();
    writer.join();
    // The starting value of -1 is neither result of a write, so 0 shows that the call itself gave
    // up.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ChannelFailed(handle));
}

TEST_F(ChannelOnLoopback, IdleWaitEndsWhenInputArrives)
{
    auto start = Clock::now();
    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pair.sendFar({ 1, 2, 3 });
    });
    // A wait may end before all three bytes are in, so the condition is checked each time round.
    // The 10000 ms limit is longer than the five seconds allowed below: a wait that slept through
    // the arrival would fail the test.
    while (!ChannelCanRead(handle, 3) && Clock::now() - start < std::chrono::seconds(5))
        ChannelIdleWait(handle, 10000);
    late.join();
    EXPECT_TRUE(ChannelCanRead(handle, 3));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

TEST(StreamChannel, ClosingAChannelWhosePumpFailedReturnsItsSocket)
{
    PlainSocketPair pair;
    ASSERT_TRUE(pair.open());
    ChannelHandle handle;
    ASSERT_EQ(ChannelOpen(handle, pair.near), 1);
    pair.closeFar();
    ASSERT_TRUE(eventually([&] { return ChannelFailed(handle); }));
    // Failure and the end of the worker are separate states; waiting for both means the close
    // finds a pump that has already finished.
    ASSERT_TRUE(eventually([&] { return handle.channel->worker.ended.load() != 0; }));
    // The close hands back the socket's number without closing the socket, which the pair's
    // destructor still does. A second close has nothing to return and gives 0.
    EXPECT_EQ(ChannelClose(handle), pair.near);
    EXPECT_EQ(ChannelClose(handle), 0);
    uint8_t byte = 0;
    // On a closed handle, reads, writes and the room check all answer with failure at once and do
    // not wait.
    EXPECT_EQ(ChannelWrite(handle, &byte, 1), 0);
    EXPECT_EQ(ChannelRead(handle, &byte, 1), 0);
    EXPECT_FALSE(ChannelCanWrite(handle, 1));
}
