// talk_bench: the talk server beside a reference relay (Debian's IRC server, ngircd) on the same
// workloads, each server alone in this process's network namespace: a login storm, fan-out
// throughput, fan-out latency, and the cost of idle clients. Prints one line per figure.
#include "ChildProcess.h"
#include "PrivateNetwork.h"
#include "TalkWire.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock has no fixed epoch, so these values are comparable only on this machine. That
// suffices here, because sender and receivers are the same process.
int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// A chat as both protocols carry it: who sent it, its number and when.
struct Chat {
    int sender = 0;
    // Numbered per sender from 1 in the throughput run, and across the whole room from 0 in the
    // latency run, where it indexes the table of pending chats.
    int64_t sequence = 0;
    int64_t sentUs = 0;
};

// One protocol's side of a client: how to log in, chat and read what arrives.
class Protocol {
public:
    virtual ~Protocol() = default;
    virtual const char* name() const = 0;
    virtual uint16_t port() const = 0;
    virtual std::string login(int index) = 0;
    virtual std::string chat(const Chat& chat) = 0;
    virtual std::string keepAlive() = 0;
    // Consumes complete messages from the buffer: sets loggedIn, collects chats, queues answers.
    virtual void receive(std::string& buffer, bool& loggedIn, std::vector<Chat>& chats, std::string& answers)
        = 0;
};

// Both protocols carry a chat as the same plain text, such as "3 17 5000000" for sender 3,
// sequence 17, sent at 5,000,000 us. parseChatText reads it back, so the order of the fields must
// match there.
std::string chatText(const Chat& chat)
{
    return std::to_string(chat.sender) + " " + std::to_string(chat.sequence) + " "
        + std::to_string(chat.sentUs);
}

// True only when all three numbers were read. After a failure the chat may be partly filled, so
// callers use it only on true. Text after the third number is ignored.
bool parseChatText(const std::string& text, Chat& chat)
{
    std::istringstream in(text);
    return static_cast<bool>(in >> chat.sender >> chat.sequence >> chat.sentUs);
}

class TalkProtocol : public Protocol {
public:
    const char* name() const override { return "vltalk"; }
    uint16_t port() const override { return CLIENT_PORT; }
    std::string login(int index) override
    {
        LoginRecord login {};
        TalkSetField(login.name, "c" + std::to_string(index));
        // The packet is built first with a zeroed payload of the right length, then the record is
        // encoded over that payload in place, just past the header.
        std::string bytes = packet(TP_LOGIN, std::string(LOGIN_RECORD_SIZE, '\0'));
        TalkEncodeLogin(login,
            std::span<uint8_t, LOGIN_RECORD_SIZE>(
                reinterpret_cast<uint8_t*>(bytes.data()) + TALK_HEADER_SIZE, LOGIN_RECORD_SIZE));
        // The explicit length 3 is needed: the bytes contain NULs, and a plain literal would end
        // at the first one.
        return bytes + packet(TP_HELLO, std::string("\3\0\0", 3));   // answered once the login is through
    }
    // The terminating NUL is part of the payload and counted in the header's length.
    std::string chat(const Chat& chat) override { return packet(TP_CHAT, chatText(chat) + '\0'); }
    std::string keepAlive() override { return packet(TP_STATUS, std::string(2, '\0')); }
    // Works through as many whole packets as the buffer holds and leaves a partial one for the
    // next call, since TCP may split or join packets anywhere. This protocol queues no answers, so
    // that parameter stays unnamed.
    void receive(std::string& buffer, bool& loggedIn, std::vector<Chat>& chats, std::string&) override
    {
        size_t position = 0;
        // position never passes the buffer's end, so the unsigned subtraction can't wrap.
        while (buffer.size() - position >= TALK_HEADER_SIZE) {
            const WireHeader header = WireDecodeHeader(std::span<const uint8_t, TALK_HEADER_SIZE>(
                reinterpret_cast<const uint8_t*>(buffer.data()) + position, TALK_HEADER_SIZE));
            if (buffer.size() - position < TALK_HEADER_SIZE + header.length)
                break;
            // Copied out before the buffer is trimmed. Passing c_str() to the parser below cuts
            // the text at its first NUL.
            const std::string payload = buffer.substr(position + TALK_HEADER_SIZE, header.length);
            position += TALK_HEADER_SIZE + header.length;
            Chat chat;
            if (header.type == TP_VERSION_OK)
                loggedIn = true;
            else if (header.type == TP_CHAT && parseChatText(payload.c_str(), chat))
                chats.push_back(chat);
        }
        // Erased once after the loop rather than packet by packet, which would move the remaining
        // bytes each time.
        buffer.erase(0, position);
    }

private:
    // The length in the header covers the payload only. receive relies on that when it adds
    // TALK_HEADER_SIZE to find the next packet.
    static std::string packet(uint8_t type, const std::string& payload)
    {
        std::string bytes(TALK_HEADER_SIZE, '\0');
        WireEncodeHeader({ type, 0, static_cast<uint32_t>(payload.size()) },
            std::span<uint8_t, TALK_HEADER_SIZE>(reinterpret_cast<uint8_t*>(bytes.data()), TALK_HEADER_SIZE));
        return bytes + payload;
    }
};

class IrcProtocol : public Protocol {
public:
    const char* name() const override { return "ngircd"; }
    uint16_t port() const override { return 6667; }
    std::string login(int index) override
    {
        const std::string nick = "c" + std::to_string(index);
        // All three commands go out together, without waiting for replies. The login counts as
        // complete when the reply to the JOIN has ended.
        return "NICK " + nick + "\r\nUSER " + nick + " 0 * :bench\r\nJOIN #room\r\n";
    }
    std::string chat(const Chat& chat) override { return "PRIVMSG #room :" + chatText(chat) + "\r\n"; }
    std::string keepAlive() override { return "PING :bench\r\n"; }
    void receive(std::string& buffer, bool& loggedIn, std::vector<Chat>& chats, std::string& answers) override
    {
        size_t position = 0;
        size_t end;
        // Only lines ended by CR LF are handled. An unfinished line stays in the buffer for the
        // next call.
        while ((end = buffer.find("\r\n", position)) != std::string::npos) {
            const std::string line = buffer.substr(position, end - position);
            position = end + 2;
            // A PING from the server comes without a prefix, and its argument is sent back
            // unchanged: "PING :x" is answered by "PONG :x".
            if (line.rfind("PING ", 0) == 0) {
                answers += "PONG " + line.substr(5) + "\r\n";
                continue;
            }
            const size_t command = line.find(' ');
            if (command == std::string::npos)
                continue;
            // Drops the prefix naming the source. From ":c3!u@h PRIVMSG #room :3 17 500" this
            // leaves "PRIVMSG #room :3 17 500", and the text after " :" is "3 17 500", ready for
            // parseChatText.
            const std::string rest = line.substr(command + 1);
            if (rest.rfind("366 ", 0) == 0)   // end of the names list: the join is complete
                loggedIn = true;
            const size_t text = rest.find(" :");
            Chat chat;
            if (rest.rfind("PRIVMSG ", 0) == 0 && text != std::string::npos
                && parseChatText(rest.substr(text + 2), chat))
                chats.push_back(chat);
        }
        buffer.erase(0, position);
    }
};

struct Client {
    int socket = -1;
    // Bytes received but not yet forming a whole message; the protocol's receive trims it.
    std::string in;
    // Bytes the socket has not accepted yet. As long as it isn't empty, serve also polls the
    // socket for writing.
    std::string out;
    bool loggedIn = false;
    bool wantsLogin = false;
};

// Many clients of one protocol, served by one poll loop.
class Crowd {
public:
    explicit Crowd(Protocol& protocol)
        : m_protocol(protocol)
    {
    }
    ~Crowd()
    {
        for (Client& client : m_clients)
            ::close(client.socket);
    }
    // Adds count clients without waiting for any of them: the sockets are non-blocking, so
    // connections and logins finish later, inside serve. False means a connect failed at once;
    // clients added before that stay in the crowd.
    bool connect(int count)
    {
        for (int i = 0; i < count; ++i) {
            Client client;
            client.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            // Each client from a loopback address of its own, as people on their own machines.
            const int index = static_cast<int>(m_clients.size());
            sockaddr_in local {};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr
                = htonl(0x7f000000u | static_cast<uint32_t>((index / 250) << 8 | (index % 250 + 1)));
            bind(client.socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
            sockaddr_in server {};
            server.sin_family = AF_INET;
            server.sin_port = htons(m_protocol.port());
            server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // EINPROGRESS is the normal outcome for a non-blocking connect: the connection
            // completes in the background.
            if (::connect(client.socket, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0
                && errno != EINPROGRESS)
                return false;
            // Turns off Nagle's algorithm, which could otherwise hold back small chats and show up
            // as latency.
            const int noDelay = 1;
            setsockopt(client.socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            // Only queued here. serve sends it once poll reports the socket writable, that is,
            // when the connection stands.
            client.out = m_protocol.login(index);
            m_clients.push_back(std::move(client));
        }
        return true;
    }
    size_t loggedIn() const
    {
        return static_cast<size_t>(
            std::count_if(m_clients.begin(), m_clients.end(), [](const Client& c) { return c.loggedIn; }));
    }
    // Serves every socket for up to timeoutMs; each chat received is handed to onChat.
    template <typename OnChat> void serve(int timeoutMs, OnChat onChat)
    {
        // Entry i belongs to client i throughout the pass. The vector is a member so that its
        // memory is reused from one call to the next.
        m_entries.resize(m_clients.size());
        // POLLOUT is asked for only while bytes wait. An idle socket is nearly always writable, so
        // asking every time would make poll return at once and the loop spin.
        for (size_t i = 0; i < m_clients.size(); ++i)
            m_entries[i] = pollfd { m_clients[i].socket,
                static_cast<short>(POLLIN | (m_clients[i].out.empty() ? 0 : POLLOUT)), 0 };
        if (poll(m_entries.data(), m_entries.size(), timeoutMs) <= 0)
            return;
        // One time stamp serves for the whole pass, taken right after poll returns, so the work on
        // earlier clients isn't added to the receipt times of later ones.
        const int64_t now = nowUs();
        for (size_t i = 0; i < m_clients.size(); ++i) {
            Client& client = m_clients[i];
            if (m_entries[i].revents & POLLOUT)
                flush(client);
            if (!(m_entries[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            // One read per client and pass, so a busy socket can't starve the others. Whatever
            // doesn't fit stays in the kernel, and the next poll reports it again.
            char chunk[65536];
            const ssize_t count = ::recv(client.socket, chunk, sizeof chunk, 0);
            if (count <= 0)
                continue;
            client.in.append(chunk, static_cast<size_t>(count));
            // receive appends, so the list is emptied for each client. onChat must not call serve,
            // which would change this list while it is being walked.
            m_chats.clear();
            std::string answers;
            m_protocol.receive(client.in, client.loggedIn, m_chats, answers);
            if (!answers.empty())
                send(i, answers);
            for (const Chat& chat : m_chats)
                onChat(i, chat, now);
        }
    }
    // New bytes go behind those still waiting, which keeps messages whole and in order. What the
    // socket doesn't take now is left for serve.
    void send(size_t index, const std::string& bytes)
    {
        m_clients[index].out += bytes;
        flush(m_clients[index]);
    }
    size_t size() const { return m_clients.size(); }
    Protocol& protocol() { return m_protocol; }

private:
    static void flush(Client& client)
    {
        while (!client.out.empty()) {
            // MSG_NOSIGNAL turns a closed connection into an error return instead of a SIGPIPE
            // that would end the benchmark. A full socket buffer also returns here, with the rest
            // kept in out.
            const ssize_t count = ::send(client.socket, client.out.data(), client.out.size(), MSG_NOSIGNAL);
            if (count <= 0)
                return;
            client.out.erase(0, static_cast<size_t>(count));
        }
    }
    // Held by reference, so the protocol must outlive the crowd. It keeps no state per client,
    // which is why one object can serve them all.
    Protocol& m_protocol;
    std::vector<Client> m_clients;
    std::vector<pollfd> m_entries;
    std::vector<Chat> m_chats;
};

struct ServerUsage {
    double cpuSeconds = 0;
    long rssKiB = 0;
    long peakRssKiB = 0;
};

// Reads the processor time and memory of one process from /proc. The process must still be running
// when this is called.
ServerUsage usageOf(pid_t pid)
{
    ServerUsage usage;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself contain spaces or
    // parentheses. Starting two characters past the last ')' lands on field 3, which is why the
    // count below begins at 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        // Fields 14 and 15 are the user and system time, in clock ticks. At 100 ticks a second, a
        // sum of 250 is 2.5 s.
        if (i == 14 || i == 15)
            ticks += std::stol(field);
    }
    usage.cpuSeconds = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The value follows as blanks, digits and a unit. stol skips the blanks and stops at the
        // unit, leaving the number of KiB.
        if (line.rfind("VmRSS:", 0) == 0)
            usage.rssKiB = std::stol(line.substr(6));
        if (line.rfind("VmHWM:", 0) == 0)
            usage.peakRssKiB = std::stol(line.substr(6));
    }
    return usage;
}

// Probes by connecting until something accepts: 200 attempts with 25 ms between them, so about 5 s
// before it gives up. Each attempt uses a fresh socket, since one whose connect failed isn't
// reliably reusable.
bool waitForPort(uint16_t port)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in server {};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool up = ::connect(probe, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
        ::close(probe);
        if (up)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// The server under test as a child process of the benchmark.
std::unique_ptr<ChildProcess> startServer(Protocol& protocol, const std::string& scratch)
{
    auto server = std::make_unique<ChildProcess>();
    bool started;
    if (std::string(protocol.name()) == "vltalk") {
        started = server->start({ VLTALK_PATH });
    } else {
        const std::string config = scratch + "/ngircd.conf";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the server starts. The zeros lift ngircd's limits on connections and joins and
        // its penalty delays, which would otherwise shape the figures.
        std::ofstream(config)
            << "[Global]\nName = bench.local\nInfo = bench\nListen = 127.0.0.1\nPorts = 6667\n"
               "MotdPhrase = bench\n[Limits]\nMaxConnections = 0\nMaxConnectionsIP = 0\n"
               "MaxJoins = 0\nMaxPenaltyTime = 0\nMaxNickLength = 30\nPingTimeout = 600\n"
               "PongTimeout = 600\n[Options]\nPAM = no\nIdent = no\nDNS = no\n";
        // With -n the server stays in the foreground, so the child's pid is the server's own, as
        // usageOf and stopServer require.
        started = server->start({ "/usr/sbin/ngircd", "-n", "-f", config });
    }
    if (!started || !waitForPort(protocol.port())) {
        std::fprintf(stderr, "%s did not start\n", protocol.name());
        return nullptr;
    }
    return server;
}

void stopServer(std::unique_ptr<ChildProcess>& server)
{
    // Asks for an orderly end first and kills only after 10 s. The old server has to be gone
    // before the next run: the ports are fixed, and waitForPort would take any listener for the
    // new server.
    server->signal(SIGTERM);
    if (!server->wait(10000)) {
        server->signal(SIGKILL);
        server->wait(5000);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Logs count clients in, keeping at most 4 logins under way at once (a connection storm beyond a
// listener's backlog measures only the peers' SYN retry schedule); the seconds until the last is
// in, or a negative number on time-out.
double logInAll(Crowd& crowd, int count, int timeoutMs = 60000)
{
    constexpr size_t UNDER_WAY = 4;
    const auto started = Clock::now();
    while (crowd.loggedIn() < static_cast<size_t>(count)) {
        // With 10 of 1000 in, wanted is 14: if 12 clients exist, two more are connected. Towards
        // the end the minimum stops it at count.
        const size_t wanted = std::min(static_cast<size_t>(count), crowd.loggedIn() + UNDER_WAY);
        if (crowd.size() < wanted && !crowd.connect(static_cast<int>(wanted - crowd.size()))) {
            std::fprintf(stderr, "connect failed: %s\n", std::strerror(errno));
            return -1;
        }
        if (Clock::now() - started > std::chrono::milliseconds(timeoutMs)) {
            std::fprintf(stderr, "%s: only %zu of %d in\n", crowd.protocol().name(), crowd.loggedIn(), count);
            return -1;
        }
        // This is what moves the logins forward. Chats arriving meanwhile are dropped.
        crowd.serve(5, [](size_t, const Chat&, int64_t) {});
    }
    return std::chrono::duration<double>(Clock::now() - started).count();
}

void loginStorm(Protocol& protocol, const std::string& scratch)
{
    auto server = startServer(protocol, scratch);
    if (!server)
        return;
    {
        // The inner block ends the crowd, closing its sockets, before the server is told to stop.
        Crowd crowd(protocol);
        const double seconds = logInAll(crowd, 1000);
        std::printf("%-7s login storm: 1000 clients in after %.2f s\n", protocol.name(), seconds);
    }
    stopServer(server);
}

void fanOutThroughput(Protocol& protocol, const std::string& scratch)
{
    constexpr int CLIENTS = 100, SENDERS = 10, WINDOW = 32;
    constexpr int SECONDS = 5;
    auto server = startServer(protocol, scratch);
    if (!server)
        return;
    {
        Crowd crowd(protocol);
        if (logInAll(crowd, CLIENTS) < 0) {
            std::printf("%-7s fan-out throughput: login failed\n", protocol.name());
            stopServer(server);
            return;
        }
        crowd.serve(500, [](size_t, const Chat&, int64_t) {});
        // received[r][s]: chats of sender s that client r has had. A sender sends while every
        // other client is at most WINDOW chats behind it, so the room drains as fast as it can.
        std::vector<std::vector<int64_t>> received(CLIENTS, std::vector<int64_t>(SENDERS, 0));
        std::vector<int64_t> sent(SENDERS, 0);
        int64_t deliveries = 0;
        const auto started = Clock::now();
        while (Clock::now() - started < std::chrono::seconds(SECONDS)) {
            for (int s = 0; s < SENDERS; ++s) {
                // Starts at what s has sent and drops to the lowest count among the others. With
                // 40 sent and the slowest client at 12, 28 are under way, so four more go out and
                // the loop stops at 44.
                int64_t slowest = sent[s];
                for (int r = 0; r < CLIENTS; ++r) {
                    if (r != s)
                        slowest = std::min(slowest, received[r][s]);
                }
                while (sent[s] - slowest < WINDOW) {
                    crowd.send(static_cast<size_t>(s), protocol.chat(Chat { s, ++sent[s], nowUs() }));
                }
            }
            crowd.serve(5, [&](size_t r, const Chat& chat, int64_t) {
                if (chat.sender >= 0 && chat.sender < SENDERS) {
                    // Stores the sequence number rather than adding one, which works because a
                    // sender's chats arrive in order and are numbered from 1.
                    received[r][static_cast<size_t>(chat.sender)] = chat.sequence;
                    // Counts receipts, not chats: one chat that reaches all the others adds 99.
                    ++deliveries;
                }
            });
        }
        // Divides by the time really spent, as the last pass may run past the five seconds.
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        std::printf("%-7s fan-out throughput: %.0f deliveries/s (100 clients, 10 sending)\n", protocol.name(),
            static_cast<double>(deliveries) / seconds);
    }
    stopServer(server);
}

void fanOutLatency(Protocol& protocol, const std::string& scratch)
{
    constexpr int CLIENTS = 100;
    constexpr int ROUNDS = 5;   // every client chats once per 2 s round
    auto server = startServer(protocol, scratch);
    if (!server)
        return;
    {
        Crowd crowd(protocol);
        if (logInAll(crowd, CLIENTS) < 0) {
            std::printf("%-7s fan-out latency: login failed\n", protocol.name());
            stopServer(server);
            return;
        }
        crowd.serve(500, [](size_t, const Chat&, int64_t) {});
        // For each chat: receipts still missing and the time of the last one.
        struct Pending {
            int64_t sentUs;
            int missing;
            int64_t lastUs;
        };
        // A chat's sequence number is its index here. CLIENTS - 1 receipts are expected, as the
        // sender is not counted among its own listeners.
        std::vector<Pending> chats(CLIENTS * ROUNDS, Pending { 0, CLIENTS - 1, 0 });
        // The first chat is due 100 ms from now, so the schedule doesn't begin already late.
        const int64_t start = nowUs() + 100000;
        int next = 0;
        while (true) {
            const int64_t now = nowUs();
            // Client i sends its chat of round k at start + k * 2 s + i * 20 ms.
            while (next < CLIENTS * ROUNDS) {
                const int round = next / CLIENTS, client = next % CLIENTS;
                // For next = 237 the round is 2 and the client 37, so the chat is due 4 s + 0.74 s
                // after start. Spacing of 20 ms spreads 100 clients evenly over the 2 s round.
                const int64_t due = start + round * 2000000LL + client * 20000LL;
                if (due > now)
                    break;
                // The real time of sending, not the due time. If the loop falls behind, the
                // overdue chats go out one after another and are each measured from their own
                // sending.
                chats[static_cast<size_t>(next)].sentUs = nowUs();
                crowd.send(static_cast<size_t>(client),
                    protocol.chat(Chat { client, next, chats[static_cast<size_t>(next)].sentUs }));
                ++next;
            }
            // Waits no more than 1 ms, so that the next due chat isn't held up by a quiet network.
            crowd.serve(1, [&](size_t, const Chat& chat, int64_t at) {
                // The number came over the wire and is about to be used as an index, so it is
                // checked against the table first.
                if (chat.sequence < 0 || chat.sequence >= CLIENTS * ROUNDS)
                    return;
                Pending& pending = chats[static_cast<size_t>(chat.sequence)];
                --pending.missing;
                pending.lastUs = std::max(pending.lastUs, at);
            });
            if (next == CLIENTS * ROUNDS
                && std::all_of(chats.begin(), chats.end(), [](const Pending& p) { return p.missing <= 0; }))
                break;
            // Gives up 20 s after start: 10 s of rounds and 10 s more for stragglers. Chats still
            // short of receipts are then left out of the percentiles, and the printed count shows
            // how many were complete.
            if (now - start > (ROUNDS * 2 + 10) * 1000000LL)
                break;
        }
        std::vector<double> latencies;
        for (const Pending& pending : chats) {
            if (pending.missing <= 0)
                latencies.push_back(static_cast<double>(pending.lastUs - pending.sentUs) / 1000.0);
        }
        std::sort(latencies.begin(), latencies.end());
        if (latencies.empty()) {
            std::printf("%-7s fan-out latency: nothing arrived\n", protocol.name());
        } else {
            // With all 500 chats complete, the sorted list is read at index 250 for p50 and 495
            // for p99.
            std::printf("%-7s fan-out latency: p50 %.2f ms, p99 %.2f ms to the last of 99 receipts (%zu of "
                        "%d chats)\n",
                protocol.name(), latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100],
                latencies.size(), CLIENTS * ROUNDS);
        }
    }
    stopServer(server);
}

void idleClients(Protocol& protocol, const std::string& scratch)
{
    constexpr int CLIENTS = 1000, SECONDS = 20;
    auto server = startServer(protocol, scratch);
    if (!server)
        return;
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Taken before the first client connects: the memory in use here is subtracted later to
        // give the cost per client.
        const ServerUsage empty = usageOf(server->pid());
        Crowd crowd(protocol);
        // A server that does not take them all is measured with those it took.
        logInAll(crowd, CLIENTS);
        const long present = static_cast<long>(crowd.loggedIn());
        // Let the login traffic drain before the idle time is measured.
        for (int i = 0; i < 40; ++i)
            crowd.serve(50, [](size_t, const Chat&, int64_t) {});
        const ServerUsage before = usageOf(server->pid());
        const auto started = Clock::now();
        // The first round of keep-alives goes out at once and the next after 10 s.
        auto nextKeepAlive = started;
        while (Clock::now() - started < std::chrono::seconds(SECONDS)) {
            if (Clock::now() >= nextKeepAlive) {   // every client says it is there every 10 s
                for (size_t i = 0; i < crowd.size(); ++i)
                    crowd.send(i, protocol.keepAlive());
                // Advances from the planned time, not from now, so a slow round doesn't push the
                // later ones back.
                nextKeepAlive += std::chrono::seconds(10);
            }
            crowd.serve(100, [](size_t, const Chat&, int64_t) {});
        }
        // The processor time is the difference to before: 0.5 s over 20 s is 0.025 cores. Memory
        // is compared with empty instead, so 20,000 KiB more with 1000 clients is 20 KiB each. The
        // peak covers the server's whole life, logins included.
        const ServerUsage after = usageOf(server->pid());
        std::printf("%-7s idle clients: %ld in, %.3f CPU s over %d s (%.4f cores), RSS %ld KiB (%.2f KiB per "
                    "client over the empty server's %ld KiB), peak %ld KiB\n",
            protocol.name(), present, after.cpuSeconds - before.cpuSeconds, SECONDS,
            (after.cpuSeconds - before.cpuSeconds) / SECONDS, after.rssKiB,
            static_cast<double>(after.rssKiB - empty.rssKiB) / static_cast<double>(std::max(present, 1L)),
            empty.rssKiB, after.peakRssKiB);
    }
    stopServer(server);
}

}   // namespace

int main(int argc, char** argv)
{
    std::string why;
    // Has to come before any socket is opened or server started, because a child process inherits
    // the network namespace and both ends must share one loopback.
    if (!EnterPrivateNetwork(why)) {
        std::fprintf(stderr, "talk_bench: %s\n", why.c_str());
        return 1;
    }
    // Raises the soft limit on open files to the hard one. The larger runs hold 1000 sockets in
    // this process, and the servers started later inherit the limit for their own end.
    rlimit files {};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    char pattern[] = "/tmp/vltalk-bench-XXXXXX";
    const std::string scratch = mkdtemp(pattern) ? pattern : "/tmp";

    // An optional argument picks one workload: storm, throughput, latency or idle. With none, all
    // four run for each protocol; a word that matches none of them runs nothing.
    const std::string only = argc > 1 ? argv[1] : "";
    TalkProtocol talk;
    IrcProtocol irc;
    std::vector<Protocol*> protocols = { &talk };
    if (access("/usr/sbin/ngircd", X_OK) == 0)
        protocols.push_back(&irc);
    else
        std::printf("ngircd is not installed: the reference figures are left out\n");
    for (Protocol* protocol : protocols) {
        if (only.empty() || only == "storm")
            loginStorm(*protocol, scratch);
        if (only.empty() || only == "throughput")
            fanOutThroughput(*protocol, scratch);
        if (only.empty() || only == "latency")
            fanOutLatency(*protocol, scratch);
        if (only.empty() || only == "idle")
            idleClients(*protocol, scratch);
    }
    std::filesystem::remove_all(scratch);
    return 0;
}
