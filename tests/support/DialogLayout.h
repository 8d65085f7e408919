// DialogLayout.h: what a dialog on screen must hold whatever its template: every item lies
// inside the frame's border and under its title and menu bars, every item's text fits the
// item, and the text of the items named shows whole in the pixels (as many rows as the same
// text drawn with room to spare). Each fault comes back as one line naming the item.
#pragma once

#include "vlpm.h"

#include <string>
#include <vector>

std::vector<std::string> DialogLayoutFaults(HWND dialog, const std::vector<ULONG>& wholeTextIds = {});
