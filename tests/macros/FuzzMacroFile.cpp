// Arbitrary bytes as an imported macro file: parsed, checked against a small
// macro memory and encoded, as a download would.
#include "macros/MacroDocuments.h"
#include "macros/MacroImage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<Json::Value> events = CMacroDocuments::ParseEvents(bytes);
    const size_t length = MacroImage::Length({events.size(), 0});
    // The largest macro memory a device can report: 255 units.
    if (length > 255 * MacroImage::kCapacityUnit)
        return 0;
    const std::vector<uint8_t> image = MacroImage::Build({events, {}});
    if (image.size() != length || image[0] != 0xAA || image[1] != 0x55 ||
        size_t(image[2] | image[3] << 8) != length)
        std::abort();
    return 0;
}
