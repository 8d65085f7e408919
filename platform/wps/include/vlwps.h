/* vlwps.h: the desktop-object export. WinCreateObject makes a program object on the user's
 * desktop, as a freedesktop desktop entry in the XDG desktop directory. */
#ifndef VLWPS_H
#define VLWPS_H

#include "vlos2types.h"

typedef LHANDLE HOBJECT;

/* What WinCreateObject does when an object of the same identity (class, title, location) is
 * there already. A desktop entry holds only what the setup string gives, so updating it is
 * replacing it. */
#define CO_FAILIFEXISTS    0
#define CO_REPLACEIFEXISTS 1
#define CO_UPDATEIFEXISTS  2

/* Creates a "WPProgram" object titled title at "<WP_DESKTOP>". The setup string is
 * "KEY=VALUE;KEY=VALUE..." with EXENAME (required), STARTUPDIR and PROGTYPE ("PM"; the text-mode
 * types WINDOWABLEVIO and FULLSCREEN run in a terminal); other keys are ignored. EXENAME and
 * STARTUPDIR are system paths, translated for this machine. The result is a handle other than 0,
 * or 0 when the class or location is another, the setup string is malformed (a part without '=',
 * a key given twice, a value holding control characters other than tab and newline), the object
 * exists and flags say CO_FAILIFEXISTS, or the entry cannot be written. */
VL_API HOBJECT APIENTRY WinCreateObject(
    PCSZ className, PCSZ title, PCSZ setupString, PCSZ location, ULONG flags);

#endif
