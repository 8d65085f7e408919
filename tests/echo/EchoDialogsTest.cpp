// The echo server's two dialogs as its templates make them, on the headless display: every
// item clear of the frame's bars and every text whole.
#include "DialogLayout.h"
#include "EchoWindows.h"
#include "PmTest.h"

#include "vlui.h"

#include <gtest/gtest.h>

TEST(EchoDialogs, BothDialogsShowEveryTextWholeAndNothingUnderTheirBars)
{
    pmtest::useHeadlessDisplay();
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    EchoRegisterResources();
    ASSERT_TRUE(UIRegisterBlinkClass(hab));
    struct Case {
        ULONG id;
        bool menu;
        LONG cx, cy;   // the template's size in pixels
        std::vector<ULONG> wholeText;
    };
    for (const Case& c : { Case { 100, true, 382, 190, {} }, Case { 200, false, 260, 74, {} } }) {
        SCOPED_TRACE(c.id);
        HWND dialog = WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, NULLHANDLE, c.id, nullptr);
        ASSERT_NE(dialog, NULLHANDLE);
        LONG bars = WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR);
        if (c.menu) {
            WinLoadMenu(dialog, NULLHANDLE, 1);
            WinSendMsg(dialog, WM_UPDATEFRAME, MPFROMLONG(FCF_MENU), MPVOID);
            bars += WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
        }
        WinShowWindow(dialog, TRUE);
        EXPECT_EQ(DialogLayoutFaults(dialog, c.wholeText), std::vector<std::string> {});
        SWP swp;
        WinQueryWindowPos(dialog, &swp);
        EXPECT_EQ(swp.cx, c.cx);
        EXPECT_EQ(swp.cy, c.cy + bars);
        WinDestroyWindow(dialog);
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}
