#pragma once
// The keyboard's key map: matching the picture's key ids to the keyboard's
// physical keys, and the assignment image written with command 0x09. Pure
// functions over the device's tables, so the device object only moves bytes.
#include "devices/keyboard/KeyTables.h"
#include "profiles/ProfileRecords.h"

#include <array>
#include <cstdint>
#include <vector>

struct SKeyMaps {
    // key id -> physical key index (0..K-1), or 255.
    std::array<uint8_t, KeyboardKeys::kKeyIdCount> position{};
    // key id -> LED index, or 255.
    std::array<uint8_t, KeyboardKeys::kKeyIdCount> led{};
    SKeyMaps()
    {
        position.fill(KeyboardKeys::kNoPosition);
        led.fill(KeyboardKeys::kNoPosition);
    }
};

namespace KeyMap {

constexpr size_t kTableSize = 512;

// identity: 3 bytes per physical key (factory codes); leds: 1 byte per key.
// Both hold at least 3*keyCount and keyCount bytes. The first physical key
// whose identity equals a key id's default code is that key id's position.
SKeyMaps Build(const uint8_t* identity, const uint8_t* leds, int keyCount);

// Macro numbers used by the key list, in key-id order of first use; keys the
// keyboard lacks and macro numbers not below macroCount are left out.
std::vector<int> UsedMacros(const std::vector<KeyRecord>& keys, const SKeyMaps& maps, int macroCount);

// The 3*keyCount-byte assignment image: the identity table with every
// present key's code over it; macro numbers become positions in the order of
// UsedMacros, and a macro that no longer exists falls back to the default.
std::vector<uint8_t> BuildImage(const uint8_t* identity, int keyCount, const std::vector<KeyRecord>& keys,
                                const SKeyMaps& maps, int macroCount);

// The factory key list: one record per key id with the default code.
std::vector<KeyRecord> DefaultKeyList();

// Keys whose macro number is not below macroCount get their default code
// back; true when any changed.
bool RepairMacroKeys(std::vector<KeyRecord>& keys, int macroCount);

// A key record as three 32-bit words: key id (16 bits), type, A, B, key id,
// default type, default A, default B, packed little-endian.
std::array<uint32_t, 3> ToWords(const KeyRecord& r);
KeyRecord FromWords(uint32_t w0, uint32_t w1, uint32_t w2);

}  // namespace KeyMap
