// The talk server's two dialogs as its templates make them, on the headless display: every
// item clear of the frame's bars and every text whole.
#include "DialogLayout.h"
#include "PmTest.h"
#include "TalkWindow.h"

#include "vlui.h"

#include <gtest/gtest.h>

TEST(TalkDialogs, BothDialogsShowEveryTextWholeAndNothingUnderTheirBars)
{
    pmtest::useHeadlessDisplay();
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    TalkRegisterResources();
    ASSERT_TRUE(UIRegisterBlinkClass(hab));
    const auto fillStatistics = [](HWND dialog) { WinSetDlgItemText(dialog, 102, "1234567890"); };
    for (const ProgramDialog& dialog : { ProgramDialog { 100, true, 380, 300, { 102 }, fillStatistics },
             ProgramDialog { 200, false, 260, 86, {}, {} } }) {
        SCOPED_TRACE(dialog.id);
        EXPECT_EQ(ProgramDialogFaults(dialog), std::vector<std::string> {});
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}
