// EchoBench.cpp: the echo server's hot path and idle cost, beside socat as a plain TCP echo and
// a single-threaded epoll echo of the benchmark's own (the floor of what the machine can do):
// round trips of 100-byte messages on one call, a one-call stream of 1,400-byte messages with 64
// in flight, 200 concurrent calls each echoing 100-byte messages one at a time, the server's CPU
// per message, and 1,000 idle calls held 20 s. Prints its figures; the servers run in a network
// namespace of the benchmark's own.
//
//   echo_bench [rtt] [throughput] [concurrent] [idle]     (no argument: all four)
//   VLECHO=build-asan/bin/vlecho echo_bench ...            (measures that build of the server)
#include "CallWire.h"
#include "ChildProcess.h"
#include "PrivateNetwork.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t BENCH_ECHO_PORT = 1777;
constexpr uint16_t BENCH_SOCAT_PORT = 1778;
constexpr uint16_t BENCH_EPOLL_PORT = 1776;
constexpr int BENCH_RTT_ROUNDS = 5000;
constexpr int BENCH_THROUGHPUT_MESSAGES = 40000;
constexpr int BENCH_THROUGHPUT_WINDOW = 64;
constexpr int BENCH_CALLS = 200;
constexpr auto BENCH_CONCURRENT_TIME = std::chrono::seconds(3);
constexpr int BENCH_IDLE_CALLS = 1000;
constexpr auto BENCH_IDLE_TIME = std::chrono::seconds(20);

// One server under measurement: how to call it, and the process whose tree runs it.
struct BenchServer {
    const char* name;
    uint16_t port;
    bool answered;   // speaks the call protocol (greets and answers the call) or just echoes
    pid_t pid;
};

// CPU seconds and resident kilobytes of a process and all its descendants (socat forks one
// process per connection), read from /proc.
struct TreeUsage {
    double cpuSeconds = 0;
    double residentKiB = 0;
};

TreeUsage treeUsage(pid_t root)
{
    std::map<pid_t, pid_t> parentOf;
    std::map<pid_t, TreeUsage> usageOf;
    DIR* proc = opendir("/proc");
    if (!proc)
        return {};
    long tick = sysconf(_SC_CLK_TCK);
    long pageKiB = sysconf(_SC_PAGESIZE) / 1024;
    while (dirent* entry = readdir(proc)) {
        pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::string path = std::string("/proc/") + entry->d_name + "/stat";
        FILE* file = std::fopen(path.c_str(), "r");
        if (!file)
            continue;
        char line[1024] = {};
        bool read = std::fgets(line, sizeof line, file) != nullptr;
        std::fclose(file);
        const char* afterName = read ? std::strrchr(line, ')') : nullptr;
        if (!afterName)
            continue;
        // Fields from the state on: state ppid pgrp session tty tpgid flags minflt cminflt majflt
        // cmajflt utime stime cutime cstime priority nice threads itrealvalue starttime vsize rss.
        char state;
        int parent;
        unsigned long userTicks, systemTicks;
        long resident;
        if (std::sscanf(afterName + 2,
                "%c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu %*d %*d %*d %*d %*d %*d %*u %*u %ld",
                &state, &parent, &userTicks, &systemTicks, &resident)
            != 5)
            continue;
        parentOf[pid] = parent;
        usageOf[pid] = { double(userTicks + systemTicks) / double(tick), double(resident * pageKiB) };
    }
    closedir(proc);
    TreeUsage total;
    for (const auto& [pid, usage] : usageOf) {
        for (pid_t up = pid; up > 1; up = parentOf.count(up) ? parentOf[up] : 0) {
            if (up == root) {
                total.cpuSeconds += usage.cpuSeconds;
                total.residentKiB += usage.residentKiB;
                break;
            }
        }
    }
    return total;
}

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
        WireEncodeHeader({ type, 0, static_cast<uint32_t>(body.size()) },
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
        body.resize(WireDecodeHeader(header).length);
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

// The server's CPU per message over a span of a workload, in microseconds.
double cpuPerMessage(const BenchServer& server, const TreeUsage& before, long messages)
{
    if (messages <= 0)
        return 0;
    return (treeUsage(server.pid).cpuSeconds - before.cpuSeconds) * 1e6 / double(messages);
}

void benchRoundTrips(const BenchServer& server)
{
    BenchCall call;
    if (!call.open(server.port, server.answered)) {
        std::printf("%-7s round trips: cannot call\n", server.name);
        return;
    }
    std::vector<uint8_t> body(100, 0x5a), echo;
    std::vector<double> times;
    TreeUsage before = treeUsage(server.pid);
    for (int i = 0; i < BENCH_RTT_ROUNDS; ++i) {
        Clock::time_point start = Clock::now();
        if (!call.send(58, body) || !call.receive(echo))
            break;
        times.push_back(microseconds(Clock::now() - start));
    }
    double cpu = cpuPerMessage(server, before, long(times.size()));
    std::printf("%-7s RTT, 100-byte messages, one call: p50 %.1f us, p99 %.1f us (%zu round trips), "
                "server CPU %.1f us per message\n",
        server.name, percentile(times, 0.5), percentile(times, 0.99), times.size(), cpu);
}

// A stream of 1,400-byte messages with at most 64 sent and not yet echoed.
void benchThroughput(const BenchServer& server)
{
    BenchCall call;
    if (!call.open(server.port, server.answered)) {
        std::printf("%-7s throughput: cannot call\n", server.name);
        return;
    }
    std::vector<uint8_t> message(CALL_HEADER_SIZE + 1400, 0x33);
    WireEncodeHeader({ 4, 0, 1400 }, std::span<uint8_t, CALL_HEADER_SIZE>(message.data(), CALL_HEADER_SIZE));
    std::vector<uint8_t> window;
    for (int i = 0; i < BENCH_THROUGHPUT_WINDOW; ++i)
        window.insert(window.end(), message.begin(), message.end());
    TreeUsage before = treeUsage(server.pid);
    Clock::time_point start = Clock::now();
    std::vector<uint8_t> echo;
    int sent = BENCH_THROUGHPUT_WINDOW;
    int received = 0;
    bool going = call.sendRaw(window.data(), window.size());
    while (going && received < BENCH_THROUGHPUT_MESSAGES && call.receive(echo)) {
        ++received;
        if (sent < BENCH_THROUGHPUT_MESSAGES) {
            going = call.sendRaw(message.data(), message.size());
            ++sent;
        }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = cpuPerMessage(server, before, received);
    double megabytes = double(received) * double(message.size()) / 1e6;
    std::printf(
        "%-7s throughput, 1400-byte messages, window %d, one call: %.1f MB/s (%d messages in %.2f s), "
        "server CPU %.1f us per message\n",
        server.name, BENCH_THROUGHPUT_WINDOW, megabytes / seconds, received, seconds, cpu);
}

void benchConcurrent(const BenchServer& server)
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
            bool opened = call.open(server.port, server.answered);
            ++ready;
            while (!go.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    TreeUsage before = treeUsage(server.pid);
    Clock::time_point start = Clock::now();
    end = start + BENCH_CONCURRENT_TIME;
    go.store(true);
    while (Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Sampled while every call is still open: socat's per-call processes end with their calls.
    double cpu = cpuPerMessage(server, before, echoes.load());
    for (std::thread& thread : threads)
        thread.join();
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const std::vector<double>& call : times)
        all.insert(all.end(), call.begin(), call.end());
    std::printf("%-7s %d concurrent calls, 100-byte messages, window 1: %.0f messages/s, p50 RTT %.1f us, "
                "p99 RTT %.1f us, %d calls failed, server CPU %.1f us per message\n",
        server.name, BENCH_CALLS, double(echoes.load()) / seconds, percentile(all, 0.5),
        percentile(all, 0.99), failed.load(), cpu);
}

// 1,000 calls that send nothing after their call was answered, held open for 20 s.
void benchIdle(const BenchServer& server)
{
    TreeUsage empty = treeUsage(server.pid);
    std::vector<std::unique_ptr<BenchCall>> calls;
    for (int i = 0; i < BENCH_IDLE_CALLS; ++i) {
        auto call = std::make_unique<BenchCall>();
        if (!call->open(server.port, server.answered))
            break;
        calls.push_back(std::move(call));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));   // let the calls settle
    TreeUsage before = treeUsage(server.pid);
    Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(BENCH_IDLE_TIME);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    TreeUsage after = treeUsage(server.pid);
    double perCall = calls.empty() ? 0 : (after.residentKiB - empty.residentKiB) / double(calls.size());
    std::printf("%-7s %zu idle calls held %.0f s: %.4f cores, %.0f KiB resident per call\n", server.name,
        calls.size(), seconds, (after.cpuSeconds - before.cpuSeconds) / seconds, perCall);
}

// Runs the workloads named on the command line ("rtt", "throughput", "concurrent", "idle"), or all.
void benchAll(const std::vector<std::string>& only, const BenchServer& server)
{
    auto wanted = [&](const char* workload) {
        return only.empty() || std::find(only.begin(), only.end(), workload) != only.end();
    };
    if (wanted("rtt"))
        benchRoundTrips(server);
    if (wanted("throughput"))
        benchThroughput(server);
    if (wanted("concurrent"))
        benchConcurrent(server);
    if (wanted("idle"))
        benchIdle(server);
}

// The floor: one thread, one epoll set, every connection's bytes written back as they arrive
// (what the socket does not take at once is kept and sent when it has room again).
int epollEchoServe(uint16_t port)
{
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listener, 256) != 0)
        return 1;
    int poller = epoll_create1(0);
    epoll_event listening { EPOLLIN, { .fd = listener } };
    epoll_ctl(poller, EPOLL_CTL_ADD, listener, &listening);
    std::map<int, std::vector<uint8_t>> pending;
    std::vector<uint8_t> buffer(65536);
    epoll_event events[64];
    ChildProcess::Say("listening");
    while (true) {
        int ready = epoll_wait(poller, events, 64, -1);
        for (int i = 0; i < ready; ++i) {
            int fd = events[i].data.fd;
            if (fd == listener) {
                int accepted;
                while ((accepted = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                    setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                    epoll_event reading { EPOLLIN, { .fd = accepted } };
                    epoll_ctl(poller, EPOLL_CTL_ADD, accepted, &reading);
                }
                continue;
            }
            std::vector<uint8_t>& out = pending[fd];
            bool closed = false;
            while (out.empty()) {
                ssize_t received = recv(fd, buffer.data(), buffer.size(), 0);
                if (received <= 0) {
                    closed = received == 0 || errno != EAGAIN;
                    break;
                }
                ssize_t sent = send(fd, buffer.data(), size_t(received), MSG_NOSIGNAL);
                if (sent < 0)
                    sent = errno == EAGAIN ? 0 : -1;
                if (sent < 0) {
                    closed = true;
                    break;
                }
                out.assign(buffer.begin() + sent, buffer.begin() + received);
            }
            if (!closed && !out.empty()) {
                ssize_t sent = send(fd, out.data(), out.size(), MSG_NOSIGNAL);
                if (sent > 0)
                    out.erase(out.begin(), out.begin() + sent);
                closed = sent < 0 && errno != EAGAIN;
            }
            if (closed) {
                close(fd);
                pending.erase(fd);
                continue;
            }
            // Wait for room while output is held back, otherwise for more input.
            epoll_event next { uint32_t(out.empty() ? EPOLLIN : EPOLLOUT), { .fd = fd } };
            epoll_ctl(poller, EPOLL_CTL_MOD, fd, &next);
        }
    }
}

}

int main(int argc, char** argv)
{
    std::vector<std::string> only(argv + 1, argv + argc);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A thousand idle calls need more descriptors than the usual soft limit, here and in the servers.
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::string why;
    if (!EnterPrivateNetwork(why)) {
        std::fprintf(stderr, "echo_bench: no network namespace of its own (%s)\n", why.c_str());
        return 1;
    }
    ChildProcess epollEcho;
    if (!epollEcho.startFunction([] { return epollEchoServe(BENCH_EPOLL_PORT); })
        || !epollEcho.waitForLine("listening", 5000)) {
        std::fprintf(stderr, "echo_bench: cannot start the epoll echo\n");
        return 1;
    }
    // VLECHO names another build of the server to measure (a sanitizer build, say).
    const char* program = std::getenv("VLECHO");
    ChildProcess echoServer;
    if (!echoServer.start({ program ? program : VLECHO_PATH })) {
        std::fprintf(stderr, "echo_bench: cannot start vlecho\n");
        return 1;
    }
    benchAll(only, { "vlecho", BENCH_ECHO_PORT, true, echoServer.pid() });
    echoServer.signal(SIGKILL);

    ChildProcess socat;
    if (!socat.start({ "socat",
            "TCP-LISTEN:" + std::to_string(BENCH_SOCAT_PORT) + ",reuseaddr,fork,backlog=256", "EXEC:cat" })) {
        std::printf("socat   not found; install it (scripts/packages/echo.list) for the reference figures\n");
    } else {
        benchAll(only, { "socat", BENCH_SOCAT_PORT, false, socat.pid() });
        socat.signal(SIGKILL);
    }
    benchAll(only, { "epoll", BENCH_EPOLL_PORT, false, epollEcho.pid() });
    return 0;
}
