// QCInternal.h: what the camera library's files share and the client never sees: the camera
// lock, the per-process port-access state and the steps the exports are built from.
#ifndef VLCAM_QCINTERNAL_H
#define VLCAM_QCINTERNAL_H

#include "vlcam.h"

#include <cstdint>

/* The system-wide camera lock "\SEM32\QUICKCAM". Each process keeps one handle, opened by the
 * first live QCInit and closed by the QCDeinit of the last live record. Requests wait without a
 * time limit: every holder's work is bounded, and the lock survives a holder that crashed. */
void qcOpenLock();
void qcCloseLock();
APIRET qcRequestLock();
APIRET qcReleaseLock();

/* Looks for the fast port-I/O driver once per process; on success every port access goes
 * through its gate instead of PORTIO, unless a simulated camera was chosen in PORTIO. */
void qcDetectFastIO();
bool qcFastIOPresent();
/* The driver's claim of the ports, taken once the camera lock is held and given back before it
 * is released: true when a claim was taken (only where the gate serves the ports). */
bool qcClaimPort();
void qcReleasePort();

/* Sets scanMode from the resolution, depth and port mode under the camera lock: 0, or 1 for a
 * depth other than 4 or 6 (scanMode then holds the resolution's base value) or a resolution
 * outside 320x240, 160x120 and 80x60 (scanMode is then left as it was). */
SHORT qcComputeScanMode(QCCamera* camera);
/* Tries 0x378, 0x278 and 0x3BC in turn: 0 when a camera answered there (its base stays in
 * portBase), else 1. */
SHORT qcFindPort(QCCamera* camera);

/* Bytes of a raw frame of this shape: two 4-bit pixels a byte, four 6-bit pixels in three
 * bytes, one byte a pixel at any other depth; 0 for a shape with no pixels. */
int32_t qcRawFrameSize(int width, int height, int bitDepth);

#endif
