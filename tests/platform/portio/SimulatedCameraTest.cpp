// The simulated camera as anything driving the port sees it: through inp and outp, register by
// register. The camera library's own tests drive it through whole sequences.
#include "vlportio.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives the simulated camera purely through inp and outp on three consecutive registers. The
// SimulatedPort fixture owns a camera and installs it as the port provider, reset brings it to its
// idle state, and send carries one byte through both halves of a handshake. Frame data comes back
// through the same control steps, so tests pull it either with dummy bytes or by writing the
// control register themselves. The last two tests need no fixture: one looks at frames as plain
// data, the other at the host's ports in a child process.
constexpr USHORT BASE = 0x278;
constexpr USHORT DATA = BASE, STATUS = BASE + 1, CONTROL = BASE + 2;

// The delay is the number of status reads that pass before the camera answers a handshake step; 0
// answers at once.
struct SimulatedPort : ::testing::Test {
    explicit SimulatedPort(int answerDelay = 0)
        : camera(BASE, answerDelay)
        , installed(camera)
    {
    }
    // Releases the camera from reset, as the library's reset leaves it.
    void reset()
    {
        outp(CONTROL, 0x20);
        outp(CONTROL, 0x0B);
        outp(CONTROL, 0x0E);
    }
    // One byte through the command handshake; returns the two status values seen.
    std::pair<uint8_t, uint8_t> send(uint8_t value)
    {
        // The byte has to be on the data register before control 0x06 opens the handshake. The
        // status then carries the high nibble, and after 0x0E the low one.
        outp(DATA, value);
        outp(CONTROL, 0x06);
        const uint8_t first = inp(STATUS);
        outp(CONTROL, 0x0E);
        return { first, inp(STATUS) };
    }
    // Declared before the provider that refers to it, so it is built first and destroyed last.
    portio::SimulatedCamera camera;
    portio::ScopedPortProvider installed;
};

TEST_F(SimulatedPort, EchoesEachCommandByteInNibblesAndRecordsIt)
{
    reset();
    for (uint8_t value : { 0x0B, 0xA6, 0x00, 0xFF }) {
        SCOPED_TRACE(int(value));
        const auto [first, second] = send(value);
        // Bit 0x08 is the ready flag, set in the first half and clear in the second: 0xA6 comes
        // back as 0xA8 and then 0x60. The low three bits are masked out.
        EXPECT_EQ(first & 0xF8, (value & 0xF0) | 0x08);
        EXPECT_EQ(second & 0xF8, (value & 0x0F) << 4);
    }
    EXPECT_EQ(camera.commandBytes(), (std::vector<uint8_t> { 0x0B, 0xA6, 0x00, 0xFF }));
}

TEST_F(SimulatedPort, OnlyItsOwnThreeRegistersAnswer)
{
    reset();
    EXPECT_EQ(inp(0x378 + 1), 0xFF);
    EXPECT_EQ(inp(BASE + 3), 0xFF);
    // A complete handshake on another port's registers must not reach the camera's record.
    outp(0x378, 0x0B);
    outp(0x378 + 2, 0x06);
    EXPECT_TRUE(camera.commandBytes().empty());
    outp(DATA, 0x5A);
    EXPECT_EQ(inp(DATA), 0x5A);   // output direction: the data register reads back our byte
}

TEST_F(SimulatedPort, IdleStatusNibbleChangesOnEveryReadUntilTheFirstHandshake)
{
    reset();
    uint8_t previous = inp(STATUS) & 0xF0;
    for (int read = 0; read < 20; ++read) {
        const uint8_t now = inp(STATUS) & 0xF0;
        EXPECT_NE(now, previous);
        previous = now;
    }
    send(0x0B);
    // After a handshake the status holds still, so two reads in a row agree.
    EXPECT_EQ(inp(STATUS), inp(STATUS));
}

// TEST_F builds its fixture without arguments, so the delay of 3 needs a class of its own.
struct SlowSimulatedPort : SimulatedPort {
    SlowSimulatedPort()
        : SimulatedPort(3)
    {
    }
};

TEST_F(SlowSimulatedPort, AnswersOnlyAfterTheGivenNumberOfReads)
{
    reset();
    outp(DATA, 0xC3);
    outp(CONTROL, 0x06);
    // The reads themselves count down the delay: three still show the old ready flag and the
    // fourth brings the answer, 0xC8 for the high nibble of 0xC3 and later 0x30 for the low one.
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(inp(STATUS) & 0x08, 0) << "read " << read;
    EXPECT_EQ(inp(STATUS) & 0xF8, 0xC8);
    outp(CONTROL, 0x0E);
    for (int read = 0; read < 3; ++read)
        EXPECT_EQ(inp(STATUS) & 0x08, 0x08) << "read " << read;
    EXPECT_EQ(inp(STATUS) & 0xF8, 0x30);
}

TEST_F(SimulatedPort, FrameFollowsCommandSevenInNibbles)
{
    reset();
    send(0x07);
    send(8);   // 80x60, 4 bits, nibble transfer
    const std::vector<uint8_t> expected = portio::SimulatedCamera::frameFor(8);
    // 80 x 60 pixels of 4 bits make 2400 bytes.
    ASSERT_EQ(expected.size(), 2400u);
    for (size_t i = 0; i < 4; ++i) {
        // Each dummy byte pulls one frame byte, high nibble first.
        const auto [first, second] = send(0);
        EXPECT_EQ(uint8_t((first & 0xF0) | second >> 4), expected[i]) << "byte " << i;
    }
    EXPECT_EQ(camera.frameBytesSent(), 4u);
}

TEST_F(SimulatedPort, WideFrameCarriesThreeBytesPerHandshakePair)
{
    reset();
    send(0x07);
    send(7);   // 160x120, 6 bits, byte-wide
    outp(CONTROL, 0x06);
    EXPECT_EQ(inp(STATUS) & 0x08, 0x08);
    // Bit 0x20 turns the data register round to input, after which the camera and not the host
    // supplies its value.
    outp(CONTROL, 0x2F);
    EXPECT_EQ(inp(STATUS) & 0x08, 0);
    EXPECT_EQ(inp(DATA) & 1, 0);
    const std::vector<uint8_t> expected = portio::SimulatedCamera::frameFor(7);
    ASSERT_EQ(expected.size(), 14400u);
    outp(CONTROL, 0x26);
    const uint8_t data1 = inp(DATA), status1 = inp(STATUS);
    outp(CONTROL, 0x2F);
    const uint8_t data2 = inp(DATA), status2 = inp(STATUS);
    EXPECT_EQ(data1 & 1, 1);
    EXPECT_EQ(data2 & 1, 0);
    // Each half gives 12 bits: seven from the data register above its flag bit 0, and five from
    // the status. Data 0x03 with status bit 0x08 set gives 0x01 | 0x80 = 0x81. The middle byte
    // takes its low nibble from the first half and its high nibble from the second, so it needs
    // both.
    EXPECT_EQ(uint8_t(data1 >> 1 | (status1 & 0x08) << 4), expected[0]);
    EXPECT_EQ(uint8_t((status2 & 0xF0) | status1 >> 4), expected[1]);
    EXPECT_EQ(uint8_t(data2 >> 1 | (status2 & 0x08) << 4), expected[2]);
}

TEST_F(SimulatedPort, SilentCameraFreezesItsRegistersUntilToldToSpeak)
{
    reset();
    camera.fallSilentAfterCommandBytes(1);
    send(0x0B);
    EXPECT_TRUE(camera.silent());
    const uint8_t frozen = inp(STATUS);
    outp(DATA, 0x42);
    outp(CONTROL, 0x06);
    EXPECT_EQ(inp(STATUS), frozen);
    // Not even a reset revives a silent camera, and the 0x42 offered above is not recorded.
    reset();
    EXPECT_EQ(inp(STATUS), frozen);
    EXPECT_EQ(camera.commandBytes().size(), 1u);
    camera.speakAgain();
    // The reset after speakAgain puts the camera back to idle before the next byte is sent.
    reset();
    send(0x42);
    EXPECT_EQ(camera.commandBytes().back(), 0x42);
}

TEST(SimulatedCameraFrames, EveryModeHoldsThePictureAtItsResolution)
{
    // The byte count is width x height x bit depth / 8, with no header: 320 x 240 x 6 / 8 = 57600.
    struct Case {
        uint8_t mode;
        int width, height, bitDepth;
        size_t bytes;
    };
    const Case cases[] = {
        { 0, 320, 240, 4, 38400 },
        { 3, 320, 240, 6, 57600 },
        { 5, 160, 120, 4, 9600 },
        { 6, 160, 120, 6, 14400 },
        { 8, 80, 60, 4, 2400 },
        { 11, 80, 60, 6, 3600 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        const std::vector<uint8_t> frame = portio::SimulatedCamera::frameFor(c.mode);
        ASSERT_EQ(frame.size(), c.bytes);
        // The last pixel, unpacked by hand: inverted levels as the camera sends them.
        const int level = portio::TestPictureLevel(c.width - 1, c.height - 1, c.width, c.height, c.bitDepth);
        // The last pixel sits in the lowest bits of the last byte. At 4 bits the inversion wraps,
        // so level 1 is sent as 15 and level 0 as 0; at 6 bits level 0 is sent as 63.
        if (c.bitDepth == 4)
            EXPECT_EQ(frame.back() & 15, (16 - level) & 15);
        else
            EXPECT_EQ(frame.back() & 63, 63 - level);
    }
    EXPECT_TRUE(portio::SimulatedCamera::frameFor(12).empty());
}

TEST(HostPorts, WithoutPrivilegeReadsGiveAllOnesAndWritesAreDropped)
{
    // Giving up root cannot be undone, so it happens in a child. The child reports by exit code,
    // since a failed expectation there would not reach this process: 3 means the rights could not
    // be dropped, 1 that a read was not 0xFF.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root gives up its rights first, as an ordinary user runs: then no port is reachable.
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        outp(0x378, 0x55);
        outp(0x37A, 0x06);
        _exit(inp(0x378) == 0xFF && inp(0x379) == 0xFF && inp(0x37A) == 0xFF ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Port access without the right to it normally raises a signal; a child killed that way has
    // not exited and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}
