// CtlDemo.h: how a family of controls joins the demo window. Each family has one source file
// that adds its panel at start-up (a static initialiser calling CtlDemoAddPanel); the demo lays
// the panels out in the order of their names and creates each inside its window.
#pragma once

#include "vlctrls.h"

#include <string>
#include <vector>

struct DemoPanel {
    const char* name;   // orders the panels: left to right, then on a new line
    LONG cx;            // the panel's size in pixels
    LONG cy;
    // Registers what the family needs and creates its windows inside parent, with (x, y) as
    // their bottom-left corner; false when they could not be made. arguments are the demo's
    // command-line words that are not its own options.
    bool (*create)(HAB hab, HWND parent, LONG x, LONG y, const std::vector<std::string>& arguments);
};

// Adds a panel to the demo; returns true, so that a family can write
// `const bool added = CtlDemoAddPanel({...});` at namespace scope.
bool CtlDemoAddPanel(const DemoPanel& panel);
// A panel window's answer to WM_PAINT: its own background in the dialog colour.
MRESULT CtlDemoPaintPanel(HWND panel);
