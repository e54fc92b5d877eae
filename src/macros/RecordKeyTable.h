#pragma once
// What a recorded key becomes in a macro: the keys a capture reports
// (Windows virtual-key code and extended flag) with the HID keyboard usage
// or modifier bit the device plays, and the language key of the key's name.
#include <cstdint>

struct SRecordKey {
    uint16_t vk;
    bool extended;
    uint8_t usage;     // 0 for a modifier
    uint8_t modifier;  // HID modifier bit, 0 for an ordinary key
    const char* nameKey;
};

namespace RecordKeyTable {

// The row of a captured key, or null for a key macros do not record.
const SRecordKey* Find(uint16_t vk, bool extended);
// The row whose usage (type 10) or modifier bit (type 9) this is, for the
// name of a stored event; null when none.
const SRecordKey* FindEvent(int type, int button);
int Size();
const SRecordKey& Row(int index);

}  // namespace RecordKeyTable
