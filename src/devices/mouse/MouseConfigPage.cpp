/*
 * Translates between the mouse's configuration page bytes and the profile's light settings. Build
 * fills a zeroed Page from the inputs: it maps the light mode index to a device mode code and
 * packs the DPI stages from kFirstStage. Adopt reads the light fields and the active stage back,
 * mapping the code to its index again. Bytes that Build does not set stay zero.
 */
#include "devices/mouse/MouseConfigPage.h"

#include <algorithm>

namespace MouseConfigPage {

// A negative index, or one at or past kFirstUserMode, falls back to mode 0; without a table entry
// the index itself is the code.
uint8_t ModeCode(int modeIndex, const std::vector<int>& modeValues)
{
    if (modeIndex < 0 || modeIndex >= kFirstUserMode)
        modeIndex = 0;
    if (static_cast<size_t>(modeIndex) < modeValues.size())
        return static_cast<uint8_t>(modeValues[static_cast<size_t>(modeIndex)]);
    return static_cast<uint8_t>(modeIndex);
}

Page Build(const SInputs& in)
{
    Page p{};
    const LightRecord& l = in.light;
    p[0] = in.activePage;
    p[1] = ModeCode(l.SelectItem, in.modeValues);
    p[2] = l.Light;
    // A speed past the scale would wrap to 0xFF on the mouse.
    p[3] = static_cast<uint8_t>(kMaxSpeed - std::min(l.Speed, kMaxSpeed));
    p[4] = l.Fx;
    p[5] = l.MultiColor;
    p[6] = l.Red;
    p[7] = l.Green;
    p[8] = l.Blue;
    p[11] = static_cast<uint8_t>(in.system[2] >> 16);
    p[12] = static_cast<uint8_t>(in.activeStage);
    for (size_t i = 0; i < kStageCount && i < in.stages.size(); ++i)
        in.stages[i].Pack(&p[kFirstStage + DpiStage::kPackedSize * i]);
    p[59] = in.byte59;
    // Width and height are stored low byte first.
    p[60] = static_cast<uint8_t>(in.screenWidth);
    p[61] = static_cast<uint8_t>(in.screenWidth >> 8);
    p[62] = static_cast<uint8_t>(in.screenHeight);
    p[63] = static_cast<uint8_t>(in.screenHeight >> 8);
    // Only the first correction record with a nonzero CorrectSelect is written; with none, bytes
    // 64 and 65 stay zero.
    for (const CorrectRecord& c : in.correct)
        if (c.CorrectSelect != 0) {
            p[64] = c.CorrectMinSq;
            p[65] = c.CorrectPixThresh;
            break;
        }
    return p;
}

SAdopted Adopt(const Page& page, const std::vector<int>& modeValues, const LightRecord& current)
{
    SAdopted a;
    a.light = current;
    // A code missing from modeValues is kept as the raw byte, so Adopt reverses Build only for
    // codes in the table.
    int mode = page[1];
    const auto found = std::find(modeValues.begin(), modeValues.end(), mode);
    if (found != modeValues.end())
        mode = static_cast<int>(found - modeValues.begin());
    a.light.SelectItem = static_cast<uint8_t>(mode);
    a.light.Light = page[2];
    // A stored speed byte past the scale reads as the slowest speed.
    a.light.Speed = static_cast<uint8_t>(kMaxSpeed - std::min(page[3], kMaxSpeed));
    a.light.MultiColor = page[5];
    a.light.Red = page[6];
    a.light.Green = page[7];
    a.light.Blue = page[8];
    a.activeStage = page[12];
    return a;
}

}  // namespace MouseConfigPage
