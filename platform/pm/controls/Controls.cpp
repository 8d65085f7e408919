// Controls.cpp: registers the standard control classes when the window manager asks.
#include "Controls.h"

namespace controls {

// Runs the register functions one after another and combines their results. Each call stands left
// of `&& ok`, so one failure makes the result false but does not skip the controls after it.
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
    ok = registerFrameButtons(hab) && ok;
    return ok;
}

}
