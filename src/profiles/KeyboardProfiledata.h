#pragma once
// The keyboard's profile data: system words, screen frame interval and the
// custom per-key colour groups, beside the common records.
#include "profiles/BasicProfiledata.h"

#include <array>

class CKeyboardProfiledata : public CBasicProfiledata {
public:
    // SystemStages as four words: Repeat | RepeatDelay << 16,
    // Key6Flag | PollingRate << 16, WFlag | WinFlag << 16, KeyShake.
    std::array<uint32_t, 4> LoadSystemStages();
    void StoreSystemStages(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);

    int LoadFrameInterval();
    void StoreFrameInterval(int interval);

    // Colours of one custom group, one per LED; missing entries are created
    // as zeros in the section. Groups outside 0..255 (a custom group number is
    // a byte) read as zeros and are never created.
    std::vector<CustomColour> LoadCustomColors(int group, int count);
    void StoreCustomColors(const std::vector<CustomColour>& colours, int group);

    int LoadCustomGroup();
    void StoreCustomGroup(int group);

private:
    std::array<uint32_t, 4> m_systemWords {};
    std::vector<CustomColour> m_customColours;
    int m_customGroup = 0;
};
