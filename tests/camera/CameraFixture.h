// CameraFixture.h: a camera record over a simulated camera, with DosSleep recorded instead of
// slept, so sequences with long waits run at once and their waits can be counted.
#ifndef TESTS_CAMERA_CAMERAFIXTURE_H
#define TESTS_CAMERA_CAMERAFIXTURE_H

#include "vlcam.h"
#include "vlos2.h"
#include "vlportio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

struct ScanDestroyer {
    void operator()(QCScanData* frame) const { QCDestroyScan(frame); }
};
using UniqueScan = std::unique_ptr<QCScanData, ScanDestroyer>;

// Sleeps of this thread are recorded, not slept, while it lives.
class RecordedSleeps {
public:
    RecordedSleeps() { VlSetSleepHook(&RecordedSleeps::record, this); }
    ~RecordedSleeps() { VlSetSleepHook(nullptr, nullptr); }
    const std::vector<ULONG>& all() const { return m_sleeps; }
    long count(ULONG milliseconds) const
    {
        return std::count(m_sleeps.begin(), m_sleeps.end(), milliseconds);
    }
    void clear() { m_sleeps.clear(); }

private:
    static void record(void* context, ULONG milliseconds)
    {
        static_cast<RecordedSleeps*>(context)->m_sleeps.push_back(milliseconds);
    }
    std::vector<ULONG> m_sleeps;
};

struct SimulatedCameraFixture : ::testing::Test {
    explicit SimulatedCameraFixture(USHORT base = 0x378)
        : simulated(base)
        , installed(simulated)
    {
    }
    void SetUp() override
    {
        camera = QCInit();
        ASSERT_NE(camera, nullptr);
        ASSERT_EQ(QCOpen(camera, SHORT(simulated.base())), 0);
    }
    void TearDown() override { QCDeinit(camera); }

    portio::SimulatedCamera simulated;
    portio::ScopedPortProvider installed;
    RecordedSleeps sleeps;
    QCCamera* camera = nullptr;
};

#endif
