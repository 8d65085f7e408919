/* vlportio.h: the PORTIO library, byte input and output on an I/O port, and the seam below it.
 *
 * inp and outp go to the process's port provider. The default provider reaches the machine's
 * ports through Linux: ioperm with inb/outb where the kernel grants it, else /dev/port, else
 * nothing at all (every read gives 0xFF and every write is dropped). Nothing is opened before
 * the first access.
 *
 * Tests, benchmarks and the camera tool install another provider with PortioInstallProvider,
 * most often a portio::SimulatedCamera: a camera of its own that answers the handshakes of
 * whatever drives these ports. The camera library above knows nothing of the choice. A provider
 * is driven by one thread at a time; installing one while another thread is in inp or outp is
 * the installer's race to avoid.
 */
#ifndef VLPORTIO_H
#define VLPORTIO_H

#include "vlos2types.h"

/* Reads one byte from an I/O port; 0xFF where no port answers. */
VL_API UCHAR APIENTRY inp(USHORT port);
/* Writes one byte to an I/O port; dropped where no port is reachable. */
VL_API void APIENTRY outp(USHORT port, UCHAR value);
/* TRUE while a provider of its own (a simulated camera) answers in place of the machine's ports:
 * a caller that could reach the ports another way then goes through inp and outp. */
VL_API BOOL APIENTRY PortioIsSimulated(void);

#ifdef __cplusplus

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace portio {

/* What answers inp and outp. */
class VL_EXPORT PortProvider {
public:
    virtual ~PortProvider();
    virtual uint8_t in(uint16_t port) = 0;
    virtual void out(uint16_t port, uint8_t value) = 0;
};

/* One grey level of the simulated camera's test picture at (x, y), top line first, 0 black, up
 * to 2^bitDepth - 1: diagonal bands that tell rows from columns and top from bottom. */
VL_EXPORT int TestPictureLevel(int x, int y, int width, int height, int bitDepth);

/* A camera on one parallel port, as the port registers show it.
 *
 * Registers at base (data), base + 1 (status) and base + 2 (control); every other port reads
 * 0xFF and ignores writes. Control bit 2 low holds the camera in reset. Control bit 3 is our
 * handshake line: each change of it is one half of a handshake, which the camera answers after
 * answerDelay further reads of status or data:
 *
 *   transfer        half (bit 3)  camera answers
 *   command byte    low  (0x06)   status bit 3 set, bits 7-4 = high nibble of the data latch
 *                   high (0x0E)   status bit 3 clear, bits 7-4 = low nibble; the byte is taken
 *   nibble frame    low  (0x06)   status bit 3 set, bits 7-4 = high nibble of the next byte
 *                   high (0x0E)   status bit 3 clear, bits 7-4 = its low nibble
 *   byte-wide frame first pair    status bit 3 set, then clear: the start of the frame
 *                   low  (0x26)   data = byte0 << 1 | 1, status bit 3 = byte0 bit 7,
 *                                 status bits 7-4 = low nibble of byte1
 *                   high (0x2F)   data = byte2 << 1, status bit 3 = byte2 bit 7,
 *                                 status bits 7-4 = high nibble of byte1
 *
 * Bytes arrive in pairs, a command and its parameter. After command 0x07 the camera sends the
 * frame that the parameter (the transfer mode) selects: bits 3-2 the resolution (0 320x240,
 * 1 160x120, 2 80x60), bit 1 six bits instead of four, bit 0 byte-wide. The frame is the test
 * picture in the camera's own form (levels inverted, packed as the mode says); past its end the
 * camera sends zeros until the next reset. Data reads give the camera's byte while control
 * bit 5 (input direction) is set, else the last byte written. While the camera sits idle
 * after a reset, its status nibble changes on every read, which is how it is detected.
 *
 * A camera told to fall silent stops answering at that point and stays silent, through resets
 * too, until speakAgain: its registers hold their last values.
 */
class VL_EXPORT SimulatedCamera : public PortProvider {
public:
    explicit SimulatedCamera(uint16_t base = 0x378, int answerDelay = 0);

    uint8_t in(uint16_t port) override;
    void out(uint16_t port, uint8_t value) override;

    /* Silent once this many more command bytes (commands and parameters) have been taken. */
    void fallSilentAfterCommandBytes(size_t count);
    /* Silent once this many more frame bytes have been sent. */
    void fallSilentAfterFrameBytes(size_t count);
    void speakAgain();

    uint16_t base() const { return m_base; }
    /* Every command and parameter byte taken since construction, in order. */
    const std::vector<uint8_t>& commandBytes() const { return m_commandBytes; }
    /* Bytes of the picture sent since the last command 0x07 (the zeros after it not counted). */
    size_t frameBytesSent() const { return m_frame ? std::min(m_framePosition, m_frame->size()) : 0; }
    int resets() const { return m_resets; }
    bool silent() const { return m_silent; }

    /* The bytes this camera sends for a transfer mode (only its low four bits count): its raw
     * frame without the zeros that follow. */
    static std::vector<uint8_t> frameFor(uint8_t mode);

private:
    enum class State { Reset, Idle, Command, NibbleFrame, WideFrame };

    void handshakeHalf(bool lineHigh);
    void takeCommandByte(uint8_t value);
    void startFrame(uint8_t mode);
    void countFrameBytes(size_t count);
    uint8_t frameByte(size_t index) const;
    void answer(uint8_t status, uint8_t data);
    void settle();

    uint16_t m_base;
    int m_answerDelay;
    State m_state = State::Idle;
    uint8_t m_control = 0;
    uint8_t m_dataLatch = 0;
    bool m_lineHigh = true;   // as the port's control register comes up: select-in high
    uint8_t m_status = 0;     // what status reads give
    uint8_t m_data = 0;       // what data reads give while the direction is input
    uint8_t m_pendingStatus = 0, m_pendingData = 0;
    int m_pendingReads = -1;   // reads until the pending answer shows; -1 when none waits
    uint8_t m_idleNibble = 0;
    uint8_t m_echo = 0;   // the byte being echoed, taken from the data latch at the first half
    bool m_haveCommand = false;
    uint8_t m_command = 0;
    std::array<std::vector<uint8_t>, 16> m_frames;   // by the low four bits of the mode, built once
    const std::vector<uint8_t>* m_frame = nullptr;
    size_t m_framePosition = 0;
    size_t m_frameBytesTotal = 0;
    bool m_wideStarted = false;
    std::vector<uint8_t> m_commandBytes;
    int m_resets = 0;
    size_t m_silentAtCommandBytes = SIZE_MAX;
    size_t m_silentAtFrameBytes = SIZE_MAX;
    bool m_silent = false;
};

/* Makes provider answer every inp and outp of the process; nullptr restores the machine's own
 * ports. Returns the provider it replaces (nullptr for the machine's). The caller keeps
 * ownership and keeps the provider alive while it is installed. */
VL_EXPORT PortProvider* PortioInstallProvider(PortProvider* provider);

/* Installs a provider for the lifetime of a scope and puts back the previous one. */
class ScopedPortProvider {
public:
    explicit ScopedPortProvider(PortProvider& provider)
        : m_previous(PortioInstallProvider(&provider))
    {
    }
    ~ScopedPortProvider() { PortioInstallProvider(m_previous); }
    ScopedPortProvider(const ScopedPortProvider&) = delete;
    ScopedPortProvider& operator=(const ScopedPortProvider&) = delete;

private:
    PortProvider* m_previous;
};

}

#endif

#endif
