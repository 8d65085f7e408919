// QCProtocol.cpp: the camera on its parallel port: register access through PORTIO or the fast
// port-I/O gate, the handshakes, and the reset, detection, port search, programming and frame
// transfer built on them. The lock is QCLock.cpp's; frames become pictures in QCImage.cpp.
//
//   register  address       we write                     we read
//   data      portBase      command and parameter bytes  byte-wide frame data (bit 0 handshake)
//   status    portBase + 1  -                            bits 7-4 a nibble, bit 3 handshake
//   control   portBase + 2  handshake and mode values    -
//
// Every handshake wait gives up after QC_HANDSHAKE_TIMEOUT_MS. The camera is then taken to
// have stopped answering: the rest of the sequence touches the port no more, QCSet finishes
// with its reset, sleep and release, and QCScan frees its frame and returns null.
#include "QCInternal.h"
#include "vlfastio.h"
#include "vlos2.h"
#include "vlportio.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

constexpr USHORT QC_DATA = 0;
constexpr USHORT QC_STATUS = 1;
constexpr USHORT QC_CONTROL = 2;

constexpr uint8_t QC_STATUS_READY = 0x08;

constexpr uint8_t QC_COMMAND_SCAN = 0x07;
constexpr uint8_t QC_COMMAND_BRIGHTNESS = 0x0B;
constexpr uint8_t QC_COMMAND_TOP = 0x0D;
constexpr uint8_t QC_COMMAND_LEFT = 0x0F;
constexpr uint8_t QC_COMMAND_LINES = 0x11;
constexpr uint8_t QC_COMMAND_TRANSFERS = 0x13;
constexpr uint8_t QC_COMMAND_CONTRAST = 0x19;
constexpr uint8_t QC_COMMAND_WHITE_BALANCE = 0x1F;

constexpr int QC_HANDSHAKE_TIMEOUT_MS = 1000;
constexpr unsigned QC_POLLS_PER_CLOCK_READ = 64;   // a camera that answers costs no clock reads

constexpr ULONG QC_RESET_SLEEP_MS = 25;
constexpr ULONG QC_DETECT_SLEEP_MS = 500;
constexpr int QC_DETECT_POLLS = 15;
constexpr int QC_DETECT_CHANGES = 3;
constexpr ULONG QC_SET_SETTLE_MS = 200;

constexpr USHORT QC_PORT_BASES[] = { 0x378, 0x278, 0x3BC };

// Written once by the first QCInit of the process, read by every port access after it.
std::atomic<bool> fastIO { false };
std::atomic<USHORT> fastIOGate { 0 };

// One sequence on one camera; silent once a handshake went unanswered.
struct QcLink {
    QCCamera* camera;
    bool silent = false;
};

// The driver's gate serves the port unless a simulated camera was chosen in PORTIO, which then
// answers every access whatever drivers the machine has.
inline bool qcUsesGate() { return fastIO.load(std::memory_order_relaxed) && !PortioIsSimulated(); }

// A record with no port chosen (portBase 0) reaches no port at all: the ports at 0 belong to
// the machine's DMA controller, not to a camera.
inline uint8_t qcInByte(const QCCamera* camera, USHORT reg)
{
    if (camera->portBase == 0)
        return 0xFF;
    const USHORT port = USHORT(camera->portBase + reg);
    if (qcUsesGate())
        return uint8_t(FastIoGateCall(fastIOGate.load(std::memory_order_relaxed), FASTIO_GATE_READ, port, 0));
    return inp(port);
}

inline void qcOutByte(const QCCamera* camera, USHORT reg, uint8_t value)
{
    if (camera->portBase == 0)
        return;
    const USHORT port = USHORT(camera->portBase + reg);
    if (qcUsesGate()) {
        FastIoGateCall(fastIOGate.load(std::memory_order_relaxed), FASTIO_GATE_WRITE, port, value);
        return;
    }
    outp(port, value);
}

// Polls one register until the bits under mask read as wanted, or the time runs out.
bool qcPoll(QcLink& link, USHORT reg, uint8_t mask, bool set)
{
    if (link.silent)
        return false;
    std::chrono::steady_clock::time_point deadline;
    for (unsigned polls = 1;; ++polls) {
        if (((qcInByte(link.camera, reg) & mask) != 0) == set)
            return true;
        if (polls % QC_POLLS_PER_CLOCK_READ != 0)
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (polls == QC_POLLS_PER_CLOCK_READ) {
            deadline = now + std::chrono::milliseconds(QC_HANDSHAKE_TIMEOUT_MS);
        } else if (now >= deadline) {
            link.silent = true;
            return false;
        }
    }
}

bool qcWaitReady(QcLink& link, int level) { return qcPoll(link, QC_STATUS, QC_STATUS_READY, level == 1); }

int qcSendByte(QcLink& link, uint8_t value)
{
    if (link.silent)
        return 0;
    // The byte goes out twice, so the data lines have settled when the camera samples them.
    qcOutByte(link.camera, QC_DATA, value);
    qcOutByte(link.camera, QC_DATA, value);
    // First half: we write 0x06; the camera sets status bit 3 and echoes the high nibble on bits 7-4.
    qcOutByte(link.camera, QC_CONTROL, 0x06);
    if (!qcWaitReady(link, 1))
        return 0;
    const uint8_t high = qcInByte(link.camera, QC_STATUS) >> 4;
    // Second half: we write 0x0E; the camera clears status bit 3 and echoes the low nibble.
    qcOutByte(link.camera, QC_CONTROL, 0x0E);
    if (!qcWaitReady(link, 0))
        return 0;
    const uint8_t low = qcInByte(link.camera, QC_STATUS) >> 4;
    return high == (value >> 4) && low == (value & 15) ? 1 : 0;
}

// A command and its parameter; a wrong echo is not acted on, a silent camera ends the sequence.
void qcSendCommand(QcLink& link, uint8_t command, uint8_t parameter)
{
    qcSendByte(link, command);
    qcSendByte(link, parameter);
}

uint8_t qcReadNibbleByte(QcLink& link)
{
    // First half: we write 0x06; the camera sets status bit 3 with the high nibble on bits 7-4.
    qcOutByte(link.camera, QC_CONTROL, 0x06);
    if (!qcWaitReady(link, 1))
        return 0;
    const uint8_t high = qcInByte(link.camera, QC_STATUS) & 0xF0;
    // Second half: we write 0x0E; the camera clears status bit 3 with the low nibble on bits 7-4.
    qcOutByte(link.camera, QC_CONTROL, 0x0E);
    if (!qcWaitReady(link, 0))
        return 0;
    return uint8_t(high | qcInByte(link.camera, QC_STATUS) >> 4);
}

void qcStartWideFrame(QcLink& link)
{
    // The camera raises status bit 3 for 0x06; 0x2F turns the data lines around to it.
    qcOutByte(link.camera, QC_CONTROL, 0x06);
    if (!qcWaitReady(link, 1))
        return;
    qcOutByte(link.camera, QC_CONTROL, 0x2F);
    qcWaitReady(link, 0);
}

bool qcReadWideTriple(QcLink& link, uint8_t* triple)
{
    // First half: we write 0x26; the camera sets data bit 0 with seven data bits above it, and
    // puts one more on status bit 3 and a nibble on status bits 7-4.
    qcOutByte(link.camera, QC_CONTROL, 0x26);
    if (!qcPoll(link, QC_DATA, 0x01, true))
        return false;
    const uint8_t data1 = qcInByte(link.camera, QC_DATA);
    const uint8_t status1 = qcInByte(link.camera, QC_STATUS);
    // Second half: we write 0x2F; the camera clears data bit 0, the same again.
    qcOutByte(link.camera, QC_CONTROL, 0x2F);
    if (!qcPoll(link, QC_DATA, 0x01, false))
        return false;
    const uint8_t data2 = qcInByte(link.camera, QC_DATA);
    const uint8_t status2 = qcInByte(link.camera, QC_STATUS);
    triple[0] = uint8_t(data1 >> 1 | ((status1 & QC_STATUS_READY) ? 0x80 : 0));
    triple[1] = uint8_t((status2 & 0xF0) | status1 >> 4);
    triple[2] = uint8_t(data2 >> 1 | ((status2 & QC_STATUS_READY) ? 0x80 : 0));
    return true;
}

void qcEndWideFrame(QcLink& link)
{
    qcOutByte(link.camera, QC_CONTROL, 0x26);
    qcOutByte(link.camera, QC_CONTROL, 0x2F);
    qcOutByte(link.camera, QC_CONTROL, 0x0F);   // data lines back to us
}

bool qcReadFrame(QcLink& link, uint8_t* data, int32_t size)
{
    if (link.camera->portMode != 2) {
        for (int32_t stored = 0; stored < size && !link.silent; ++stored)
            data[stored] = qcReadNibbleByte(link);
        return !link.silent;
    }
    qcStartWideFrame(link);
    for (int32_t stored = 0; stored < size && !link.silent; stored += 3) {
        uint8_t triple[3];
        if (qcReadWideTriple(link, triple))   // a last, partial triple keeps only what fits
            std::memcpy(data + stored, triple, size_t(std::min<int32_t>(3, size - stored)));
    }
    qcEndWideFrame(link);
    return !link.silent;
}

// The transfers per line that command 0x13 announces.
uint8_t qcTransfersPerLine(const QCCamera* camera)
{
    return uint8_t(camera->bitDepth == 4 ? camera->width / 2 : camera->width / 4);
}

}

void qcDetectFastIO()
{
    HFILE device = NULLHANDLE;
    ULONG action = 0;
    if (DosOpen(FASTIO_DEVICE_NAME, &device, &action, 0, 0,
            OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS, OPEN_SHARE_DENYNONE | OPEN_ACCESS_READWRITE,
            nullptr)
        != NO_ERROR)
        return;
    USHORT gate = 0;
    ULONG dataLength = sizeof gate;
    const APIRET rc = DosDevIOCtl(device, FASTIO_IOCTL_CATEGORY, FASTIO_IOCTL_QUERYGATE, nullptr, 0, nullptr,
        &gate, sizeof gate, &dataLength);
    DosClose(device);
    if (rc != NO_ERROR)
        return;
    fastIOGate.store(gate);
    fastIO.store(true);
}

bool qcFastIOPresent() { return fastIO.load(); }

bool qcClaimPort()
{
    if (!qcUsesGate())
        return false;
    FastIoGateCall(fastIOGate.load(), FASTIO_GATE_CLAIM, 0, 0);
    return true;
}

void qcReleasePort() { FastIoGateCall(fastIOGate.load(), FASTIO_GATE_RELEASE, 0, 0); }

int32_t qcRawFrameSize(int width, int height, int bitDepth)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t pixels = int64_t(width) * height;
    switch (bitDepth) {
    case 4: return int32_t(pixels / 2);
    case 6: return int32_t(pixels * 6 / 8);
    default: return int32_t(pixels);
    }
}

SHORT qcComputeScanMode(QCCamera* camera)
{
    qcRequestLock();
    SHORT base = -1;
    if (camera->width == 80 && camera->height == 60)
        base = 8;
    else if (camera->width == 160 && camera->height == 120)
        base = 4;
    else if (camera->width == 320 && camera->height == 240)
        base = 0;
    SHORT result = 0;
    if (base < 0) {
        result = 1;   // no transfer mode for this resolution: the camera could not send it
    } else if (camera->bitDepth != 4 && camera->bitDepth != 6) {
        camera->scanMode = base;
        result = 1;
    } else {
        camera->scanMode = SHORT(base + (camera->bitDepth == 6 ? 2 : 0) + (camera->portMode == 2 ? 1 : 0));
    }
    qcReleaseLock();
    return result;
}

void APIENTRY QCReset(QCCamera* camera)
{
    // The camera is held in reset while control bit 2 is low, and starts afresh as it rises.
    qcOutByte(camera, QC_CONTROL, 0x20);
    qcOutByte(camera, QC_DATA, 0x75);
    DosSleep(QC_RESET_SLEEP_MS);
    qcOutByte(camera, QC_CONTROL, 0x0B);
    DosSleep(QC_RESET_SLEEP_MS);
    qcOutByte(camera, QC_CONTROL, 0x0E);
}

SHORT APIENTRY QCDetect(QCCamera* camera)
{
    // An idle camera's status nibble keeps changing; an empty port's stays as it is.
    QCReset(camera);
    uint8_t reference = qcInByte(camera, QC_STATUS) & 0xF0;
    int changes = 0;
    for (int poll = 0; poll < QC_DETECT_POLLS; ++poll) {
        const uint8_t status = qcInByte(camera, QC_STATUS) & 0xF0;
        if (status != reference) {
            ++changes;
            reference = status;
            if (changes >= QC_DETECT_CHANGES)
                return 1;
        }
        DosSleep(QC_DETECT_SLEEP_MS);
    }
    return 0;
}

SHORT qcFindPort(QCCamera* camera)
{
    for (USHORT base : QC_PORT_BASES) {
        camera->portBase = SHORT(base);
        if (QCDetect(camera) == 1)
            return 0;
    }
    return 1;
}

APIRET APIENTRY QCSet(QCCamera* camera)
{
    qcComputeScanMode(camera);
    qcRequestLock();
    QCReset(camera);
    QcLink link { camera };
    const uint8_t brightness = uint8_t(camera->brightness);
    for (uint8_t parameter : { brightness, uint8_t(1), uint8_t(1), brightness, brightness, brightness })
        qcSendCommand(link, QC_COMMAND_BRIGHTNESS, parameter);
    // The window is announced twice; each command carries exactly one parameter, nothing more.
    for (int repeat = 0; repeat < 2; ++repeat) {
        qcSendCommand(link, QC_COMMAND_LINES, uint8_t(camera->height));
        qcSendCommand(link, QC_COMMAND_TRANSFERS, qcTransfersPerLine(camera));
    }
    qcSendCommand(link, QC_COMMAND_TOP, 1);
    qcSendCommand(link, QC_COMMAND_LEFT, 7);
    qcSendCommand(link, QC_COMMAND_CONTRAST, uint8_t(camera->contrast));
    qcSendCommand(link, QC_COMMAND_WHITE_BALANCE, uint8_t(camera->whiteBalance));
    DosSleep(QC_SET_SETTLE_MS);   // the camera takes the new exposure before the first frame
    return qcReleaseLock();
}

QCScanData* APIENTRY QCScan(QCCamera* camera)
{
    qcRequestLock();
    const int32_t size = qcRawFrameSize(camera->width, camera->height, camera->bitDepth);
    QCScanData* frame = size > 0 ? static_cast<QCScanData*>(std::calloc(1, sizeof(QCScanData))) : nullptr;
    uint8_t* data = frame ? static_cast<uint8_t*>(std::malloc(size_t(size))) : nullptr;
    if (!data) {
        std::free(frame);
        qcReleaseLock();
        return nullptr;
    }
    frame->bitDepth = camera->bitDepth;
    frame->width = camera->width;
    frame->height = camera->height;
    frame->size = size;
    frame->data = data;
    frame->converted = 0;
    QcLink link { camera };
    qcSendCommand(link, QC_COMMAND_SCAN, uint8_t(camera->scanMode));
    const bool complete = qcReadFrame(link, data, size);
    QCReset(camera);
    qcReleaseLock();
    if (!complete) {
        QCDestroyScan(frame);
        return nullptr;
    }
    return frame;
}
