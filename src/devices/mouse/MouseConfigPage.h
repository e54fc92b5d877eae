#pragma once
// One onboard configuration page of the mouse: 128 bytes per page in the
// mouse's parameter memory, byte 0 of page 0 naming the active page. The
// program reads 71 bytes and writes the first 66. Pure functions over the
// profile's records, so the device object only moves bytes.
#include "profiles/ProfileRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace MouseConfigPage {

constexpr size_t kPageSize = 128;
constexpr size_t kReadSize = 71;
constexpr size_t kWriteSize = 66;
constexpr size_t kStageCount = 5;
constexpr size_t kFirstStage = 14;
// Mode indexes from this one on are the user's lights, which the mouse
// cannot run itself: they are written as mode index 0.
constexpr int kFirstUserMode = 10;
constexpr uint8_t kMaxSpeed = 4;

using Page = std::array<uint8_t, kReadSize>;

struct SInputs {
    LightRecord light;
    std::vector<int> modeValues;  // mode index -> the mouse's mode code
    std::vector<DpiStage> stages;
    int activeStage = 0;
    std::array<uint32_t, 3> system{};  // word 2 bits 16-23: polling-rate index
    std::vector<CorrectRecord> correct;
    uint8_t activePage = 0;  // byte 0
    uint8_t byte59 = 1;
    uint16_t screenWidth = 0;
    uint16_t screenHeight = 0;
};

// The mode code written for a mode index.
uint8_t ModeCode(int modeIndex, const std::vector<int>& modeValues);
Page Build(const SInputs& in);

// What the program takes from a page read back: the light record over
// current (Fx and the bytes beyond blue stay as they were; the mode code is
// turned back into its index when the list has it, else kept as the index)
// and the active DPI stage.
struct SAdopted {
    LightRecord light;
    int activeStage = 0;
};
SAdopted Adopt(const Page& page, const std::vector<int>& modeValues, const LightRecord& current);

}  // namespace MouseConfigPage
