// libFuzzer target: any bytes as a profile file. Decoding never reads out of bounds, and what it
// decodes encodes to bytes that decode to the same profile.
#include "ProfileFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    prf::Profile profile = prf::decodeProfile({ data, size });
    std::vector<uint8_t> encoded = prf::encodeProfile(profile);
    if (prf::decodeProfile(encoded) != profile)
        abort();
    return 0;
}
