#pragma once
// The eleven buttons the mouse picture shows and the device key slots that
// carry them: a button's slot is the first slot holding the button's factory
// function. Pure functions, so the device object only moves bytes.
#include "profiles/ProfileRecords.h"

#include <array>
#include <cstdint>
#include <vector>

namespace MouseButtons {

constexpr int kButtonCount = 11;
constexpr uint8_t kAbsent = 170;
constexpr size_t kRawSize = 512;
constexpr uint8_t kMacroType = 0x70;
constexpr uint8_t kMacroRepeatType = 0x71;

struct SButton {
    const wchar_t* textKey;  // the hint title
    uint8_t type, value1, value2;
};
extern const std::array<SButton, kButtonCount> Buttons;

using SlotMap = std::array<uint8_t, kButtonCount>;

// raw holds 3 bytes per slot, slotCount slots (at most 170).
SlotMap BuildSlotMap(const uint8_t* raw, int slotCount);
// A button remapped on the mouse no longer holds its factory function, so
// the scan above cannot find it again: such a button keeps the slot it had
// when it was last found (remembered), unless that slot is beyond
// slotCount or another button holds it now.
SlotMap MergeSlotMap(const SlotMap& found, const SlotMap& remembered, int slotCount);

struct SButtonMap {
    std::vector<uint8_t> image;    // 3 x slotCount bytes for command 0x09
    std::vector<int> usedMacros;   // macro numbers, in order of first use
};
// The raw map with each present button's function over its slot. Macro
// numbers below macroCount become positions in the used-macro list (built by
// the same walk, so both agree); a macro that no longer exists falls back to
// the button's default function. Absent buttons are skipped.
SButtonMap BuildButtonMap(const uint8_t* raw, int slotCount, const SlotMap& slots, const std::vector<KeyRecord>& keys,
                          int macroCount);

bool IsMacroType(uint8_t type);
// Macro keys whose number is not below macroCount get their default back.
bool RepairMacroKeys(std::vector<KeyRecord>& keys, int macroCount);

}  // namespace MouseButtons
