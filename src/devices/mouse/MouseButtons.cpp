/*
 * Finds the mouse's eleven pictured buttons among the device's 3-byte key slots and rebuilds the
 * slot image to write back. BuildSlotMap matches each button's factory triple against the raw
 * slots, and MergeSlotMap fills the gaps from remembered slots. BuildButtonMap then lays the
 * user's key records over a copy of the raw map, renumbering macros as it goes. kAbsent, 170,
 * marks a button without a slot and also caps the slot count.
 */
#include "devices/mouse/MouseButtons.h"

#include <algorithm>

namespace MouseButtons {

// Entry b pairs with key record b in BuildButtonMap, and its triple is what BuildSlotMap looks for
// in the raw slots.
const std::array<SButton, kButtonCount> Buttons = {{
    {L"mouse_key_left", 0x10, 1, 0},
    {L"mouse_key_right", 0x10, 2, 0},
    {L"mouse_key_middle", 0x10, 4, 0},
    {L"mouse_key_forward", 0x10, 16, 0},
    {L"mouse_key_back", 0x10, 8, 0},
    {L"mouse_key_DPI_add", 0x13, 1, 0},
    {L"mouse_key_DPI_sub", 0x13, 2, 0},
    {L"mouse_key_DPI_loop", 0x13, 3, 0},
    {L"keyboard_key_GM", 0xA0, 27, 0},
    {L"mouse_key_M8_key", 0x16, 144, 1},
    {L"mouse_key_fire_key", 0x14, 120, 2},
}};

SlotMap BuildSlotMap(const uint8_t* raw, int slotCount)
{
    SlotMap map;
    map.fill(kAbsent);
    // Clamping to kAbsent keeps every found index below 170, so a real slot number never equals
    // the absent marker.
    slotCount = std::clamp(slotCount, 0, static_cast<int>(kAbsent));
    for (int b = 0; b < kButtonCount; ++b) {
        const SButton& f = Buttons[static_cast<size_t>(b)];
        for (int s = 0; s < slotCount; ++s) {
            const uint8_t* slot = raw + 3 * s;
            // The break keeps the first matching slot when a triple repeats in the raw map.
            if (slot[0] == f.type && slot[1] == f.value1 && slot[2] == f.value2) {
                map[static_cast<size_t>(b)] = static_cast<uint8_t>(s);
                break;
            }
        }
    }
    return map;
}

SlotMap MergeSlotMap(const SlotMap& found, const SlotMap& remembered, int slotCount)
{
    SlotMap merged = found;
    auto taken = [&merged](uint8_t slot) { return std::find(merged.begin(), merged.end(), slot) != merged.end(); };
    for (size_t b = 0; b < merged.size(); ++b) {
        const uint8_t slot = remembered[b];
        // taken scans merged as it grows, so when two buttons remember the same slot, the earlier
        // button gets it.
        if (merged[b] == kAbsent && slot != kAbsent && slot < slotCount && !taken(slot))
            merged[b] = slot;
    }
    return merged;
}

bool IsMacroType(uint8_t type)
{
    return type == kMacroType || type == kMacroRepeatType;
}

SButtonMap BuildButtonMap(const uint8_t* raw, int slotCount, const SlotMap& slots, const std::vector<KeyRecord>& keys,
                          int macroCount)
{
    SButtonMap out;
    slotCount = std::clamp(slotCount, 0, static_cast<int>(kAbsent));
    // Starts from the raw bytes, so slots that no button owns are written back unchanged.
    out.image.assign(raw, raw + 3 * slotCount);
    for (int b = 0; b < kButtonCount; ++b) {
        const uint8_t s = slots[static_cast<size_t>(b)];
        if (s == kAbsent || s >= slotCount || static_cast<size_t>(b) >= keys.size())
            continue;
        KeyRecord r = keys[static_cast<size_t>(b)];
        if (IsMacroType(r.Type)) {
            // Buttons using macros 5, 2, 5 get positions 0, 1, 0, and usedMacros becomes {5, 2}.
            if (r.Value1 < macroCount) {
                auto at = std::find(out.usedMacros.begin(), out.usedMacros.end(), r.Value1);
                if (at == out.usedMacros.end()) {
                    out.usedMacros.push_back(r.Value1);
                    at = out.usedMacros.end() - 1;
                }
                r.Value1 = static_cast<uint8_t>(at - out.usedMacros.begin());
            } else {
                r.Type = r.DefaultType;
                r.Value1 = r.DefaultValue1;
                r.Value2 = r.DefaultValue2;
            }
        }
        out.image[3u * s] = r.Type;
        out.image[3u * s + 1] = r.Value1;
        out.image[3u * s + 2] = r.Value2;
    }
    return out;
}

// Applies BuildButtonMap's fallback for macros that no longer exist to the stored records
// themselves, and reports whether any record changed.
bool RepairMacroKeys(std::vector<KeyRecord>& keys, int macroCount)
{
    bool changed = false;
    for (KeyRecord& r : keys)
        if (IsMacroType(r.Type) && r.Value1 >= macroCount) {
            r.Type = r.DefaultType;
            r.Value1 = r.DefaultValue1;
            r.Value2 = r.DefaultValue2;
            changed = true;
        }
    return changed;
}

}  // namespace MouseButtons
