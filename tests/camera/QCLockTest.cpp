// The camera lock between threads and between processes: a setter waits while a scan runs, and
// an owner that died does not block the next one.
#include "CameraFixture.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <thread>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What a scanning process shows the test: read by the other process through shared memory.
struct ScanProgress {
    std::atomic<int> frameStarted { 0 };
    std::atomic<long> frameBytes { 0 };
    std::atomic<int> resets { 0 };
};

// A simulated camera that reports its progress and takes its time over each frame, or stops
// for good once the frame has begun.
class WatchedCamera : public portio::PortProvider {
public:
    enum class Frame { Slow, Hang };
    WatchedCamera(ScanProgress& progress, Frame frame)
        : m_progress(progress)
        , m_frame(frame)
    {
    }
    uint8_t in(uint16_t port) override
    {
        const uint8_t value = m_camera.in(port);
        report();
        if (m_camera.frameBytesSent() > 0 && ++m_reads % 16 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(m_frame == Frame::Hang ? 1000000 : 50));
        return value;
    }
    void out(uint16_t port, uint8_t value) override
    {
        m_camera.out(port, value);
        report();
    }

private:
    void report()
    {
        m_progress.frameBytes = long(m_camera.frameBytesSent());
        m_progress.resets = m_camera.resets();
        if (m_camera.frameBytesSent() > 0)
            m_progress.frameStarted = 1;
    }
    portio::SimulatedCamera m_camera { 0x378 };
    ScanProgress& m_progress;
    Frame m_frame;
    unsigned m_reads = 0;
};

ScanProgress* SharedProgress()
{
    void* memory
        = mmap(nullptr, sizeof(ScanProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : new (memory) ScanProgress;
}

bool WaitFor(const std::atomic<int>& flag)
{
    for (int tries = 0; tries < 2000 && !flag; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return flag != 0;
}

// In a child process: a camera of its own on 0x378, one scan, exit 0 when it gave a frame.
pid_t StartScanner(ScanProgress& progress, WatchedCamera::Frame frame)
{
    const pid_t child = fork();
    if (child != 0)
        return child;
    WatchedCamera watched(progress, frame);
    portio::ScopedPortProvider installed(watched);
    QCCamera* camera = QCInit();
    QCOpen(camera, 0x378);
    QCSet(camera);
    QCScanData* scan = QCScan(camera);
    const bool complete = scan && scan->size == 9600;
    QCDestroyScan(scan);
    QCDeinit(camera);
    _exit(complete ? 0 : 1);
}

int ExitStatus(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CameraLock, SetterInOneProcessWaitsWhileAnotherProcessScans)
{
    ScanProgress* progress = SharedProgress();
    ASSERT_NE(progress, nullptr);
    const pid_t scanner = StartScanner(*progress, WatchedCamera::Frame::Slow);
    ASSERT_GT(scanner, 0);
    ASSERT_TRUE(WaitFor(progress->frameStarted));
    QCCamera* camera = QCInit();   // the lock exists already: this process opens it
    EXPECT_EQ(QCSetBrightness(camera, 99), 0u);
    // The lock came free only after the whole frame and the closing reset.
    EXPECT_EQ(progress->frameBytes.load(), 9600);
    EXPECT_EQ(progress->resets.load(), 2);   // programming's, then the scan's
    EXPECT_EQ(camera->brightness, 99);
    QCDeinit(camera);
    EXPECT_EQ(ExitStatus(scanner), 0);
}

TEST(CameraLock, OwnerThatDiedMidScanDoesNotBlockTheNext)
{
    ScanProgress* progress = SharedProgress();
    ASSERT_NE(progress, nullptr);
    const pid_t scanner = StartScanner(*progress, WatchedCamera::Frame::Hang);
    ASSERT_GT(scanner, 0);
    ASSERT_TRUE(WaitFor(progress->frameStarted));
    kill(scanner, SIGKILL);
    EXPECT_EQ(ExitStatus(scanner), -1);
    QCCamera* camera = QCInit();
    auto setter = std::async(std::launch::async, [camera] { return QCSetContrast(camera, 7); });
    ASSERT_EQ(setter.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(setter.get(), 0u);
    QCDeinit(camera);
}

TEST(CameraLock, SetterOnAnotherThreadWaitsForTheScan)
{
    ScanProgress progress;
    WatchedCamera watched(progress, WatchedCamera::Frame::Slow);
    portio::ScopedPortProvider installed(watched);
    QCCamera* camera = QCInit();
    QCOpen(camera, 0x378);
    QCSet(camera);
    std::atomic<long> bytesWhenSet { -1 };
    std::thread setter([&] {
        if (!WaitFor(progress.frameStarted))
            return;
        QCSetWhiteBalance(camera, 5);
        bytesWhenSet = progress.frameBytes.load();
    });
    UniqueScan scan(QCScan(camera));
    setter.join();
    ASSERT_TRUE(scan);
    EXPECT_EQ(bytesWhenSet.load(), 9600);
    EXPECT_EQ(camera->whiteBalance, 5);
    QCDeinit(camera);
}

TEST(CameraLock, ReleaseFailsOnceTheLastRecordClosedTheLock)
{
    QCCamera* first = QCInit();
    QCCamera* second = QCInit();
    QCDeinit(first);
    EXPECT_EQ(QCSetBrightness(second, 1), 0u);   // the process keeps its handle for the live record
    QCDeinit(second);
}

}
