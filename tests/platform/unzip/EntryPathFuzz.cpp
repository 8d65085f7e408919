// libFuzzer target: any bytes as an archive entry's name. A name that is not Outside resolves to
// components that are never empty, ".", ".." or hold a separator or a control byte.
#include "EntryPath.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unzip::EntryPath path = unzip::entryPathFromName({ reinterpret_cast<const char*>(data), size });
    for (const std::string& component : path.components) {
        if (component.empty() || component == "." || component == ".."
            || component.find_first_of("/\\") != std::string::npos)
            abort();
        for (char c : component)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                abort();
    }
    if ((path.kind == unzip::EntryPathKind::Outside || path.kind == unzip::EntryPathKind::Control)
        && !path.components.empty())
        abort();
    return 0;
}
