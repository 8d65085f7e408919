// The camera over the fast port-I/O driver, with the machine's parports replaced by recording
// ones: the ports are claimed only while the camera lock is held, a second process is never
// held up in QCInit by a claim, and a simulated camera of PORTIO takes precedence. Every case
// runs in a child process, so each child's QCInit is the first of its process.
#include "CameraFixture.h"
#include "ChildProcess.h"
#include "vlfastio.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Who holds the ports' claim, seen by every process of the test: 0 when nobody does.
struct ClaimHolder {
    std::atomic<pid_t> pid { 0 };
};

ClaimHolder* SharedClaimHolder()
{
    void* memory
        = mmap(nullptr, sizeof(ClaimHolder), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : new (memory) ClaimHolder;
}

// Parallel ports with a simulated camera on 0x378 behind them. A claim waits while another
// process holds one, as the kernel's does. The log reads "C" for a claim, "R" for a release and
// "." for any run of accesses. Each hold of the camera lock claims once (QCSet holds it twice:
// for the scan mode, then to program the camera); QCDetect, which takes no lock, claims for
// each access.
class RecordingPorts : public fastio::ParallelPorts {
public:
    explicit RecordingPorts(ClaimHolder& holder)
        : m_holder(holder)
    {
    }
    void claim() override
    {
        pid_t nobody = 0;
        while (!m_holder.pid.compare_exchange_weak(nobody, getpid())) {
            nobody = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_log += 'C';
    }
    void release() override
    {
        m_holder.pid = 0;
        m_log += 'R';
    }
    uint8_t read(uint16_t port) override
    {
        note();
        return m_camera.in(port);
    }
    void write(uint16_t port, uint8_t value) override
    {
        note();
        m_camera.out(port, value);
    }
    // The log so far, then emptied.
    std::string take() { return std::exchange(m_log, ""); }
    bool held() const { return m_holder.pid == getpid(); }

private:
    void note()
    {
        if (m_log.empty() || m_log.back() != '.')
            m_log += '.';
    }
    ClaimHolder& m_holder;
    portio::SimulatedCamera m_camera { 0x378 };
    std::string m_log;
};

// Reads the child's output to its end, then its exit status.
std::optional<int> ExitStatus(ChildProcess& child)
{
    while (child.readLine(30000)) { }
    std::optional<int> status = child.wait(30000);
    if (!status || !WIFEXITED(*status))
        return std::nullopt;
    return WEXITSTATUS(*status);
}

// The claim holder every process of a case sees, and the child the case runs in.
class CameraFastIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        holder = SharedClaimHolder();
        ASSERT_NE(holder, nullptr);
    }
    void TearDown() override
    {
        if (holder)
            munmap(holder, sizeof *holder);
    }
    // Starts the child with its waits recorded and the driver over recording ports; body works
    // the camera there and says what it saw.
    bool StartWithRecordingPorts(const std::function<void(RecordingPorts&)>& body)
    {
        return child.startFunction([&] {
            RecordedSleeps sleeps;
            RecordingPorts ports(*holder);
            fastio::FastIoInstallPorts(&ports);
            body(ports);
            fastio::FastIoInstallPorts(nullptr);
            return 0;
        });
    }
    ClaimHolder* holder = nullptr;
    ChildProcess child;
};

}

TEST_F(CameraFastIo, PortsAreClaimedOnlyWhileTheCameraLockIsHeld)
{
    ASSERT_TRUE(StartWithRecordingPorts([](RecordingPorts& ports) {
        QCCamera* camera = QCInit();
        ChildProcess::Say("fast " + std::to_string(QCIsFastIOPresent()));
        QCOpen(camera, 0x378);
        ChildProcess::Say("init " + ports.take());
        QCSet(camera);
        ChildProcess::Say("set " + ports.take() + (ports.held() ? " held" : ""));
        QCScanData* scan = QCScan(camera);
        ChildProcess::Say("scan " + ports.take() + (scan && scan->size == 9600 ? " frame" : " no frame"));
        QCDestroyScan(scan);
        QCSetBrightness(camera, 100);
        ChildProcess::Say("setter " + ports.take());
        const int present = QCDetect(camera);
        std::string detect = ports.take();
        const bool bracketed = detect.find("..") == std::string::npos
            && detect.find(".C") == std::string::npos && detect.find("R.") == std::string::npos
            && !detect.empty() && detect.back() == 'R';
        ChildProcess::Say(std::string("detect ") + (present == 1 ? "found" : "missed")
            + (bracketed ? " bracketed" : " unclaimed: " + detect));
        QCDeinit(camera);
    }));
    ASSERT_EQ(ExitStatus(child), 0);
    EXPECT_EQ(child.lines(),
        (std::vector<std::string> {
            "fast 1", "init ", "set CRC.R", "scan C.R frame", "setter CR", "detect found bracketed" }));
}

// Another process holds the ports (a scan of its own, say): QCInit still returns at once, and
// the first sequence under the lock waits for the claim.
TEST_F(CameraFastIo, QCInitNeverWaitsForAClaimOfAnotherProcess)
{
    holder->pid = 1;
    ASSERT_TRUE(StartWithRecordingPorts([](RecordingPorts& ports) {
        alarm(60);
        QCCamera* camera = QCInit();
        QCOpen(camera, 0x378);
        ChildProcess::Say(camera && QCIsFastIOPresent() ? "ready" : "no camera");
        QCSet(camera);
        ChildProcess::Say("set " + ports.take());
        QCDeinit(camera);
    }));
    ASSERT_TRUE(child.waitForLine("ready", 10000)) << "QCInit waited for the claim";
    EXPECT_FALSE(child.readLine(200)) << "QCSet went on without the claim";
    holder->pid = 0;
    ASSERT_EQ(ExitStatus(child), 0);
    EXPECT_EQ(child.lines(), (std::vector<std::string> { "ready", "set CRC.R" }));
}

TEST_F(CameraFastIo, ASimulatedCameraTakesPrecedenceOverTheDriver)
{
    ASSERT_TRUE(StartWithRecordingPorts([](RecordingPorts& ports) {
        portio::SimulatedCamera simulated(0x378);
        portio::ScopedPortProvider installed(simulated);
        QCCamera* camera = QCInit();
        QCOpen(camera, 0x378);
        QCSet(camera);
        QCScanData* scan = QCScan(camera);
        const bool framed = scan && scan->size == 9600 && simulated.frameBytesSent() == 9600;
        QCDestroyScan(scan);
        ChildProcess::Say(std::string(QCIsFastIOPresent() ? "driver present, " : "no driver, ")
            + (framed ? "simulated frame" : "no simulated frame") + ", gate log '" + ports.take() + "'");
        QCDeinit(camera);
    }));
    ASSERT_EQ(ExitStatus(child), 0);
    EXPECT_EQ(child.lines(), std::vector<std::string> { "driver present, simulated frame, gate log ''" });
}
