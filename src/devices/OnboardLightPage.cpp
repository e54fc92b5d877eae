/*
 * Converts the onboard light page between the bytes the device stores and the form the host holds,
 * and copies its light fields to and from a light record. Read fetches byte 0 for the active page
 * number, then reads that page and adopts it. Write encodes a held page and sends it inside a
 * begin-configuration and end-configuration exchange.
 */
#include "devices/OnboardLightPage.h"

#include <algorithm>

namespace OnboardLightPage {

Page Adopt(const uint8_t* raw, uint8_t activePage, const std::vector<int>& modeValues)
{
    Page page{};
    // Only the first kSize bytes of raw are taken; the rest of a longer read is dropped.
    std::copy(raw, raw + kSize, page.begin());
    page[kActivePage] = activePage;
    const auto it = std::find(modeValues.begin(), modeValues.end(), static_cast<int>(raw[kMode]));
    // A mode code that is missing from the list stays as the raw code. For the list {0,3,5}, code
    // 5 is held as index 2.
    if (it != modeValues.end())
        page[kMode] = static_cast<uint8_t>(it - modeValues.begin());
    // Stored speed 1 becomes held speed 3; Encode applies the same inversion back.
    page[kSpeed] = static_cast<uint8_t>(4 - raw[kSpeed]);
    return page;
}

Page Encode(const Page& held, const std::vector<int>& modeValues)
{
    Page wire = held;
    if (held[kMode] < modeValues.size())
        wire[kMode] = static_cast<uint8_t>(modeValues[held[kMode]]);
    wire[kSpeed] = static_cast<uint8_t>(4 - held[kSpeed]);
    return wire;
}

void TakeLight(Page& page, const LightRecord& light)
{
    page[kMode] = light.SelectItem;
    page[kBrightness] = light.Light;
    page[kSpeed] = light.Speed;
    page[kMultiColor] = light.MultiColor;
    page[kRed] = light.Red;
    page[kGreen] = light.Green;
    page[kBlue] = light.Blue;
}

LightRecord WithPageLight(LightRecord light, const Page& page)
{
    light.SelectItem = page[kMode];
    light.Light = page[kBrightness];
    light.Speed = page[kSpeed];
    light.MultiColor = page[kMultiColor];
    light.Red = page[kRed];
    light.Green = page[kGreen];
    light.Blue = page[kBlue];
    return light;
}

int Read(CCommandChannel& channel, const std::vector<int>& modeValues, Page& page)
{
    uint8_t active = 0;
    int r = channel.ReadParameters(&active, 1, 0);
    if (r != CCommandChannel::kStatusSuccess)
        return r;
    uint8_t raw[kReadSize] = {};
    // The page sits at active x 64, so with page 2 active the read starts at offset 128.
    r = channel.ReadParameters(raw, kReadSize, kPageStride * active);
    if (r != CCommandChannel::kStatusSuccess)
        return r;
    page = Adopt(raw, active, modeValues);
    return CCommandChannel::kStatusSuccess;
}

int Write(CCommandChannel& channel, int pageNumber, const Page& held, const std::vector<int>& modeValues)
{
    const Page wire = Encode(held, modeValues);
    // A negative page number writes page 0.
    const uint32_t base = kPageStride * static_cast<uint32_t>(pageNumber < 0 ? 0 : pageNumber);
    int first = channel.BeginConfig();
    const int written = channel.WriteParameters(wire.data(), kSize, base);
    // first keeps the earliest status that is not a success. A later result replaces it only while
    // everything before has succeeded, and EndConfig runs whatever the write returned.
    if (first == CCommandChannel::kStatusSuccess)
        first = written;
    const int ended = channel.EndConfig();
    if (first == CCommandChannel::kStatusSuccess)
        first = ended;
    return first;
}

} // namespace OnboardLightPage
