/* vlfastio.h: the fast port-I/O driver "/dev/fastio$". DosOpen opens it when the machine has a
 * parallel port that ppdev serves (/dev/parportN); DosDevIOCtl category 0x76, function 0x60,
 * with a data packet of 2 bytes returns the gate, and FastIoGateCall calls through it.
 *
 *   function  does                                       value     result
 *   1         reads the data, status or control register  unused    the byte read
 *   4         writes the data or control register         the byte  0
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
#define FASTIO_GATE_WRITE      4

VL_API USHORT APIENTRY FastIoGateCall(USHORT gate, USHORT function, USHORT port, USHORT value);

#endif
