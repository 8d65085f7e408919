// TalkWindow.h: the talk server's windows as the other threads reach them: window messages, and
// the calls that hand a log line, a person or a count to the main window. Each call is a no-op
// while there is no main window (start-up, or a server running without one).
#ifndef TALKWINDOW_H
#define TALKWINDOW_H

#include "vlos2types.h"

// Main window messages; a message that carries a text carries a heap string the window frees.
constexpr ULONG WMU_LOGLINE = 0x1001;
constexpr ULONG WMU_SHOWSTARTUP = 0x1002;
constexpr ULONG WMU_SETTITLE = 0x1003;
constexpr ULONG WMU_STATS = 0x1004;
constexpr ULONG WMU_PERSONJOINED = 0x1005;
constexpr ULONG WMU_PERSONLEFT = 0x1006;
constexpr ULONG WMU_NETWORKCOUNT = 0x1007;
// Object window messages.
constexpr ULONG WMU_NETSTART = 0x1001;
constexpr ULONG WMU_READNOTICE = 0x1002;
// Start-up dialog messages.
constexpr ULONG WMU_STARTFAILED = 0x1001;
constexpr ULONG WMU_STARTDONE = 0x1002;

constexpr const char* TALK_TITLE = "VLTalk Server v3.16";

// Registers the dialog and menu templates (resources.cpp).
void TalkRegisterResources();

// Appends a status line to the log list: sent on thread 1, posted from any other thread.
void TalkShowLogLine(const char* line);
// Tells the main window that a person joined or left (WMU_PERSONJOINED, WMU_PERSONLEFT); false
// only when the copy of the name could not be made.
bool TalkNotifyPerson(ULONG message, const char* name);
// Asks the main window to show the statistics again.
void TalkPostStats();
// Shows the Network value; false when the post did not go through.
bool TalkPostNetworkCount(long count);

#endif
