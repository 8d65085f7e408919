// SystemClasses.cpp: the list of class installers and the first registration of the classes.
#include "SystemClasses.h"

#include <vector>

namespace pm {

namespace {

    std::vector<ClassInstaller>& installers()
    {
        static std::vector<ClassInstaller> list;   // filled before main, read after: no lock needed
        return list;
    }

}

void addClassInstaller(ClassInstaller installer) { installers().push_back(installer); }

void installSystemClasses(HAB hab)
{
    WinRegisterClass(hab, WC_FRAME, FrameWndProc, CS_FRAME, 0);
    WinRegisterClass(hab, WC_TITLEBAR, TitleBarWndProc, 0, 0);
    for (ClassInstaller installer : installers())
        installer(hab);
}

}
