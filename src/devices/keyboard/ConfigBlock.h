#pragma once
// The keyboard's 46-byte configuration block: B[0] is the byte before the
// slot's 45 bytes (the active slot number for slot 0). Decoding and encoding
// are pure; bytes the program does not interpret pass through unchanged.
#include "profiles/ProfileRecords.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ConfigBlock {

constexpr size_t kSize = 46;
constexpr size_t kSlotSize = 45;
using Block = std::array<uint8_t, kSize>;

// Light modes the host drives itself; the keyboard is told "keep yours".
constexpr uint8_t kKeepMode = 0xFE;
constexpr int kHostModeA = 29;
constexpr int kHostModeB = 30;

// Local time as the block stores it; month 1..12, day of week 0 = Sunday.
struct SClock {
    int second = 0, minute = 0, hour = 0, weekday = 0, day = 1, month = 1;
};

uint8_t Bcd(int value);

// The fields the block carries, as decoded.
struct SDecoded {
    LightRecord light;  // SelectItem = mode index (or the raw code; 0xFE = keep)
    uint8_t key6 = 0, winLock = 0, wFlag = 0, keyShake = 0;
    uint16_t frameInterval = 0;
};

// modeValues: the device code of each light mode index. A code with no
// entry is kept as the mode index. Speed is 4 - B[3], clamped to 0..4.
SDecoded Decode(const Block& b, const std::vector<int>& modeValues);

// The block to write: the mirror with the profile's fields, the caller's
// first byte, the clock and the frame interval put in.
// systemWords as in SystemStages: Repeat|RepeatDelay<<16, Key6Flag|PollingRate<<16, WFlag|WinFlag<<16, KeyShake.
Block Encode(const Block& mirror, const LightRecord& light, const std::array<uint32_t, 4>& systemWords,
             uint16_t frameInterval, const std::vector<int>& modeValues, uint8_t firstByte, const SClock& clock);

}  // namespace ConfigBlock
