// The talk server as a real process in a network namespace of the test's own, spoken to over raw
// sockets: logins and their checks, presence, chat, private messages, notices, hostile peers,
// torn writes, time-outs counted in passes and the shutdown notice.
#include "TalkServer.h"
#include "PrivateNetwork.h"
#include "TalkPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <sys/socket.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// EXPECT is used because ASSERT works only in functions returning void. On a wrong packet the
// failure is recorded and the test goes on with whatever the record holds.
PersonRecord PersonOf(const RawPacket& packet)
{
    PersonRecord person {};
    EXPECT_EQ(packet.type, TP_LOGIN_REPORT);
    EXPECT_TRUE(TalkDecodePerson(packet.payload, person));
    return person;
}

// With terminated false the zero is left out, which makes a private message whose recipient name
// has no end.
std::vector<uint8_t> Bytes(const std::string& text, bool terminated = true)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    if (terminated)
        bytes.push_back(0);
    return bytes;
}

// A chat payload of the given size whose bytes say which chat it is and where in it they stand.
std::vector<uint8_t> PatternChat(int index, size_t size)
{
    std::vector<uint8_t> payload(size);
    // In chat 1 the bytes start 13, 20, 27 and byte 34 wraps to 0, as 34 * 7 + 13 is 251. A chat
    // repeats only after 251 bytes, a length that fits no power-of-two buffer, so a lost or
    // shifted piece shows. The starting byte differs between chats for indexes below 251, well
    // above the 60 used here.
    for (size_t i = 0; i < size; ++i)
        payload[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(index) * 13) % 251);
    return payload;
}

struct TalkServerProcess : ::testing::Test {
    void SetUp() override
    {
        std::string why;
        // A fatal failure in SetUp keeps the test body from running, so no server is started
        // outside the private network.
        ASSERT_TRUE(EnterPrivateNetwork(why)) << why;
    }
    void startServer(const std::vector<std::string>& arguments = {})
    {
        ASSERT_TRUE(server.start(arguments));
        // Without this wait the test's first connection could be refused, because the child may
        // not have opened its port yet.
        ASSERT_TRUE(server.waitUntilListening());
    }
    // A connection the server has registered: its hello has been answered.
    void connectAnonymous(TalkPeer& peer, const char* address = "127.0.0.1")
    {
        // A connection can succeed in the kernel before the server has picked it up, and a chat
        // sent in that gap would miss the peer. The answered hello closes the gap.
        ASSERT_TRUE(peer.connect(CLIENT_PORT, address));
        ASSERT_TRUE(peer.sendPacket(TP_HELLO, { 3, 0, 0 }));
        ASSERT_TRUE(peer.expect(TP_VERSION_OK));
    }
    // The fixture outlives the test body's local peers, so they have closed their sockets by the
    // time this destructor kills a server that is still running.
    ServerProcess server;
};

}   // namespace

TEST_F(TalkServerProcess, LoginIsReportedToOthersSanitisedAndNeverToItself)
{
    startServer();
    TalkPeer ann;
    const auto annGot = LogIn(ann, "ann");
    ASSERT_TRUE(annGot);
    // LogIn() has removed the version reply, so anything left here would be a notice or a report
    // of ann's own login.
    EXPECT_TRUE(annGot->empty()) << "nobody else is here and there is no notice file";

    // Each row pairs the fields sent with the fields another client must be told.
    struct Case {
        const char* why;
        std::string name;
        uint8_t attr1;
        std::string text2;
        std::string wantName;
        uint8_t wantAttr1;
        std::string wantText2;
    };
    const Case cases[] = {
        { "a 31-character name is cut to 30", std::string(31, 'b'), 10, "x", std::string(30, 'b'), 10, "x" },
        { "attr1 11 arrives as 0", "carol", 11, "x", "carol", 0, "x" },
        { "a 41-byte text2 arrives cut to 40", "dave", 3, std::string(41, 't'), "dave", 3,
            std::string(40, 't') },
    };
    // Keeps the peers connected. If one closed at the end of its round, ann would get a logout
    // report and the next expect() would fail on it.
    std::vector<TalkPeer> others;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TalkPeer peer;
        ASSERT_TRUE(peer.connect());
        // No hello follows here, so the reports each newcomer is sent stay unread; the last peer's
        // are collected below.
        ASSERT_TRUE(peer.sendLogin(c.name, c.attr1, c.text2));
        const std::optional<RawPacket> report = ann.expect(TP_LOGIN_REPORT);
        ASSERT_TRUE(report);
        ASSERT_EQ(report->payload.size(), PERSON_RECORD_SIZE);
        const PersonRecord person = PersonOf(*report);
        EXPECT_EQ(std::string(person.name), c.wantName);
        EXPECT_EQ(person.attr1, c.wantAttr1);
        EXPECT_EQ(std::string(person.text2), c.wantText2);
        // The login record carries no address, so this value has to come from the server's view of
        // the connection.
        EXPECT_EQ(std::string(person.address), "127.0.0.1");
        // This and the two states are the fixed values LoginPayload() fills in; they must pass
        // through unchanged.
        EXPECT_EQ(std::string(person.text3), "third text");
        EXPECT_EQ(person.state1, 3);
        EXPECT_EQ(person.state2, 4);
        others.push_back(std::move(peer));
    }
    // The last one was told of everyone before it and of nobody else.
    TalkPeer& dave = others.back();
    // The hello is handled after the login, so its answer marks the end of the list of people.
    ASSERT_TRUE(dave.sendPacket(TP_HELLO, { 3, 0, 0 }));
    const std::vector<RawPacket> people = dave.receiveUntil(TP_VERSION_OK);
    // Three earlier people and the version reply. A report of dave's own login would make it five.
    ASSERT_EQ(people.size(), 4u);
    EXPECT_EQ(std::string(PersonOf(people[0]).name), "ann");
    EXPECT_EQ(std::string(PersonOf(people[1]).name), std::string(30, 'b'));
    EXPECT_EQ(std::string(PersonOf(people[2]).name), "carol");
    EXPECT_EQ(people[3].type, TP_VERSION_OK);
}

TEST_F(TalkServerProcess, LoginOfAnyOtherSizeClosesTheConnection)
{
    startServer();
    // One byte too few and one too many: the size must match exactly, not merely be large enough.
    for (size_t size : { LOGIN_RECORD_SIZE - 1, LOGIN_RECORD_SIZE + 1 }) {
        SCOPED_TRACE(size);
        TalkPeer peer;
        ASSERT_TRUE(peer.connect());
        ASSERT_TRUE(peer.sendPacket(TP_LOGIN, std::vector<uint8_t>(size, 'a')));
        EXPECT_TRUE(peer.closedWithin(3000));
    }
    EXPECT_TRUE(server.hasLine(
        "Size of packet that should be the login packet isn't the same size as the login structure."));
    // Shows that the server itself still takes logins after closing the two bad connections.
    TalkPeer next;
    EXPECT_TRUE(LogIn(next, "next"));
}

TEST_F(TalkServerProcess, NameHeldFromAnotherAddressIsRefused)
{
    startServer();
    TalkPeer ann;
    ASSERT_TRUE(LogIn(ann, "ann", "127.0.0.1"));
    TalkPeer intruder;
    ASSERT_TRUE(intruder.connect(CLIENT_PORT, "127.0.0.2"));
    // The different letter case shows that names are compared without regard to it.
    ASSERT_TRUE(intruder.sendLogin("ANN"));
    EXPECT_TRUE(intruder.expect(TP_NAME_IN_USE));
    EXPECT_TRUE(intruder.closedWithin(3000));
    // quietFor() also fails on a closed connection, so this proves that ann was neither told nor
    // dropped.
    EXPECT_TRUE(ann.quietFor(300)) << "the holder hears nothing of it";
    // The counterpart: the same address gets in under a free name, so the refusal was about the
    // name and not the address.
    TalkPeer other;
    ASSERT_TRUE(LogIn(other, "other", "127.0.0.2"));
    EXPECT_EQ(std::string(PersonOf(*ann.expect(TP_LOGIN_REPORT)).name), "other");
}

TEST_F(TalkServerProcess, SameNameFromTheSameAddressReplacesTheOldConnectionSilently)
{
    startServer();
    TalkPeer observer;
    ASSERT_TRUE(LogIn(observer, "observer", "127.0.0.2"));
    TalkPeer first;
    ASSERT_TRUE(LogIn(first, "ann"));
    // The first report is taken off the stream here, so that the next one the observer reads
    // belongs to the second connection.
    EXPECT_EQ(std::string(PersonOf(*observer.expect(TP_LOGIN_REPORT)).name), "ann");
    TalkPeer second;
    // The capital letter lets the observer's second report be told from the first, while the
    // server still takes it for the same name.
    const auto secondGot = LogIn(second, "Ann");
    ASSERT_TRUE(secondGot);
    ASSERT_EQ(secondGot->size(), 1u) << "told of the observer, not of its own old connection";
    EXPECT_EQ(std::string(PersonOf((*secondGot)[0]).name), "observer");
    EXPECT_TRUE(first.closedWithin(3000));
    // expect() fails on a logout report that comes before this login report, and quietFor() below
    // catches one that comes after it, so both orders are covered.
    EXPECT_EQ(std::string(PersonOf(*observer.expect(TP_LOGIN_REPORT)).name), "Ann");
    EXPECT_TRUE(observer.quietFor(300)) << "no logout report for the replaced connection";
}

TEST_F(TalkServerProcess, StatusChangesAreReportedAndRepeatsAreNot)
{
    startServer();
    TalkPeer ann, bob;
    ASSERT_TRUE(LogIn(ann, "ann"));
    ASSERT_TRUE(LogIn(bob, "bob"));
    // Bob's own login report is taken first, so that only what his later packets cause is
    // collected below.
    ASSERT_TRUE(ann.expect(TP_LOGIN_REPORT));
    ASSERT_TRUE(bob.sendStatus(3, 4));               // as logged in: nothing to report
    ASSERT_TRUE(bob.sendPacket(TP_STATUS, { 9 }));   // too short to hold a status
    ASSERT_TRUE(bob.sendStatus(5, 6));
    ASSERT_TRUE(bob.sendStatus(5, 6));   // a repeat: nothing to report
    // Bob's packets travel in order on one connection, so once ann has the chat, any report caused
    // by the earlier ones has arrived too. Four status packets must leave just one update in front
    // of it.
    ASSERT_TRUE(bob.sendChat("marker"));
    const std::vector<RawPacket> got = ann.receiveUntil(TP_CHAT);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].type, TP_UPDATE_REPORT);
    UpdateReport update {};
    ASSERT_TRUE(TalkDecodeUpdate(got[0].payload, update));
    EXPECT_EQ(std::string(update.name), "bob");
    EXPECT_EQ(update.state1, 5);
    EXPECT_EQ(update.state2, 6);
    EXPECT_EQ(got[1].text(), "marker");
}

TEST_F(TalkServerProcess, ChatFromAClientNotLoggedInReachesEveryoneElseUnchanged)
{
    startServer();
    TalkPeer ann, anonymous, listener;
    ASSERT_TRUE(LogIn(ann, "ann"));
    // Both anonymous peers are known to the server before the chat goes out, so a missing copy
    // cannot be blamed on a late connection.
    connectAnonymous(anonymous);
    connectAnonymous(listener);
    // The first zero ends the text "hi", yet three more bytes follow. Comparing whole payloads
    // shows that the server neither cuts at the zero nor alters what comes after it.
    const std::vector<uint8_t> chat = { 'h', 'i', 0, 0xff, 0x00, 0x7f };   // opaque to the server
    ASSERT_TRUE(anonymous.sendPacket(TP_CHAT, chat));
    for (TalkPeer* peer : { &ann, &listener }) {
        const std::optional<RawPacket> got = peer->expect(TP_CHAT);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->payload, chat);
    }
    EXPECT_TRUE(anonymous.quietFor(300)) << "the sender gets no copy";
}

TEST_F(TalkServerProcess, PrivateMessagesReachOnlyARecipientThatAcceptsThem)
{
    startServer();
    TalkPeer ann, bob, carol;
    ASSERT_TRUE(LogIn(ann, "ann"));
    ASSERT_TRUE(LogIn(bob, "bob"));
    ASSERT_TRUE(LogIn(carol, "carol"));
    // Ann hears of bob and carol and bob hears of carol, which is why ann stands here twice.
    // Taking these reports now leaves only messages to collect later.
    for (TalkPeer* peer : { &ann, &ann, &bob })
        ASSERT_TRUE(peer->expect(TP_LOGIN_REPORT));
    ASSERT_TRUE(carol.sendPacket(TP_PRIVATE_ON));
    ASSERT_TRUE(carol.sendPacket(TP_HELLO, { 3, 0, 0 }));   // a round trip: the flag is set
    ASSERT_TRUE(carol.expect(TP_VERSION_OK));

    ASSERT_TRUE(ann.sendPrivate("BOB", "lost: bob never asked for private messages"));
    // The name belongs to someone who accepts private messages, so only the missing zero can be
    // the reason it is not delivered.
    ASSERT_TRUE(ann.sendPacket(TP_PRIVATE, Bytes("carol", false)));   // no terminated name
    ASSERT_TRUE(ann.sendPrivate("nobody", "lost: nobody has that name"));
    // The recipient's name is in capitals although she logged in as "carol", and a byte follows
    // the text's zero; both must arrive as sent.
    std::vector<uint8_t> payload = { 'C', 'A', 'R', 'O', 'L', 0, 'f', 'r', 'o', 'm', 0, 0xfe };
    ASSERT_TRUE(ann.sendPacket(TP_PRIVATE, payload));
    // The chat goes to bob and carol alike and follows the private messages on ann's connection,
    // so whatever was going to be delivered stands in front of it.
    ASSERT_TRUE(ann.sendChat("marker"));

    const std::vector<RawPacket> carolGot = carol.receiveUntil(TP_CHAT);
    ASSERT_EQ(carolGot.size(), 2u);
    EXPECT_EQ(carolGot[0].type, TP_PRIVATE);
    EXPECT_EQ(carolGot[0].payload, payload) << "forwarded whole and unchanged";
    const std::vector<RawPacket> bobGot = bob.receiveUntil(TP_CHAT);
    // The marker alone: the message to "BOB" was dropped because he never sent TP_PRIVATE_ON.
    ASSERT_EQ(bobGot.size(), 1u);
    EXPECT_EQ(bobGot[0].text(), "marker");
    // The sender is not told about the three messages that went nowhere.
    EXPECT_TRUE(ann.quietFor(200));
}

TEST_F(TalkServerProcess, NoticeLinesFollowTheLoginWithoutBlankOnes)
{
    struct Case {
        const char* why;
        std::string file;
        std::vector<std::string> want;
    };
    // In the first row "first line" loses its carriage return and "second line" its trailing
    // spaces, and the two blank lines between them vanish. The last row keeps its leading spaces,
    // since only the end of a line is trimmed.
    const Case cases[] = {
        { "lines are trimmed at their end", "first line\r\n\n   \nsecond line   \n",
            { "first line", "second line" } },
        { "blank and space-only lines are no notices", "\n  \n\r\n   \r\n", {} },
        { "a line without its end still counts", "  indented", { "  indented" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ServerProcess noticeServer;
        // The file has to be in place before the start, so each case runs a server of its own
        // instead of the fixture's.
        noticeServer.setNoticeFile(c.file);
        ASSERT_TRUE(noticeServer.start());
        ASSERT_TRUE(noticeServer.waitUntilListening());
        TalkPeer peer;
        const auto got = LogIn(peer, "reader");
        ASSERT_TRUE(got);
        // The reader is alone on the server, so no login reports mix with the notices and the
        // counts can be compared directly.
        ASSERT_EQ(got->size(), c.want.size());
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ((*got)[i].type, TP_NOTICE);
            EXPECT_EQ((*got)[i].payload, Bytes(c.want[i])) << "the line and its terminating zero";
        }
        // The server must be gone before the next case starts another one on the same ports. An
        // orderly shutdown ends with status 1.
        EXPECT_EQ(noticeServer.stop(SIGTERM), 1);
    }
}

TEST_F(TalkServerProcess, HelloIsAnsweredByVersion)
{
    startServer();
    struct Case {
        const char* why;
        uint16_t port;
        std::vector<uint8_t> hello;
        // No value means that the hello is not answered at all, which differs from being refused
        // with TP_VERSION_BAD.
        std::optional<uint8_t> answer;
        bool closed;
    };
    // The same version can be right on one port and wrong on the other: 3.0.0 belongs to the
    // client port and 3.2.0 to the link port.
    const Case cases[] = {
        { "a client speaking 3.0.0", CLIENT_PORT, { 3, 0, 0 }, TP_VERSION_OK, false },
        { "only the first three bytes count", CLIENT_PORT, { 3, 0, 0, 7 }, TP_VERSION_OK, false },
        { "a link version on the client port", CLIENT_PORT, { 3, 2, 0 }, TP_VERSION_BAD, true },
        { "a hello too short to judge is set aside", CLIENT_PORT, { 3, 0 }, std::nullopt, false },
        { "a client version on the link port", SERVER_PORT, { 3, 0, 0 }, TP_VERSION_BAD, true },
        { "a link speaking 3.2.0", SERVER_PORT, { 3, 2, 0 }, TP_VERSION_OK, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TalkPeer peer;
        ASSERT_TRUE(peer.connect(c.port));
        ASSERT_TRUE(peer.sendPacket(TP_HELLO, c.hello));
        if (c.answer) {
            const std::optional<RawPacket> answer = peer.receive();
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->type, *c.answer);
            EXPECT_TRUE(answer->payload.empty());
        }
        // Rows that are not closed must also stay connected, because quietFor() fails when the
        // stream has ended.
        if (c.closed)
            EXPECT_TRUE(peer.closedWithin(3000));
        else
            EXPECT_TRUE(peer.quietFor(300));
    }
}

TEST_F(TalkServerProcess, HostilePeersCostOnlyThemselves)
{
    startServer();
    TalkPeer ann, bob;
    ASSERT_TRUE(LogIn(ann, "ann"));
    ASSERT_TRUE(LogIn(bob, "bob"));
    ASSERT_TRUE(ann.expect(TP_LOGIN_REPORT));

    TalkPeer huge, dripper, junk;
    ASSERT_TRUE(huge.connect());
    // The length field says 4294967295 and no payload follows, so the server has to refuse the
    // packet from its header alone instead of waiting for the data.
    ASSERT_TRUE(huge.sendRaw({ TP_CHAT, 0, 0xff, 0xff, 0xff, 0xff }));   // announces 4 GiB
    ASSERT_TRUE(dripper.connect());
    ASSERT_TRUE(dripper.sendRaw({ TP_CHAT, 0, 10, 0 }));   // half a header, then silence
    ASSERT_TRUE(junk.connect());
    ASSERT_TRUE(junk.sendPacket(200, std::vector<uint8_t>(5000, 0xaa)));   // an unknown type is set aside
    ASSERT_TRUE(junk.sendPacket(TP_KEEPALIVE, { 1, 2, 3 }));               // not a client's to send

    // While they are handled, ann and bob still talk without delay.
    for (int i = 0; i < 10; ++i) {
        // Ten rounds with a pause of 100 ms stretch over at least a second, so the talk runs
        // alongside the hostile peers. A server that blocked on one of them would break the
        // two-second limit.
        const auto sent = Clock::now();
        ASSERT_TRUE(bob.sendChat("ping " + std::to_string(i)));
        const std::optional<RawPacket> got = ann.expect(TP_CHAT);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->text(), "ping " + std::to_string(i));
        EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The loop above has already given the server a second or more, so little extra time is
    // needed.
    EXPECT_TRUE(huge.closedWithin(1000));
    // The dripper has been silent since before the loop, so 8 s from here leaves room beyond the 5
    // s limit.
    EXPECT_TRUE(dripper.closedWithin(8000)) << "a packet that does not arrive in 5 s breaks the connection";
    // An answer proves that neither the unknown type nor the stray keep-alive cost this peer its
    // connection.
    ASSERT_TRUE(junk.sendPacket(TP_HELLO, { 3, 0, 0 }));
    // receiveUntil() is needed because bob's ten chats went to this peer too, and expect() would
    // fail on the first of them.
    const std::vector<RawPacket> junkGot = junk.receiveUntil(TP_VERSION_OK);
    ASSERT_FALSE(junkGot.empty());
    EXPECT_EQ(junkGot.back().type, TP_VERSION_OK) << "after the chats every client receives";
}

TEST_F(TalkServerProcess, AClientThatStopsReadingIsDroppedAndAnnouncedLeaving)
{
    // The limits come before the server starts, so the sockets it opens already have them. With
    // larger buffers the kernel would swallow much of what is meant to pile up in the server's
    // queue.
    ASSERT_TRUE(LimitSocketBuffers());
    startServer();
    TalkPeer ann, bob, sink;
    ASSERT_TRUE(LogIn(ann, "ann"));
    ASSERT_TRUE(LogIn(bob, "bob"));
    // Connecting by hand gives sink a small receive buffer; LogIn() then finds it connected and
    // only logs in.
    ASSERT_TRUE(sink.connect(CLIENT_PORT, "127.0.0.1", 4096));
    ASSERT_TRUE(LogIn(sink, "sink"));
    // Two reports, for bob and for sink, are taken before the flood.
    ASSERT_TRUE(ann.expect(TP_LOGIN_REPORT));
    ASSERT_TRUE(ann.expect(TP_LOGIN_REPORT));
    // sink reads no more. Far more than its queue may hold goes its way; ann keeps reading.
    const std::vector<uint8_t> chat = PatternChat(0, 60000);
    bool sinkGone = false;
    // Each round sends one chat of 60000 bytes and waits until ann has it. The limit of 200 rounds
    // comes to 12 MB and keeps the loop finite if sink is not dropped.
    for (int i = 0; i < 200 && !sinkGone; ++i) {
        ASSERT_TRUE(bob.sendPacket(TP_CHAT, chat));
        for (;;) {
            // A reader that falls behind holds the sender back for up to TALK_KEEP_UP_MS; ann must
            // still be served well before sink's send budget ends it.
            const std::optional<RawPacket> got = ann.receive(static_cast<int>(TALK_KEEP_UP_MS) + 3000);
            ASSERT_TRUE(got) << "ann is served all along";
            if (got->type == TP_CHAT)
                break;
            // The report may arrive ahead of the round's chat, so the inner loop notes it and
            // reads on until the chat has come.
            if (got->type == TP_LOGOUT_REPORT && got->text() == "sink")
                sinkGone = true;
        }
    }
    // All the chats may have gone out before sink's time ran out, in which case its departure is
    // still to come.
    if (!sinkGone) {
        const std::optional<RawPacket> logout = ann.expect(TP_LOGOUT_REPORT, 8000);
        ASSERT_TRUE(logout);
        EXPECT_EQ(logout->text(), "sink");
    }
    // closedWithin() throws away the chats still waiting in sink's socket before it reaches the
    // end of the stream.
    EXPECT_TRUE(sink.closedWithin(3000));
}

TEST_F(TalkServerProcess, APacketTheSocketTakesInPartArrivesWhole)
{
    ASSERT_TRUE(LimitSocketBuffers());
    startServer();
    TalkPeer sender, reader;
    ASSERT_TRUE(LogIn(sender, "sender"));
    ASSERT_TRUE(reader.connect(CLIENT_PORT, "127.0.0.1", 4096));
    ASSERT_TRUE(LogIn(reader, "reader"));
    ASSERT_TRUE(sender.expect(TP_LOGIN_REPORT));
    // Large packets of odd sizes: a socket reports room for more long before it has room for one.
    constexpr int CHATS = 50;
    // The sizes run from 60001 to 60007 and start again, so packet boundaries keep shifting
    // against the buffers. Fifty of them make about 3 MB, far more than the limited buffers hold.
    const auto size = [](int i) { return 60001 + static_cast<size_t>(i) % 7; };
    for (int i = 0; i < CHATS; ++i)
        ASSERT_TRUE(sender.sendPacket(TP_CHAT, PatternChat(i, size(i))));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));   // the reader's socket is full by now
    for (int i = 0; i < CHATS; ++i) {
        SCOPED_TRACE(i);
        const std::optional<RawPacket> got = reader.expect(TP_CHAT, 10000);
        ASSERT_TRUE(got);
        // The whole payload is compared, so a byte lost, repeated or swapped where a packet was
        // split would show, as would two chats in the wrong order.
        ASSERT_EQ(got->payload, PatternChat(i, size(i)));
    }
}

TEST_F(TalkServerProcess, ShutdownFinishesAPacketOnTheWireThenSaysGoodbye)
{
    ASSERT_TRUE(LimitSocketBuffers());
    startServer();
    TalkPeer sender, reader;
    ASSERT_TRUE(LogIn(sender, "sender"));
    ASSERT_TRUE(reader.connect(CLIENT_PORT, "127.0.0.1", 4096));
    ASSERT_TRUE(LogIn(reader, "reader"));
    ASSERT_TRUE(sender.expect(TP_LOGIN_REPORT));
    constexpr int CHATS = 60;   // more than the socket buffers on both sides hold
    // Sixty chats of 30011 bytes come to about 1.8 MB, which leaves a good part of them in the
    // server's queue while the reader stands still.
    for (int i = 0; i < CHATS; ++i)
        ASSERT_TRUE(sender.sendPacket(TP_CHAT, PatternChat(i, 30011)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The reader reads again only once the server is closing: the queue is then cut short, the
    // packet already on the wire is finished and the notice follows it.
    kill(server.pid(), SIGTERM);
    // The pause lets the server begin its shutdown while the reader's socket is still full.
    // Reading sooner could drain the queue and leave nothing to cut short.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    int chats = 0;
    for (;;) {
        // receive() is used instead of expect() because an unknown number of chats precedes the
        // notice.
        const std::optional<RawPacket> got = reader.receive(10000);
        ASSERT_TRUE(got) << "the stream ended inside a packet or without the shutdown notice";
        if (got->type == TP_SHUTDOWN)
            break;
        ASSERT_EQ(got->type, TP_CHAT);
        // The running count is the pattern's index, so the chats that do arrive must be the first
        // ones, in order and without a gap.
        EXPECT_EQ(got->payload, PatternChat(chats, 30011));
        ++chats;
    }
    // At least one whole chat must arrive; otherwise the test would not show that a packet under
    // way is finished.
    EXPECT_GT(chats, 0);
    EXPECT_LT(chats, CHATS) << "queued packets a direct one overtakes are not sent";
    EXPECT_TRUE(reader.closedWithin(3000));
}

TEST_F(TalkServerProcess, SigtermSendsTheShutdownNoticeToEveryPeer)
{
    startServer();
    // One peer of each kind: logged in, merely connected, and a link on the server port.
    TalkPeer ann, anonymous, link;
    ASSERT_TRUE(LogIn(ann, "ann"));
    connectAnonymous(anonymous);
    ASSERT_TRUE(link.connect(SERVER_PORT));
    ASSERT_TRUE(link.sendPacket(TP_HELLO, { 3, 2, 0 }));
    ASSERT_TRUE(link.expect(TP_VERSION_OK));
    // The report is taken here so that the shutdown notice is the next packet the link expects.
    ASSERT_TRUE(link.expect(TP_LOGIN_REPORT)) << "a new link is told of ann";
    // stop() returns only after the server has exited, so the notices already wait in the peers'
    // sockets and short time limits are enough below.
    EXPECT_EQ(server.stop(SIGTERM), 1);
    for (TalkPeer* peer : { &ann, &anonymous, &link }) {
        EXPECT_TRUE(peer->expect(TP_SHUTDOWN, 1000));
        EXPECT_TRUE(peer->closedWithin(1000));
    }
}

TEST_F(TalkServerProcess, TimeOutsCountPassesAtAnIdleServersPaceEvenUnderAFlood)
{
    // The server core with a short idle limit: 12 counted passes of 250 ms (clients, no links).
    ASSERT_TRUE(server.startForked([] {
        // These settings are made in the forked child, so the test's own copy of talkServer keeps
        // its values. Four passes of 250 ms make a keep-alive due about once a second, and twelve
        // set the idle limit at about 3 s.
        talkServer.pacing.keepAlivePasses = 4;
        talkServer.pacing.idleLimitPasses = 12;
        // argv holds pointers to writable characters, so the name is an array and not a literal.
        char name[] = "vltalk";
        char* argv[] = { name, nullptr };
        return TalkMain(1, argv);
    }));
    ASSERT_TRUE(server.waitUntilListening());
    TalkPeer observer, steady, quiet, flooder, stranger;
    ASSERT_TRUE(LogIn(observer, "observer"));
    ASSERT_TRUE(LogIn(steady, "steady"));
    ASSERT_TRUE(LogIn(quiet, "quiet"));
    // Taken right after quiet's last packet, so the measured time is close to the length of its
    // silence.
    const auto quietSince = Clock::now();
    connectAnonymous(flooder);
    connectAnonymous(stranger);   // never logs in, never sends a status

    // For 5 s the flooder chats two thousand times a second; steady and observer send their
    // status every 500 ms; quiet sends nothing. Everyone reads what comes.
    std::atomic<bool> flooding = true;
    std::thread flood([&] {
        const std::vector<uint8_t> chat = PatternChat(1, 100);
        for (int i = 0; flooding && flooder.sendPacket(TP_CHAT, chat); ++i) {
            // A pause of at least 1 ms after every second chat holds the rate to 2000 a second at
            // most.
            if (i % 2 == 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // These three must keep reading, or the flood would fill their sockets and they could be
    // dropped as stalled readers, which would look like a time-out. The main thread sends for
    // steady meanwhile; sending uses only the socket number, while receive() works on the buffer,
    // so the threads do not disturb each other.
    std::thread drain([&] {
        while (flooding) {
            steady.receive(5);
            quiet.receive(5);
            stranger.receive(5);
        }
    });
    std::optional<Clock::duration> quietGoneAfter;
    std::vector<std::string> otherLogouts;
    int keepAlives = 0;
    auto nextStatus = Clock::now();
    while (Clock::now() - quietSince < std::chrono::seconds(5)) {
        if (Clock::now() >= nextStatus) {
            // The same status as at login, so nobody is told of it; it serves only as a sign of
            // life that keeps the idle count from running out.
            ASSERT_TRUE(steady.sendStatus(3, 4));
            ASSERT_TRUE(observer.sendStatus(3, 4));
            // Adding to the planned time instead of to the present keeps the average rate when a
            // receive() takes long.
            nextStatus += std::chrono::milliseconds(500);
        }
        // Flood chats, keep-alives and reports arrive mixed, so each packet is sorted here by its
        // type; expect() would fail on the first unexpected one.
        const std::optional<RawPacket> got = observer.receive(100);
        if (!got)
            continue;
        if (got->type == TP_KEEPALIVE)
            ++keepAlives;
        if (got->type == TP_LOGOUT_REPORT && got->text() == "quiet" && !quietGoneAfter)
            quietGoneAfter = Clock::now() - quietSince;
        if (got->type == TP_LOGOUT_REPORT && got->text() != "quiet")
            otherLogouts.push_back(got->text());
    }
    // Both threads watch this flag, so it has to be cleared before either can be joined.
    flooding = false;
    flood.join();
    drain.join();

    ASSERT_TRUE(quietGoneAfter) << "the silent client was never timed out";
    // The limit is about 3 s, and 2 s leaves room for imprecise timing. If each chat's pass were
    // counted, twelve of them would go by in a few milliseconds.
    EXPECT_GT(*quietGoneAfter, std::chrono::milliseconds(2000)) << "timed out by the flood's fast passes";
    EXPECT_TRUE(server.hasLine("Client timed out."));
    EXPECT_TRUE(otherLogouts.empty()) << "steady stays, and the stranger leaves without a report";
    EXPECT_TRUE(stranger.closedWithin(1000)) << "a connection that never logged in times out too";
    const std::vector<std::string> lines = server.lines();
    // Two such lines are due, one for quiet and one for the stranger, whose departure is not
    // reported to the clients.
    EXPECT_GE(std::count(lines.begin(), lines.end(), "Client timed out."), 2);
    // At one a second about five are due in 5 s. The bounds are wide enough for a slow machine but
    // far below what a count per fast pass would give.
    EXPECT_GE(keepAlives, 2);
    EXPECT_LE(keepAlives, 20) << "keep-alives at a counted pace, not once per fast pass";
    ASSERT_TRUE(steady.sendChat("still here"));
    const std::vector<RawPacket> tail = observer.receiveUntil(TP_CHAT, 10000);
    ASSERT_FALSE(tail.empty());
    EXPECT_EQ(tail.back().text(), "still here");
}

namespace {

// A client that reads as an ordinary one does, 64 KiB from its socket every 100 ms, on a thread of
// its own: it keeps the numbers of the chats that came (in order) and the names that left, and
// stops once it has had the chat "end" and the departure of the name it waits for, when the
// server closes the connection, or after 60 s.
class PacedReader {
public:
    // Reading starts on the new thread at once, so nobody else may receive through the peer from
    // here on. The peer must outlive this object, which holds only a reference to it.
    PacedReader(TalkPeer& peer, std::string awaited)
        : m_peer(peer)
        , m_awaited(std::move(awaited))
        , m_thread([this] { run(); })
    {
    }
    // Destroying a std::thread that is still joinable ends the process, so a test that leaves
    // early has to pass through this join as well.
    ~PacedReader() { join(); }
    void join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Read once the thread has been joined.
    bool closed = false;
    bool sawEnd = false;
    std::vector<int> chats;
    std::set<std::string> left;

private:
    void run()
    {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        std::vector<uint8_t> buffer;
        // "end" and the awaited departure may come in either order, so reading goes on until both
        // have been seen.
        while (!(sawEnd && left.count(m_awaited)) && !closed && Clock::now() < deadline) {
            uint8_t chunk[65536];
            // This reads the socket directly and would miss bytes the TalkPeer had already
            // buffered, so the reader is created before the chats begin. MSG_DONTWAIT keeps an
            // empty socket from blocking the loop past its deadline; that case shows up as EAGAIN.
            const ssize_t count = recv(m_peer.socket(), chunk, sizeof chunk, MSG_DONTWAIT);
            if (count == 0 || (count < 0 && errno != EAGAIN))
                closed = true;
            if (count > 0)
                buffer.insert(buffer.end(), chunk, chunk + count);
            size_t position = 0;
            while (buffer.size() - position >= TALK_HEADER_SIZE) {
                const WireHeader header = WireDecodeHeader(
                    std::span<const uint8_t, TALK_HEADER_SIZE>(buffer.data() + position, TALK_HEADER_SIZE));
                // The packet has not fully arrived; its bytes stay in the buffer and are looked at
                // again after the next read.
                if (buffer.size() - position < TALK_HEADER_SIZE + header.length)
                    break;
                const std::string text(
                    reinterpret_cast<const char*>(buffer.data() + position + TALK_HEADER_SIZE));
                if (header.type == TP_CHAT && text == "end")
                    sawEnd = true;
                else if (header.type == TP_CHAT)
                    chats.push_back(std::atoi(text.c_str()));
                else if (header.type == TP_LOGOUT_REPORT)
                    left.insert(text);
                position += TALK_HEADER_SIZE + header.length;
            }
            // Finished packets are removed in one go, which puts an unfinished one at the front
            // for the next round.
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(position));
            // With 64 KiB at most per round, this pause limits the reader to about 640 KiB a
            // second, and that is the pace the flooder has to be slowed to.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    TalkPeer& m_peer;
    const std::string m_awaited;
    // This stays the last member: members are initialised in the order of declaration, and the
    // thread uses the others as soon as it starts.
    std::thread m_thread;
};

}   // namespace

TEST_F(TalkServerProcess, AFlooderIsSlowedToItsReadersPaceAndNoReaderIsDropped)
{
    // Small buffers make the readers' slowness reach the server quickly instead of being hidden in
    // the kernel.
    ASSERT_TRUE(LimitSocketBuffers());
    startServer();
    TalkPeer flooder, sink;
    TalkPeer readers[3];
    for (size_t i = 0; i < 3; ++i)
        ASSERT_TRUE(LogIn(readers[i], "reader" + std::to_string(i)));
    ASSERT_TRUE(sink.connect(CLIENT_PORT, "127.0.0.1", 4096));
    ASSERT_TRUE(LogIn(sink, "sink"));   // and never reads again
    // The flooder logs in last, so its report is the last login report each reader gets.
    ASSERT_TRUE(LogIn(flooder, "flooder"));
    int sent = 0;
    {
        // The thread keeps a pointer to its PacedReader, so the object must stay where it was
        // made; a vector of pointers can grow without moving it.
        std::vector<std::unique_ptr<PacedReader>> paced;
        for (TalkPeer& reader : readers) {
            std::optional<RawPacket> report;
            // Reader 0 is told of two more readers and sink before the flooder, and reader 2 only
            // of sink. Reading up to the flooder's name clears them all whatever their number, and
            // a time-out ends the loop with no report.
            do
                report = reader.expect(TP_LOGIN_REPORT);
            while (report && report->text() != "flooder");
            ASSERT_TRUE(report);
            paced.push_back(std::make_unique<PacedReader>(reader, "sink"));
        }
        // 1 KiB chats as fast as the server takes them, for 4 s.
        const auto started = Clock::now();
        while (Clock::now() - started < std::chrono::seconds(4)) {
            // Chat 17 is '1', '7', a zero and then filler up to 1024 bytes. The reader takes the
            // text up to the zero as the number, so it can check that the chats arrive complete
            // and in order.
            std::vector<uint8_t> chat(1024, 'x');
            const std::string number = std::to_string(sent);
            std::copy(number.begin(), number.end(), chat.begin());
            chat[number.size()] = 0;
            // The send blocks once the server stops taking from this connection, so the number of
            // chats sent follows the pace the server allows.
            ASSERT_TRUE(flooder.sendPacket(TP_CHAT, chat));
            ++sent;
        }
        ASSERT_TRUE(flooder.sendChat("end"));
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            PacedReader& reader = *paced[i];
            // The results may be looked at only after this, since until then the reader's thread
            // is still changing them.
            reader.join();
            EXPECT_FALSE(reader.closed) << "dropped for another client's flood";
            EXPECT_TRUE(reader.sawEnd);
            ASSERT_EQ(reader.chats.size(), static_cast<size_t>(sent)) << "every chat, none lost";
            for (int n = 0; n < sent; ++n)
                ASSERT_EQ(reader.chats[static_cast<size_t>(n)], n);
            // The set must hold sink and nothing else, so the departure of another reader or of
            // the flooder would fail here too.
            EXPECT_EQ(reader.left, std::set<std::string> { "sink" })
                << "a client that does not read at all is still dropped, and nobody else";
        }
    }
    // Guards against passing for the wrong reason: more than 25 chats a second must get through,
    // so the flooder was slowed but not brought to a halt.
    EXPECT_GT(sent, 100);
    EXPECT_TRUE(sink.closedWithin(3000));
}
