#pragma once
// What a simulated device kind is made of: the commands its firmware takes,
// the size and factory content of each memory. Data only, one place.
#include "sim/SimMemory.h"
#include "sim/SimTypes.h"

#include <array>
#include <cstdint>
#include <vector>

struct SSimFirmwareFacts {
    ESimKind kind = ESimKind::Keyboard;
    uint16_t keyCount = 0;     // K: key slots (keyboard, mouse)
    uint16_t lightCount = 0;   // lights the host streams
    std::vector<uint8_t> commands;                     // codes the firmware answers
    std::array<CSimMemory, kSimMemoryCount> memories;  // sizes and factory content
};

SSimFirmwareFacts MakeSimFirmwareFacts(ESimKind kind);

// Parameter memory layout of each kind.
constexpr size_t kSimKeyboardSlotSize = 45;
constexpr size_t kSimKeyboardSlots = 8;
constexpr size_t kSimMousePageSize = 128;
constexpr size_t kSimMousePages = 8;
constexpr size_t kSimLightPageSize = 64;
constexpr size_t kSimLightPages = 4;
constexpr size_t kSimCustomPageSize = 512;
constexpr size_t kSimScreenFrameBytes = 160 * 96 * 2;

// The simulated keyboard's physical keys, in key order: the key id of the
// picture each one stands for. Its factory code is that key id's default code.
struct SSimKeyboardKey {
    uint8_t keyId;
    uint8_t type, a, b;
    uint8_t led;
};
const std::vector<SSimKeyboardKey>& SimKeyboardKeys();

// The mouse's factory key slots (3 bytes each); unused slots are zero.
const std::vector<std::array<uint8_t, 3>>& SimMouseSlots();
