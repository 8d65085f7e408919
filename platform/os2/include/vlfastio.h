/* vlfastio.h: the fast port-I/O driver "/dev/fastio$". DosOpen opens it when the machine has a
 * parallel port that ppdev serves (/dev/parportN); DosDevIOCtl category 0x76, function 0x60,
 * with a data packet of 2 bytes returns the gate, and FastIoGateCall calls through it.
 *
 *   function  does                                       value     result
 *   1         reads the data, status or control register  unused    the byte read
 *   2         claims the ports for this process           unused    0
 *   3         releases a claim                            unused    0
 *   4         writes the data or control register         the byte  0
 *
 * Opening the driver claims nothing. A claim is the kernel's: it waits while another process
 * holds the ports, so a process claims them only while it holds the lock that orders their
 * users (the camera lock) and releases them before that lock. Claims nest; a read or write
 * outside any claim claims the ports for that one access.
 *
 * A port is addressed as on the bus (base, base + 1, base + 2) and is matched to the parport
 * whose base address /proc/sys/dev/parport/ gives. A port that no parport serves reads 0xFF and
 * drops writes. */
#ifndef VLFASTIO_H
#define VLFASTIO_H

#include "vlos2types.h"

#define FASTIO_DEVICE_NAME     "/dev/fastio$"
#define FASTIO_IOCTL_CATEGORY  0x76
#define FASTIO_IOCTL_QUERYGATE 0x60
#define FASTIO_GATE_READ       1
#define FASTIO_GATE_CLAIM      2
#define FASTIO_GATE_RELEASE    3
#define FASTIO_GATE_WRITE      4

VL_API USHORT APIENTRY FastIoGateCall(USHORT gate, USHORT function, USHORT port, USHORT value);

#ifdef __cplusplus

#include <cstdint>

namespace fastio {

/* The parallel ports behind the gate: ppdev's, or a test's in their place. */
class VL_EXPORT ParallelPorts {
public:
    virtual ~ParallelPorts();
    virtual void claim() = 0;   // may wait while another process has the ports
    virtual void release() = 0;
    virtual uint8_t read(uint16_t port) = 0;
    virtual void write(uint16_t port, uint8_t value) = 0;
};

/* Puts ports behind the gate and registers the driver even where ppdev has no port; nullptr puts
 * back ppdev's. Returns the ports it replaces (nullptr for ppdev's). The caller keeps ownership
 * and keeps them alive while they are installed. */
VL_EXPORT ParallelPorts* FastIoInstallPorts(ParallelPorts* ports);

}

#endif

#endif
