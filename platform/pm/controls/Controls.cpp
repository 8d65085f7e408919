// Controls.cpp: registers the standard control classes when the window manager asks.
#include "Controls.h"

#include "SystemClasses.h"

namespace controls {

bool registerStandardControls(HAB hab)
{
    bool ok = registerStatic(hab);
    ok = registerButton(hab) && ok;
    ok = registerEntryField(hab) && ok;
    ok = registerListBox(hab) && ok;
    ok = registerScrollBar(hab) && ok;
    ok = registerMenu(hab) && ok;
    ok = registerMle(hab) && ok;
    ok = registerSpinButton(hab) && ok;
    ok = registerNotebook(hab) && ok;
    ok = registerMessageBox(hab) && ok;
    ok = registerTitleBar(hab) && ok;
    return ok;
}

}

namespace {

// The window manager runs this when the process's first anchor block is made.
struct InstallStandardControls {
    InstallStandardControls()
    {
        pm::addClassInstaller([](HAB hab) { controls::registerStandardControls(hab); });
    }
} installStandardControls;

}
