// Linked talk servers as real processes, each in a network namespace of its own joined to the next
// by a veth pair: presence, name checks, chat and private messages across the tree, the loss and
// return of a server, the uplink's retries, and raw link peers for what a link may send.
#include "NamespaceTree.h"
#include "TalkPeer.h"
#include "TalkServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The loopback address the clients of server index connect from, so a person's address tells
// which server the person is on.
std::string ClientAddress(size_t index) { return "127.0.0." + std::to_string(10 + index); }

// The checks are EXPECTs because ASSERT works only in functions that return void. A wrong packet
// therefore fails the test, but a record still comes back.
PersonRecord PersonOf(const RawPacket& packet)
{
    PersonRecord person {};
    EXPECT_EQ(packet.type, TP_LOGIN_REPORT);
    EXPECT_TRUE(TalkDecodePerson(packet.payload, person));
    return person;
}

// Order and repeats are kept, so comparing the result with a list also proves that nobody was
// named twice.
std::vector<std::string> NamesOf(const std::vector<RawPacket>& packets)
{
    std::vector<std::string> names;
    for (const RawPacket& packet : packets)
        names.push_back(packet.text());   // every report begins with its name
    return names;
}

// The states default to 1 and 2 and the address to one that no client here connects from, so a
// test can tell these values from a later update and from a local person.
std::vector<uint8_t> PersonBytes(
    const std::string& name, uint8_t attr1 = 1, const std::string& address = "10.9.9.9")
{
    PersonRecord person {};
    TalkSetField(person.name, name);
    TalkSetField(person.text1, "far text");
    TalkSetField(person.address, address);
    person.attr1 = attr1;
    person.state1 = 1;
    person.state2 = 2;
    std::vector<uint8_t> bytes(PERSON_RECORD_SIZE);
    TalkEncodePerson(person, std::span<uint8_t, PERSON_RECORD_SIZE>(bytes));
    return bytes;
}

// Zero bytes fill the payload up to size. The name must fit, since the copy does not check it;
// callers pass a size one byte off to build a malformed report.
std::vector<uint8_t> NameBytes(const std::string& name, size_t size = LOGOUT_REPORT_SIZE)
{
    std::vector<uint8_t> bytes(size, 0);
    std::copy(name.begin(), name.end(), bytes.begin());
    return bytes;
}

std::vector<uint8_t> UpdateBytes(const std::string& name, uint8_t state1, uint8_t state2)
{
    std::vector<uint8_t> bytes = NameBytes(name, UPDATE_REPORT_SIZE);
    // The states sit at offsets 31 and 32, so a name must end before offset 31 or its tail is
    // overwritten.
    bytes[31] = state1;
    bytes[32] = state2;
    return bytes;
}

// For dot and hi the payload is d, o, t, 0, h, i, 0xfe: seven bytes. The last one is no text, so a
// comparison shows whether the server passes raw bytes through.
std::vector<uint8_t> PrivateBytes(const std::string& recipient, const std::string& text)
{
    std::vector<uint8_t> bytes(recipient.begin(), recipient.end());
    bytes.push_back(0);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0xfe);   // what follows the name is the clients' own
    return bytes;
}

// Packets until one of this type carries this text (that one included), keep-alives left out.
std::vector<RawPacket> ReceiveUntilText(
    TalkPeer& peer, uint8_t type, const std::string& text, int timeoutMs = 10000)
{
    // The deadline is fixed once, so all rounds together share one timeout instead of each getting
    // a new one.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::vector<RawPacket> packets;
    while (Clock::now() < deadline) {
        std::vector<RawPacket> got = peer.receiveUntil(type,
            static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
        packets.insert(packets.end(), got.begin(), got.end());
        // An empty batch ends the search early, and the result then lacks the wanted text. A
        // caller has to look at the size or the names, as a timeout is not reported in any other
        // way.
        if (got.empty() || (got.back().type == type && got.back().text() == text))
            break;
    }
    return packets;
}

// Reads until every wanted name has come in a packet of this type; the names of all packets of
// that type meanwhile, with repeats. Packets of other types are left out.
std::multiset<std::string> CollectNames(
    TalkPeer& peer, uint8_t type, const std::set<std::string>& wanted, int timeoutMs = 20000)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::multiset<std::string> names;
    // A name counts as found from its first arrival. Reading stops there, so a repeat that comes
    // later stays unread and is left for a quietFor() check.
    const auto complete = [&] {
        return std::all_of(
            wanted.begin(), wanted.end(), [&](const std::string& name) { return names.count(name) > 0; });
    };
    while (!complete() && Clock::now() < deadline) {
        // Short waits of 100 ms let the loop look at its deadline even when nothing arrives. On a
        // timeout the names so far are returned without failing the test.
        const std::optional<RawPacket> packet = peer.receive(100);
        if (packet && packet->type == type)
            names.insert(packet->text());
    }
    return names;
}

// How many lines of the server's log contain text so far.
size_t CountLines(ServerProcess& server, const std::string& text)
{
    const std::vector<std::string> lines = server.lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
        [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// Waits until the log holds at least count lines containing text.
bool WaitForLines(ServerProcess& server, const std::string& text, size_t count, int timeoutMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The count covers the whole log from its start, so waiting for a second occurrence means
    // asking for 2, not for 1 more.
    while (CountLines(server, text) < count) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A listener of the test's own on a link port, standing in for an uplink.
class FakeUplink {
public:
    ~FakeUplink()
    {
        for (int socket : { m_peer, m_listener }) {
            if (socket >= 0)
                close(socket);
        }
    }
    bool listen()
    {
        // A socket stays in the namespace of the thread that made it. listen() must therefore run
        // within inside(), while accepting and answering can be done from the test's own
        // namespace.
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        // The address is left at zero, which is INADDR_ANY, so connections to the namespace's veth
        // address are accepted.
        address.sin_family = AF_INET;
        address.sin_port = htons(SERVER_PORT);
        return m_listener >= 0 && bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_listener, 4) == 0;
    }
    // Accepts the next connection within timeoutMs and reads its hello; the hello's bytes.
    std::optional<std::vector<uint8_t>> acceptHello(int timeoutMs)
    {
        pollfd entry { m_listener, POLLIN, 0 };
        if (poll(&entry, 1, timeoutMs) <= 0)
            return std::nullopt;
        // A new connection replaces the previous one, so only one peer is held at a time.
        if (m_peer >= 0)
            close(m_peer);
        m_peer = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::vector<uint8_t> hello(TALK_HEADER_SIZE + 3);
        size_t got = 0;
        // TCP may deliver the hello in pieces, so reading goes on until the header and three
        // payload bytes are in. Each piece may take 5 s, on top of the time allowed for the
        // connection itself.
        while (got < hello.size()) {
            pollfd readable { m_peer, POLLIN, 0 };
            if (poll(&readable, 1, 5000) <= 0)
                return std::nullopt;
            const ssize_t count = recv(m_peer, hello.data() + got, hello.size() - got, 0);
            if (count <= 0)
                return std::nullopt;
            got += static_cast<size_t>(count);
        }
        return hello;
    }
    // Answers the connection with a header-only packet (or none) and closes it.
    void answerAndClose(std::optional<uint8_t> type)
    {
        if (type) {
            // The zero bytes after the type include the payload length, so the packet is complete
            // with its header alone.
            const uint8_t header[TALK_HEADER_SIZE] = { *type, 0, 0, 0, 0, 0 };
            send(m_peer, header, sizeof header, MSG_NOSIGNAL);
        }
        close(m_peer);
        // The mark keeps acceptHello() and the destructor from closing the same descriptor number
        // a second time.
        m_peer = -1;
    }

private:
    int m_listener = -1;
    int m_peer = -1;
};

// Talk servers in namespaces of their own, joined in a chain: server k > 0 has server k - 1 as
// its uplink.
struct ServerTree : ::testing::Test {
    // For three servers the joins are 0-1 and 1-2, so join k - 1 ties server k to its uplink. A
    // failed ASSERT only leaves this helper, which is why tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    void buildChain(size_t count)
    {
        std::vector<std::pair<size_t, size_t>> joins;
        for (size_t k = 1; k < count; ++k)
            joins.emplace_back(k - 1, k);
        std::string why;
        ASSERT_TRUE(tree.build(count, joins, why)) << why;
    }
    // The address by which server k reaches its uplink.
    static std::string UplinkOf(size_t k) { return NamespaceTree::JoinAddress(k - 1, 0); }
    void startServer(ServerProcess& server, size_t index, const std::vector<std::string>& arguments)
    {
        bool started = false;
        // The server is forked while the thread is in its namespace and so stays there. The result
        // is asserted outside the lambda, because an ASSERT inside would only return from the
        // lambda; started also stays false if the namespace cannot be entered.
        tree.inside(index, [&] { started = server.start(arguments) && server.waitUntilListening(); });
        ASSERT_TRUE(started);
    }
    // Starts the chain's servers in order, each once its uplink has accepted it.
    void startChain()
    {
        // Going up from 0 means that each uplink is listening before its downlink first connects,
        // so the chain does not have to wait for a retry.
        for (size_t k = 0; k < tree.count(); ++k) {
            ASSERT_NO_FATAL_FAILURE(startServer(servers[k], k,
                k == 0 ? std::vector<std::string> {} : std::vector<std::string> { UplinkOf(k) }));
            if (k > 0) {
                ASSERT_TRUE(servers[k].waitForLine("Successful version negotiation with uplink server."));
            }
        }
    }
    // A client of server index that has not logged in; its hello has been answered.
    void connectAnonymous(size_t index, TalkPeer& peer)
    {
        bool connected = false;
        // The connection belongs to the namespace in which its socket was made, so the peer can be
        // used from outside afterwards. For index 2 the source address is 127.0.0.12.
        tree.inside(index, [&] { connected = peer.connect(CLIENT_PORT, ClientAddress(index).c_str()); });
        ASSERT_TRUE(connected);
        ASSERT_TRUE(peer.sendPacket(TP_HELLO, { 3, 0, 0 }));
        ASSERT_TRUE(peer.expect(TP_VERSION_OK));
    }
    // Logs a client in on server index; what its login brought (people, notices).
    std::optional<std::vector<RawPacket>> logIn(size_t index, TalkPeer& peer, const std::string& name)
    {
        std::optional<std::vector<RawPacket>> got;
        // got stays empty when the namespace cannot be entered, so callers need only one check.
        tree.inside(index, [&] { got = LogIn(peer, name, ClientAddress(index).c_str()); });
        return got;
    }
    // A raw link peer on server index.
    void connectLink(size_t index, TalkPeer& peer)
    {
        bool connected = false;
        tree.inside(index, [&] { connected = peer.connect(SERVER_PORT, "127.0.0.1"); });
        ASSERT_TRUE(connected);
    }
    NamespaceTree tree;
    // Members are destroyed in reverse order, so the servers go before the tree closes its
    // namespace handles.
    ServerProcess servers[3];
};

}   // namespace

// Follows people through arrival, change of state and logout on a chain of three, with observers
// on the other servers at each step. The login lists at the end show that the stored people match
// what was announced.
TEST_F(ServerTree, PresenceReachesEveryServerOfAChainOnceInBothDirections)
{
    ASSERT_NO_FATAL_FAILURE(buildChain(3));
    ASSERT_NO_FATAL_FAILURE(startChain());
    TalkPeer watcherOnC;   // not logged in: told of arrivals, so it shows what C knows
    ASSERT_NO_FATAL_FAILURE(connectAnonymous(2, watcherOnC));

    TalkPeer ann;
    ASSERT_TRUE(logIn(0, ann, "ann"));
    // Seeing ann arrive at C before cat logs in there is what makes the next list certain to hold
    // her.
    const std::optional<RawPacket> annAtC = watcherOnC.expect(TP_LOGIN_REPORT);
    ASSERT_TRUE(annAtC);
    EXPECT_EQ(std::string(PersonOf(*annAtC).name), "ann");
    EXPECT_EQ(std::string(PersonOf(*annAtC).address), ClientAddress(0)) << "as its own server saw it";

    TalkPeer cat;
    const auto catGot = logIn(2, cat, "cat");
    ASSERT_TRUE(catGot);
    // The list names those already present and leaves out cat herself.
    EXPECT_EQ(NamesOf(*catGot), std::vector<std::string> { "ann" }) << "two hops down";
    const std::optional<RawPacket> catAtA = ann.expect(TP_LOGIN_REPORT);
    ASSERT_TRUE(catAtA);
    EXPECT_EQ(std::string(PersonOf(*catAtA).name), "cat") << "two hops up";
    EXPECT_EQ(std::string(PersonOf(*catAtA).address), ClientAddress(2));
    EXPECT_EQ(std::string(PersonOf(*catAtA).text3), "third text");

    TalkPeer bob;
    const auto bobGot = logIn(1, bob, "bob");
    ASSERT_TRUE(bobGot);
    // ann reached the middle server from its uplink and cat from its downlink. The exact list
    // shows that both directions were stored and that neither name was doubled.
    EXPECT_EQ(NamesOf(*bobGot), (std::vector<std::string> { "ann", "cat" })) << "both sides, once each";
    for (TalkPeer* peer : { &ann, &cat }) {
        const std::optional<RawPacket> report = peer->expect(TP_LOGIN_REPORT);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->text(), "bob");
    }

    ASSERT_TRUE(cat.sendStatus(7, 8));
    for (TalkPeer* peer : { &ann, &bob }) {
        const std::optional<RawPacket> update = peer->expect(TP_UPDATE_REPORT);
        ASSERT_TRUE(update);
        UpdateReport report {};
        ASSERT_TRUE(TalkDecodeUpdate(update->payload, report));
        EXPECT_EQ(std::string(report.name), "cat");
        EXPECT_EQ(report.state1, 7);
        EXPECT_EQ(report.state2, 8);
    }
    ASSERT_TRUE(cat.sendPacket(TP_LOGOUT));
    for (TalkPeer* peer : { &ann, &bob }) {
        const std::optional<RawPacket> logout = peer->expect(TP_LOGOUT_REPORT);
        ASSERT_TRUE(logout);
        EXPECT_EQ(logout->text(), "cat");
    }

    // Late arrivals at either end learn everyone present exactly once.
    TalkPeer dan;
    const auto danGot = logIn(0, dan, "dan");
    ASSERT_TRUE(danGot);
    // cat is missing here, so her logout also removed her from the records of a server two hops
    // away.
    EXPECT_EQ(NamesOf(*danGot), (std::vector<std::string> { "ann", "bob" }));
    ASSERT_EQ(ReceiveUntilText(watcherOnC, TP_LOGIN_REPORT, "dan").back().text(), "dan");
    TalkPeer eve;
    const auto eveGot = logIn(2, eve, "eve");
    ASSERT_TRUE(eveGot);
    // The wait for dan's report on C comes first; otherwise eve could log in while it was still on
    // its way and get a shorter list.
    EXPECT_EQ(NamesOf(*eveGot), (std::vector<std::string> { "ann", "bob", "dan" }));
}

TEST_F(ServerTree, ANameHeldOnAnotherServerIsRefused)
{
    ASSERT_NO_FATAL_FAILURE(buildChain(3));
    ASSERT_NO_FATAL_FAILURE(startChain());
    TalkPeer watcherOnC;
    ASSERT_NO_FATAL_FAILURE(connectAnonymous(2, watcherOnC));
    TalkPeer ann;
    ASSERT_TRUE(logIn(0, ann, "ann"));
    // The report travels by way of B, so once C has it, both servers tried below know the name.
    ASSERT_TRUE(watcherOnC.expect(TP_LOGIN_REPORT));
    for (size_t server : { 1u, 2u }) {
        SCOPED_TRACE(server);
        TalkPeer intruder;
        bool connected = false;
        tree.inside(
            server, [&] { connected = intruder.connect(CLIENT_PORT, ClientAddress(server).c_str()); });
        ASSERT_TRUE(connected);
        // The holder is ann in small letters, so a refusal also shows that names are compared
        // without regard to case.
        ASSERT_TRUE(intruder.sendLogin("ANN"));
        EXPECT_TRUE(intruder.expect(TP_NAME_IN_USE));
        EXPECT_TRUE(intruder.closedWithin(3000));
    }
    EXPECT_TRUE(ann.quietFor(300)) << "the holder hears nothing of it";
}

TEST_F(ServerTree, ChatAndPrivateMessagesCrossTwoHopsAndNeverComeBack)
{
    ASSERT_NO_FATAL_FAILURE(buildChain(3));
    ASSERT_NO_FATAL_FAILURE(startChain());
    TalkPeer ann, bob, cat, dot;   // on A, B, C and C
    ASSERT_TRUE(logIn(0, ann, "ann"));
    ASSERT_TRUE(logIn(1, bob, "bob"));
    ASSERT_TRUE(logIn(2, cat, "cat"));
    ASSERT_TRUE(logIn(2, dot, "dot"));
    // Only cat allows private messages. dot, on the same server, does not, and serves as the
    // counterexample further down.
    ASSERT_TRUE(cat.sendPacket(TP_PRIVATE_ON));
    // Everyone has heard of everyone: presence has travelled the whole chain.
    CollectNames(ann, TP_LOGIN_REPORT, { "bob", "cat", "dot" });
    // Each client waits only for those who logged in after it, since its own logIn() already took
    // in the earlier ones. The reports must be read here, or they would be mistaken for answers to
    // the messages below.
    CollectNames(bob, TP_LOGIN_REPORT, { "cat", "dot" });
    CollectNames(cat, TP_LOGIN_REPORT, { "dot" });
    ASSERT_TRUE(dot.sendPacket(TP_HELLO, { 3, 0, 0 }));   // and cat's flag is set by now
    ASSERT_TRUE(dot.expect(TP_VERSION_OK));

    // The zero in the middle and the bytes outside ASCII would expose a server that treats the
    // payload as a C string.
    const std::vector<uint8_t> fromCat = { 'u', 'p', 0, 0xff, 0x01 };
    ASSERT_TRUE(cat.sendPacket(TP_CHAT, fromCat));
    for (TalkPeer* peer : { &ann, &bob, &dot }) {
        const std::optional<RawPacket> chat = peer->expect(TP_CHAT);
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->payload, fromCat) << "unchanged and of the same length";
    }
    const std::vector<uint8_t> fromAnn = { 'd', 'o', 'w', 'n', 0, 0x80 };
    ASSERT_TRUE(ann.sendPacket(TP_CHAT, fromAnn));
    for (TalkPeer* peer : { &bob, &cat, &dot }) {
        const std::optional<RawPacket> chat = peer->expect(TP_CHAT);
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->payload, fromAnn);
    }

    // The recipient is written in capitals: the name must match all the same, and the payload must
    // arrive with the capitals intact.
    const std::vector<uint8_t> toCat = PrivateBytes("CAT", "two hops");
    ASSERT_TRUE(ann.sendPacket(TP_PRIVATE, toCat));
    ASSERT_TRUE(ann.sendPacket(TP_PRIVATE, PrivateBytes("dot", "lost: dot takes no private messages")));
    ASSERT_TRUE(ann.sendPacket(TP_PRIVATE, PrivateBytes("nobody", "lost: nobody has that name")));
    // The marker follows the private messages on the same connection, so anything delivered
    // wrongly would come before it. Two packets for cat, and one each for bob and dot, therefore
    // prove that nothing extra got through.
    ASSERT_TRUE(ann.sendChat("marker"));
    const std::vector<RawPacket> catGot = cat.receiveUntil(TP_CHAT);
    ASSERT_EQ(catGot.size(), 2u);
    EXPECT_EQ(catGot[0].type, TP_PRIVATE);
    EXPECT_EQ(catGot[0].payload, toCat) << "forwarded whole and unchanged";
    for (TalkPeer* peer : { &bob, &dot }) {
        const std::vector<RawPacket> got = peer->receiveUntil(TP_CHAT);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text(), "marker");
    }
    EXPECT_TRUE(ann.quietFor(300)) << "neither a chat nor a private message comes back to its sender";
    EXPECT_TRUE(cat.quietFor(100));
}

TEST_F(ServerTree, ALostServerTakesExactlyItsPeopleAndRejoinsWhenRestarted)
{
    ASSERT_NO_FATAL_FAILURE(buildChain(3));
    ASSERT_NO_FATAL_FAILURE(startChain());
    TalkPeer ann, bob, ben, cat;   // on A, B, B and C
    ASSERT_TRUE(logIn(0, ann, "ann"));
    // cat logs in before bob and ben, so she already has ann from her list and waits below only
    // for the two who came later.
    ASSERT_TRUE(logIn(2, cat, "cat"));
    ASSERT_TRUE(logIn(1, bob, "bob"));
    ASSERT_TRUE(logIn(1, ben, "ben"));
    CollectNames(ann, TP_LOGIN_REPORT, { "bob", "ben", "cat" });
    CollectNames(cat, TP_LOGIN_REPORT, { "bob", "ben" });

    EXPECT_EQ(servers[1].stop(SIGTERM), 1);
    struct Side {
        TalkPeer* peer;
        std::multiset<std::string> gone;
    };
    // Losing the middle server cuts the chain in two. ann loses cat as well as the people on B,
    // and cat loses ann, although the servers of both are still running.
    Side sides[] = { { &ann, { "bob", "ben", "cat" } }, { &cat, { "ann", "bob", "ben" } } };
    for (Side& side : sides) {
        std::multiset<std::string> got;
        // Reports may come in any order, so they are gathered up to the expected number. A
        // repeated name would push another out and fail the comparison, and the quiet check
        // catches one report too many.
        while (got.size() < side.gone.size()) {
            const std::optional<RawPacket> logout = side.peer->expect(TP_LOGOUT_REPORT);
            ASSERT_TRUE(logout);
            got.insert(logout->text());
        }
        EXPECT_EQ(got, side.gone) << "one logout report per person of the lost side";
        EXPECT_TRUE(side.peer->quietFor(500));
    }
    EXPECT_TRUE(servers[0].waitForLine("Connection with a downlink server broken."));
    EXPECT_TRUE(servers[2].waitForLine("Connection to uplink server broken."));

    // The restarted server links up again: C's retries reach it, and both sides are told again
    // of the people beyond it.
    ServerProcess restarted;
    // The namespace and its addresses outlive the stopped server, so the new process can be
    // reached at the address that server 2 was given at its start.
    ASSERT_NO_FATAL_FAILURE(startServer(restarted, 1, { UplinkOf(1) }));
    TalkPeer bea;
    ASSERT_TRUE(logIn(1, bea, "bea"));
    // The multisets are compared exactly, so a person announced twice while the links come back
    // would fail here.
    EXPECT_EQ(
        CollectNames(ann, TP_LOGIN_REPORT, { "bea", "cat" }), (std::multiset<std::string> { "bea", "cat" }));
    EXPECT_EQ(
        CollectNames(cat, TP_LOGIN_REPORT, { "ann", "bea" }), (std::multiset<std::string> { "ann", "bea" }));
    EXPECT_TRUE(servers[2].waitForLine("Connected to uplink server."));
    EXPECT_TRUE(ann.quietFor(500)) << "nobody twice";
    EXPECT_TRUE(cat.quietFor(100));
}

TEST_F(ServerTree, AnUplinkThatStartsLateIsReachedByTheRetry)
{
    ASSERT_NO_FATAL_FAILURE(buildChain(2));
    // Only the downlink is started, and startServer() still requires it to listen. A missing
    // uplink must not keep a server from accepting clients.
    ASSERT_NO_FATAL_FAILURE(startServer(servers[1], 1, { UplinkOf(1) }));
    // Attempts are about 5 s apart; the waits allow a slow start and a busy two-core machine.
    ASSERT_TRUE(WaitForLines(servers[1], "Error connecting to uplink server.", 1, 20000));
    // The time is taken only after the line has been noticed, so the measured gap can be a little
    // shorter than the real one. The bound of 3 s leaves room for that.
    const auto firstFailure = Clock::now();
    ASSERT_TRUE(WaitForLines(servers[1], "Error connecting to uplink server.", 2, 20000));
    EXPECT_GT(Clock::now() - firstFailure, std::chrono::seconds(3)) << "attempts about 5 s apart";
    EXPECT_FALSE(servers[1].hasLine("Connected to uplink server."));

    ASSERT_NO_FATAL_FAILURE(startServer(servers[0], 0, {}));
    TalkPeer ann;
    ASSERT_TRUE(logIn(0, ann, "ann"));
    // With attempts about 5 s apart, 15 s covers the next attempt and more, even if one has just
    // failed.
    ASSERT_TRUE(servers[1].waitForLine("Successful version negotiation with uplink server.", 15000));
    TalkPeer bob;
    const auto bobGot = logIn(1, bob, "bob");
    ASSERT_TRUE(bobGot);
    // ann is in bob's list, or on its way still when bob logged in. (A report that reached bob's
    // connection just before its login is followed by the list that names ann again.)
    std::vector<std::string> known = NamesOf(*bobGot);
    // An empty list means that ann's report had not reached server 1 yet, so it is awaited as a
    // separate packet.
    if (known.empty())
        known = NamesOf(ReceiveUntilText(bob, TP_LOGIN_REPORT, "ann"));
    // The names are compared as a set because here ann may rightly be named twice.
    EXPECT_EQ(std::set<std::string>(known.begin(), known.end()), std::set<std::string> { "ann" });
    const std::optional<RawPacket> bobAtA = ann.expect(TP_LOGIN_REPORT);
    ASSERT_TRUE(bobAtA);
    EXPECT_EQ(bobAtA->text(), "bob");
}

TEST_F(ServerTree, AnUplinkAddressThatIsNoAddressIsReportedOnEveryAttempt)
{
    ASSERT_NO_FATAL_FAILURE(buildChain(1));
    // 300 is above 255, so the text is no dotted address, and the attempt fails before any
    // connection is tried.
    ASSERT_NO_FATAL_FAILURE(startServer(servers[0], 0, { "300.1.2.3" }));
    ASSERT_TRUE(WaitForLines(servers[0], "Error getting address for the uplink server.", 1, 10000));
    const auto firstFailure = Clock::now();
    ASSERT_TRUE(WaitForLines(servers[0], "Error getting address for the uplink server.", 2, 10000));
    EXPECT_GT(Clock::now() - firstFailure, std::chrono::seconds(3)) << "attempts about 5 s apart";
    TalkPeer ann;
    EXPECT_TRUE(logIn(0, ann, "ann")) << "clients are served meanwhile";
    // The stop is asked for after the second failure, while the server is normally pausing before
    // its next attempt.
    EXPECT_EQ(servers[0].stop(SIGTERM), 1) << "a pausing attempt does not hold up the stop";
}

TEST_F(ServerTree, AnUplinkThatRefusesOurVersionIsNotTriedAgain)
{
    struct Case {
        const char* why;
        std::optional<uint8_t> answer;
        bool triedAgain;
    };
    // The two cases differ only in the answer to the hello, so the difference in behaviour comes
    // from the refusal and not from the closed connection, which they share.
    const Case cases[] = {
        { "a refused version ends the attempts", TP_VERSION_BAD, false },
        { "a link that merely breaks is tried again", std::nullopt, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case needs a tree of its own, because build() refuses to run twice on the same
        // object.
        NamespaceTree pair;
        std::string why;
        ASSERT_TRUE(pair.build(2, { { 0, 1 } }, why)) << why;
        FakeUplink uplink;
        bool listening = false;
        pair.inside(0, [&] { listening = uplink.listen(); });
        ASSERT_TRUE(listening);
        ServerProcess server;
        bool started = false;
        pair.inside(1, [&] { started = server.start({ UplinkOf(1) }) && server.waitUntilListening(); });
        ASSERT_TRUE(started);
        const std::optional<std::vector<uint8_t>> hello = uplink.acceptHello(10000);
        ASSERT_TRUE(hello);
        // The bytes are the type, a zero, the length 3 as four bytes with the lowest first, and
        // then the payload 3, 2, 0.
        EXPECT_EQ(*hello, (std::vector<uint8_t> { TP_HELLO, 0, 3, 0, 0, 0, 3, 2, 0 }));
        uplink.answerAndClose(c.answer);
        EXPECT_TRUE(server.waitForLine("Connection to uplink server broken."));
        // The incompatibility line must appear exactly when an answer was sent, so the presence of
        // the answer serves as the expected value.
        EXPECT_EQ(server.hasLine("Uplink server is an incompatible version."), c.answer.has_value());
        // 7 s is longer than the pause of about 5 s between attempts, so a retry would show up
        // within it. The refused case waits out the whole time.
        EXPECT_EQ(uplink.acceptHello(7000).has_value(), c.triedAgain);
    }
}

TEST_F(ServerTree, ReportsFromALinkAreStoredOnceAndPassedOnAsTheyCame)
{
    ASSERT_NO_FATAL_FAILURE(buildChain(1));
    ASSERT_NO_FATAL_FAILURE(startServer(servers[0], 0, {}));
    TalkPeer ann, far, other;
    ASSERT_TRUE(logIn(0, ann, "ann"));
    ASSERT_NO_FATAL_FAILURE(connectLink(0, far));
    ASSERT_NO_FATAL_FAILURE(connectLink(0, other));
    ASSERT_TRUE(other.sendPacket(TP_HELLO, { 3, 2, 0 }));
    ASSERT_TRUE(other.expect(TP_VERSION_OK));
    // other has said hello and reads its list up to here, so what it receives below comes from the
    // steps alone.
    ASSERT_EQ(other.expect(TP_LOGIN_REPORT)->text(), "ann");

    // far never says hello: its reports are served all the same.
    const std::vector<uint8_t> zed = PersonBytes("zed", 12);
    struct Step {
        const char* why;
        uint8_t type;
        std::vector<uint8_t> payload;
        bool passedOn;
    };
    // The steps are sent in this order on one link. A name already reported, an empty name and a
    // wrong size are to be dropped, while a logout goes on even for a name nobody knows.
    const Step steps[] = {
        { "a new person, attr1 12 as it came", TP_LOGIN_REPORT, zed, true },
        { "a name the link reported already", TP_LOGIN_REPORT, PersonBytes("ZED"), false },
        { "a login report without a name", TP_LOGIN_REPORT, PersonBytes(""), false },
        { "a login report a byte short", TP_LOGIN_REPORT, std::vector<uint8_t>(PERSON_RECORD_SIZE - 1, 'x'),
            false },
        { "a logout report a byte long", TP_LOGOUT_REPORT, NameBytes("zed", LOGOUT_REPORT_SIZE + 1), false },
        { "an update report a byte short", TP_UPDATE_REPORT, NameBytes("zed", UPDATE_REPORT_SIZE - 1),
            false },
        { "a change of state", TP_UPDATE_REPORT, UpdateBytes("zed", 5, 6), true },
        { "a logout of a name never reported", TP_LOGOUT_REPORT, NameBytes("nobody"), true },
        { "a second person", TP_LOGIN_REPORT, PersonBytes("yan"), true },
    };
    for (const Step& step : steps)
        ASSERT_TRUE(far.sendPacket(step.type, step.payload));
    // This last report is the end marker: the server takes a link's packets in order, so once it
    // arrives every step before it has been dealt with.
    ASSERT_TRUE(far.sendPacket(TP_LOGIN_REPORT, PersonBytes("end")));
    for (TalkPeer* peer : { &ann, &other }) {
        const std::vector<RawPacket> got = ReceiveUntilText(*peer, TP_LOGIN_REPORT, "end");
        // next runs over the packets received and skips the steps that are dropped. Four steps
        // pass, so got must hold five packets, the end marker included.
        size_t next = 0;
        for (const Step& step : steps) {
            if (!step.passedOn)
                continue;
            SCOPED_TRACE(step.why);
            ASSERT_LT(next, got.size());
            EXPECT_EQ(got[next].type, step.type);
            EXPECT_EQ(got[next].payload, step.payload) << "byte for byte";
            ++next;
        }
        ASSERT_EQ(got.size(), next + 1) << "nothing else was passed on";
    }
    EXPECT_TRUE(far.quietFor(300)) << "nothing goes back to the link it came from";
    for (const char* line : { "downlink login report packet size is incorrect.",
             "downlink logout report packet size is incorrect.",
             "downlink update report packet size is incorrect." })
        EXPECT_TRUE(servers[0].hasLine(line)) << line;

    // A link that says hello late is told of everyone but the people it reported itself.
    ASSERT_TRUE(other.sendPacket(TP_LOGIN_REPORT, PersonBytes("olga")));
    // Exactly one packet means that far, which has not said hello yet, is sent new reports but got
    // no list before.
    ASSERT_EQ(ReceiveUntilText(far, TP_LOGIN_REPORT, "olga").size(), 1u);
    ASSERT_TRUE(far.sendPacket(TP_HELLO, { 3, 2, 0 }));
    ASSERT_TRUE(far.expect(TP_VERSION_OK));
    // olga comes a second time, now as part of the list that the late hello brings. zed, yan and
    // end are left out because far reported them itself.
    EXPECT_EQ(NamesOf(ReceiveUntilText(far, TP_LOGIN_REPORT, "olga")),
        (std::vector<std::string> { "ann", "olga" }));
    EXPECT_TRUE(far.quietFor(300));

    // A newcomer is told of the stored records: texts terminated, attr1 clamped, state updated.
    ASSERT_FALSE(ReceiveUntilText(ann, TP_LOGIN_REPORT, "olga").empty());
    TalkPeer bob;
    const auto bobGot = logIn(0, bob, "bob");
    ASSERT_TRUE(bobGot);
    ASSERT_EQ(NamesOf(*bobGot), (std::vector<std::string> { "ann", "zed", "yan", "end", "olga" }));
    const PersonRecord stored = PersonOf((*bobGot)[1]);
    // zed was sent with attr1 12 and passed on with that byte, while the stored copy given to
    // newcomers has 0. The states 5 and 6 come from the update step, not from the 1 and 2 of the
    // login report.
    EXPECT_EQ(stored.attr1, 0);
    EXPECT_EQ(stored.state1, 5);
    EXPECT_EQ(stored.state2, 6);
    EXPECT_EQ(std::string(stored.address), "10.9.9.9");
}

TEST_F(ServerTree, ChatAndPrivateMessagesFromALinkGoOnButNeverBack)
{
    ASSERT_NO_FATAL_FAILURE(buildChain(1));
    ASSERT_NO_FATAL_FAILURE(startServer(servers[0], 0, {}));
    TalkPeer ann, quiet, left, right;
    ASSERT_TRUE(logIn(0, ann, "ann"));
    ASSERT_TRUE(logIn(0, quiet, "quiet"));
    ASSERT_EQ(ann.expect(TP_LOGIN_REPORT)->text(), "quiet");
    // ann accepts private messages and quiet does not, so one of each kind is tested at the same
    // server.
    ASSERT_TRUE(ann.sendPacket(TP_PRIVATE_ON));
    // Each link is registered once its hello is answered; it is then told of both clients.
    for (TalkPeer* link : { &left, &right }) {
        ASSERT_NO_FATAL_FAILURE(connectLink(0, *link));
        ASSERT_TRUE(link->sendPacket(TP_HELLO, { 3, 2, 0 }));
        ASSERT_TRUE(link->expect(TP_VERSION_OK));
        EXPECT_EQ(NamesOf(ReceiveUntilText(*link, TP_LOGIN_REPORT, "quiet")),
            (std::vector<std::string> { "ann", "quiet" }));
    }
    struct Report {
        TalkPeer* from;
        TalkPeer* across;
        const char* name;
    };
    // lea now lives behind the left link and roy behind the right one. The server needs this to
    // choose a link for the private messages, and reading the reports here keeps them out of the
    // counts below.
    for (const Report& report : { Report { &left, &right, "lea" }, Report { &right, &left, "roy" } }) {
        ASSERT_TRUE(report.from->sendPacket(TP_LOGIN_REPORT, PersonBytes(report.name)));
        for (TalkPeer* peer : { &ann, &quiet, report.across }) {
            const std::optional<RawPacket> got = peer->expect(TP_LOGIN_REPORT);
            ASSERT_TRUE(got);
            ASSERT_EQ(got->text(), report.name);
        }
    }

    const std::vector<uint8_t> chat = { 'f', 'a', 'r', 0, 0x7f };
    const std::vector<uint8_t> toAnn = PrivateBytes("Ann", "from far away");
    const std::vector<uint8_t> toRoy = PrivateBytes("roy", "through the middle");
    ASSERT_TRUE(left.sendPacket(TP_CHAT, chat));
    ASSERT_TRUE(left.sendPacket(TP_PRIVATE, toAnn));
    ASSERT_TRUE(left.sendPacket(TP_PRIVATE, toRoy));
    ASSERT_TRUE(left.sendPacket(TP_PRIVATE, PrivateBytes("lea", "lost: lea is on the side it came from")));
    ASSERT_TRUE(left.sendPacket(TP_PRIVATE, PrivateBytes("quiet", "lost: quiet takes no private messages")));
    // Sent last on the same link, this report closes the sequence. A message that should have been
    // lost would turn up before it and change the counts.
    ASSERT_TRUE(left.sendPacket(TP_LOGIN_REPORT, PersonBytes("end")));

    const std::vector<RawPacket> annGot = ReceiveUntilText(ann, TP_LOGIN_REPORT, "end");
    // ann gets the chat, her private message and the end marker. quiet gets only the chat and the
    // marker, and right gets the chat, roy's message and the marker.
    ASSERT_EQ(annGot.size(), 3u);
    EXPECT_EQ(annGot[0].payload, chat);
    EXPECT_EQ(annGot[1].type, TP_PRIVATE);
    EXPECT_EQ(annGot[1].payload, toAnn);
    const std::vector<RawPacket> quietGot = ReceiveUntilText(quiet, TP_LOGIN_REPORT, "end");
    ASSERT_EQ(quietGot.size(), 2u);
    EXPECT_EQ(quietGot[0].payload, chat);
    const std::vector<RawPacket> rightGot = ReceiveUntilText(right, TP_LOGIN_REPORT, "end");
    ASSERT_EQ(rightGot.size(), 3u);
    EXPECT_EQ(rightGot[0].payload, chat);
    EXPECT_EQ(rightGot[1].type, TP_PRIVATE);
    EXPECT_EQ(rightGot[1].payload, toRoy);
    EXPECT_TRUE(left.quietFor(300)) << "nothing goes back to the link it came from";
}

TEST_F(ServerTree, ABusyServerKeepsAQuietLinkAndTimesOutASilentOne)
{
    ASSERT_NO_FATAL_FAILURE(buildChain(1));
    // The server core with a short idle limit: 40 counted passes of 50 ms (clients and links).
    bool started = false;
    tree.inside(0, [&] {
        started = servers[0].startForked([] {
            // These settings change only the forked copy's talkServer. With passes of 50 ms, 10
            // make a keep-alive every 500 ms and 40 make an idle limit of 2 s.
            talkServer.pacing.keepAlivePasses = 10;
            talkServer.pacing.idleLimitPasses = 40;
            char name[] = "vltalk";
            char* argv[] = { name, nullptr };
            return TalkMain(1, argv);
        }) && servers[0].waitUntilListening();
    });
    ASSERT_TRUE(started);
    TalkPeer flooder, keeping, silent;
    ASSERT_NO_FATAL_FAILURE(connectAnonymous(0, flooder));
    ASSERT_NO_FATAL_FAILURE(connectLink(0, keeping));
    ASSERT_NO_FATAL_FAILURE(connectLink(0, silent));
    const auto silentSince = Clock::now();

    // For at least 4 s, and until the silent link has gone, the client chats two thousand times a
    // second; the keeping link sends a keep-alive every 500 ms, the silent one never. Both read
    // what comes.
    std::atomic<bool> flooding = true;
    // This thread only sends on flooder, while drain only receives on it. The flood ends when the
    // flag is cleared or a send fails.
    std::thread flood([&] {
        const std::vector<uint8_t> chat(100, 'f');
        for (int i = 0; flooding && flooder.sendPacket(TP_CHAT, chat); ++i) {
            if (i % 200 == 0)
                flooder.sendStatus(0, 0);   // the flooder itself keeps alive
            // A pause of 1 ms after every second packet holds the rate to about two thousand a
            // second at most.
            if (i % 2 == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::atomic<int64_t> silentGoneAfterMs = -1;
    std::thread drain([&] {
        while (flooding) {
            // The time is recorded once, at the first look that finds the connection closed; after
            // that the negative mark is gone and the check is skipped.
            if (silentGoneAfterMs < 0 && silent.closedWithin(5))
                silentGoneAfterMs
                    = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - silentSince)
                          .count();
            // The flooder's incoming packets are read too, so that they do not pile up and make
            // the server find this client stuck.
            flooder.receive(1);
        }
    });
    int keepAlives = 0;
    bool keepingGone = false;
    auto nextKeepAlive = Clock::now();
    // A silent link that goes after 2 s still leaves the loop running until 4 s. One that never
    // goes ends it at 15 s, and the check after the loop then fails.
    const auto running = [&] {
        const auto elapsed = Clock::now() - silentSince;
        return elapsed < std::chrono::seconds(4)
            || (silentGoneAfterMs < 0 && elapsed < std::chrono::seconds(15));
    };
    while (running()) {
        if (Clock::now() >= nextKeepAlive) {
            keepingGone = keepingGone || !keeping.sendPacket(TP_KEEPALIVE);
            // The next time is counted from the schedule and not from now, so a late round does
            // not slow the pace.
            nextKeepAlive += std::chrono::milliseconds(500);
        }
        const std::optional<RawPacket> got = keeping.receive(20);
        if (got && got->type == TP_KEEPALIVE)
            ++keepAlives;
    }
    // The flag must be cleared before the joins, since drain runs for as long as it is set.
    flooding = false;
    flood.join();
    drain.join();

    ASSERT_GE(silentGoneAfterMs, 0) << "the silent link was never timed out";
    // The limit is about 2 s. If every fast pass of the busy server counted, the 40 passes would
    // be used up much sooner.
    EXPECT_GT(silentGoneAfterMs, 1500) << "timed out by the flood's fast passes";
    EXPECT_FALSE(keepingGone);
    EXPECT_GE(keepAlives, 2);
    // At one every 500 ms, 4 s bring about 8 keep-alives and the longest run of 15 s about 30, so
    // 40 is out of reach at the right pace.
    EXPECT_LE(keepAlives, 40) << "keep-alives at a counted pace, not once per fast pass";
    // A report that travels from the keeping link to a client shows that the link still works,
    // beyond merely being open.
    EXPECT_TRUE(keeping.sendPacket(TP_LOGIN_REPORT, PersonBytes("still")));
    EXPECT_FALSE(ReceiveUntilText(flooder, TP_LOGIN_REPORT, "still").empty());
}

TEST_F(ServerTree, AHundredThousandPeopleBehindALinkHoldUpNoLoginAndOneMoreEndsTheLink)
{
    ASSERT_NO_FATAL_FAILURE(buildChain(1));
    ASSERT_NO_FATAL_FAILURE(startServer(servers[0], 0, {}));
    TalkPeer far, ann;
    ASSERT_NO_FATAL_FAILURE(connectLink(0, far));
    ASSERT_TRUE(far.sendPacket(TP_HELLO, { 3, 2, 0 }));
    ASSERT_TRUE(far.expect(TP_VERSION_OK));
    // As many people as a link may report, in one stream; the hello after them is answered once
    // the server has taken them all in.
    std::vector<uint8_t> stream;
    // Packets are built into one buffer, each with its payload's length in the header, so that the
    // whole crowd goes out in a single send.
    const auto append = [&stream](uint8_t type, const std::vector<uint8_t>& payload) {
        uint8_t header[TALK_HEADER_SIZE];
        WireEncodeHeader(WireHeader { type, 0, static_cast<uint32_t>(payload.size()) }, header);
        stream.insert(stream.end(), header, header + TALK_HEADER_SIZE);
        stream.insert(stream.end(), payload.begin(), payload.end());
    };
    for (size_t i = 0; i < TALK_LINK_PEOPLE_LIMIT; ++i)
        append(TP_LOGIN_REPORT, PersonBytes("p" + std::to_string(i)));
    append(TP_HELLO, { 3, 2, 0 });
    ASSERT_TRUE(far.sendRaw(stream));
    ASSERT_TRUE(far.expect(TP_VERSION_OK, 100000));
    // ann connects without logging in, so she gets no list of the crowd and the next login report
    // she sees is bob's.
    ASSERT_NO_FATAL_FAILURE(connectAnonymous(0, ann));

    // A newcomer is in at once: the others hear of it, and its list begins to arrive.
    TalkPeer bob;
    bool connected = false;
    tree.inside(0, [&] { connected = bob.connect(CLIENT_PORT, ClientAddress(0).c_str()); });
    ASSERT_TRUE(connected);
    const auto loginSent = Clock::now();
    ASSERT_TRUE(bob.sendLogin("bob"));
    // The hello is sent right behind the login, and its answer marks the end of the list below.
    ASSERT_TRUE(bob.sendPacket(TP_HELLO, { 3, 0, 0 }));
    const std::optional<RawPacket> bobAtAnn = ann.expect(TP_LOGIN_REPORT, 5000);
    ASSERT_TRUE(bobAtAnn);
    EXPECT_EQ(bobAtAnn->text(), "bob");
    const std::optional<RawPacket> first = bob.expect(TP_LOGIN_REPORT, 5000);
    ASSERT_TRUE(first);
    // The first name is the first one reported, so the list starts at the beginning of the order
    // of arrival.
    EXPECT_EQ(first->text(), "p0");
    EXPECT_LT(Clock::now() - loginSent, std::chrono::seconds(1)) << "logged in and served within a second";
    // The whole list follows in order of arrival, as the socket takes it, then the hello's answer.
    const std::vector<RawPacket> rest = bob.receiveUntil(TP_VERSION_OK, 60000);
    // p0 has already been read, which leaves one person fewer than the limit. The hello's answer
    // makes up the number again.
    ASSERT_EQ(rest.size(), TALK_LINK_PEOPLE_LIMIT);
    for (size_t i = 1; i < TALK_LINK_PEOPLE_LIMIT; ++i)
        ASSERT_EQ(rest[i - 1].text(), "p" + std::to_string(i));
    EXPECT_EQ(rest.back().type, TP_VERSION_OK);
    ASSERT_TRUE(bob.sendChat("in"));
    const std::optional<RawPacket> chat = ann.expect(TP_CHAT);
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->text(), "in");

    // One person more is one too many: the link is dropped, and everyone it had reported leaves.
    ASSERT_TRUE(far.sendPacket(TP_LOGIN_REPORT, PersonBytes("excess")));
    // The link must be closed by the server; far itself does nothing more after the excess report.
    EXPECT_TRUE(far.closedWithin(10000));
    EXPECT_TRUE(servers[0].waitForLine("A linked server reported more than 100000 people."));
    EXPECT_TRUE(servers[0].waitForLine("Connection with a downlink server broken."));
    // Both read at once: a client that takes nothing for 5 s is dropped as stuck.
    const auto logoutsInOrder = [](TalkPeer& peer) {
        // gone is both the count and the number in the next name expected: after 5 logouts only p5
        // will do. Keep-alives pass without counting, while any other packet, a wrong name or 20 s
        // of silence ends the loop with a smaller count.
        size_t gone = 0;
        while (gone < TALK_LINK_PEOPLE_LIMIT) {
            const std::optional<RawPacket> packet = peer.receive(20000);
            if (!packet
                || (packet->type != TP_KEEPALIVE
                    && (packet->type != TP_LOGOUT_REPORT || packet->text() != "p" + std::to_string(gone))))
                break;
            gone += packet->type == TP_LOGOUT_REPORT ? 1 : 0;
        }
        return gone;
    };
    size_t bobGone = 0;
    // bobGone needs no lock, because it is read only after the join.
    std::thread bobReads([&] { bobGone = logoutsInOrder(bob); });
    const size_t annGone = logoutsInOrder(ann);
    bobReads.join();
    EXPECT_EQ(annGone, TALK_LINK_PEOPLE_LIMIT);
    EXPECT_EQ(bobGone, TALK_LINK_PEOPLE_LIMIT);
    for (TalkPeer* peer : { &ann, &bob })
        EXPECT_TRUE(peer->quietFor(300)) << "the one too many was never passed on";
}
