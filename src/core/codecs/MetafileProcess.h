// Runs the metafile converter program (tessaria-metafile) on one metafile: the converter
// libraries are not hardened, so they work in a short-lived process of their own, and a fault
// there ends that process, not the program.
#pragma once
#include "codecs/Picture.h"

#include <span>
#include <string>

namespace tessaria {

// The SVG text the converter at `helperPath` makes of the metafile. Throws Error with the
// reason (the converter's own, or that it broke down, ran too long or could not be started).
std::string ConvertMetafileInHelper(const std::string& helperPath, std::span<const uint8_t> data, TPictureFormat format,
                                    int timeoutMilliseconds = 15000);

} // namespace tessaria
