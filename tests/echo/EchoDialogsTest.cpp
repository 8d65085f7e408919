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
    for (const ProgramDialog& dialog :
        { ProgramDialog { 100, true, 382, 190, {}, {} }, ProgramDialog { 200, false, 260, 74, {}, {} } }) {
        SCOPED_TRACE(dialog.id);
        EXPECT_EQ(ProgramDialogFaults(dialog), std::vector<std::string> {});
    }
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
}
