// NetSocketBench.cpp: how fast whole buffers cross a loopback pair through NetSendAll and
// NetReceiveAll (the loops the servers run per packet), and what one os2_select pass costs when
// it watches a thousand idle sockets and one ready one, as a busy talk server's loop does.
// Large buffers are bounded by the loops' fixed 50 ms waits whenever the socket buffers fill.
#include "LoopbackPair.h"
#include "NetSocket.h"
#include "UniqueSocket.h"
#include "vlsock.h"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void benchTransfer(LONG chunk, long long total)
{
    UniqueSocket near, far;
    if (!OpenLoopbackPair(near, far)) {
        printf("transfer: no loopback pair\n");
        return;
    }
    std::vector<char> out(static_cast<size_t>(chunk), 'v');
    std::vector<char> in(static_cast<size_t>(chunk));
    long long rounds = total / chunk;
    Clock::time_point start = Clock::now();
    std::thread sender([&] {
        for (long long i = 0; i < rounds; ++i)
            NetSendAll(far.get(), out.data(), chunk);
    });
    for (long long i = 0; i < rounds; ++i)
        NetReceiveAll(near.get(), in.data(), chunk);
    sender.join();
    double seconds = secondsSince(start);
    printf("transfer: %6ld-byte buffers, %lld MiB in %.2f s = %.0f MiB/s, %.0f buffers/s\n",
        static_cast<long>(chunk), total >> 20, seconds, static_cast<double>(total >> 20) / seconds,
        static_cast<double>(rounds) / seconds);
}

void benchSelect(int idle)
{
    rlimit limit {};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<UniqueSocket> listeners;
    for (int i = 0; i < idle; ++i) {
        UniqueSocket listener(socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (!listener || bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == -1
            || listen(listener.get(), 1) == -1) {
            printf("select: only %d sockets could be opened\n", i);
            return;
        }
        listeners.push_back(std::move(listener));
    }
    UniqueSocket near, far;
    if (!OpenLoopbackPair(near, far) || send(far.get(), "x", 1, 0) != 1)
        return;
    constexpr int PASSES = 2000;
    std::vector<int> sockets(static_cast<size_t>(idle) + 1);
    Clock::time_point start = Clock::now();
    for (int pass = 0; pass < PASSES; ++pass) {
        for (int i = 0; i < idle; ++i)
            sockets[static_cast<size_t>(i)] = listeners[static_cast<size_t>(i)].get();
        sockets.back() = near.get();
        os2_select(sockets.data(), idle + 1, 0, 0, 0);
    }
    double seconds = secondsSince(start);
    printf("select: %d idle sockets and 1 ready, %.1f us a pass\n", idle, seconds * 1e6 / PASSES);
}

}

int main()
{
    sock_init();
    benchTransfer(6, 4ll << 20);
    benchTransfer(4096, 128ll << 20);
    benchTransfer(65536, 256ll << 20);
    benchSelect(1000);
    return 0;
}
