// QCBitmapPaneTest.cpp: the video pane: where a centred or stretched picture lands, the two
// notices and what they cost, which bitmaps the pane deletes, sizing its frame, and a picture
// from the simulated camera through the camera library.
#include "ControlsFixture.h"
#include "vlcam.h"
#include "vlctrls.h"
#include "vlportio.h"

#include <memory>
#include <set>

namespace {

constexpr ULONG WHITE = 0xFFFFFF;
// Differs from the white of an empty pane and the black of the notices, so counting it tells
// whether any of the picture shows.
constexpr ULONG FILL = 0x2080C0;
// Marking two opposite corners pins down both place and size: a picture that is shifted, scaled or
// mirrored puts at least one mark elsewhere.
constexpr ULONG CORNER = 0xC02020;   // the bitmap's lower-left and upper-right pixels

// A bitmap of one colour with its lower-left and upper-right corners marked.
HBITMAP MakeBitmap(HAB hab, LONG cx, LONG cy)
{
    // The bitmap is drawn through a memory device context of its own. The handle returned belongs
    // to the caller until it is given to a pane.
    HDC hdc = DevOpenDC(hab, OD_MEMORY, "*", 0, nullptr, NULLHANDLE);
    SIZEL size { cx, cy };
    HPS hps = GpiCreatePS(hab, hdc, &size, PU_PELS | GPIT_MICRO | GPIA_ASSOC);
    BITMAPINFOHEADER2 header {};
    header.cbFix = sizeof header;
    header.cx = ULONG(cx);
    header.cy = ULONG(cy);
    header.cPlanes = 1;
    header.cBitCount = 24;
    HBITMAP hbm = GpiCreateBitmap(hps, &header, 0, nullptr, nullptr);
    GpiSetBitmap(hps, hbm);
    // Switches the presentation space to RGB values. Without it FILL and CORNER would be taken as
    // colour indices, so it has to come before the first drawing.
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    RECTL all { 0, 0, cx, cy };
    WinFillRect(hps, &all, FILL);
    GpiSetColor(hps, CORNER);
    for (POINTL corner : { POINTL { 0, 0 }, POINTL { cx - 1, cy - 1 } })
        GpiSetPel(hps, &corner);
    // A bitmap can be selected into only one presentation space at a time, so it is released here
    // before the pane gets to draw it. The presentation space then goes before the device context
    // it is associated with.
    GpiSetBitmap(hps, NULLHANDLE);
    GpiDestroyPS(hps);
    DevCloseDC(hdc);
    return hbm;
}

bool BitmapExists(HBITMAP hbm)
{
    // Asking for the parameters fails once the handle is deleted, and that is how the ownership
    // tests see what the pane has done.
    BITMAPINFOHEADER header {};
    header.cbFix = sizeof header;
    return GpiQueryBitmapParameters(hbm, &header);
}

// Counts the paints a window gets, in front of its own procedure.
int paints = 0;
// The procedure that CountPaints replaced. It is a single global, so only one pane can be counted
// at a time.
PFNWP panePaintedProc = nullptr;
MRESULT EXPENTRY CountPaints(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2)
{
    if (msg == WM_PAINT)
        ++paints;
    // Each message goes on, WM_PAINT included: the pane's own procedure has to validate the
    // window, or the paint message would keep coming back.
    return panePaintedProc(hwnd, msg, mp1, mp2);
}

struct VideoPane : ControlTest {
    void SetUp() override
    {
        ControlTest::SetUp();
        ASSERT_TRUE(QCBitmapRegister(hab));
    }
    // The test windows hang on the desktop and have no owner, so they are destroyed here one by
    // one, before the base class takes down what it set up.
    void TearDown() override
    {
        for (HWND window : topLevel)
            WinDestroyWindow(window);
        ControlTest::TearDown();
    }
    // A pane on a window of its own, so that panes larger than the owner show whole.
    HWND MakePane(LONG cx, LONG cy)
    {
        HWND pane = WinCreateWindow(HWND_DESKTOP, "QCBITMAPCLASS", "", WS_VISIBLE, 0, 0, cx, cy, NULLHANDLE,
            HWND_TOP, 1, nullptr, nullptr);
        topLevel.push_back(pane);
        pmtest::runUntilIdle(hab);
        return pane;
    }
    // Sends the message and lets the paints it caused finish, so pixels can be read straight
    // after. The bitmap handle travels in mp1 as a plain number.
    void Show(HWND pane, ULONG msg, ULONG mp1 = 0)
    {
        Send(pane, msg, MPFROMLONG(mp1));
        pmtest::runUntilIdle(hab);
    }
    std::vector<HWND> topLevel;
};

}

TEST_F(VideoPane, CentredPictureHasItsLowerLeftCornerAtHalvesTruncatedApart)
{
    // 300 by 200 gives 150 - 80 = 70 and 100 - 60 = 40. For 301 by 201 the halves truncate to 150
    // and 100, so the picture must land on the same spot. Its far corner is then 70 + 159 = 229
    // and 40 + 119 = 159.
    for (SIZEL size : { SIZEL { 300, 200 }, SIZEL { 301, 201 } }) {
        SCOPED_TRACE(size.cx);
        HWND pane = MakePane(size.cx, size.cy);
        EXPECT_EQ(InkOf(pane, WHITE).count, size.cx * size.cy) << "an empty pane is white";
        Show(pane, QCBM_SETBITMAP, MakeBitmap(hab, 160, 120));
        EXPECT_EQ(pmtest::pixelAt(pane, 70, 40), CORNER);
        EXPECT_EQ(pmtest::pixelAt(pane, 229, 159), CORNER);
        EXPECT_EQ(pmtest::pixelAt(pane, 71, 41), FILL);
        // One step outside each marked corner in both directions, which catches a picture that is
        // a pixel too large.
        for (POINTL outside :
            { POINTL { 69, 40 }, POINTL { 70, 39 }, POINTL { 230, 159 }, POINTL { 229, 160 } })
            EXPECT_EQ(pmtest::pixelAt(pane, outside.x, outside.y), WHITE) << outside.x << "," << outside.y;
    }
}

TEST_F(VideoPane, StretchedPictureCoversThePane)
{
    HWND pane = MakePane(640, 480);
    Show(pane, QCBM_SETSTRETCH, 1);
    Show(pane, QCBM_SETBITMAP, MakeBitmap(hab, 320, 240));
    EXPECT_EQ(InkOf(pane, WHITE).count, 0);
    // 640 by 480 is exactly twice the picture, so source pixel 0,0 covers columns and rows 0 and
    // 1, and the last one, 319,239, ends at 639,479.
    EXPECT_EQ(pmtest::pixelAt(pane, 0, 0), CORNER);
    EXPECT_EQ(pmtest::pixelAt(pane, 1, 1), CORNER) << "a source pixel covers two by two";
    EXPECT_EQ(pmtest::pixelAt(pane, 639, 479), CORNER);
    EXPECT_EQ(pmtest::pixelAt(pane, 320, 240), FILL);
}

TEST_F(VideoPane, DeclinedNoticeHidesThePictureAndGivesItBack)
{
    HWND pane = MakePane(300, 200);
    Show(pane, QCBM_SETBITMAP, MakeBitmap(hab, 160, 120));
    // Hooked in after the picture has been shown, so only the paints from the notices are counted.
    panePaintedProc = WinSubclassWindow(pane, CountPaints);
    paints = 0;

    // A notice that kept invalidating its pane would paint for ever: dispatch a bounded number.
    Send(pane, QCBM_SETDECLINED, MPFROMLONG(1));
    // Waiting for an idle queue would hang on a pane that keeps invalidating itself. This loop
    // ends when the queue is empty or after 20 messages, and the count of paints then decides.
    QMSG message {};
    for (int dispatched = 0; dispatched < 20 && WinPeekMsg(hab, &message, NULLHANDLE, 0, 0, PM_REMOVE);
         ++dispatched)
        WinDispatchMsg(hab, &message);
    ASSERT_EQ(paints, 1) << "the notice font is set without painting again";
    EXPECT_EQ(InkOf(pane, FILL).count, 0);
    const Ink declined = InkOf(pane, 0x000000);
    EXPECT_GT(declined.count, 50);
    // The middle of the ink is compared with half of the 300 pixels. The tolerance of 3 allows for
    // rounding and for the blank margins of the outer letters.
    EXPECT_NEAR((declined.left + declined.right) / 2, 150, 3) << "centred";

    Show(pane, QCBM_SETFLOATING, 1);
    const Ink both = InkOf(pane, 0x000000);
    Show(pane, QCBM_SETDECLINED, 0);
    const Ink floating = InkOf(pane, 0x000000);
    // Taking the declined notice away while the floating one is set must change nothing on the
    // screen, so the floating one was already on top. The next check but one makes sure that the
    // two notices can be told apart by their left edge.
    EXPECT_EQ(both.left, floating.left) << "with both set the floating notice shows";
    EXPECT_EQ(both.count, floating.count);
    EXPECT_NE(floating.left, declined.left);
    EXPECT_EQ(InkOf(pane, FILL).count, 0) << "the floating notice hides the picture too";

    Show(pane, QCBM_SETFLOATING, 0);
    // One paint for each of the four changes: declined on, floating on, declined off, floating
    // off. The third counts too, although it leaves the picture on the screen the same.
    EXPECT_EQ(paints, 4);
    EXPECT_EQ(pmtest::pixelAt(pane, 70, 40), CORNER) << "the same picture is back";
    EXPECT_EQ(InkOf(pane, 0x000000).count, 0);
}

TEST_F(VideoPane, PaneDeletesTheBitmapsItOwnsAndNoOther)
{
    HWND pane = MakePane(300, 200);
    HBITMAP first = MakeBitmap(hab, 160, 120), second = MakeBitmap(hab, 160, 120),
            kept = MakeBitmap(hab, 100, 100);

    Show(pane, QCBM_SETBITMAP, first);
    // The handle being set is also the one being replaced. Deleting the old bitmap without
    // comparing the two would destroy the picture just given.
    Show(pane, QCBM_SETBITMAP, first);
    EXPECT_TRUE(BitmapExists(first)) << "set again, the picture it holds stays";
    EXPECT_EQ(pmtest::pixelAt(pane, 70, 40), CORNER);

    Show(pane, QCBM_SETBITMAP, second);
    EXPECT_FALSE(BitmapExists(first)) << "replaced";
    // With this message the replaced bitmap goes back to the caller, so second must survive. The
    // new one is owned as usual and sits at (300 - 100) / 2 = 100 and (200 - 100) / 2 = 50.
    Show(pane, QCBM_SETBITMAPKEEPOLD, kept);
    EXPECT_TRUE(BitmapExists(second)) << "replaced, but kept for the caller";
    EXPECT_EQ(pmtest::pixelAt(pane, 100, 50), CORNER);

    // Set so that the clear has a notice to end as well as a bitmap to delete.
    Show(pane, QCBM_SETDECLINED, 1);
    Show(pane, QCBM_CLEAR);
    EXPECT_FALSE(BitmapExists(kept)) << "cleared";
    EXPECT_EQ(InkOf(pane, WHITE).count, 300 * 200) << "clearing also ends the declined notice";
    Show(pane, QCBM_CLEAR);
    EXPECT_TRUE(BitmapExists(second)) << "clearing an empty pane deletes nothing";

    // Gives second to the pane again, so that destroying the window has a bitmap to delete.
    Show(pane, QCBM_SETBITMAP, second);
    WinDestroyWindow(pane);
    EXPECT_FALSE(BitmapExists(second)) << "destroyed with the pane";
    GpiDeleteBitmap(second);
}

TEST_F(VideoPane, SizesItsFrameToACentredPicture)
{
    FRAMECDATA frameData { sizeof(FRAMECDATA), FCF_TITLEBAR | FCF_SIZEBORDER, 0, 0 };
    HWND frame = WinCreateWindow(HWND_DESKTOP, WC_FRAME, "Video", WS_VISIBLE, 20, 20, 400, 300, NULLHANDLE,
        HWND_TOP, 2, &frameData, nullptr);
    topLevel.push_back(frame);
    // The pane is the frame's child with the id FID_CLIENT, which makes it the client window. The
    // size request and the close both act on that parent.
    HWND pane = WinCreateWindow(
        frame, "QCBITMAPCLASS", "", WS_VISIBLE, 0, 0, 10, 10, frame, HWND_TOP, FID_CLIENT, nullptr, nullptr);
    auto frameSize = [&] {
        SWP pos {};
        WinQueryWindowPos(frame, &pos);
        return std::make_pair(pos.cx, pos.cy);
    };
    // With no bitmap, or with a stretched one, there is no natural size to fit, so the frame must
    // keep its 400 by 300.
    Show(pane, QCBM_SIZEPARENT);
    EXPECT_EQ(frameSize(), std::make_pair(400, 300)) << "no bitmap";

    Show(pane, QCBM_SETBITMAP, MakeBitmap(hab, 160, 120));
    Show(pane, QCBM_SETSTRETCH, 1);
    Show(pane, QCBM_SIZEPARENT);
    EXPECT_EQ(frameSize(), std::make_pair(400, 300)) << "stretched";

    Show(pane, QCBM_SETSTRETCH, 0);
    Show(pane, QCBM_SIZEPARENT);
    // The expected size adds SV_CXSIZEBORDER once to the picture's width, and the title bar and
    // SV_CYSIZEBORDER once to its height.
    const LONG wantWidth = 160 + WinQuerySysValue(HWND_DESKTOP, SV_CXSIZEBORDER);
    const LONG wantHeight = 120 + WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR)
        + WinQuerySysValue(HWND_DESKTOP, SV_CYSIZEBORDER);
    EXPECT_EQ(frameSize(), std::make_pair(wantWidth, wantHeight));
    SWP pos {};
    WinQueryWindowPos(frame, &pos);
    EXPECT_EQ(pos.x, 20) << "sized where it stands";

    Show(pane, WM_CLOSE);
    EXPECT_FALSE(WinIsWindow(hab, frame)) << "closing the pane closes its frame";
    EXPECT_FALSE(WinIsWindow(hab, pane));
    // The close has already destroyed the frame, so it is taken off the list that TearDown works
    // through.
    topLevel.pop_back();
}

TEST_F(VideoPane, ShowsAPictureFromTheCamera)
{
    portio::SimulatedCamera simulated(0x378);
    // Declared after the camera it refers to, so it is destroyed first and the provider does not
    // outlive its camera.
    portio::ScopedPortProvider installed(simulated);
    QCCamera* camera = QCInit();
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(QCOpen(camera, 0x378), 0);
    ASSERT_EQ(QCSetResolution(camera, 160, 120), 0);
    QCSet(camera);
    QCScanData* frame = QCScan(camera);
    ASSERT_NE(frame, nullptr);
    HBITMAP picture = QCCreateBitmap(frame, hab);
    // Scan and camera are released before the bitmap is shown, so the picture has to stand without
    // either of them.
    QCDestroyScan(frame);
    QCClose(camera);
    QCDeinit(camera);
    ASSERT_NE(picture, NULLHANDLE);

    HWND pane = MakePane(300, 200);
    Show(pane, QCBM_SETBITMAP, picture);
    std::set<ULONG> greys;
    // The centred picture covers columns 70 to 229 and rows 40 to 159. The blue and red bytes are
    // compared pixel by pixel, and the set keeps one entry for each different shade.
    for (LONG y = 40; y < 160; ++y)
        for (LONG x = 70; x < 230; ++x) {
            ULONG pixel = pmtest::pixelAt(pane, x, y);
            ASSERT_EQ(pixel & 0xFF, (pixel >> 16) & 0xFF) << "grey at " << x << "," << y;
            greys.insert(pixel);
        }
    EXPECT_GE(greys.size(), 8u) << "the test picture's bands";
    EXPECT_NE(pmtest::pixelAt(pane, 70, 40), pmtest::pixelAt(pane, 70, 159)) << "top and bottom differ";
    EXPECT_EQ(pmtest::pixelAt(pane, 69, 100), WHITE);
}
