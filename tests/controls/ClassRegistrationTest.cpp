// ClassRegistrationTest.cpp: every window class of the library as its register call leaves it:
// class style, window data and, where the procedure is exported, that very procedure.
#include "ControlsFixture.h"

#include "vlctrls.h"

namespace {

using ClassRegistration = ControlTest;

TEST_F(ClassRegistration, EachClassHasItsStyleWindowDataAndProcedure)
{
    struct Case {
        PCSZ name;
        BOOL (*registerClass)(HAB);
        ULONG style;
        ULONG windowData;
        PFNWP exported;   // null where the procedure is not exported
    };
    const Case cases[] = {
        { "PERCENTBAR", PercentBarRegister, CS_SIZEREDRAW, 8, PercentBarWndProc },
        { "TEXTSCROLLCLASS", TextScrollRegister, CS_SIZEREDRAW, 4, nullptr },
        { "BitmapViewerClass", BitmapViewRegister, 0, 4, nullptr },
        { "QCBITMAPCLASS", QCBitmapRegister, CS_SIZEREDRAW, 4, nullptr },
        { "CBBUTTONCLASS", CBButtonRegister, CS_SIZEREDRAW, 4, nullptr },
        { "CEStaticClass", CEStaticRegister, 0, 0, CEStaticWndProc },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.registerClass(hab));
        CLASSINFO info {};
        ASSERT_TRUE(WinQueryClassInfo(hab, c.name, &info));
        EXPECT_EQ(info.flClassStyle, c.style);
        EXPECT_EQ(info.cbWindowData, c.windowData);
        if (c.exported) {
            EXPECT_EQ(info.pfnWindowProc, c.exported);
        }
    }
}

}
