// PresParams.h: a block of presentation parameters as WinCreateWindow takes it, built by the
// dialog loader. Looking parameters up lives in pm::Desktop.
#pragma once

#include "vlpm.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pm {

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
