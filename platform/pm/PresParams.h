// PresParams.h: looking up presentation parameters. A window without a parameter of its own
// inherits its owner's, up the owner chain, unless the caller asks for its own only.
#pragma once

#include "Desktop.h"
#include "gpi/GpiCore.h"

#include <string>

namespace pm {

enum class Inherit { Yes, No };

// The first of id1 or id2 found on window (id1 first at each window), then on its owners.
const PresParam* findPresParam(Desktop& desktop, Window& window, ULONG id1, ULONG id2, Inherit inherit)
    REQUIRES(desktop.lock);
// A window's font ("8.Helv" unless a presentation parameter names another).
std::string fontOf(Desktop& desktop, Window& window) REQUIRES(desktop.lock);
// The starting state of window's presentation spaces.
gpi::PSDefaults psDefaultsOf(Desktop& desktop, Window& window) REQUIRES(desktop.lock);

// A block of presentation parameters as WinCreateWindow takes it.
class PresParamBlock {
public:
    void add(ULONG id, const void* bytes, ULONG count);
    void addText(ULONG id, const std::string& text);   // with its terminating zero
    void addLong(ULONG id, LONG value);
    PVOID data() { return m_bytes.size() > sizeof(ULONG) ? m_bytes.data() : nullptr; }

private:
    std::vector<uint8_t> m_bytes = std::vector<uint8_t>(sizeof(ULONG), 0);
};

}
