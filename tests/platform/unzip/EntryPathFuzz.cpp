// libFuzzer target: any bytes as an archive entry's name. A name that is not Outside resolves to
// components that are never empty, ".", ".." or hold a separator.
#include "EntryPath.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    unzip::EntryPath path = unzip::entryPathFromName({ reinterpret_cast<const char*>(data), size });
    for (const std::string& component : path.components) {
        if (component.empty() || component == "." || component == ".."
            || component.find_first_of("/\\") != std::string::npos)
            abort();
    }
    if (path.kind == unzip::EntryPathKind::Outside && !path.components.empty())
        abort();
    return 0;
}
