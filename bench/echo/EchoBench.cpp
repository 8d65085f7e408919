// EchoBench.cpp: the echo server's hot path under load, beside socat as a plain TCP echo on the
// same machine: round-trip times of 100-byte messages on one call, one-call throughput with
// 1,400-byte messages, and 200 concurrent calls each echoing 100-byte messages. Prints its
// figures; the servers run in a network namespace of the benchmark's own.
//
//   echo_bench [rtt] [throughput] [concurrent]     (no argument: all three)
//   VLECHO=build-asan/bin/vlecho echo_bench ...     (measures that build of the server)
#include "CallWire.h"
#include "ChildProcess.h"
#include "PrivateNetwork.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t BENCH_ECHO_PORT = 1777;
constexpr uint16_t BENCH_SOCAT_PORT = 1778;
constexpr int BENCH_RTT_ROUNDS = 5000;
constexpr int BENCH_THROUGHPUT_MESSAGES = 40000;
constexpr int BENCH_CALLS = 200;
constexpr auto BENCH_CONCURRENT_TIME = std::chrono::seconds(3);

// One connection of the benchmark; blocking calls, whole messages.
class BenchCall {
public:
    ~BenchCall()
    {
        if (m_socket >= 0)
            close(m_socket);
    }
    bool open(uint16_t port, bool answered)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int attempt = 0; attempt < 250; ++attempt) {
            m_socket = socket(AF_INET, SOCK_STREAM, 0);
            if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                break;
            close(m_socket);
            m_socket = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_socket < 0)
            return false;
        int one = 1;
        setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!answered)
            return true;
        // The echo server greets first and answers the call; a plain echo has nothing to say.
        std::vector<uint8_t> record(CALL_RECORD_SIZE, 0);
        std::memcpy(record.data(), "bench", 5);
        if (!send(CP_HELLO, { 3, 0, 0 }) || !send(CP_CALL, record))
            return false;
        std::vector<uint8_t> body;
        for (int i = 0; i < 4; ++i) {
            if (!receive(body))
                return false;
        }
        return true;
    }
    bool send(uint8_t type, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> bytes(CALL_HEADER_SIZE);
        CallEncodeHeader({ type, 0, static_cast<uint32_t>(body.size()) },
            std::span<uint8_t, CALL_HEADER_SIZE>(bytes.data(), CALL_HEADER_SIZE));
        bytes.insert(bytes.end(), body.begin(), body.end());
        return sendRaw(bytes.data(), bytes.size());
    }
    bool sendRaw(const uint8_t* bytes, size_t count)
    {
        while (count > 0) {
            ssize_t sent = ::send(m_socket, bytes, count, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes += sent;
            count -= static_cast<size_t>(sent);
        }
        return true;
    }
    bool receiveExactly(uint8_t* buffer, size_t count)
    {
        while (count > 0) {
            ssize_t received = recv(m_socket, buffer, count, 0);
            if (received <= 0)
                return false;
            buffer += received;
            count -= static_cast<size_t>(received);
        }
        return true;
    }
    bool receive(std::vector<uint8_t>& body)
    {
        uint8_t header[CALL_HEADER_SIZE];
        if (!receiveExactly(header, sizeof header))
            return false;
        body.resize(CallDecodeHeader(header).length);
        return receiveExactly(body.data(), body.size());
    }

private:
    int m_socket = -1;
};

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

double percentile(std::vector<double>& values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * double(values.size())))];
}

void benchRoundTrips(const char* name, uint16_t port, bool answered)
{
    BenchCall call;
    if (!call.open(port, answered)) {
        std::printf("%-7s round trips: cannot call\n", name);
        return;
    }
    std::vector<uint8_t> body(100, 0x5a), echo;
    std::vector<double> times;
    for (int i = 0; i < BENCH_RTT_ROUNDS; ++i) {
        Clock::time_point start = Clock::now();
        if (!call.send(58, body) || !call.receive(echo))
            break;
        times.push_back(microseconds(Clock::now() - start));
    }
    std::printf("%-7s RTT, 100-byte messages, one call: p50 %.1f us, p99 %.1f us (%zu round trips)\n", name,
        percentile(times, 0.5), percentile(times, 0.99), times.size());
}

void benchThroughput(const char* name, uint16_t port, bool answered)
{
    BenchCall call;
    if (!call.open(port, answered)) {
        std::printf("%-7s throughput: cannot call\n", name);
        return;
    }
    std::vector<uint8_t> message(CALL_HEADER_SIZE + 1400, 0x33);
    CallEncodeHeader({ 4, 0, 1400 }, std::span<uint8_t, CALL_HEADER_SIZE>(message.data(), CALL_HEADER_SIZE));
    // Sixteen messages per send, as a busy caller's socket would batch them.
    std::vector<uint8_t> batch;
    for (int i = 0; i < 16; ++i)
        batch.insert(batch.end(), message.begin(), message.end());
    Clock::time_point start = Clock::now();
    std::thread sender([&] {
        for (int i = 0; i < BENCH_THROUGHPUT_MESSAGES / 16; ++i) {
            if (!call.sendRaw(batch.data(), batch.size()))
                return;
        }
    });
    std::vector<uint8_t> echo;
    int received = 0;
    while (received < BENCH_THROUGHPUT_MESSAGES && call.receive(echo))
        ++received;
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sender.join();
    double megabytes = double(received) * double(message.size()) / 1e6;
    std::printf("%-7s throughput, 1400-byte messages, one call: %.1f MB/s (%d messages in %.2f s)\n", name,
        megabytes / seconds, received, seconds);
}

void benchConcurrent(const char* name, uint16_t port, bool answered)
{
    std::atomic<long> echoes = 0;
    std::atomic<int> failed = 0;
    std::vector<std::vector<double>> times(BENCH_CALLS);
    std::vector<std::thread> threads;
    std::atomic<int> ready = 0;
    std::atomic<bool> go = false;
    Clock::time_point end;
    for (int i = 0; i < BENCH_CALLS; ++i) {
        threads.emplace_back([&, i] {
            BenchCall call;
            bool opened = call.open(port, answered);
            ++ready;
            while (!go.load())
                std::this_thread::yield();
            if (!opened) {
                ++failed;
                return;
            }
            std::vector<uint8_t> body(100, static_cast<uint8_t>(i)), echo;
            while (Clock::now() < end) {
                Clock::time_point start = Clock::now();
                if (!call.send(41, body) || !call.receive(echo) || echo != body) {
                    ++failed;
                    return;
                }
                times[i].push_back(microseconds(Clock::now() - start));
                ++echoes;
            }
        });
    }
    while (ready.load() < BENCH_CALLS)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Clock::time_point start = Clock::now();
    end = start + BENCH_CONCURRENT_TIME;
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const std::vector<double>& call : times)
        all.insert(all.end(), call.begin(), call.end());
    std::printf(
        "%-7s %d concurrent calls, 100-byte messages: %.0f messages/s, p99 RTT %.1f us, %d calls failed\n",
        name, BENCH_CALLS, double(echoes.load()) / seconds, percentile(all, 0.99), failed.load());
}

// Runs the workloads named on the command line ("rtt", "throughput", "concurrent"), or all.
void benchAll(const std::vector<std::string>& only, const char* name, uint16_t port, bool answered)
{
    auto wanted = [&](const char* workload) {
        return only.empty() || std::find(only.begin(), only.end(), workload) != only.end();
    };
    if (wanted("rtt"))
        benchRoundTrips(name, port, answered);
    if (wanted("throughput"))
        benchThroughput(name, port, answered);
    if (wanted("concurrent"))
        benchConcurrent(name, port, answered);
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> only(argv + 1, argv + argc);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string why;
    if (!EnterPrivateNetwork(why)) {
        std::fprintf(stderr, "echo_bench: no network namespace of its own (%s)\n", why.c_str());
        return 1;
    }
    // VLECHO names another build of the server to measure (a sanitizer build, say).
    const char* program = std::getenv("VLECHO");
    ChildProcess echoServer;
    if (!echoServer.start({ program ? program : VLECHO_PATH })) {
        std::fprintf(stderr, "echo_bench: cannot start vlecho\n");
        return 1;
    }
    benchAll(only, "vlecho", BENCH_ECHO_PORT, true);

    ChildProcess socat;
    if (!socat.start({ "socat",
            "TCP-LISTEN:" + std::to_string(BENCH_SOCAT_PORT) + ",reuseaddr,fork,backlog=256", "EXEC:cat" })) {
        std::printf("socat   not found; install it (scripts/packages/echo.list) for the reference figures\n");
        return 0;
    }
    benchAll(only, "socat", BENCH_SOCAT_PORT, false);
    return 0;
}
