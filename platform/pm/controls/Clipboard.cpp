// Clipboard.cpp: one text for the whole process; windows of several threads may cut and paste.
#include "Clipboard.h"

#include <mutex>

namespace controls {

namespace {

    std::mutex clipboardLock;
    std::string clipboardContent;

}

void clipboardSetText(std::string text)
{
    std::lock_guard<std::mutex> hold(clipboardLock);
    clipboardContent = std::move(text);
}

std::string clipboardText()
{
    std::lock_guard<std::mutex> hold(clipboardLock);
    return clipboardContent;
}

}
