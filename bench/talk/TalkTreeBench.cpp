// talk_tree_bench: three talk servers in a chain (A <- B <- C), each in a network namespace of its
// own joined to the next by a veth pair, with 100 clients on every server: how long a burst of
// logins takes to reach the other servers' clients, and the latency of chat fanned out across the
// whole tree. Prints one line per figure.
#include "ChildProcess.h"
#include "NamespaceTree.h"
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
#include <map>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// SERVER_NAMES here and letters and order in main() are sized by this count and filled by hand,
// and the printed chain text spells out three servers, so a change here has to be carried to all
// of them.
constexpr size_t SERVERS = 3;
constexpr int CLIENTS_PER_SERVER = 100;
const char* const SERVER_NAMES[SERVERS] = { "A", "B", "C" };

// The steady clock never jumps with the wall clock. Sender and recipients all live in this one
// process, so the difference between two of these readings is a valid latency.
int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// The length in the header counts the payload alone, which is why readFrom() adds TALK_HEADER_SIZE
// when it works out where a packet ends.
std::string packet(uint8_t type, const std::string& payload)
{
    std::string bytes(TALK_HEADER_SIZE, '\0');
    WireEncodeHeader({ type, 0, static_cast<uint32_t>(payload.size()) },
        std::span<uint8_t, TALK_HEADER_SIZE>(reinterpret_cast<uint8_t*>(bytes.data()), TALK_HEADER_SIZE));
    return bytes + payload;
}

// Every field but the name stays zero from the value initialisation.
std::string loginPacket(const std::string& name)
{
    LoginRecord login {};
    TalkSetField(login.name, name);
    std::string payload(LOGIN_RECORD_SIZE, '\0');
    TalkEncodeLogin(login,
        std::span<uint8_t, LOGIN_RECORD_SIZE>(reinterpret_cast<uint8_t*>(payload.data()), LOGIN_RECORD_SIZE));
    return packet(TP_LOGIN, payload);
}

// One simulated user. Other methods only append to out; pump() does the sending, and readFrom()
// turns what arrives into the flags and counters. The struct has no destructor, so moving it
// within the vector closes nothing: ~Bench() closes the sockets.
struct Client {
    int socket = -1;
    size_t server = 0;
    // Bytes received that do not yet form a whole packet; the next read continues from them.
    std::string in;
    // Bytes queued but not yet taken by the socket. While this is non-empty, pump() polls the
    // socket for writing.
    std::string out;
    std::string name;
    bool accepted = false;        // its hello has been answered: the server has registered it
    std::map<char, int> joined;   // login reports received, by the first letter of the name
    int64_t lastStatusUs = 0;
};

// A chat in flight: when it left and when each recipient had it.
struct ChatTrack {
    size_t origin = 0;
    int64_t sentUs = 0;
    // Counts arrivals, not distinct recipients; the chat counts as complete once this reaches the
    // number of clients less one.
    int received = 0;
    // Overwritten at each arrival, so in the end it holds the time of the last one.
    int64_t lastUs = 0;
};

// Owns the namespaces, the servers and the clients, and drives all client traffic from a single
// thread. startServers() must succeed before any client is added, and stopServers() ends the run.
// Between those, bytes move only inside pump(): logIn() and chat sending merely queue data, and
// replies are noticed only while some pump() call is running.
class Bench {
public:
    ~Bench()
    {
        for (Client& client : m_clients)
            ::close(client.socket);
    }

    bool startServers()
    {
        // Join k - 1 links server k - 1 to server k, so three servers give the pairs (0,1) and
        // (1,2).
        for (size_t k = 1; k < SERVERS; ++k)
            m_joins.emplace_back(k - 1, k);
        std::string why;
        if (!m_tree.build(SERVERS, m_joins, why)) {
            std::fprintf(stderr, "namespaces: %s\n", why.c_str());
            return false;
        }
        char pattern[] = "/tmp/vltalk-tree-bench-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        m_scratch = pattern;
        // The servers start strictly in order: each one connects to its predecessor as uplink, so
        // that predecessor must be listening already.
        for (size_t k = 0; k < SERVERS; ++k) {
            m_servers.push_back(std::make_unique<ChildProcess>());
            const std::string uplink = k == 0 ? "" : NamespaceTree::JoinAddress(k - 1, 0);
            const std::string directory = m_scratch;
            bool started = false;
            m_tree.inside(k, [&] {
                started = m_servers[k]->startFunction([&] {
                    if (chdir(directory.c_str()) != 0)
                        return 126;
                    unsetenv("DISPLAY");
                    // The list ends at the first null pointer. Server A has no uplink, so its
                    // argv[1] is made null and it gets no argument at all rather than an empty
                    // one.
                    char* argv[]
                        = { const_cast<char*>(VLTALK_PATH), const_cast<char*>(uplink.c_str()), nullptr };
                    if (uplink.empty())
                        argv[1] = nullptr;
                    execv(VLTALK_PATH, argv);
                    // Reached only when execv fails, since on success it does not return. 126 and
                    // 127 follow the shell's exit codes for a command that cannot be run or found.
                    return 127;
                });
            });
            if (!started || !waitListening(k))
                return false;
            // Listening is not enough for B and C: the link to the uplink must be up too, or early
            // logins would have no path across the tree.
            if (k > 0
                && !m_servers[k]->waitForLine("Successful version negotiation with uplink server.", 15000))
                return false;
        }
        return true;
    }

    // Waits until server k takes client connections.
    bool waitListening(size_t k)
    {
        // 500 attempts with 20 ms between them give a server about 10 seconds to start listening.
        for (int attempt = 0; attempt < 500; ++attempt) {
            bool connected = false;
            m_tree.inside(k, [&] {
                // The socket must be created inside the namespace, because a socket belongs to the
                // network namespace it was created in; there, loopback means server k.
                const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in server {};
                server.sin_family = AF_INET;
                server.sin_port = htons(CLIENT_PORT);
                server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                connected = ::connect(probe, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
                ::close(probe);
            });
            if (connected)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void dumpLogs()
    {
        for (size_t k = 0; k < m_servers.size(); ++k) {
            // Takes in output that is still waiting, so that lines() below includes the servers'
            // last words.
            while (m_servers[k]->readLine(0)) { }
            for (const std::string& line : m_servers[k]->lines())
                std::fprintf(stderr, "%s: %s\n", SERVER_NAMES[k], line.c_str());
        }
    }

    void stopServers()
    {
        // The scratch directory is the servers' working directory, so it is removed only after
        // each has been told to stop and waited for, up to 15 seconds apiece.
        for (auto& server : m_servers) {
            server->signal(SIGTERM);
            server->wait(15000);
        }
        std::filesystem::remove_all(m_scratch);
    }

    // Connects a client to server k and says hello; it logs in later (logIn).
    bool addClient(size_t k, const std::string& name)
    {
        Client client;
        client.server = k;
        m_tree.inside(k, [&] {
            // Only creation, bind and connect need the namespace; afterwards the descriptor works
            // from outside it. As the socket is non-blocking, connect returns before the
            // connection is made, and poll reports the socket writable once it is.
            client.socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in local {};
            local.sin_family = AF_INET;
            // Gives each client of a server a loopback address of its own: 127.0.(10 + k).(n % 250
            // + 1), where n is the number of clients so far. The 131st client overall, on server C
            // (k = 2, n = 130), gets 127.0.12.131. Addresses stay distinct as long as one server
            // has no more than 250 clients.
            local.sin_addr.s_addr
                = htonl(0x7f000000u | static_cast<uint32_t>((10 + k) << 8 | (m_clients.size() % 250 + 1)));
            bind(client.socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
            sockaddr_in server {};
            server.sin_family = AF_INET;
            server.sin_port = htons(CLIENT_PORT);
            server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(client.socket, reinterpret_cast<sockaddr*>(&server), sizeof server);
        });
        if (client.socket < 0)
            return false;
        const int noDelay = 1;
        setsockopt(client.socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        client.name = name;
        // The explicit length of 3 keeps the two zero bytes, which a plain C string would drop.
        // The hello waits in out until pump() finds the connection ready.
        client.out = packet(TP_HELLO, std::string("\3\0\0", 3));
        client.lastStatusUs = nowUs();
        m_clients.push_back(std::move(client));
        return true;
    }

    // Serves every client until done() or the time-out; false at the time-out.
    template <typename Done> bool pump(Done done, int timeoutMs)
    {
        // done() is tested before the deadline, so a condition that already holds returns true
        // without any polling or sending.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::vector<pollfd> entries;
        while (!done()) {
            if (Clock::now() >= deadline)
                return false;
            // Runs before the poll set is built, so that a status packet queued here is polled for
            // writing in the same round.
            keepAlive();
            entries.clear();
            // Entry i always belongs to m_clients[i], so no client may be added while this loop
            // runs. POLLOUT is asked for only when there is something to send; an idle socket is
            // nearly always writable and would make poll return at once, turning the wait into a
            // busy loop.
            for (const Client& client : m_clients)
                entries.push_back(
                    { client.socket, static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT)), 0 });
            // The 5 ms limit makes done() run regularly even when no traffic arrives, which
            // time-based conditions such as the chat pacing in main() depend on.
            if (poll(entries.data(), entries.size(), 5) <= 0)
                continue;
            for (size_t i = 0; i < entries.size(); ++i) {
                Client& client = m_clients[i];
                if (entries[i].revents & POLLOUT) {
                    // The socket may accept only part of the data; what is left stays at the front
                    // of out for the next round.
                    const ssize_t sent
                        = ::send(client.socket, client.out.data(), client.out.size(), MSG_NOSIGNAL);
                    if (sent > 0)
                        client.out.erase(0, static_cast<size_t>(sent));
                }
                // Hang-ups and errors also go through readFrom(), where recv reports them and the
                // loss is recorded.
                if (entries[i].revents & (POLLIN | POLLHUP | POLLERR))
                    readFrom(client);
            }
        }
        return true;
    }

    // Connects count clients to server k a few at a time (the listener's backlog is short) and
    // waits until the server has registered each.
    bool connectClients(size_t k, int count, char letter)
    {
        for (int i = 0; i < count; ++i) {
            if (!addClient(k, std::string(1, letter) + std::to_string(i)))
                return false;
            // The reference stays valid during the wait because pump() adds no clients. Waiting
            // here for each client keeps at most one new connection pending.
            Client& client = m_clients.back();
            if (!pump([&] { return client.accepted; }, 10000))
                return false;
        }
        return true;
    }

    // Queues the logins of all clients from index first on; they leave together in the next
    // pump().
    void logIn(size_t first)
    {
        for (size_t i = first; i < m_clients.size(); ++i)
            m_clients[i].out += loginPacket(m_clients[i].name);
    }

    std::vector<Client>& clients() { return m_clients; }
    std::map<int64_t, ChatTrack>& chats() { return m_chats; }
    bool lost() const { return m_lost; }

private:
    void keepAlive()
    {
        const int64_t now = nowUs();
        for (Client& client : m_clients) {
            // A status is due 5 seconds after the previous one, whatever else the client has sent
            // in between.
            if (now - client.lastStatusUs > 5000000) {
                client.out += packet(TP_STATUS, std::string(2, '\0'));
                client.lastStatusUs = now;
            }
        }
    }

    // TCP keeps no packet boundaries, so a read may end in mid-packet or hold several packets.
    // Whole ones are handled in turn and the remainder is kept in client.in.
    void readFrom(Client& client)
    {
        char chunk[65536];
        const ssize_t count = ::recv(client.socket, chunk, sizeof chunk, 0);
        if (count == 0 || (count < 0 && errno != EAGAIN)) {
            m_lost = true;
            return;
        }
        if (count < 0)
            return;
        client.in.append(chunk, static_cast<size_t>(count));
        // One time stamp serves every packet completed by this read.
        const int64_t now = nowUs();
        size_t position = 0;
        while (client.in.size() - position >= TALK_HEADER_SIZE) {
            const WireHeader header = WireDecodeHeader(std::span<const uint8_t, TALK_HEADER_SIZE>(
                reinterpret_cast<const uint8_t*>(client.in.data()) + position, TALK_HEADER_SIZE));
            if (client.in.size() - position < TALK_HEADER_SIZE + header.length)
                break;
            const char* payload = client.in.data() + position + TALK_HEADER_SIZE;
            if (header.type == TP_VERSION_OK)
                client.accepted = true;
            if (header.type == TP_LOGIN_REPORT && header.length > 0)
                ++client.joined[payload[0]];
            if (header.type == TP_CHAT) {
                // A chat text starts with its sequence number, as in "17 chat across the tree",
                // and strtoll stops at the space. Numbering starts at 1, so text without a number
                // gives 0 and matches no track.
                const int64_t sequence = std::strtoll(payload, nullptr, 10);
                const auto it = m_chats.find(sequence);
                if (it != m_chats.end()) {
                    ++it->second.received;
                    it->second.lastUs = now;
                }
            }
            position += TALK_HEADER_SIZE + header.length;
        }
        // Erased once after the loop, since payload points into this buffer and erasing per packet
        // would shift the rest each time.
        client.in.erase(0, position);
    }

    // Declared first and so destroyed last, after the server processes that run in its namespaces.
    NamespaceTree m_tree;
    std::vector<std::pair<size_t, size_t>> m_joins;
    std::vector<std::unique_ptr<ChildProcess>> m_servers;
    std::string m_scratch;
    std::vector<Client> m_clients;
    // A map keeps references to its elements valid as others are inserted; main() holds one while
    // it pumps.
    std::map<int64_t, ChatTrack> m_chats;
    // Set when any connection ends or fails, and never cleared.
    bool m_lost = false;
};

// Sorts its own copy and picks by rank: for 1000 values, 0.5 takes index 500 and 0.99 index 990.
// The clamp keeps a fraction of 1 inside the array, and an empty set gives 0.
double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(
        values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

}   // namespace

int main()
{
    Bench bench;
    if (!bench.startServers()) {
        std::fprintf(stderr, "talk_tree_bench: the chain of servers did not come up\n");
        return 1;
    }
    std::printf("talk tree: %zu servers in a chain (A <- B <- C), %d clients per server\n", SERVERS,
        CLIENTS_PER_SERVER);

    // Login propagation: the clients of one server, connected already, log in at once; the figure is the time
    // until every client already on the other servers has been told of all of them.
    const char letters[SERVERS] = { 'a', 'b', 'c' };
    // A, then C, then B. A's clients have nobody to watch them, so that round prints nothing and
    // its queued logins leave while C's clients connect. C's logins then cross two links to reach
    // A's 100 clients, and B's cross one link to reach the 200 on A and C.
    const size_t order[SERVERS] = { 0, 2, 1 };
    for (size_t server : order) {
        const size_t first = bench.clients().size();
        if (!bench.connectClients(server, CLIENTS_PER_SERVER, letters[server])) {
            std::fprintf(stderr, "talk_tree_bench: clients of %s were not accepted\n", SERVER_NAMES[server]);
            bench.stopServers();
            return 1;
        }
        // Taken before the logins are queued, so the figure includes the time to send them.
        const int64_t startUs = nowUs();
        bench.logIn(first);
        std::vector<size_t> watchers;
        for (size_t i = 0; i < first; ++i) {
            if (bench.clients()[i].server != server)
                watchers.push_back(i);
        }
        const char letter = letters[server];
        const bool done = bench.pump(
            [&] {
                for (size_t i : watchers) {
                    if (bench.clients()[i].joined[letter] < CLIENTS_PER_SERVER)
                        return false;
                }
                return true;
            },
            60000);
        if (!done || bench.lost()) {
            // The smallest count among the watchers shows how far the slowest one got.
            int least = CLIENTS_PER_SERVER;
            for (size_t i : watchers)
                least = std::min(least, bench.clients()[i].joined[letter]);
            std::fprintf(stderr,
                "talk_tree_bench: logins on %s did not arrive everywhere (%s, at least %d)\n",
                SERVER_NAMES[server], bench.lost() ? "a client was dropped" : "time-out", least);
            bench.dumpLogs();
            bench.stopServers();
            return 1;
        }
        if (!watchers.empty())
            std::printf("login propagation: %d logins on %s reach all %zu clients elsewhere in %.1f ms\n",
                CLIENTS_PER_SERVER, SERVER_NAMES[server], watchers.size(),
                static_cast<double>(nowUs() - startUs) / 1000.0);
    }

    // Chat fan-out: one chat every 10 ms from the clients in turn (each about every 3 s); the
    // latency of a chat is from its sending until the last of the other clients has it.
    const int everyone = static_cast<int>(bench.clients().size());
    constexpr int CHATS = 1000;
    int64_t sequence = 0;
    for (int i = 0; i < CHATS; ++i) {
        Client& sender = bench.clients()[static_cast<size_t>(i) % bench.clients().size()];
        // The track must exist before the chat is sent, because readFrom() ignores numbers it does
        // not find.
        ChatTrack& track = bench.chats()[++sequence];
        track.origin = sender.server;
        track.sentUs = nowUs();
        sender.out += packet(TP_CHAT, std::to_string(sequence) + " chat across the tree" + '\0');
        // Paced from this chat's own sending time; the pump in between also delivers earlier
        // chats. 1000 chats take about 10 seconds, and as clients were added in the order A, C, B,
        // the turns give A 400 chats and the others 300 each.
        const int64_t nextUs = track.sentUs + 10000;
        bench.pump([&] { return nowUs() >= nextUs; }, 1000);
    }
    // Allows stragglers 10 more seconds. The result is not needed, as unfinished chats are counted
    // below.
    bench.pump(
        [&] {
            for (const auto& [number, track] : bench.chats()) {
                if (track.received < everyone - 1)
                    return false;
            }
            return true;
        },
        10000);
    std::vector<double> all;
    std::vector<double> byOrigin[SERVERS];
    int incomplete = 0;
    for (const auto& [number, track] : bench.chats()) {
        // Incomplete chats have no final arrival time, so they are left out of the percentiles and
        // reported as a count.
        if (track.received < everyone - 1) {
            ++incomplete;
            continue;
        }
        const double ms = static_cast<double>(track.lastUs - track.sentUs) / 1000.0;
        all.push_back(ms);
        byOrigin[track.origin].push_back(ms);
    }
    std::printf("chat fan-out latency, %d chats to %d others each: p50 %.2f ms, p99 %.2f ms, %d incomplete\n",
        CHATS, everyone - 1, percentile(all, 0.5), percentile(all, 0.99), incomplete);
    for (size_t k = 0; k < SERVERS; ++k)
        std::printf("  sent on %s: p50 %.2f ms, p99 %.2f ms\n", SERVER_NAMES[k], percentile(byOrigin[k], 0.5),
            percentile(byOrigin[k], 0.99));
    bench.stopServers();
    return 0;
}
