// libFuzzer target: the project reader (and through it the BMP decoder) on arbitrary bytes.
#include "common/Error.h"
#include "files/ProjectFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tessaria::TDocument doc;
    try {
        tessaria::ReadProject({data, size}, "fuzz.tsa", doc);
    } catch (const tessaria::Error&) {
    }
    return 0;
}
