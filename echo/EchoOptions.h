// EchoOptions.h: the command line. "-noaudio", "-novideo" and "-notext" switch one kind of echo
// off; each argument, the program name included, is compared whole and without regard to case,
// and every other argument is ignored.
#ifndef ECHOOPTIONS_H
#define ECHOOPTIONS_H

#include "EchoSession.h"

void EchoReadOptions(int argc, const char* const* argv, EchoServer& server);

#endif
