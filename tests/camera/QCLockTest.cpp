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

// A child process with a camera of its own on 0x378 that programs it and takes one scan, then
// exits 0 when it got a frame. It is killed when the test ends however the test went, and it
// ends by itself within a minute whatever happens to the test.
class Scanner {
public:
    Scanner(ScanProgress& progress, WatchedCamera::Frame frame)
        : m_pid(fork())
    {
        if (m_pid != 0)
            return;
        alarm(60);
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
    ~Scanner()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    bool started() const { return m_pid > 0; }
    void kill9() const { kill(m_pid, SIGKILL); }
    // The exit status once it has ended by itself, -1 when a signal ended it.
    int exitStatus()
    {
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid;
};

TEST(CameraLock, SetterInOneProcessWaitsWhileAnotherProcessScans)
{
    ScanProgress* progress = SharedProgress();
    ASSERT_NE(progress, nullptr);
    Scanner scanner(*progress, WatchedCamera::Frame::Slow);
    ASSERT_TRUE(scanner.started());
    ASSERT_TRUE(WaitFor(progress->frameStarted));
    QCCamera* camera = QCInit();   // the lock exists already: this process opens it
    EXPECT_EQ(QCSetBrightness(camera, 99), 0u);
    // The lock came free only after the whole frame and the closing reset.
    EXPECT_EQ(progress->frameBytes.load(), 9600);
    EXPECT_EQ(progress->resets.load(), 2);   // programming's, then the scan's
    EXPECT_EQ(camera->brightness, 99);
    QCDeinit(camera);
    EXPECT_EQ(scanner.exitStatus(), 0);
}

TEST(CameraLock, OwnerThatDiedMidScanDoesNotBlockTheNext)
{
    ScanProgress* progress = SharedProgress();
    ASSERT_NE(progress, nullptr);
    Scanner scanner(*progress, WatchedCamera::Frame::Hang);
    ASSERT_TRUE(scanner.started());
    ASSERT_TRUE(WaitFor(progress->frameStarted));
    scanner.kill9();
    EXPECT_EQ(scanner.exitStatus(), -1);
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
