/* vlcam.h: the camera library's exports, for the client that loads libvlcam.so.
 *
 * A QCCamera, from QCInit, describes one camera on a parallel port; the client may read its
 * fields. A QCScanData is one frame, raw from QCScan or one byte per pixel from QCConvert;
 * QCDestroyScan frees either. QCSet, QCScan and every QCSet... setter hold the system-wide
 * camera lock while they work, so two processes never drive the camera at once. Any thread
 * may call; none is started here.
 *
 *   QCCamera    offset  field          QCScanData   offset  field
 *               0       width                       0       bitDepth
 *               2       height                      2       width
 *               4       bitDepth                    4       height
 *               6       scanMode                    8       size
 *               8       contrast                    16      data (owned by the record)
 *               10      brightness                  24      converted
 *               12      whiteBalance                (32 bytes; offsets for 64-bit pointers)
 *               14      portBase
 *               16      portMode (1 nibble, 2 byte-wide)
 */
#ifndef VLCAM_H
#define VLCAM_H

#include "vlos2types.h"

typedef struct _QCCamera {
    SHORT width;
    SHORT height;
    SHORT bitDepth;
    SHORT scanMode;
    SHORT contrast;
    SHORT brightness;
    SHORT whiteBalance;
    SHORT portBase;
    SHORT portMode;
} QCCamera, *PQCCamera;

typedef struct _QCScanData {
    SHORT bitDepth;
    SHORT width;
    SHORT height;
    LONG size;
    PBYTE data;
    UCHAR converted;
} QCScanData, *PQCScanData;

/* Life cycle and port. */
VL_API QCCamera* APIENTRY QCInit(void);
VL_API void APIENTRY QCDeinit(QCCamera* camera);
VL_API SHORT APIENTRY QCOpen(QCCamera* camera, SHORT portBase);
VL_API SHORT APIENTRY QCClose(QCCamera* camera);
VL_API SHORT APIENTRY QCDetect(QCCamera* camera);
VL_API void APIENTRY QCReset(QCCamera* camera);
VL_API BYTE APIENTRY QCIsFastIOPresent(void);

/* Programming and scanning. */
VL_API APIRET APIENTRY QCSet(QCCamera* camera);
VL_API QCScanData* APIENTRY QCScan(QCCamera* camera);

/* Frames. */
VL_API LONG APIENTRY QCGetScanSize(QCCamera* camera);
VL_API LONG APIENTRY QCGetConvertScanSize(QCCamera* camera);
VL_API QCScanData* APIENTRY QCConvert(QCScanData* frame);
VL_API void APIENTRY QCDestroyScan(QCScanData* frame);
VL_API HBITMAP APIENTRY QCCreateBitmap(QCScanData* frame, HAB hab);
VL_API BYTE APIENTRY QCWriteBitmap(QCScanData* frame, PCSZ fileName);
VL_API BYTE APIENTRY QCWritePGM(PCSZ fileName, QCScanData* frame);

/* Settings. */
VL_API SHORT APIENTRY QCGetWidth(QCCamera* camera);
VL_API SHORT APIENTRY QCGetHeight(QCCamera* camera);
VL_API SHORT APIENTRY QCGetBitDepth(QCCamera* camera);
VL_API SHORT APIENTRY QCGetBrightness(QCCamera* camera);
VL_API SHORT APIENTRY QCGetContrast(QCCamera* camera);
VL_API SHORT APIENTRY QCGetWhiteBalance(QCCamera* camera);
VL_API void APIENTRY QCGetResolution(QCCamera* camera, SHORT* width, SHORT* height);
VL_API APIRET APIENTRY QCSetWidth(QCCamera* camera, SHORT width);
VL_API APIRET APIENTRY QCSetHeight(QCCamera* camera, SHORT height);
VL_API APIRET APIENTRY QCSetBrightness(QCCamera* camera, SHORT value);
VL_API APIRET APIENTRY QCSetContrast(QCCamera* camera, SHORT value);
VL_API APIRET APIENTRY QCSetWhiteBalance(QCCamera* camera, SHORT value);
VL_API SHORT APIENTRY QCSetBitDepth(QCCamera* camera, SHORT bits);
VL_API SHORT APIENTRY QCSetResolution(QCCamera* camera, SHORT width, SHORT height);

#endif
