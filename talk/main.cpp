// main.cpp: the vltalk program; everything it does is TalkMain's.
#include "TalkServer.h"

int main(int argc, char** argv) { return TalkMain(argc, argv); }
