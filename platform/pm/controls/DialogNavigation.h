// DialogNavigation.h: the keys a control leaves alone, as its dialog sees them: Tab and
// Backtab move the focus to the next or previous control, the arrows move it within a group of
// buttons, Enter presses the default push button, a mnemonic letter presses its button (or opens
// the action bar's item) and F10 puts the action bar in use.
#pragma once

#include "vlpmctl.h"

namespace controls {

// Called by a control with a WM_CHAR it does not use. Navigates among the control's siblings
// when the key is one of the above, else passes the key to WinDefWindowProc (and so to the
// owner, where the dialog procedure decides about Esc and the rest).
MRESULT navPassKey(HWND control, MPARAM mp1, MPARAM mp2);
// The navigation part alone: whether the key-down was one of the above and was acted on, from
// control (a child of the dialog). The dialog itself calls it for keys a control passed up.
bool navHandleKey(HWND control, MPARAM mp1, MPARAM mp2);

}
