// Arbitrary text as "ScreenFrame.json": whatever the fast reader takes must
// read as the JSON library reads it, and write back as the same frames.
#include "devices/keyboard/ScreenFrames.h"
#include "platform/JsonText.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScreenFrames::SFrame> frames;
    const bool fixed = ScreenFrames::ParseFixed(text, frames);
    std::vector<ScreenFrames::SFrame> any;
    const bool ok = ScreenFrames::Parse(text, any);
    if (fixed) {
        Json::Value doc;
        if (!ok || !ParseJsonText(text, doc) || ScreenFrames::FromJson(doc) != frames || any != frames)
            std::abort();
        std::vector<ScreenFrames::SFrame> again;
        if (!ScreenFrames::ParseFixed(ScreenFrames::Format(frames), again) || again != frames)
            std::abort();
    }
    (void)ScreenFrames::UploadImage(any);
    return 0;
}
