// The camera record as the client sees it: layout, defaults, settings and the transfer mode.
#include "CameraFixture.h"

#include <cstddef>

namespace {

// QCCamera is nine two-byte fields with no gaps, 18 bytes in all. In QCScanData three such fields
// end at 6, so size moves up to 8, and data to 16. The step from 16 to 24 holds only where
// pointers take eight bytes.
TEST(CameraRecords, FieldsSitInTheirOrderWithNaturalAlignment)
{
    EXPECT_EQ(offsetof(QCCamera, width), 0u);
    EXPECT_EQ(offsetof(QCCamera, height), 2u);
    EXPECT_EQ(offsetof(QCCamera, bitDepth), 4u);
    EXPECT_EQ(offsetof(QCCamera, scanMode), 6u);
    EXPECT_EQ(offsetof(QCCamera, contrast), 8u);
    EXPECT_EQ(offsetof(QCCamera, brightness), 10u);
    EXPECT_EQ(offsetof(QCCamera, whiteBalance), 12u);
    EXPECT_EQ(offsetof(QCCamera, portBase), 14u);
    EXPECT_EQ(offsetof(QCCamera, portMode), 16u);
    EXPECT_EQ(sizeof(QCCamera), 18u);
    EXPECT_EQ(offsetof(QCScanData, bitDepth), 0u);
    EXPECT_EQ(offsetof(QCScanData, width), 2u);
    EXPECT_EQ(offsetof(QCScanData, height), 4u);
    EXPECT_EQ(offsetof(QCScanData, size), 8u);
    EXPECT_EQ(offsetof(QCScanData, data), 16u);
    EXPECT_EQ(offsetof(QCScanData, converted), 24u);
}

TEST(CameraRecords, FreshRecordHoldsTheDefaults)
{
    // Must exist before QCInit runs, or a wait made during start-up would be slept and not
    // recorded.
    RecordedSleeps sleeps;
    QCCamera* camera = QCInit();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->width, 160);
    EXPECT_EQ(camera->height, 120);
    EXPECT_EQ(camera->bitDepth, 4);
    EXPECT_EQ(camera->scanMode, -1);
    EXPECT_EQ(camera->contrast, 244);
    EXPECT_EQ(camera->brightness, 166);
    EXPECT_EQ(camera->whiteBalance, 180);
    EXPECT_EQ(camera->portBase, 0);
    EXPECT_EQ(camera->portMode, 1);
    // Two pixels share a byte at 4 bits, so 160 * 120 / 2 = 9600; a converted frame takes a byte
    // for each pixel.
    EXPECT_EQ(QCGetScanSize(camera), 9600);
    EXPECT_EQ(QCGetConvertScanSize(camera), 19200);
    EXPECT_TRUE(sleeps.all().empty());
    QCDeinit(camera);
}

TEST(CameraRecords, FastIOIsAbsentBeforeAndAfterStartUpWithoutTheDriver)
{
    EXPECT_EQ(QCIsFastIOPresent(), 0);
    QCCamera* camera = QCInit();
    EXPECT_EQ(QCIsFastIOPresent(), 0);
    QCDeinit(camera);
}

TEST(CameraSettings, GettersAndSettersGoThroughTheRecord)
{
    QCCamera* camera = QCInit();
    EXPECT_EQ(QCSetWidth(camera, 320), 0u);
    EXPECT_EQ(QCSetHeight(camera, 240), 0u);
    // Three different values, so a setter that wrote the wrong field would show up in the getters
    // below.
    EXPECT_EQ(QCSetBrightness(camera, 1), 0u);
    EXPECT_EQ(QCSetContrast(camera, 2), 0u);
    EXPECT_EQ(QCSetWhiteBalance(camera, 3), 0u);
    EXPECT_EQ(QCGetWidth(camera), 320);
    EXPECT_EQ(QCGetHeight(camera), 240);
    EXPECT_EQ(QCGetBrightness(camera), 1);
    EXPECT_EQ(QCGetContrast(camera), 2);
    EXPECT_EQ(QCGetWhiteBalance(camera), 3);
    EXPECT_EQ(camera->scanMode, -1);   // width and height alone leave the transfer mode
    SHORT width = 0, height = 0;
    QCGetResolution(camera, &width, &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(QCGetScanSize(camera), 38400);
    // The depth is refused with 1 but stored all the same, and the frame size then counts one byte
    // per pixel: 320 * 240 = 76800.
    EXPECT_EQ(QCSetBitDepth(camera, 8), 1);
    EXPECT_EQ(QCGetBitDepth(camera), 8);
    EXPECT_EQ(QCGetScanSize(camera), 76800);
    QCDeinit(camera);
}

// The mode is a base of 0, 4 or 8 for the resolution, plus 2 at 6 bits, plus 1 when portMode is 2:
// 160x120 at 6 bits with portMode 2 gives 4 + 2 + 1 = 7.
TEST(CameraSettings, TransferModeFollowsResolutionDepthAndPortMode)
{
    struct Case {
        SHORT width, height, bitDepth, portMode, result, scanMode;
    };
    const Case cases[] = {
        { 320, 240, 4, 1, 0, 0 },
        { 320, 240, 4, 2, 0, 1 },
        { 320, 240, 6, 1, 0, 2 },
        { 320, 240, 6, 2, 0, 3 },
        { 160, 120, 4, 1, 0, 4 },
        { 160, 120, 4, 2, 0, 5 },
        { 160, 120, 6, 1, 0, 6 },
        { 160, 120, 6, 2, 0, 7 },
        { 80, 60, 4, 1, 0, 8 },
        { 80, 60, 4, 2, 0, 9 },
        { 80, 60, 6, 1, 0, 10 },
        { 80, 60, 6, 2, 0, 11 },
        { 160, 120, 5, 2, 1, 4 },   // any other depth: the resolution's base value, refused
        { 80, 60, 8, 1, 1, 8 },
        { 100, 100, 4, 1, 1, -1 },   // no mode for this resolution: refused, the mode untouched
        { 160, 60, 4, 1, 1, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << c.width << "x" << c.height << " " << c.bitDepth << " " << c.portMode);
        QCCamera* camera = QCInit();
        // Both fields are written straight into the record before the call, because
        // QCSetResolution works out the mode from what it finds there.
        camera->portMode = c.portMode;
        camera->bitDepth = c.bitDepth;
        EXPECT_EQ(QCSetResolution(camera, c.width, c.height), c.result);
        // A fresh record starts at -1, so -1 here means that the call left the mode alone.
        EXPECT_EQ(camera->scanMode, c.scanMode);
        // Width and height are stored even when the call is refused: 100x100 returns 1 and still
        // ends up in the record.
        EXPECT_EQ(camera->width, c.width);
        EXPECT_EQ(camera->height, c.height);
        QCDeinit(camera);
    }
}

TEST(CameraSettings, FrameSizesFollowTheShape)
{
    struct Case {
        SHORT width, height, bitDepth;
        LONG raw, converted;
    };
    // A raw pixel takes half a byte at 4 bits, three quarters at 6 and a whole one at 5. The 3x1
    // case shows the rounding: 18 bits are 2.25 bytes, which gives 2, while the converted frame
    // still needs 3.
    const Case cases[] = {
        { 160, 120, 4, 9600, 19200 },
        { 160, 120, 6, 14400, 19200 },
        { 80, 60, 4, 2400, 4800 },
        { 320, 240, 6, 57600, 76800 },
        { 160, 120, 5, 19200, 19200 },
        { 3, 1, 6, 2, 3 },
    };
    for (const Case& c : cases) {
        QCCamera* camera = QCInit();
        // Set directly, without the setters, so the sizes are shown to come from these three
        // fields even for a shape that has no transfer mode, such as 3x1.
        camera->width = c.width;
        camera->height = c.height;
        camera->bitDepth = c.bitDepth;
        EXPECT_EQ(QCGetScanSize(camera), c.raw);
        EXPECT_EQ(QCGetConvertScanSize(camera), c.converted);
        QCDeinit(camera);
    }
}

}
