// EchoServerTest.cpp: the echo server as callers see it, the program on its port in a network
// namespace of the test's own: the replies and their order, the echoes, the switches, the
// limits, and hostile callers that must end only their own sessions.
#include "EchoServerUnderTest.h"

#include "CallWire.h"
#include "EchoCaller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/wait.h>
#include <thread>

namespace {

// Runs the echo server as a program and talks to it through EchoCaller sockets, judging it by the
// messages that come back and the lines it logs. Each test starts its own server through the
// fixture, usually reads the unasked greeting with connect, then sends messages and checks the
// echoes in order. Silence is proved by a marker message whose answer must come next, not by
// waiting. TearDown stops a server that is still running and checks its exit status, so a test
// also fails when the server ends badly after its last check.
std::vector<uint8_t> recordBytes(const std::string& name)
{
    std::vector<uint8_t> bytes(CALL_RECORD_SIZE, 0);
    std::memcpy(bytes.data(), name.data(), std::min(name.size(), CALL_RECORD_SIZE));
    return bytes;
}

// The helpers return void because gtest's ASSERT macros need that. A failed ASSERT leaves only the
// helper, not the test that called it, so a test that must stop then has to ask HasFatalFailure
// itself.
struct EchoServerTest : ::testing::Test {
    void start(std::vector<std::string> options = {}, int handleLimit = 0)
    {
        // The namespace is entered before the server starts, so that the server takes its port
        // inside it and not on the host's network.
        ASSERT_TRUE(EchoServerUnderTest::enterNetwork());
        ASSERT_TRUE(server.start(options, handleLimit));
    }
    // Counts lines that contain text, not occurrences, in the log as it stands at the moment of
    // the call; it does not wait for lines still to come.
    size_t logCount(const std::string& text)
    {
        size_t count = 0;
        for (const std::string& line : server.logLines())
            count += line.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    // Every server must close cleanly when asked: a crash or a sanitizer report fails the test.
    void TearDown() override
    {
        // Nothing is left to stop when the start failed or the server has already ended.
        if (!server.running())
            return;
        std::optional<int> status = server.stop();
        ASSERT_TRUE(status) << "vlecho did not close";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == ECHO_EXIT_VALUE)
            << "wait status " << *status;
    }
    // A caller that has read the greeting every session starts with.
    void connect(EchoCaller& caller)
    {
        // The server greets without being asked. Reading the greeting here means that the next
        // receive in a test gets the answer to the test's own message.
        ASSERT_TRUE(caller.connectTo(server.port()));
        std::optional<CallMessage> greeting = caller.receive();
        ASSERT_TRUE(greeting);
        ASSERT_EQ(greeting->type, CP_USER_INFO);
    }
    // Sends a hello as a marker and expects it answered next: whatever came before it was
    // dropped, since replies leave in the order their messages arrived.
    void expectNothingBeforeMarker(EchoCaller& caller)
    {
        ASSERT_TRUE(caller.send(CP_HELLO, 0, { 3, 0, 0 }));
        std::optional<CallMessage> next = caller.receive();
        ASSERT_TRUE(next);
        EXPECT_EQ(next->type, CP_VERSION_OK);
    }
    void expectEcho(EchoCaller& caller, uint8_t type, uint8_t aux, const std::vector<uint8_t>& body)
    {
        std::optional<CallMessage> echo = caller.receive(10000);
        ASSERT_TRUE(echo);
        EXPECT_EQ(echo->type, type);
        EXPECT_EQ(echo->aux, aux);
        EXPECT_EQ(echo->body.size(), body.size());
        // The bodies are compared inside EXPECT_TRUE so that a mismatch does not print them, as
        // they can be a mebibyte long; the size check above gives the first clue.
        EXPECT_TRUE(echo->body == body);
    }

    EchoServerUnderTest server;
};

}

// The hello and the call are both sent before anything is read, and the user info must still come
// first. This test uses connectTo directly because connect would already have taken that first
// message.
TEST_F(EchoServerTest, AnswersACallInTheProtocolsOrder)
{
    start();
    EchoCaller caller;
    ASSERT_TRUE(caller.connectTo(server.port()));
    ASSERT_TRUE(caller.send(CP_HELLO, 0, { 3, 0, 0 }));
    ASSERT_TRUE(caller.send(CP_CALL, 0, recordBytes("ann")));

    std::optional<CallMessage> info = caller.receive();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, CP_USER_INFO);
    std::vector<uint8_t> wantInfo(CALL_USER_INFO_SIZE, 0);
    CallEncodeEchoUserInfo(std::span<uint8_t, CALL_USER_INFO_SIZE>(wantInfo.data(), CALL_USER_INFO_SIZE));
    EXPECT_EQ(info->body, wantInfo);

    std::optional<CallMessage> version = caller.receive();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->type, CP_VERSION_OK);
    EXPECT_TRUE(version->body.empty());

    std::optional<CallMessage> reply = caller.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->type, CP_CALL_REPLY);
    EXPECT_EQ(reply->aux, 0);
    EXPECT_EQ(reply->body, recordBytes("VLEcho Server"));

    std::optional<CallMessage> accepted = caller.receive();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->type, CP_ACCEPT);
    EXPECT_TRUE(accepted->body.empty());
    EXPECT_TRUE(server.waitForLogLine("Received call from ann"));
}

// All rows share one session, so a body read or written one byte too short or too long would also
// put every later row out of step.
TEST_F(EchoServerTest, EchoesKeepTypeAuxAndBody)
{
    start();
    EchoCaller caller;
    connect(caller);
    struct Case {
        const char* why;
        uint8_t type;
        uint8_t aux;
        size_t length;
    };
    const Case cases[] = {
        { "audio with aux 7", 4, 7, 500 },
        { "the last audio type", 10, 0, 100 },
        { "video", 38, 255, 3000 },
        { "the last video type", 46, 1, 20 },
        { "text", 58, 2, 40 },
        { "the lone text type", 70, 3, 8 },
        { "an empty echo is a header alone", 5, 9, 0 },
        { "a body just past the fast path", 39, 0, 8193 },
        { "a body as large as the channel", 40, 0, 32768 },
        { "a body larger than the channel", 41, 0, 100000 },
        { "the largest body allowed", 42, 0, 1024 * 1024 },
    };
    uint8_t seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row gets its own seed, so bytes left over from an earlier row's body would not
        // match.
        std::vector<uint8_t> body = CallPattern(c.length, ++seed);
        ASSERT_TRUE(caller.send(c.type, c.aux, body));
        expectEcho(caller, c.type, c.aux, body);
    }
}

TEST_F(EchoServerTest, ARefusedVersionIsAnsweredAndTheCallGoesOn)
{
    start();
    EchoCaller caller;
    connect(caller);
    // A version that is too short, or missing altogether, must be refused just like a wrong one,
    // and four refusals in a row must not end the session.
    const std::vector<uint8_t> refused[] = { { 3, 1, 0 }, { 2, 9, 9 }, { 3, 0 }, {} };
    for (const std::vector<uint8_t>& version : refused) {
        ASSERT_TRUE(caller.send(CP_HELLO, 0, version));
        std::optional<CallMessage> answer = caller.receive();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->type, CP_VERSION_BAD);
    }
    std::vector<uint8_t> audio = CallPattern(64, 1);
    ASSERT_TRUE(caller.send(4, 0, audio));
    expectEcho(caller, 4, 0, audio);
}

TEST_F(EchoServerTest, UnknownAndControlTypesAreDroppedWithTheStreamInStep)
{
    start();
    EchoCaller caller;
    connect(caller);
    // Most of these types sit right beside an echoed family: 9 and 12 around 10, 37 and 47 around
    // 38 to 46, 57 and 62 around 58 to 61, and 71 after 70. Each body has at least one byte (type
    // 0 sends 1, type 255 sends 766), so the server has to read past it to find the next header.
    for (uint8_t type : { 0, 71, 200, 255, 2, 9, 12, 35, 37, 47, 57, 62 })
        ASSERT_TRUE(caller.send(type, 5, CallPattern(type * 3u + 1, type)));
    expectNothingBeforeMarker(caller);
    std::vector<uint8_t> text = CallPattern(10, 9);
    ASSERT_TRUE(caller.send(59, 1, text));
    expectEcho(caller, 59, 1, text);
}

TEST_F(EchoServerTest, SwitchedOffKindsAreDroppedAndTheCallStillAnswered)
{
    start({ "-NoAudio", "-novideo", "-NOTEXT" });
    EchoCaller caller;
    ASSERT_TRUE(caller.connectTo(server.port()));
    // placeCall reads all four replies, so the marker's answer is the next message only if none of
    // the media sent below comes back.
    ASSERT_TRUE(caller.placeCall());
    for (uint8_t type : { 4, 5, 10, 38, 46, 58, 70 })
        ASSERT_TRUE(caller.send(type, 0, CallPattern(100, type)));
    expectNothingBeforeMarker(caller);
}

TEST_F(EchoServerTest, OneSwitchLeavesTheOtherKindsEchoed)
{
    // Only the first option counts: "noVideo" lacks the hyphen and "-notext2" has a character too
    // many.
    start({ "-noaudio", "noVideo", "-notext2" });
    EchoCaller caller;
    connect(caller);
    // The audio goes first, so if it were echoed it would arrive in place of the video and fail
    // the type check.
    ASSERT_TRUE(caller.send(4, 7, CallPattern(500, 1)));
    std::vector<uint8_t> video = CallPattern(300, 2);
    std::vector<uint8_t> text = CallPattern(30, 3);
    ASSERT_TRUE(caller.send(38, 0, video));
    ASSERT_TRUE(caller.send(60, 0, text));
    expectEcho(caller, 38, 0, video);
    expectEcho(caller, 60, 0, text);
}

TEST_F(EchoServerTest, ACallerRefusingOurVersionGetsAHangupAndTheEnd)
{
    start();
    EchoCaller caller;
    connect(caller);
    // One write: the server holds the audio and the hello behind the refusal when it reads it, and
    // no send of ours can meet the socket it closes after its hangup.
    std::vector<uint8_t> bytes = CallMessageBytes(CP_VERSION_BAD, 0);
    for (const std::vector<uint8_t>& next :
        { CallMessageBytes(4, 0, CallPattern(100, 1)), CallMessageBytes(CP_HELLO, 0, { 3, 0, 0 }) })
        bytes.insert(bytes.end(), next.begin(), next.end());
    ASSERT_TRUE(caller.sendRaw(bytes));
    std::optional<CallMessage> hangup = caller.receive();
    ASSERT_TRUE(hangup);
    EXPECT_EQ(hangup->type, CP_HANGUP);
    EXPECT_TRUE(caller.waitForClose());
    // Neither an echo of the audio nor an answer to the hello may follow the hangup, although both
    // were sent in the same write.
    EXPECT_FALSE(caller.receive(100));
}

TEST_F(EchoServerTest, HangupAndEndCloseAtOnce)
{
    start();
    // Each type needs a caller of its own, since the message ends the session it is sent on.
    for (uint8_t type : { CP_HANGUP, CP_END }) {
        EchoCaller caller;
        connect(caller);
        ASSERT_TRUE(caller.send(type, 0));
        EXPECT_TRUE(caller.waitForClose());
    }
}

TEST_F(EchoServerTest, EndDropsEchoesStillQueued)
{
    start();
    EchoCaller caller;
    connect(caller);
    // Far more than every buffer between us can hold, so echoes are still queued when the end
    // is read, and fewer than QUEUE_PAUSE messages, so the end is read at all.
    const int count = 8;
    // Eight bodies of 200000 bytes make 1.6 MB of echoes, none of which is read yet.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(caller.send(40, 0, CallPattern(200000, static_cast<uint8_t>(i))));
    ASSERT_TRUE(caller.send(CP_END, 0));
    // The pause lets the server reach the end message while its echoes are still stuck. Reading at
    // once would make room for them and could let all eight through.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int echoes = 0;
    while (caller.receive(5000))
        ++echoes;
    // receive also gives nothing on a timeout, so this confirms that the loop stopped because the
    // connection closed.
    EXPECT_TRUE(caller.waitForClose(100));
    EXPECT_LT(echoes, count);
}

TEST_F(EchoServerTest, UnreadEchoesWaitAndLeaveInOrder)
{
    start();
    EchoCaller caller;
    connect(caller);
    std::vector<std::vector<uint8_t>> bodies;
    for (int i = 0; i < 12; ++i) {
        bodies.push_back(CallPattern(1000 + i, static_cast<uint8_t>(i)));
        // Types repeat after nine messages (message 9 is type 38 again), but aux and the length,
        // 1000 + i, differ for all twelve, so a swapped pair cannot pass.
        ASSERT_TRUE(caller.send(static_cast<uint8_t>(38 + i % 9), static_cast<uint8_t>(i), bodies.back()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < 12; ++i)
        expectEcho(caller, static_cast<uint8_t>(38 + i % 9), static_cast<uint8_t>(i), bodies[i]);
}

TEST_F(EchoServerTest, ACallerThatDoesNotReadIsSlowedNotDropped)
{
    start();
    EchoCaller caller;
    connect(caller);
    const int count = 300;
    // The sends need a thread of their own: 300 bodies of 20000 bytes are 6 MB, and once the
    // buffers are full a blocking send would keep this thread from ever reading.
    std::thread sender([&] {
        for (int i = 0; i < count; ++i)
            caller.send(41, static_cast<uint8_t>(i), CallPattern(20000, static_cast<uint8_t>(i)));
    });
    // The sender stalls once every buffer is full; only our reading lets it finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        expectEcho(caller, 41, static_cast<uint8_t>(i), CallPattern(20000, static_cast<uint8_t>(i)));
        // expectEcho's failed ASSERT returns only to this loop; without the break, each remaining
        // message could wait ten seconds more.
        if (HasFatalFailure())
            break;
    }
    sender.join();
}

TEST_F(EchoServerTest, TwoCallersHearOnlyThemselves)
{
    start();
    EchoCaller first, second;
    connect(first);
    connect(second);
    // Both callers use the same seeds and type, so aux and the length, 200 against 300, tell whose
    // echo it is. Sending in turns keeps both sessions busy together.
    for (uint8_t i = 0; i < 20; ++i) {
        ASSERT_TRUE(first.send(58, 1, CallPattern(200, i)));
        ASSERT_TRUE(second.send(58, 2, CallPattern(300, i)));
    }
    for (uint8_t i = 0; i < 20; ++i) {
        expectEcho(first, 58, 1, CallPattern(200, i));
        expectEcho(second, 58, 2, CallPattern(300, i));
    }
}

TEST_F(EchoServerTest, ManyConcurrentCallsAreAllServedInOrder)
{
    start();
    const int calls = 200;
    const int messages = 50;
    std::vector<std::thread> threads;
    std::atomic<int> served = 0;
    for (int call = 0; call < calls; ++call) {
        // call is captured by value because the loop goes on changing it while the threads run;
        // the other names are shared, and served is atomic since all threads add to it.
        threads.emplace_back([&, call] {
            EchoCaller caller;
            if (!caller.connectTo(server.port(), 20000) || !caller.receive(20000))
                return;
            // 200 calls fit in a byte, so every caller has its own aux and an echo sent to the
            // wrong session is noticed.
            uint8_t aux = static_cast<uint8_t>(call);
            // All 50 messages are sent before the first echo is read. They come to 6525 bytes with
            // headers, little enough for the socket buffers to hold.
            for (int i = 0; i < messages; ++i) {
                if (!caller.send(static_cast<uint8_t>(38 + i % 9), aux,
                        CallPattern(100 + i, static_cast<uint8_t>(call + i))))
                    return;
            }
            for (int i = 0; i < messages; ++i) {
                std::optional<CallMessage> echo = caller.receive(20000);
                if (!echo || echo->type != 38 + i % 9 || echo->aux != aux
                    || echo->body != CallPattern(100 + i, static_cast<uint8_t>(call + i)))
                    return;
            }
            // A thread that meets an error returns before this, so the total falls short of 200
            // and the test fails without any check inside the threads.
            ++served;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(served.load(), calls);
}

TEST_F(EchoServerTest, HostileCallersEndOnlyTheirOwnSession)
{
    start();
    EchoCaller bystander;
    connect(bystander);
    struct Case {
        const char* why;
        std::vector<uint8_t> bytes;
        bool sessionEnds;
    };
    // The second length reads from the lowest byte as 0x00100001, or 1048577, one more than a
    // mebibyte. False in the last column means only that the close is not waited for, not that the
    // session must stay open.
    const Case cases[] = {
        { "a length of 4 GiB", { 40, 0, 0xff, 0xff, 0xff, 0xff }, true },
        { "a body one byte over the limit", { 40, 0, 0x01, 0x00, 0x10, 0x00 }, true },
        { "a header cut short", { 40, 0, 0x10 }, false },
        { "a body cut short", { 40, 0, 0x10, 0, 0, 0, 1, 2, 3 }, false },
        { "garbage", CallPattern(5000, 77), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EchoCaller hostile;
        connect(hostile);
        ASSERT_TRUE(hostile.sendRaw(c.bytes));
        if (c.sessionEnds) {
            EXPECT_TRUE(hostile.waitForClose());
        }
        hostile.close();   // vanishing with whatever is still half sent
        std::vector<uint8_t> text = CallPattern(50, 1);
        // The bystander's session was opened before any of the hostile ones, so its echo shows
        // after each case that the server and its older calls still work.
        ASSERT_TRUE(bystander.send(61, 0, text));
        expectEcho(bystander, 61, 0, text);
    }
    // A full greeting for a newcomer shows that the server still accepts calls after all the
    // broken sessions.
    EchoCaller next;
    ASSERT_TRUE(next.connectTo(server.port()));
    EXPECT_TRUE(next.placeCall("next"));
}

TEST_F(EchoServerTest, ASlowDripIsStillEchoedWhole)
{
    start();
    EchoCaller caller;
    connect(caller);
    std::vector<uint8_t> bytes(CALL_HEADER_SIZE);
    std::vector<uint8_t> body = CallPattern(40, 3);
    WireEncodeHeader({ 43, 4, 40 }, std::span<uint8_t, CALL_HEADER_SIZE>(bytes.data(), CALL_HEADER_SIZE));
    bytes.insert(bytes.end(), body.begin(), body.end());
    // All 46 bytes go out in writes of one byte, 5 ms apart, so the header as well as the body can
    // reach the server in pieces and has to be put together across reads.
    for (uint8_t byte : bytes) {
        ASSERT_TRUE(caller.sendRaw(std::span<const uint8_t>(&byte, 1)));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    expectEcho(caller, 43, 4, body);
}

TEST_F(EchoServerTest, TheLastMessageBeforeACloseIsStillHandled)
{
    start();
    EchoCaller caller;
    connect(caller);
    ASSERT_TRUE(caller.send(CP_CALL, 0, recordBytes("last words")));
    // The greeting was already read in connect. Left unread, it would make this close send a
    // reset, which could throw away the call before the server read it.
    caller.close();
    EXPECT_TRUE(server.waitForLogLine("Received call from last words"));
}

TEST_F(EchoServerTest, ShortAndUnterminatedCallRecordsAreMadeSafe)
{
    start();
    EchoCaller caller;
    connect(caller);
    ASSERT_TRUE(caller.send(CP_CALL, 0, { 'b', 'o' }));
    std::vector<uint8_t> unterminated(CALL_RECORD_SIZE, 'x');
    ASSERT_TRUE(caller.send(CP_CALL, 0, unterminated));
    // Each of the two calls is answered by a reply and an accept, which makes four messages.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(caller.receive());
    EXPECT_TRUE(server.waitForLogLine("Received call from bo"));
    EXPECT_TRUE(server.waitForLogLine("Received call from " + std::string(31, 'x')));
}

TEST_F(EchoServerTest, FourHundredIdleCallsUnderAThousandHandlesLeaveRoomForMore)
{
    // With 1024 handles, 400 calls can have two each but not three, which would take 1200. Growth
    // in what an idle call holds would therefore fail this test.
    start({}, 1024);
    std::vector<std::unique_ptr<EchoCaller>> idle;
    for (int i = 0; i < 400; ++i) {
        idle.push_back(std::make_unique<EchoCaller>());
        ASSERT_TRUE(idle.back()->connectTo(server.port()));
        ASSERT_TRUE(idle.back()->placeCall("idle")) << "call " << i;
    }
    EchoCaller late;
    ASSERT_TRUE(late.connectTo(server.port()));
    ASSERT_TRUE(late.placeCall("late"));
    ASSERT_TRUE(late.send(58, 9, CallPattern(300, 9)));
    expectEcho(late, 58, 9, CallPattern(300, 9));
    EXPECT_EQ(logCount("no handles left"), 0u);
}

TEST_F(EchoServerTest, RunningOutOfHandlesIsLoggedOnceAndCallsAreAnsweredAgainOnceSomeEnd)
{
    start({}, 64);
    // Calls until one is not answered: it waits in the listen queue, and so do the ones after it.
    std::vector<std::unique_ptr<EchoCaller>> idle;
    bool answered = true;
    while (answered) {
        // A session holds at least its socket, so 64 calls can never all be served; the check
        // keeps the loop from running on if the limit had no effect.
        ASSERT_LT(idle.size(), 64u) << "64 handles held more calls than they can";
        idle.push_back(std::make_unique<EchoCaller>());
        // Connecting succeeds even for a caller the server cannot accept, because the kernel
        // completes the connection in the listen queue. Only a missing greeting shows that no
        // handle was left.
        ASSERT_TRUE(idle.back()->connectTo(server.port()));
        ASSERT_TRUE(idle.back()->send(CP_HELLO, 0, { 3, 0, 0 }));
        std::optional<CallMessage> greeting = idle.back()->receive(1000);
        answered = greeting && greeting->type == CP_USER_INFO;
    }
    // The limit must leave room for a fair number of calls; a server that stopped answering after
    // a few would otherwise pass as having run out.
    ASSERT_GT(idle.size(), 10u);
    EchoCaller waiting;
    ASSERT_TRUE(waiting.connectTo(server.port()));
    ASSERT_TRUE(waiting.send(CP_HELLO, 0, { 3, 0, 0 }));
    EXPECT_TRUE(server.waitForLogLine("Unable to accept calls, no handles left."));
    // Every accept that finds no handle tries again; the log says so once all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(logCount("no handles left"), 1u);

    // The callers hang up at once; the queued ones, the one that waits among them, are served.
    idle.clear();
    auto hungUp = std::chrono::steady_clock::now();
    std::optional<CallMessage> greeting = waiting.receive(10000);
    ASSERT_TRUE(greeting);
    EXPECT_EQ(greeting->type, CP_USER_INFO);
    // The hello was sent while the caller was still queued, so this answer shows that bytes which
    // arrived before the accept are not lost.
    std::optional<CallMessage> answer = waiting.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->type, CP_VERSION_OK);
    std::printf("a waiting caller was answered %.0f ms after the others hung up\n",
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - hungUp).count());
    EXPECT_TRUE(server.waitForLogLine("Accepting calls again."));
    // Accepting again must not bring the old message back, so the count is taken once more after
    // the recovery.
    EXPECT_EQ(logCount("no handles left"), 1u);
}

TEST_F(EchoServerTest, ACallerThatCompletesNoMessageIn30SecondsIsDropped)
{
    start();
    EchoCaller silent, dripping, answered;
    connect(silent);
    connect(dripping);
    ASSERT_TRUE(answered.connectTo(server.port()));
    ASSERT_TRUE(answered.placeCall("answered"));
    // A 46-byte message at a byte a second is not whole before the limit.
    std::vector<uint8_t> drip(CALL_HEADER_SIZE + 40, 0);
    WireEncodeHeader({ 58, 0, 40 }, std::span<uint8_t, CALL_HEADER_SIZE>(drip.data(), CALL_HEADER_SIZE));
    auto start = std::chrono::steady_clock::now();
    bool dropped = false;
    for (size_t i = 0; i < drip.size() && !dropped; ++i) {
        if (!dripping.sendRaw(std::span<const uint8_t>(&drip[i], 1)))
            break;
        // The wait for a close is also the pause between bytes: it lasts a full second while the
        // connection stays open and ends early once the server drops it.
        dropped = dripping.waitForClose(1000);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(dropped);
    // The lower bound leaves some room below 30 seconds but still fails a server that drops
    // callers much too early.
    EXPECT_GT(seconds, 25.0);
    // This caller connected before the dripping one and has sent nothing, so its time is up by now
    // as well; the 5 seconds are only slack.
    EXPECT_TRUE(silent.waitForClose(5000));
    // A caller whose call was answered stays, however quiet it is afterwards.
    ASSERT_TRUE(answered.send(70, 1, CallPattern(20, 1)));
    expectEcho(answered, 70, 1, CallPattern(20, 1));
}
