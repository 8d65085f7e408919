// SimulatedCamera.cpp: the camera's side of every handshake, worked out on each register access
// (no threads, no clock), so a run is the same whatever the speed of the caller.
#include "vlportio.h"

#include <array>

namespace portio {

namespace {

    // Register accesses drive a state machine that plays the camera's end of the handshake. A
    // control write that flips the line bit reaches handshakeHalf, which echoes command bytes or
    // serves frame data; a completed scan command starts the frame. Replies pass through answer,
    // which can hold them back for a number of reads, and settle releases them from within in.
    // Running totals of command and frame bytes decide when the camera falls silent and stops
    // reacting to control writes.
    constexpr uint8_t SIM_CONTROL_NOT_RESET = 0x04;
    constexpr uint8_t SIM_CONTROL_LINE = 0x08;
    constexpr uint8_t SIM_CONTROL_INPUT = 0x20;
    constexpr uint8_t SIM_STATUS_READY = 0x08;
    constexpr uint8_t SIM_COMMAND_SCAN = 0x07;

    struct SimResolution {
        int width, height;
    };

    // Indexed by bits 3-2 of the transfer mode; the fourth value selects no picture.
    constexpr std::array<SimResolution, 4> SIM_RESOLUTIONS
        = { { { 320, 240 }, { 160, 120 }, { 80, 60 }, { 0, 0 } } };

}

// Two ramps, across and down, are added and wrapped. At 320x240 and 4 bits, the point 160,120
// gives 8 + 8 = 16, which wraps to 0. The early return also guards the divisions and the shift.
int TestPictureLevel(int x, int y, int width, int height, int bitDepth)
{
    if (width <= 0 || height <= 0 || bitDepth < 1 || bitDepth > 8)
        return 0;
    const int levels = 1 << bitDepth;
    return (x * levels / width + y * levels / height) % levels;
}

std::vector<uint8_t> SimulatedCamera::frameFor(uint8_t mode)
{
    // Mode 0x06, for example, selects entry 1 (160x120) and, through bit 1, six-bit levels.
    const SimResolution resolution = SIM_RESOLUTIONS[(mode >> 2) & 3];
    const bool sixBits = (mode & 0x02) != 0;
    std::vector<uint8_t> pixels;   // raw camera levels, inverted from the picture's grey levels
    pixels.reserve(size_t(resolution.width) * resolution.height);
    for (int y = 0; y < resolution.height; ++y) {
        for (int x = 0; x < resolution.width; ++x) {
            const int level = TestPictureLevel(x, y, resolution.width, resolution.height, sixBits ? 6 : 4);
            // The two depths invert differently: six bits map 0 to 63, while four bits map 0 to 0,
            // 1 to 15 and 15 to 1.
            pixels.push_back(uint8_t(sixBits ? 63 - level : (16 - level) & 15));
        }
    }
    std::vector<uint8_t> frame;
    if (sixBits) {
        // Four 6-bit levels in three bytes, from the most significant bit of the first down.
        for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
            // Levels 1, 2, 3, 4 pack into 0x04, 0x20, 0xC4. Every resolution's pixel count divides
            // by four, so no level is left over.
            frame.push_back(uint8_t(pixels[i] << 2 | pixels[i + 1] >> 4));
            frame.push_back(uint8_t((pixels[i + 1] & 15) << 4 | pixels[i + 2] >> 2));
            frame.push_back(uint8_t((pixels[i + 2] & 3) << 6 | pixels[i + 3]));
        }
    } else {
        for (size_t i = 0; i + 2 <= pixels.size(); i += 2)
            frame.push_back(uint8_t(pixels[i] << 4 | pixels[i + 1]));
    }
    return frame;
}

SimulatedCamera::SimulatedCamera(uint16_t base, int answerDelay)
    : m_base(base)
    , m_answerDelay(answerDelay)
{
}

// The count starts from the bytes already taken: after 3 bytes, a count of 2 silences the camera
// at the fifth. That fifth byte is still echoed, because its answer is given before it is counted.
void SimulatedCamera::fallSilentAfterCommandBytes(size_t count)
{
    m_silentAtCommandBytes = m_commandBytes.size() + count;
    m_silent = m_silent || count == 0;
}

// The total runs across frames. Wide transfers count three bytes at a time, so a count of 4 takes
// effect only after 6.
void SimulatedCamera::fallSilentAfterFrameBytes(size_t count)
{
    m_silentAtFrameBytes = m_frameBytesTotal + count;
    m_silent = m_silent || count == 0;
}

// Line changes made during the silence were not recorded, so the next control write is compared
// with the level from before it.
void SimulatedCamera::speakAgain()
{
    m_silent = false;
    m_silentAtCommandBytes = SIZE_MAX;
    m_silentAtFrameBytes = SIZE_MAX;
}

// A negative count means nothing is pending. With a delay of 2, two reads of data or status still
// see the old values and the third sees the new ones. This goes on during silence, so an answer
// already pending still arrives.
void SimulatedCamera::settle()
{
    if (m_pendingReads < 0)
        return;
    if (m_pendingReads > 0) {
        --m_pendingReads;
        return;
    }
    m_status = m_pendingStatus;
    m_data = m_pendingData;
    m_pendingReads = -1;
}

void SimulatedCamera::answer(uint8_t status, uint8_t data)
{
    if (m_answerDelay <= 0) {
        m_status = status;
        m_data = data;
        return;
    }
    if (m_pendingReads >= 0) {   // a half that came before the last was answered overtakes it
        m_status = m_pendingStatus;
        m_data = m_pendingData;
    }
    m_pendingStatus = status;
    m_pendingData = data;
    m_pendingReads = m_answerDelay;
}

uint8_t SimulatedCamera::in(uint16_t port)
{
    if (port == m_base) {
        settle();
        // The direction bit decides whether the caller reads the camera's data or its own last
        // write.
        return (m_control & SIM_CONTROL_INPUT) ? m_data : m_dataLatch;
    }
    if (port == m_base + 1) {
        settle();
        // While idle, the high nibble steps by one on each status read and wraps after 15, with
        // the ready bit clear; a silent camera leaves it frozen.
        if (m_state == State::Idle && !m_silent) {
            m_idleNibble = (m_idleNibble + 1) & 15;
            m_status = uint8_t(m_idleNibble << 4);
        }
        return m_status;
    }
    return 0xFF;
}

void SimulatedCamera::out(uint16_t port, uint8_t value)
{
    if (port == m_base) {
        m_dataLatch = value;
        return;
    }
    if (port != m_base + 2)
        return;
    // Stored even in silence, since in() needs the current direction bit.
    m_control = value;
    if (m_silent)
        return;
    const bool lineHigh = (value & SIM_CONTROL_LINE) != 0;
    if (!(value & SIM_CONTROL_NOT_RESET)) {
        // Counts entries into reset, not the writes that hold it.
        if (m_state != State::Reset)
            ++m_resets;
        m_state = State::Reset;
        m_haveCommand = false;
        m_pendingReads = -1;
        m_status = 0;
        m_lineHigh = lineHigh;
        return;
    }
    if (m_state == State::Reset) {   // released from reset: idle, with our line where it is now
        m_state = State::Idle;
        m_lineHigh = lineHigh;
        return;
    }
    if (lineHigh == m_lineHigh)
        return;   // a change of direction or mode bits alone is no handshake
    m_lineHigh = lineHigh;
    handshakeHalf(lineHigh);
}

// A byte takes two halves. Line low reports its high nibble with ready set, line high its low
// nibble with ready clear, so 0xA7 reads as 0xA8 and then 0x70.
void SimulatedCamera::handshakeHalf(bool lineHigh)
{
    switch (m_state) {
    case State::Reset: return;
    case State::Idle: m_state = State::Command; [[fallthrough]];
    case State::Command:
        if (!lineHigh) {
            // Latched on the low half, so later data writes cannot change the byte that is echoed
            // and taken on the high half.
            m_echo = m_dataLatch;
            answer((m_echo & 0xF0) | SIM_STATUS_READY, m_data);
            return;
        }
        answer(uint8_t(m_echo << 4), m_data);
        takeCommandByte(m_echo);
        return;
    case State::NibbleFrame: {
        const uint8_t byte = frameByte(m_framePosition);
        if (!lineHigh) {
            answer((byte & 0xF0) | SIM_STATUS_READY, m_data);
            return;
        }
        answer(uint8_t(byte << 4), m_data);
        countFrameBytes(1);
        return;
    }
    case State::WideFrame: {
        // The first low and high pair carries no frame data; only its high half opens the
        // transfer.
        if (!m_wideStarted) {
            answer(lineHigh ? 0 : SIM_STATUS_READY, 0);
            m_wideStarted = lineHigh;
            return;
        }
        const uint8_t byte0 = frameByte(m_framePosition);
        const uint8_t byte1 = frameByte(m_framePosition + 1);
        const uint8_t byte2 = frameByte(m_framePosition + 2);
        if (!lineHigh) {
            // Three bytes travel in two halves, the top bit of the first and third moving to the
            // ready bit. Bytes 0x81, 0x23, 0xC5 give status 0x38 and data 0x03, then status 0x28
            // and data 0x8A.
            answer(uint8_t((byte1 & 15) << 4 | ((byte0 & 0x80) ? SIM_STATUS_READY : 0)),
                uint8_t(byte0 << 1 | 1));
            return;
        }
        answer(uint8_t((byte1 & 0xF0) | ((byte2 & 0x80) ? SIM_STATUS_READY : 0)), uint8_t(byte2 << 1));
        countFrameBytes(3);
        return;
    }
    }
}

void SimulatedCamera::takeCommandByte(uint8_t value)
{
    m_commandBytes.push_back(value);
    if (m_commandBytes.size() >= m_silentAtCommandBytes)
        m_silent = true;
    // Bytes pair up as command and argument; pairs other than a scan are recorded but change
    // nothing else.
    if (!m_haveCommand) {
        m_command = value;
        m_haveCommand = true;
        return;
    }
    m_haveCommand = false;
    if (m_command == SIM_COMMAND_SCAN)
        startFrame(value);
}

void SimulatedCamera::startFrame(uint8_t mode)
{
    // The low four bits are the only ones that affect the picture or its transfer, so they suffice
    // as the key.
    std::vector<uint8_t>& cached = m_frames[mode & 15];
    if (cached.empty())
        cached = frameFor(mode);
    m_frame = &cached;
    m_framePosition = 0;
    m_wideStarted = false;
    // Only a reset leaves a frame state, so another command needs one first.
    m_state = (mode & 1) ? State::WideFrame : State::NibbleFrame;
}

void SimulatedCamera::countFrameBytes(size_t count)
{
    m_framePosition += count;
    m_frameBytesTotal += count;
    if (m_frameBytesTotal >= m_silentAtFrameBytes)
        m_silent = true;
}

uint8_t SimulatedCamera::frameByte(size_t index) const
{
    // Past the end, or for a mode without a picture, zeros keep the handshake going.
    return m_frame && index < m_frame->size() ? (*m_frame)[index] : 0;
}

}
