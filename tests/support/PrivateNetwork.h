// PrivateNetwork.h: a network namespace of the test's own (see TestSupport.h).
#pragma once

#include <string>

// false, with the reason in why, when the namespace could not be made.
bool EnterPrivateNetwork(std::string& why);
