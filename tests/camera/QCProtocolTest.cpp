// The camera sequences end to end against the simulated camera: programming, frames in every
// mode, detection and the port search, and a camera that stops answering.
#include "CameraFixture.h"

#include <chrono>
#include <cstring>
#include <future>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The lock is free when another thread gets it within a generous bound.
bool LockIsFree(QCCamera* camera)
{
    // Writes the current contrast back, so the probe leaves the record as it was. launch::async
    // forces a second thread; a deferred call would make wait_for report deferred and the lock
    // look taken.
    auto setter
        = std::async(std::launch::async, [camera] { return QCSetContrast(camera, camera->contrast); });
    // On a timeout the && stops before get(), which would wait without a bound.
    return setter.wait_for(std::chrono::seconds(10)) == std::future_status::ready && setter.get() == 0;
}

using CameraProtocol = SimulatedCameraFixture;

TEST_F(CameraProtocol, SetSendsEveryCommandWithOneParameterInOrder)
{
    struct Case {
        const char* why;
        SHORT width, height, bitDepth, brightness, contrast, whiteBalance;
        Bytes want;
    };
    // Settings wider than a byte go out as their low eight bits: 300 is 0x12C and is sent as 0x2C,
    // which is 44, while -1 and 0x1FF both become 0xFF.
    const Case cases[] = {
        { "defaults", 160, 120, 4, 166, 244, 180,
            { 0x0B, 166, 0x0B, 1, 0x0B, 1, 0x0B, 166, 0x0B, 166, 0x0B, 166, 0x11, 120, 0x13, 80, 0x11, 120,
                0x13, 80, 0x0D, 1, 0x0F, 7, 0x19, 244, 0x1F, 180 } },
        { "320x240 at 6 bits, settings as their low bytes", 320, 240, 6, 300, -1, 0x1FF,
            { 0x0B, 44, 0x0B, 1, 0x0B, 1, 0x0B, 44, 0x0B, 44, 0x0B, 44, 0x11, 240, 0x13, 80, 0x11, 240, 0x13,
                80, 0x0D, 1, 0x0F, 7, 0x19, 0xFF, 0x1F, 0xFF } },
        { "320x240 at 4 bits", 320, 240, 4, 10, 20, 30,
            { 0x0B, 10, 0x0B, 1, 0x0B, 1, 0x0B, 10, 0x0B, 10, 0x0B, 10, 0x11, 240, 0x13, 160, 0x11, 240, 0x13,
                160, 0x0D, 1, 0x0F, 7, 0x19, 20, 0x1F, 30 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // A new simulated camera for each case keeps the command bytes and the reset count to that
        // case alone. The record is the fixture's and carries over, so each case sets all of its
        // settings again.
        portio::SimulatedCamera fresh(0x378);
        portio::ScopedPortProvider onFresh(fresh);
        sleeps.clear();
        QCSetResolution(camera, c.width, c.height);
        QCSetBitDepth(camera, c.bitDepth);
        QCSetBrightness(camera, c.brightness);
        QCSetContrast(camera, c.contrast);
        QCSetWhiteBalance(camera, c.whiteBalance);
        // Zero is also what QCSet returns when the camera falls silent part way, so the proof of
        // success is the byte list below and not this result.
        EXPECT_EQ(QCSet(camera), 0u);
        EXPECT_EQ(fresh.commandBytes(), c.want);
        EXPECT_EQ(fresh.resets(), 1);
        EXPECT_EQ(sleeps.all(), (std::vector<ULONG> { 25, 25, 200 }));
    }
}

struct FrameMode {
    SHORT width, height, bitDepth, portMode;
    // Bytes in the packed frame, width * height * bitDepth / 8: 160x120 at 6 bits gives 14400. The
    // port mode changes how the bytes travel, not how many there are.
    int32_t size;
};

// GoogleTest finds this by its parameter type and uses it to print a row; without it a failure
// would show the struct as raw bytes.
void PrintTo(const FrameMode& mode, std::ostream* out)
{
    *out << mode.width << "x" << mode.height << " at " << mode.bitDepth << " bits, port mode "
         << mode.portMode;
}

// The fixture already is a Test, so the parameter comes in through WithParamInterface;
// TestWithParam would add a second Test base.
struct CameraFrames : SimulatedCameraFixture, ::testing::WithParamInterface<FrameMode> { };

// Follows one frame through both stages: the raw scan must equal the simulator's packed bytes,
// then the converted scan must equal the test picture pixel by pixel.
TEST_P(CameraFrames, ScanDeliversTheCameraBytesAndConvertGivesThePicture)
{
    const FrameMode mode = GetParam();
    camera->portMode = mode.portMode;
    ASSERT_EQ(QCSetResolution(camera, mode.width, mode.height), 0);
    ASSERT_EQ(QCSetBitDepth(camera, mode.bitDepth), 0);
    QCSet(camera);
    EXPECT_EQ(QCGetScanSize(camera), mode.size);
    UniqueScan raw(QCScan(camera));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size, mode.size);
    EXPECT_EQ(raw->converted, 0);
    EXPECT_EQ(raw->bitDepth, mode.bitDepth);
    // The expected frame is looked up by the scanMode that the setters left in the record, so the
    // size check after it also ties that mode to the row's resolution and depth.
    const Bytes sent = portio::SimulatedCamera::frameFor(uint8_t(camera->scanMode));
    ASSERT_EQ(sent.size(), size_t(mode.size));
    EXPECT_EQ(std::memcmp(raw->data, sent.data(), sent.size()), 0);
    // Scanning must take exactly one frame from the camera, with no extra bytes requested past its
    // end.
    EXPECT_EQ(simulated.frameBytesSent(), sent.size());
    EXPECT_EQ(simulated.resets(), 2);   // the one before programming, the one after the frame

    // The conversion returns a scan of its own and leaves the raw one to its owner, so each has
    // its own UniqueScan.
    UniqueScan grey(QCConvert(raw.get()));
    ASSERT_TRUE(grey);
    // A converted scan holds one byte per pixel. This has to be an ASSERT because the loops below
    // index by width and height.
    ASSERT_EQ(grey->size, mode.width * mode.height);
    // Mismatches are counted and checked once, since a bad 320x240 frame could otherwise report
    // 76800 separate failures.
    int wrong = 0;
    for (int y = 0; y < mode.height; ++y)
        for (int x = 0; x < mode.width; ++x)
            wrong += grey->data[y * mode.width + x]
                != portio::TestPictureLevel(x, y, mode.width, mode.height, mode.bitDepth);
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, CameraFrames,
    ::testing::Values(FrameMode { 80, 60, 4, 1, 2400 }, FrameMode { 80, 60, 6, 1, 3600 },
        FrameMode { 160, 120, 4, 1, 9600 }, FrameMode { 160, 120, 6, 1, 14400 },
        FrameMode { 320, 240, 4, 1, 38400 }, FrameMode { 320, 240, 6, 1, 57600 },
        FrameMode { 80, 60, 4, 2, 2400 }, FrameMode { 80, 60, 6, 2, 3600 },
        FrameMode { 160, 120, 4, 2, 9600 }, FrameMode { 160, 120, 6, 2, 14400 },
        FrameMode { 320, 240, 4, 2, 38400 }, FrameMode { 320, 240, 6, 2, 57600 }),
    [](const ::testing::TestParamInfo<FrameMode>& row) {
        // Test names must be unique within the suite, and the port mode suffix tells apart rows
        // that are otherwise equal, such as 80x60at4bitsNibbles and 80x60at4bitsByteWide.
        const FrameMode& m = row.param;
        return std::to_string(m.width) + "x" + std::to_string(m.height) + "at" + std::to_string(m.bitDepth)
            + "bits" + (m.portMode == 2 ? "ByteWide" : "Nibbles");
    });

// The setter answers 1 for a depth of 5, yet a scan still runs, in mode 4. Its size is then 160 *
// 120 = 19200 bytes, twice the 9600 of the default frame, so the host reads on after the picture
// data ends.
TEST_F(CameraProtocol, DepthFiveScansOneBytePerPixelInTheResolutionsBaseMode)
{
    EXPECT_EQ(QCSetBitDepth(camera, 5), 1);
    EXPECT_EQ(camera->scanMode, 4);
    QCSet(camera);
    UniqueScan raw(QCScan(camera));
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size, 160 * 120);
    const Bytes sent = portio::SimulatedCamera::frameFor(4);
    EXPECT_EQ(std::memcmp(raw->data, sent.data(), sent.size()), 0);
    EXPECT_EQ(raw->data[raw->size - 1], 0);   // the camera pads past its frame with zeros
}

TEST_F(CameraProtocol, ByteWideFrameOfSizeNotAMultipleOfThreeStopsAtItsEnd)
{
    camera->portMode = 2;
    QCSetBitDepth(camera, 6);
    QCSet(camera);
    ASSERT_EQ(camera->scanMode, 7);
    // The size shrinks after QCSet, so the camera stays programmed for the full picture and only
    // the host's byte count changes: 3 * 1 * 6 / 8 is 2.25, cut to 2. The third byte of the triple
    // must not be stored.
    QCSetWidth(camera, 3);
    QCSetHeight(camera, 1);
    UniqueScan raw(QCScan(camera));   // 3 pixels of 6 bits: 2 bytes, in one triple
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size, 2);
    const Bytes sent = portio::SimulatedCamera::frameFor(7);
    EXPECT_EQ(raw->data[0], sent[0]);
    EXPECT_EQ(raw->data[1], sent[1]);
}

TEST_F(CameraProtocol, DetectFindsTheIdleCameraAfterThreeChangesAndTwoSleeps)
{
    // Drops whatever setup recorded, so that the list below holds the waits of this detection
    // only.
    sleeps.clear();
    EXPECT_EQ(QCDetect(camera), 1);
    // The camera is recognised after two of the half-second waits; a base without a camera uses up
    // fifteen, as the port search cases count.
    EXPECT_EQ(sleeps.all(), (std::vector<ULONG> { 25, 25, 500, 500 }));
}

TEST(CameraPortSearch, TriesTheThreeBasesInOrder)
{
    struct Case {
        USHORT cameraAt;
        SHORT result, portBase;
        long halfSeconds;
    };
    // Each empty base costs 15 waits of 500 ms, or 7.5 s, and the base that answers costs 2. A
    // camera at 0x3BC is therefore found after 15 + 15 + 2 = 32 waits. When the search fails,
    // portBase keeps the last base tried.
    const Case cases[] = {
        { 0x378, 0, 0x378, 2 }, { 0x278, 0, 0x278, 15 + 2 }, { 0x3BC, 0, 0x3BC, 15 + 15 + 2 },
        { 0x2E8, 3, 0x3BC, 15 * 3 },   // no camera at any of the three: 22.5 s of waiting
    };
    for (const Case& c : cases) {
        // The trace shows the address in decimal: 0x378 appears as 888 and 0x3BC as 956.
        SCOPED_TRACE(c.cameraAt);
        portio::SimulatedCamera simulated(c.cameraAt);
        portio::ScopedPortProvider installed(simulated);
        RecordedSleeps sleeps;
        QCCamera* camera = QCInit();
        // The checks in this loop are EXPECTs, so a failing one still reaches QCDeinit.
        EXPECT_EQ(QCOpen(camera, 0), c.result);
        EXPECT_EQ(camera->portBase, c.portBase);
        EXPECT_EQ(sleeps.count(500), c.halfSeconds);
        QCDeinit(camera);
    }
}

TEST(CameraPortSearch, AGivenBaseIsTakenWithoutLookingAtThePort)
{
    portio::SimulatedCamera simulated(0x378);
    portio::ScopedPortProvider installed(simulated);
    RecordedSleeps sleeps;
    QCCamera* camera = QCInit();
    // The only camera sits at 0x378, so success at 0x278 shows that the caller's base is accepted
    // unchecked. A detection there would have recorded its waits.
    EXPECT_EQ(QCOpen(camera, 0x278), 0);
    EXPECT_EQ(camera->portBase, 0x278);
    EXPECT_TRUE(sleeps.all().empty());
    EXPECT_EQ(simulated.resets(), 0);
    EXPECT_EQ(QCClose(camera), 0);
    EXPECT_EQ(camera->portBase, 0x278);
    QCDeinit(camera);
}

TEST_F(CameraProtocol, ScanStillWorksAfterClose)
{
    QCSet(camera);
    EXPECT_EQ(QCClose(camera), 0);
    UniqueScan raw(QCScan(camera));
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size, 9600);
}

TEST_F(CameraProtocol, SetReturnsInBoundedTimeWithTheLockFreeWhenTheCameraFallsSilent)
{
    // Commands go out in pairs, so five bytes end after the third command and before its
    // parameter.
    simulated.fallSilentAfterCommandBytes(5);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(QCSet(camera), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(simulated.commandBytes().size(), 5u);
    EXPECT_TRUE(LockIsFree(camera));
}

TEST_F(CameraProtocol, ScanGivesNullWithTheLockFreeWhenTheCameraFallsSilent)
{
    // midFrame chooses what after counts: bytes of the frame, or command bytes. The default frame
    // is 160 * 120 / 2 = 9600 bytes, so 4800 is half way and 9599 leaves one byte missing.
    struct Case {
        const char* why;
        SHORT portMode;
        bool midFrame;
        size_t after;
    };
    const Case cases[] = {
        { "before the transfer mode's parameter", 1, false, 1 },
        { "half way through a nibble frame", 1, true, 4800 },
        { "half way through a byte-wide frame", 2, true, 4800 },
        { "on the frame's last byte", 1, true, 9599 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        camera->portMode = c.portMode;
        // The order matters: the camera must speak again after the previous case before QCSet can
        // program it, and the new silence is armed after QCSet so that the programming does not
        // use up its allowance.
        simulated.speakAgain();
        QCSet(camera);
        if (c.midFrame)
            simulated.fallSilentAfterFrameBytes(c.after);
        else
            simulated.fallSilentAfterCommandBytes(c.after);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(QCScan(camera), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_TRUE(LockIsFree(camera));
    }
}

TEST_F(CameraProtocol, ResetLeavesEveryFieldAsItWas)
{
    camera->portMode = 2;
    const QCCamera before = *camera;
    QCReset(camera);
    // Comparing the whole record also covers fields that are added later.
    EXPECT_EQ(std::memcmp(&before, camera, sizeof before), 0);
    EXPECT_EQ(simulated.resets(), 1);
}

TEST(CameraWithoutPorts, DetectFindsNothingWhereNoPortIsReachable)
{
    // Giving up root cannot be undone, so it happens in a child process and the rest of the test
    // program keeps its rights.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root could be granted real port access. Exit code 3 marks a failure to drop it, apart
        // from 1 for a wrong detection result.
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(3);
        RecordedSleeps sleeps;
        QCCamera* camera = QCInit();
        camera->portBase = 0x378;
        const bool found = QCDetect(camera) != 0;
        QCDeinit(camera);
        // The child reports through its exit code, because its GoogleTest failures would not reach
        // the parent, and _exit keeps it from running the parent's exit handlers. Fifteen waits
        // show that detection ran its full course.
        _exit(!found && sleeps.count(500) == 15 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A port instruction without permission would kill the child with a signal, which is caught
    // here before the exit code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Counts every access that reaches the port layer.
class CountingPorts : public portio::PortProvider {
public:
    uint8_t in(uint16_t) override
    {
        ++accesses;
        return 0xFF;
    }
    void out(uint16_t, uint8_t) override { ++accesses; }
    int accesses = 0;
};

// A base of 0 means that no port is chosen. The results alone could also come from an absent
// camera, so the access count is what proves that the port layer was left alone.
TEST(CameraWithoutPorts, RecordWithNoPortChosenTouchesNoPort)
{
    CountingPorts counting;
    portio::ScopedPortProvider installed(counting);
    RecordedSleeps sleeps;
    QCCamera* camera = QCInit();
    ASSERT_EQ(camera->portBase, 0);
    QCReset(camera);
    EXPECT_EQ(QCDetect(camera), 0);
    EXPECT_EQ(QCScan(camera), nullptr);
    EXPECT_EQ(counting.accesses, 0);
    QCDeinit(camera);
}

}
