// DialogLayout.h: what a dialog on screen must hold whatever its template: every item lies
// inside the frame's border and under its title and menu bars, every item's text fits the
// item, and the text of the items named shows whole in the pixels (as many rows as the same
// text drawn with room to spare). Each fault comes back as one line naming the item.
#pragma once

#include "vlpm.h"

#include <functional>
#include <string>
#include <vector>

std::vector<std::string> DialogLayoutFaults(HWND dialog, const std::vector<ULONG>& wholeTextIds = {});

// One dialog of a program's templates (registered by the caller): loaded on the desktop, given
// menu 1 when it has a menu bar, prepared, shown, checked and destroyed. Besides the layout
// faults, a frame that is not cx by cy pixels plus its bars comes back as a fault line.
struct ProgramDialog {
    ULONG id;
    bool menu;
    LONG cx, cy;   // the template's size in pixels
    std::vector<ULONG> wholeText;
    std::function<void(HWND)> prepare;   // fills items before the dialog shows; may be empty
};
std::vector<std::string> ProgramDialogFaults(const ProgramDialog& dialog);
