// Clipboard.h: the text clipboard the entry fields and MLEs of this process share.
#pragma once

#include <string>

namespace controls {

void clipboardSetText(std::string text);
std::string clipboardText();

}
