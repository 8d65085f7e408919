// os2_select: entries that are not ready come back as -1, more than 1,024 sockets work, and
// with nothing to watch it waits out its time-out; wake-up handles are watched like sockets.
#include "LoopbackPair.h"
#include "NetSocket.h"
#include "UniqueSocket.h"
#include "vlsock.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

// One array carries three sections in order, reads, writes and exceptions, with the counts giving
// their lengths. os2_select overwrites entries that are not ready with -1 and returns how many are
// left, so a call that needs the original handles gets a fresh array. The time-out is in
// milliseconds; 0 polls and -1 waits without limit. Wake-up handles share the read section with
// sockets and stay ready until they are reset.
TEST(Select, NotReadyEntriesAreMarkedInEverySection)
{
    UniqueSocket near, far;
    ASSERT_TRUE(OpenLoopbackPair(near, far));
    ASSERT_EQ(send(far.get(), "x", 1, 0), 1);
    // Reads: near has data, far has none. Writes: both can write. Exceptions: none.
    int sockets[] = { near.get(), far.get(), near.get(), far.get(), near.get(), far.get() };
    // The count is of entries, not sockets: near is readable and both are writable, so 1 + 2 = 3,
    // although only two sockets are involved.
    int ready = os2_select(sockets, 2, 2, 2, 1000);
    EXPECT_EQ(ready, 3);
    const int want[] = { near.get(), -1, near.get(), far.get(), -1, -1 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sockets[i], want[i]) << "entry " << i;

    int idle[] = { far.get() };
    EXPECT_EQ(os2_select(idle, 1, 0, 0, 0), 0);
    EXPECT_EQ(idle[0], -1);
}

TEST(Select, MoreThanAThousandSocketsAreWatched)
{
    constexpr int LISTENERS = 1100;
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max < LISTENERS + 64)
        GTEST_SKIP() << "the hard limit on open files is " << limit.rlim_max;
    // A process may raise its own soft limit up to the hard one. With a common soft limit of
    // 1,024, opening the listeners would fail partway.
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

    // Idle listeners fill the low handles, so the one socket with data lies above 1,024.
    std::vector<UniqueSocket> listeners;
    for (int i = 0; i < LISTENERS; ++i) {
        listeners.emplace_back(socket(AF_INET, SOCK_STREAM, 0));
        ASSERT_TRUE(listeners.back());
        // The port stays 0, so the system gives each listener a free one and they cannot collide.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listeners.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(listeners.back().get(), 1), 0);
    }
    UniqueSocket near, far;
    ASSERT_TRUE(OpenLoopbackPair(near, far));
    // The system hands out the lowest free descriptor, so 1,100 open listeners push near past
    // 1,024, the size of a standard fd_set. Without this check the test could pass without
    // reaching that range.
    ASSERT_GT(near.get(), 1024);
    ASSERT_EQ(send(far.get(), "x", 1, 0), 1);

    std::vector<int> sockets;
    for (const UniqueSocket& listener : listeners)
        sockets.push_back(listener.get());
    sockets.push_back(near.get());
    EXPECT_EQ(os2_select(sockets.data(), static_cast<int>(sockets.size()), 0, 0, 1000), 1);
    EXPECT_EQ(sockets.back(), near.get());
    for (int i = 0; i < LISTENERS; ++i)
        ASSERT_EQ(sockets[i], -1) << "listener " << i;
}

TEST(Select, WithNothingToWatchItWaitsTheTimeOut)
{
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(os2_select(nullptr, 0, 0, 0, 100), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(90));
}

TEST(Select, AHandleThatIsNoSocketIsAnError)
{
    int sockets[] = { 1 << 20 };
    // A bad handle fails the whole call instead of being marked -1 like an idle entry. The error
    // is "not a socket", where recv on -1 reports a bad descriptor.
    EXPECT_EQ(os2_select(sockets, 1, 0, 0, 0), -1);
    EXPECT_EQ(sock_errno(), SOCENOTSOCK);
}

TEST(Select, AWakeHandleIsReadableFromItsPostToItsReset)
{
    UniqueSocket wake(VlOpenWakeHandle());
    ASSERT_TRUE(wake);
    UniqueSocket near, far;
    ASSERT_TRUE(OpenLoopbackPair(near, far));
    int quiet[] = { wake.get(), near.get() };
    EXPECT_EQ(os2_select(quiet, 2, 0, 0, 0), 0);

    ASSERT_EQ(VlPostWakeHandle(wake.get()), 0);
    ASSERT_EQ(VlPostWakeHandle(wake.get()), 0);
    int posted[] = { wake.get(), near.get() };
    EXPECT_EQ(os2_select(posted, 2, 0, 0, 0), 1);
    EXPECT_EQ(posted[0], wake.get());
    EXPECT_EQ(posted[1], -1);

    // One reset clears any number of posts; a second one changes nothing.
    ASSERT_EQ(VlResetWakeHandle(wake.get()), 0);
    ASSERT_EQ(VlResetWakeHandle(wake.get()), 0);
    int reset[] = { wake.get() };
    EXPECT_EQ(os2_select(reset, 1, 0, 0, 0), 0);
    char byte;
    // Although select accepts it, a wake-up handle is no socket, and receiving from it is refused.
    EXPECT_EQ(recv(wake.get(), &byte, 1, 0), -1);
    EXPECT_EQ(sock_errno(), SOCENOTSOCK);
}

TEST(Select, APostFromAnotherThreadEndsAWaitWithoutTimeOut)
{
    UniqueSocket wake(VlOpenWakeHandle());
    ASSERT_TRUE(wake);
    UniqueSocket near, far;
    ASSERT_TRUE(OpenLoopbackPair(near, far));
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        VlPostWakeHandle(wake.get());
    });
    int handles[] = { near.get(), wake.get() };
    // The 20 ms pause gives this call time to block first. If the post comes earlier the result is
    // the same, because the handle stays readable. A post that failed to wake it would hang the
    // test.
    EXPECT_EQ(os2_select(handles, 2, 0, 0, -1), 1);
    // The thread uses wake by reference, so it must finish before wake is closed.
    poster.join();
    EXPECT_EQ(handles[0], -1);
    EXPECT_EQ(handles[1], wake.get());
}
