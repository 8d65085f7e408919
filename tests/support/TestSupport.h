// TestSupport.h: what every test folder may link (target vltestsupport) and include.
//
//   ScopedSleepRecorder (SleepRecorder.h): while it lives, DosSleep on the thread that made it
//     records each wait instead of sleeping, so a test counts the waits of a polling loop.
//   OpenLoopbackPair (LoopbackPair.h): two connected non-blocking sockets on 127.0.0.1, on a
//     port the system picks, as UniqueSocket owners.
//   EnterPrivateNetwork (PrivateNetwork.h): moves the test process into a network namespace of
//     its own with the loopback up, so it may use the servers' fixed ports while other tests
//     run in parallel. Call it first in the test, while the process has one thread; every
//     child the test starts afterwards shares the namespace. (Each test runs as a process of
//     its own under ctest, so the namespace ends with the test.)
//   NamespaceTree (NamespaceTree.h): after EnterPrivateNetwork, more namespaces joined by veth
//     pairs, one per server of a tree of linked servers; a thread (and the children it forks)
//     steps into one of them for a moment with inside().
//   PrivateSemaphoreNames (PrivateSemaphores.h): while it lives, "\SEM32\..." names of the test
//     (and of its children) are its own, so a test may use the camera's "\SEM32\QUICKCAM"
//     while other tests use it too. Make it before the first semaphore and before forking.
//   ChildProcess (ChildProcess.h): starts a program, or a function in a forked copy of the
//     test, with its standard output captured line by line; sends it signals and reaps it.
//     A child still running when its owner goes is killed, and so is a child whose test
//     process dies (a time-out of ctest, say).
//
// Outside a test, scripts/netns-run CMD... runs a command in a namespace of its own.
#pragma once

#include "ChildProcess.h"
#include "LoopbackPair.h"
#include "NamespaceTree.h"
#include "PrivateNetwork.h"
#include "PrivateSemaphores.h"
#include "SleepRecorder.h"
