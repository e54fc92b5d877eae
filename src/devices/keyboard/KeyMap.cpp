/*
 * Maps key ids to the keyboard's identity table, which holds a 3-byte code (type, a, b) for each
 * physical position. Build finds each id's default code in that table to get its position and LED.
 * UsedMacros and BuildImage then use those positions. UsedMacros lists the macros that mapped keys
 * reach. BuildImage writes the key image and renumbers macros densely in the order they are first
 * used. ToWords and FromWords pack a KeyRecord into three little-endian 32-bit words and back.
 */
#include "devices/keyboard/KeyMap.h"

#include <algorithm>

using namespace KeyboardKeys;

namespace KeyMap {

namespace {

SKeyCode CodeOf(const KeyRecord& r) { return {r.Type, r.Value1, r.Value2}; }

void ResetToDefault(KeyRecord& r)
{
    r.Type = r.DefaultType;
    r.Value1 = r.DefaultValue1;
    r.Value2 = r.DefaultValue2;
    r.Key = r.DefaultKey;
}

int ClampKeyCount(int keyCount)
{
    // Each position takes three bytes, so at most kTableSize/3 positions fit. A negative count
    // gives 0.
    return std::clamp(keyCount, 0, static_cast<int>(kTableSize / 3));
}

}  // namespace

SKeyMaps Build(const uint8_t* identity, const uint8_t* leds, int keyCount)
{
    SKeyMaps maps;
    const int k = ClampKeyCount(keyCount);
    // The identity table needs 3*k bytes and leds needs k entries. An id whose default code
    // appears at no position keeps its initial entry in maps.
    for (int id = 0; id < kKeyIdCount; ++id) {
        const SKeyCode& d = DefaultKeyTable[static_cast<size_t>(id)];
        for (int p = 0; p < k; ++p) {
            const uint8_t* c = identity + 3 * p;
            // If a code appears at several positions, the first match wins.
            if (c[0] == d.type && c[1] == d.a && c[2] == d.b) {
                maps.position[static_cast<size_t>(id)] = static_cast<uint8_t>(p);
                maps.led[static_cast<size_t>(id)] = leds[p];
                break;
            }
        }
    }
    return maps;
}

std::vector<int> UsedMacros(const std::vector<KeyRecord>& keys, const SKeyMaps& maps, int macroCount)
{
    std::vector<int> used;
    // Ids past kKeyIdCount are ignored. A shorter list checks only the ids it holds.
    const size_t n = std::min(keys.size(), static_cast<size_t>(kKeyIdCount));
    for (size_t id = 0; id < n; ++id) {
        if (maps.position[id] == kNoPosition)
            continue;
        const SKeyCode c = CodeOf(keys[id]);
        // Macro numbers at or above macroCount are skipped. Each valid macro is listed once, in
        // the order it is first seen.
        if (c.IsMacro() && c.a < macroCount && std::find(used.begin(), used.end(), c.a) == used.end())
            used.push_back(c.a);
    }
    return used;
}

std::vector<uint8_t> BuildImage(const uint8_t* identity, int keyCount, const std::vector<KeyRecord>& keys,
                                const SKeyMaps& maps, int macroCount)
{
    const int k = ClampKeyCount(keyCount);
    // The image starts as a copy of the identity table, so a position with no mapped key keeps its
    // default code.
    std::vector<uint8_t> image(identity, identity + 3 * k);
    std::vector<int> used;
    const size_t n = std::min(keys.size(), static_cast<size_t>(kKeyIdCount));
    for (size_t id = 0; id < n; ++id) {
        const uint8_t p = maps.position[id];
        // Skips positions that lie past the clamped count.
        if (p == kNoPosition || p >= k)
            continue;
        KeyRecord r = keys[id];
        if (CodeOf(r).IsMacro()) {
            if (r.Value1 < macroCount) {
                auto at = std::find(used.begin(), used.end(), r.Value1);
                if (at == used.end())
                    at = used.insert(used.end(), r.Value1);
                // Macros are renumbered by first use: keys using macros 5, 2, 5 in id order are
                // written as 0, 1, 0.
                r.Value1 = static_cast<uint8_t>(at - used.begin());
            } else {
                // A macro beyond macroCount falls back to the record's default code, which is
                // written without a further check.
                ResetToDefault(r);
            }
        }
        image[3 * p] = r.Type;
        image[3 * p + 1] = r.Value1;
        image[3 * p + 2] = r.Value2;
    }
    return image;
}

std::vector<KeyRecord> DefaultKeyList()
{
    // Key and DefaultKey are both set to the id, and the current code starts equal to the default.
    std::vector<KeyRecord> keys(kKeyIdCount);
    for (int id = 0; id < kKeyIdCount; ++id) {
        const SKeyCode& d = DefaultKeyTable[static_cast<size_t>(id)];
        keys[static_cast<size_t>(id)] = {static_cast<uint16_t>(id), d.type, d.a, d.b,
                                         static_cast<uint16_t>(id), d.type, d.a, d.b};
    }
    return keys;
}

bool RepairMacroKeys(std::vector<KeyRecord>& keys, int macroCount)
{
    bool changed = false;
    for (KeyRecord& r : keys) {
        // The return value tells the caller whether any record was reset.
        if (CodeOf(r).IsMacro() && r.Value1 >= macroCount) {
            ResetToDefault(r);
            changed = true;
        }
    }
    return changed;
}

std::array<uint32_t, 3> ToWords(const KeyRecord& r)
{
    // Byte layout: 0–1 Key (low byte first), 2–4 Type, Value1, Value2, 5–6 DefaultKey, 7–9 the
    // default code, 10–11 zero. Word 0 therefore holds Key, Type and Value1.
    uint8_t b[12] = {static_cast<uint8_t>(r.Key), static_cast<uint8_t>(r.Key >> 8), r.Type, r.Value1, r.Value2,
                     static_cast<uint8_t>(r.DefaultKey), static_cast<uint8_t>(r.DefaultKey >> 8), r.DefaultType,
                     r.DefaultValue1, r.DefaultValue2, 0, 0};
    std::array<uint32_t, 3> w{};
    for (size_t i = 0; i < 3; ++i)
        w[i] = uint32_t(b[4 * i]) | uint32_t(b[4 * i + 1]) << 8 | uint32_t(b[4 * i + 2]) << 16 |
               uint32_t(b[4 * i + 3]) << 24;
    return w;
}

KeyRecord FromWords(uint32_t w0, uint32_t w1, uint32_t w2)
{
    uint8_t b[12];
    const uint32_t w[3] = {w0, w1, w2};
    for (size_t i = 0; i < 12; ++i)
        b[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
    KeyRecord r;
    r.Key = static_cast<uint16_t>(b[0] | b[1] << 8);
    r.Type = b[2];
    r.Value1 = b[3];
    r.Value2 = b[4];
    r.DefaultKey = static_cast<uint16_t>(b[5] | b[6] << 8);
    r.DefaultType = b[7];
    r.DefaultValue1 = b[8];
    r.DefaultValue2 = b[9];
    return r;
}

}  // namespace KeyMap
