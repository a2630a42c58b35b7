// libFuzzer target: the general picture loader on arbitrary bytes.
#include "codecs/Picture.h"
#include "common/Error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        tessaria::DecodePicture({data, size}, "fuzz");
    } catch (const tessaria::Error&) {
    }
    return 0;
}
