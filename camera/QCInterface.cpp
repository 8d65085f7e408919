// QCInterface.cpp: the camera record's life cycle, the port choice and the settings. The
// sequences that talk to the camera are QCProtocol.cpp's, the frame operations QCImage.cpp's.
#include "QCInternal.h"

#include <cstdlib>

namespace {

// Stores a setting under the camera lock, so it never changes in the middle of a scan.
APIRET qcStoreSetting(SHORT& field, SHORT value)
{
    qcRequestLock();
    field = value;
    return qcReleaseLock();
}

}

QCCamera* APIENTRY QCInit(void)
{
    // Once a process: a local static's guard (std::call_once would leave a libstdc++ symbol exported).
    [[maybe_unused]] static const bool fastIoDetected = [] {
        qcDetectFastIO();
        return true;
    }();
    qcOpenLock();
    QCCamera* camera = static_cast<QCCamera*>(std::malloc(sizeof(QCCamera)));
    if (!camera)
        return nullptr;   // the lock stays open for the next QCInit, as one per process does
    camera->width = 160;
    camera->height = 120;
    camera->bitDepth = 4;
    camera->scanMode = -1;
    camera->contrast = 244;
    camera->brightness = 166;
    camera->whiteBalance = 180;
    camera->portBase = 0;
    camera->portMode = 1;
    return camera;
}

void APIENTRY QCDeinit(QCCamera* camera)
{
    qcCloseLock();
    std::free(camera);
}

SHORT APIENTRY QCOpen(QCCamera* camera, SHORT portBase)
{
    camera->portBase = portBase;
    if (portBase != 0)
        return 0;
    return qcFindPort(camera) == 0 ? 0 : 3;
}

SHORT APIENTRY QCClose(QCCamera*) { return 0; }

BYTE APIENTRY QCIsFastIOPresent(void) { return qcFastIOPresent() ? 1 : 0; }

SHORT APIENTRY QCGetWidth(QCCamera* camera) { return camera->width; }

SHORT APIENTRY QCGetHeight(QCCamera* camera) { return camera->height; }

SHORT APIENTRY QCGetBitDepth(QCCamera* camera) { return camera->bitDepth; }

SHORT APIENTRY QCGetBrightness(QCCamera* camera) { return camera->brightness; }

SHORT APIENTRY QCGetContrast(QCCamera* camera) { return camera->contrast; }

SHORT APIENTRY QCGetWhiteBalance(QCCamera* camera) { return camera->whiteBalance; }

void APIENTRY QCGetResolution(QCCamera* camera, SHORT* width, SHORT* height)
{
    *width = camera->width;
    *height = camera->height;
}

APIRET APIENTRY QCSetWidth(QCCamera* camera, SHORT width) { return qcStoreSetting(camera->width, width); }

APIRET APIENTRY QCSetHeight(QCCamera* camera, SHORT height) { return qcStoreSetting(camera->height, height); }

APIRET APIENTRY QCSetBrightness(QCCamera* camera, SHORT value)
{
    return qcStoreSetting(camera->brightness, value);
}

APIRET APIENTRY QCSetContrast(QCCamera* camera, SHORT value)
{
    return qcStoreSetting(camera->contrast, value);
}

APIRET APIENTRY QCSetWhiteBalance(QCCamera* camera, SHORT value)
{
    return qcStoreSetting(camera->whiteBalance, value);
}

SHORT APIENTRY QCSetBitDepth(QCCamera* camera, SHORT bits)
{
    qcStoreSetting(camera->bitDepth, bits);
    return qcComputeScanMode(camera);
}

SHORT APIENTRY QCSetResolution(QCCamera* camera, SHORT width, SHORT height)
{
    qcRequestLock();
    camera->width = width;
    camera->height = height;
    qcReleaseLock();
    return qcComputeScanMode(camera);
}
