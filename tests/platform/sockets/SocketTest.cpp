// The socket calls over real loopback sockets: addresses, options, errors as the stack numbers
// them, no SIGPIPE, and the per-thread results of the resolver calls.
#include "LoopbackPair.h"
#include "NetSocket.h"
#include "PrivateNetwork.h"
#include "UniqueSocket.h"
#include "vlsock.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// length goes in as the room available and comes back as the bytes written, which must be 4. The
// checks are EXPECTs because an ASSERT cannot be used in a function that returns a value.
int intOption(int socket, int option)
{
    int32_t value = -1;
    int length = sizeof value;
    EXPECT_EQ(getsockopt(socket, SOL_SOCKET, option, &value, &length), 0);
    EXPECT_EQ(length, 4);
    return value;
}

// A listener on 127.0.0.1 at a port the system picks.
UniqueSocket openListener(uint16_t& port)
{
    UniqueSocket listener(socket(AF_INET, SOCK_STREAM, 0));
    // Port 0 asks for a free port, which is known only after bind, so it is read back from the
    // socket.
    sockaddr_in address = loopback(0);
    EXPECT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener.get(), 5), 0);
    port = NetLocalPort(listener.get());
    return listener;
}

}

TEST(Sockets, AddressRecordsCarryFamilyPortAndAddress)
{
    uint16_t port = 0;
    UniqueSocket listener = openListener(port);
    ASSERT_NE(port, 0);

    unsigned char record[16];
    // The fill pattern makes any byte the call leaves unwritten stand out in the comparison. Only
    // the first 8 bytes are compared.
    memset(record, 0xAA, sizeof record);
    int length = sizeof record;
    ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(record), &length), 0);
    EXPECT_EQ(length, 16);
    // The family is stored low byte first and the port high byte first: port 50000, 0xC350, would
    // appear as 195, 80.
    const unsigned char want[8]
        = { 2, 0, static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port), 127, 0, 0, 1 };
    EXPECT_EQ(memcmp(record, want, sizeof want), 0) << "family, port and address in the stack's layout";

    UniqueSocket client(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = loopback(port);
    // The connection completes in the listener's queue before accept is called, so one thread can
    // play both sides.
    ASSERT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockaddr_in peer {};
    // The length is both input and output, so it is set again before each call that takes it.
    length = sizeof peer;
    UniqueSocket accepted(accept(listener.get(), reinterpret_cast<sockaddr*>(&peer), &length));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(length, 16);
    EXPECT_EQ(peer.sin_family, AF_INET);
    EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(peer.sin_port), NetLocalPort(client.get()));

    ASSERT_EQ(send(client.get(), "hello", 5, 0), 5);
    // The zeros behind the 5 received bytes terminate the text for the comparison.
    char buffer[8] = {};
    ASSERT_EQ(recv(accepted.get(), buffer, sizeof buffer, 0), 5);
    EXPECT_STREQ(buffer, "hello");
}

TEST(Sockets, EveryStreamSocketHasReuseAddressBeforeItsFirstBind)
{
    UniqueSocket stream(socket(AF_INET, SOCK_STREAM, 0));
    // Nothing has set the option yet, so a nonzero value must come from the socket call itself.
    // Linux's own default is 0, as the datagram socket shows.
    EXPECT_NE(intOption(stream.get(), SO_REUSEADDR), 0);
    UniqueSocket datagram(socket(AF_INET, SOCK_DGRAM, 0));
    EXPECT_EQ(intOption(datagram.get(), SO_REUSEADDR), 0) << "only stream sockets";
}

TEST(Sockets, OptionsUseTheStacksNumbers)
{
    UniqueSocket s(socket(AF_INET, SOCK_STREAM, 0));
    linger record { 1, 15 };
    ASSERT_EQ(setsockopt(s.get(), SOL_SOCKET, SO_LINGER, &record, sizeof record), 0);
    linger back {};
    int length = sizeof back;
    ASSERT_EQ(getsockopt(s.get(), SOL_SOCKET, SO_LINGER, &back, &length), 0);
    EXPECT_EQ(back.l_onoff, 1);
    EXPECT_EQ(back.l_linger, 15);

    int32_t size = 65536;
    ASSERT_EQ(setsockopt(s.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size), 0);
    // Linux doubles the size it is asked for to cover its bookkeeping, so the value read back is
    // at least the request, not equal to it.
    EXPECT_GE(intOption(s.get(), SO_RCVBUF), 65536);
    // The option that stream sockets start with is a default only; a caller can still turn it off.
    int32_t off = 0;
    ASSERT_EQ(setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &off, sizeof off), 0);
    EXPECT_EQ(intOption(s.get(), SO_REUSEADDR), 0);

    EXPECT_EQ(setsockopt(s.get(), SOL_SOCKET, 0x7777, &size, sizeof size), -1);
    EXPECT_EQ(sock_errno(), SOCENOPROTOOPT);
    // The option holds a 4-byte integer, so a length of 2 is rejected although the option number
    // is known.
    EXPECT_EQ(setsockopt(s.get(), SOL_SOCKET, SO_SNDBUF, &size, 2), -1);
    EXPECT_EQ(sock_errno(), SOCEINVAL);
}

TEST(Sockets, FailuresReportTheStacksErrorNumbers)
{
    UniqueSocket near, far;
    ASSERT_TRUE(OpenLoopbackPair(near, far));
    char byte;
    EXPECT_EQ(recv(near.get(), &byte, 1, 0), -1);
    EXPECT_EQ(sock_errno(), SOCEWOULDBLOCK) << "non-blocking and nothing there";

    uint16_t port = 0;
    UniqueSocket holder = openListener(port);
    UniqueSocket second(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address = loopback(port);
    // Stream sockets start with SO_REUSEADDR set, but on Linux that does not allow a bind to a
    // port where another socket is listening. second stays unbound and is used again below.
    EXPECT_EQ(bind(second.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), -1);
    EXPECT_EQ(sock_errno(), SOCEADDRINUSE) << "another socket listens there";

    // Closing the listener leaves the port with nobody listening, which is what makes the connect
    // below be refused.
    holder.reset();
    UniqueSocket client(socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_EQ(connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), -1);
    EXPECT_EQ(sock_errno(), SOCECONNREFUSED);

    EXPECT_EQ(socket(17, SOCK_STREAM, 0), -1);
    EXPECT_EQ(sock_errno(), SOCEAFNOSUPPORT);
    EXPECT_EQ(bind(second.get(), reinterpret_cast<sockaddr*>(&address), 8), -1);
    EXPECT_EQ(sock_errno(), SOCEINVAL) << "a record shorter than 16 bytes";
    int32_t value = 1;
    EXPECT_EQ(os2_ioctl(second.get(), 0x4004667F, &value, sizeof value), -1);
    EXPECT_EQ(sock_errno(), SOCEINVAL);
    EXPECT_EQ(recv(-1, &byte, 1, 0), -1);
    EXPECT_EQ(sock_errno(), SOCEBADF);
}

TEST(Sockets, ErrorNumbersBelongToTheirThread)
{
    char byte;
    // This failure leaves a number in the main thread. The other thread then fails differently, on
    // an unconnected socket, so shared storage would replace SOCEBADF with SOCENOTCONN.
    EXPECT_EQ(recv(-1, &byte, 1, 0), -1);
    int other = 0;
    std::thread([&] {
        UniqueSocket s(socket(AF_INET, SOCK_STREAM, 0));
        recv(s.get(), &byte, 1, 0);
        other = sock_errno();
    }).join();
    EXPECT_EQ(other, SOCENOTCONN);
    EXPECT_EQ(sock_errno(), SOCEBADF);
}

TEST(Sockets, BlockingModeSwitchesBothWays)
{
    UniqueSocket near, far;
    ASSERT_TRUE(OpenLoopbackPair(near, far));
    // The pair starts out non-blocking, so blocking mode has to be switched on before the receive
    // can wait.
    int32_t blocking = 0;
    ASSERT_EQ(os2_ioctl(near.get(), FIONBIO, &blocking, sizeof blocking), 0);
    std::thread writer([&] {
        // The delay lets the receive begin while nothing is there; in non-blocking mode it would
        // then fail at once instead of returning 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send(far.get(), "z", 1, 0);
    });
    char byte = 0;
    EXPECT_EQ(recv(near.get(), &byte, 1, 0), 1) << "a blocking receive waits for the byte";
    EXPECT_EQ(byte, 'z');
    writer.join();
    int32_t nonBlocking = 1;
    ASSERT_EQ(os2_ioctl(near.get(), FIONBIO, &nonBlocking, sizeof nonBlocking), 0);
    // The only byte sent has been read, so the socket is empty again and the call must not wait.
    EXPECT_EQ(recv(near.get(), &byte, 1, 0), -1);
    EXPECT_EQ(sock_errno(), SOCEWOULDBLOCK);
}

TEST(Sockets, SendingToAClosedPeerFailsWithoutSignal)
{
    UniqueSocket near, far;
    ASSERT_TRUE(OpenLoopbackPair(near, far));
    far.reset();
    // The first send may still be taken; the ones after it see the reset. SIGPIPE would end
    // the test process here.
    int result = 0;
    for (int i = 0; i < 100 && result != -1; ++i)
        result = send(near.get(), "data", 4, 0);
    ASSERT_EQ(result, -1);
    // Which error comes first depends on timing: a reset that has arrived is reported once as
    // SOCECONNRESET, and sends after that give SOCEPIPE.
    EXPECT_TRUE(sock_errno() == SOCEPIPE || sock_errno() == SOCECONNRESET) << sock_errno();
}

TEST(Sockets, AddressTextsConvertBothWays)
{
    struct Case {
        const char* text;
        uint32_t hostOrder;
    };
    const Case cases[] = {
        { "127.0.0.1", 0x7F000001 },
        { "10.1", 0x0A000001 },
        { "0x7f.1", 0x7F000001 },
        { "192.168.1.254", 0xC0A801FE },
        { "host.example", 0xFFFFFFFF },
        { "256.1.1.1", 0xFFFFFFFF },
        { "", 0xFFFFFFFF },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(inet_addr(c.text), htonl(c.hostOrder));
    }
    in_addr address { htonl(0xC0A801FE) };
    EXPECT_STREQ(inet_ntoa(address), "192.168.1.254");
    EXPECT_EQ(bswap(0x1234), 0x3412);
}

TEST(Sockets, ResolverResultsBelongToTheirThread)
{
    std::string why;
    ASSERT_TRUE(EnterPrivateNetwork(why)) << why;   // so the unknown name fails at once, unasked
    hostent* mine = gethostbyname("localhost");
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->h_length, 4);
    uint32_t address;
    memcpy(&address, mine->h_addr, 4);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    // Both this text and mine are kept as pointers, not copied, so that overwriting by the other
    // thread would be seen when they are read again.
    char* myText = inet_ntoa(in_addr { htonl(0x01020304) });

    // The thread uses different addresses on purpose; with equal ones, shared storage would go
    // unnoticed.
    std::thread([] {
        hostent* theirs = gethostbyname("127.0.0.2");
        ASSERT_NE(theirs, nullptr);
        uint32_t other;
        memcpy(&other, theirs->h_addr, 4);
        EXPECT_EQ(other, htonl(0x7F000002));
        EXPECT_STREQ(inet_ntoa(in_addr { htonl(0x05060708) }), "5.6.7.8");
    }).join();

    memcpy(&address, mine->h_addr, 4);
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK)) << "another thread's lookup left ours alone";
    EXPECT_STREQ(myText, "1.2.3.4");
    // This lookup comes last because a further call in the same thread may reuse the storage
    // behind mine.
    EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
}
