// WinObject.cpp: WinCreateObject. Class, location and flags are checked here; the entry's
// format and file live in DesktopEntry.cpp.
#include "DesktopEntry.h"
#include "vlwps.h"

#include <atomic>
#include <cstring>

namespace {

// Creates a desktop entry in stages, each ending the call with 0 on failure: arguments, setup
// string, entry text, then the file, so a rejected request reaches no write. This counter supplies
// the handles; being atomic, it gives concurrent callers different values.
std::atomic<HOBJECT> wpsLastObject { 0 };

}

HOBJECT APIENTRY WinCreateObject(PCSZ className, PCSZ title, PCSZ setupString, PCSZ location, ULONG flags)
{
    if (!className || !title || !setupString || !location)
        return 0;
    if (strcmp(className, "WPProgram") != 0 || strcmp(location, "<WP_DESKTOP>") != 0)
        return 0;
    if (flags != CO_FAILIFEXISTS && flags != CO_REPLACEIFEXISTS && flags != CO_UPDATEIFEXISTS)
        return 0;
    std::optional<wps::ProgramSetup> setup = wps::parseProgramSetup(setupString);
    if (!setup)
        return 0;
    std::optional<std::string> text = wps::desktopEntryText(title, *setup);
    if (!text)
        return 0;
    wps::ExistingEntry existing
        = flags == CO_FAILIFEXISTS ? wps::ExistingEntry::Fail : wps::ExistingEntry::Replace;
    if (!wps::writeDesktopFile(wps::desktopDirectory(), wps::desktopFileName(title), *text, existing))
        return 0;
    // Counted only after a successful write, so the first handle is 1; replacing an entry also
    // yields a new number.
    return ++wpsLastObject;
}
