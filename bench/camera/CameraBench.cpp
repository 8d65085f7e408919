// CameraBench.cpp: QCScan + QCConvert against the simulated camera in every mode. Sleeps (the
// two 25 ms of each reset) are skipped, so the figures are those of the transfer itself.
//
// The share outside port access is the library's own work. To find it, one scan's answers
// from the simulated camera are recorded and the scan is run again against a provider that
// only plays those answers back; from that run's time the cost of the same number of bare
// calls into PORTIO is taken off, which leaves the library's loops, handshake logic and
// conversion. The share is that time over the whole time of a scan against the simulator.
#include "vlcam.h"
#include "vlos2.h"
#include "vlportio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

class RecordingPorts : public portio::PortProvider {
public:
    explicit RecordingPorts(portio::PortProvider& inner)
        : m_inner(inner)
    {
    }
    uint8_t in(uint16_t port) override
    {
        answers.push_back(m_inner.in(port));
        return answers.back();
    }
    void out(uint16_t port, uint8_t value) override
    {
        ++writes;
        m_inner.out(port, value);
    }
    std::vector<uint8_t> answers;
    size_t writes = 0;

private:
    portio::PortProvider& m_inner;
};

// Gives back recorded answers in order and ignores writes: port access at almost no cost.
class PlaybackPorts : public portio::PortProvider {
public:
    explicit PlaybackPorts(const std::vector<uint8_t>& answers)
        : m_answers(answers)
    {
    }
    uint8_t in(uint16_t) override { return m_answers[m_next++ % m_answers.size()]; }
    void out(uint16_t, uint8_t) override { }
    void rewind() { m_next = 0; }

private:
    const std::vector<uint8_t>& m_answers;
    size_t m_next = 0;
};

void SkipSleep(void*, ULONG) { }

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool ScanAndConvert(QCCamera* camera)
{
    QCScanData* raw = QCScan(camera);
    QCScanData* grey = QCConvert(raw);
    const bool complete = grey != nullptr;
    QCDestroyScan(grey);
    QCDestroyScan(raw);
    return complete;
}

struct Mode {
    SHORT width, height, bitDepth, portMode;
};

void Measure(const Mode& mode)
{
    portio::SimulatedCamera simulated(0x378);
    QCCamera* camera = QCInit();
    QCOpen(camera, 0x378);
    camera->portMode = mode.portMode;
    QCSetResolution(camera, mode.width, mode.height);
    QCSetBitDepth(camera, mode.bitDepth);
    RecordingPorts recording(simulated);
    {
        portio::ScopedPortProvider installed(simulated);
        QCSet(camera);
    }
    {
        portio::ScopedPortProvider installed(recording);
        ScanAndConvert(camera);
    }
    PlaybackPorts playback(recording.answers);

    // Each kind of run takes turns and the fastest round counts, as the machine may be shared.
    constexpr int FRAMES = 40, ROUNDS = 7;
    double simulatedSeconds = 1e9, playbackSeconds = 1e9, callSeconds = 1e9;
    int complete = 0;
    unsigned sink = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        {
            portio::ScopedPortProvider installed(simulated);
            const Clock::time_point start = Clock::now();
            for (int frame = 0; frame < FRAMES; ++frame)
                complete += ScanAndConvert(camera);
            simulatedSeconds = std::min(simulatedSeconds, SecondsSince(start));
        }
        portio::ScopedPortProvider installed(playback);
        playback.rewind();
        Clock::time_point start = Clock::now();
        for (int frame = 0; frame < FRAMES; ++frame)
            complete += ScanAndConvert(camera);
        playbackSeconds = std::min(playbackSeconds, SecondsSince(start));
        start = Clock::now();
        for (int frame = 0; frame < FRAMES; ++frame) {
            for (size_t read = 0; read < recording.answers.size(); ++read)
                sink += inp(0x379);
            for (size_t write = 0; write < recording.writes; ++write)
                outp(0x37A, uint8_t(write));
        }
        callSeconds = std::min(callSeconds, SecondsSince(start));
    }
    const double ownSeconds = std::max(0.0, playbackSeconds - callSeconds);
    std::printf(
        "%3dx%-3d %d bits %-9s %8.1f frames/s %8.1f us/frame %7zu port accesses/frame %5.1f%% outside "
        "port access%s\n",
        mode.width, mode.height, mode.bitDepth, mode.portMode == 2 ? "byte-wide" : "nibble",
        FRAMES / simulatedSeconds, simulatedSeconds / FRAMES * 1e6,
        recording.answers.size() + recording.writes, 100.0 * ownSeconds / simulatedSeconds,
        complete == 2 * FRAMES * ROUNDS && sink != 1 ? "" : "  (frames lost)");
    QCDeinit(camera);
}

}

int main()
{
    VlSetSleepHook(SkipSleep, nullptr);
    std::printf("QCScan + QCConvert against the simulated camera, the resets' sleeps skipped\n");
    const Mode modes[] = {
        { 80, 60, 4, 1 },
        { 80, 60, 6, 1 },
        { 160, 120, 4, 1 },
        { 160, 120, 6, 1 },
        { 320, 240, 4, 1 },
        { 320, 240, 6, 1 },
        { 80, 60, 4, 2 },
        { 80, 60, 6, 2 },
        { 160, 120, 4, 2 },
        { 160, 120, 6, 2 },
        { 320, 240, 4, 2 },
        { 320, 240, 6, 2 },
    };
    for (const Mode& mode : modes)
        Measure(mode);
    return 0;
}
