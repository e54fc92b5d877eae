/*
 * Builds each simulated kind's factory facts: the command codes its firmware accepts and the size
 * and starting bytes of each memory. The keyboard's key list is made from a row table, with
 * serpentine LED numbers, and its key-table and LED-index memories are derived from that list. The
 * mouse's key table is its slot list laid end to end. MakeSimFirmwareFacts picks the builder by
 * kind. Memories a kind does not set keep CSimMemory's default.
 */
#include "sim/SimFirmwareFacts.h"

#include "sim/SimProtocol.h"

namespace {

// A full-size keyboard laid out in rows, each entry {key id, type, A, B}:
// keyboard keys are (0x20, modifier bits, usage).
struct SKeyRowEntry {
    uint8_t keyId, type, a, b;
};
constexpr uint8_t K = 0x20;
// Six rows of 16, 21, 21, 16, 17 and 13 entries, 104 keys in all; key ids are not contiguous, and
// rows may end with an id out of sequence, such as 119 and 118.
const std::vector<std::vector<SKeyRowEntry>> kKeyboardRows = {
    {{0, K, 0, 0x29}, {1, K, 0, 0x3A}, {2, K, 0, 0x3B}, {3, K, 0, 0x3C}, {4, K, 0, 0x3D}, {5, K, 0, 0x3E},
     {6, K, 0, 0x3F}, {7, K, 0, 0x40}, {8, K, 0, 0x41}, {9, K, 0, 0x42}, {10, K, 0, 0x43}, {11, K, 0, 0x44},
     {12, K, 0, 0x45}, {13, K, 0, 0x46}, {14, K, 0, 0x47}, {15, K, 0, 0x48}},
    {{21, K, 0, 0x35}, {22, K, 0, 0x1E}, {23, K, 0, 0x1F}, {24, K, 0, 0x20}, {25, K, 0, 0x21}, {26, K, 0, 0x22},
     {27, K, 0, 0x23}, {28, K, 0, 0x24}, {29, K, 0, 0x25}, {30, K, 0, 0x26}, {31, K, 0, 0x27}, {32, K, 0, 0x2D},
     {33, K, 0, 0x2E}, {34, K, 0, 0x2A}, {35, K, 0, 0x49}, {36, K, 0, 0x4A}, {37, K, 0, 0x4B}, {38, K, 0, 0x53},
     {39, K, 0, 0x54}, {40, K, 0, 0x55}, {41, K, 0, 0x56}},
    {{42, K, 0, 0x2B}, {43, K, 0, 0x14}, {44, K, 0, 0x1A}, {45, K, 0, 0x08}, {46, K, 0, 0x15}, {47, K, 0, 0x17},
     {48, K, 0, 0x1C}, {49, K, 0, 0x18}, {50, K, 0, 0x0C}, {51, K, 0, 0x12}, {52, K, 0, 0x13}, {53, K, 0, 0x2F},
     {54, K, 0, 0x30}, {55, K, 0, 0x31}, {56, K, 0, 0x4C}, {57, K, 0, 0x4D}, {58, K, 0, 0x4E}, {59, K, 0, 0x5F},
     {60, K, 0, 0x60}, {61, K, 0, 0x61}, {119, K, 0, 0x57}},
    {{63, K, 0, 0x39}, {64, K, 0, 0x04}, {65, K, 0, 0x16}, {66, K, 0, 0x07}, {67, K, 0, 0x09}, {68, K, 0, 0x0A},
     {69, K, 0, 0x0B}, {70, K, 0, 0x0D}, {71, K, 0, 0x0E}, {72, K, 0, 0x0F}, {73, K, 0, 0x33}, {74, K, 0, 0x34},
     {75, K, 0, 0x28}, {76, K, 0, 0x5C}, {77, K, 0, 0x5D}, {78, K, 0, 0x5E}},
    {{84, K, 0x02, 0}, {85, K, 0, 0x1D}, {86, K, 0, 0x1B}, {87, K, 0, 0x06}, {88, K, 0, 0x19}, {89, K, 0, 0x05},
     {90, K, 0, 0x11}, {91, K, 0, 0x10}, {92, K, 0, 0x36}, {93, K, 0, 0x37}, {94, K, 0, 0x38}, {95, K, 0x20, 0},
     {96, K, 0, 0x52}, {97, K, 0, 0x59}, {98, K, 0, 0x5A}, {99, K, 0, 0x5B}, {118, K, 0, 0x58}},
    {{105, K, 0x01, 0}, {106, K, 0x08, 0}, {107, K, 0x04, 0}, {108, K, 0, 0x2C}, {109, K, 0x40, 0},
     {110, 0xA0, 0x01, 0}, {111, K, 0, 0x65}, {112, K, 0x10, 0}, {113, K, 0, 0x50}, {114, K, 0, 0x51},
     {115, K, 0, 0x4F}, {116, K, 0, 0x62}, {117, K, 0, 0x63}},
};

std::vector<SSimKeyboardKey> BuildKeyboardKeys()
{
    // The LED chain runs in a serpentine: left to right on even rows, right
    // to left on odd ones, so LED index and key index differ.
    std::vector<SSimKeyboardKey> keys;
    uint8_t base = 0;
    for (size_t row = 0; row < kKeyboardRows.size(); ++row) {
        const auto& entries = kKeyboardRows[row];
        const size_t n = entries.size();
        for (size_t i = 0; i < n; ++i) {
            const auto& e = entries[i];
            // Example: row 1 has 21 keys and starts at LED 16, so its first key (id 21) gets LED
            // 36 and its last key gets LED 16.
            const size_t led = base + (row % 2 == 0 ? i : n - 1 - i);
            keys.push_back({e.keyId, e.type, e.a, e.b, static_cast<uint8_t>(led)});
        }
        // base runs 0, 16, 37, 58, 74, 91; the total of 104 fits in the uint8_t LED numbers and
        // key count.
        base = static_cast<uint8_t>(base + n);
    }
    return keys;
}

// The information block: product id and firmware version up front, then
// K (byte 5) and the macro memory size in 128-byte units (byte 6).
CSimMemory MakeInfo(uint16_t productId, uint8_t keys, uint8_t macroUnits)
{
    // 34 bytes; byte 4 and bytes 7 onward stay zero unless the caller fills them, as MakeMouse
    // does for bytes 9 to 15.
    CSimMemory info(34);
    std::vector<uint8_t> bytes(34, 0);
    SimPut16(&bytes[0], productId);
    bytes[2] = 0x02;  // firmware 1.02
    bytes[3] = 0x01;
    bytes[5] = keys;
    bytes[6] = macroUnits;
    info.Assign(bytes);
    return info;
}

// Fills bytes at+1 to at+8 and leaves at+0 to the caller. Every kind gets the same brightness,
// speed, direction and seven-colour values; only the mode and colour differ.
void PutLightRecord(std::vector<uint8_t>& block, size_t at, uint8_t mode, uint8_t r, uint8_t g, uint8_t b)
{
    block[at + 1] = mode;  // device mode code
    block[at + 2] = 4;     // brightness
    block[at + 3] = 2;     // 4 - speed
    block[at + 4] = 0;     // direction
    block[at + 5] = 1;     // seven-colour
    block[at + 6] = r;
    block[at + 7] = g;
    block[at + 8] = b;
}

SSimFirmwareFacts MakeKeyboard()
{
    SSimFirmwareFacts spec;
    spec.kind = ESimKind::Keyboard;
    const auto& keys = SimKeyboardKeys();
    spec.keyCount = static_cast<uint16_t>(keys.size());
    spec.lightCount = 170;
    // Fourteen codes; 0x17 is not among them, so Execute refuses shooting commands for the
    // keyboard.
    spec.commands = {0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x09, 0x0B, 0x12, 0x15, 0x1A, 0x1B, 0x1C, 0x21};
    auto& m = spec.memories;
    // Byte 5 holds the key count (104) and byte 6 holds 32 macro units, matching the 32 x 128-byte
    // macro memory below, so MacroCapacity is 4096.
    m[size_t(ESimMemory::DeviceInfo)] = MakeInfo(0x5055, static_cast<uint8_t>(keys.size()), 32);

    // Active slot byte, then one 45-byte block per slot.
    std::vector<uint8_t> params(1 + kSimKeyboardSlotSize * kSimKeyboardSlots, 0);
    for (size_t s = 0; s < kSimKeyboardSlots; ++s) {
        const size_t at = kSimKeyboardSlotSize * s;  // block byte B[n] is at + n
        // Slot 0 leaves the factory lit in one steady colour; the others
        // show other effects.
        PutLightRecord(params, at, static_cast<uint8_t>(s == 0 ? 6 : s), 0xFF, 0xFF, 0xFF);
        // In the last slot, at is 315, so the frame interval lands at 357-358 and debounce at 359,
        // inside the 361 bytes.
        SimPut16(&params[at + 42], 100);  // frame interval
        params[at + 44] = 1;              // debounce
    }
    m[size_t(ESimMemory::Parameters)] = CSimMemory(params.size());
    m[size_t(ESimMemory::Parameters)].Assign(params);

    // Three key-table bytes per key (type, a, b) in key order, and one LED index per key, so
    // LedIndex maps a key index to its chain position.
    std::vector<uint8_t> table(keys.size() * 3), leds(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        table[3 * k] = keys[k].type;
        table[3 * k + 1] = keys[k].a;
        table[3 * k + 2] = keys[k].b;
        leds[k] = keys[k].led;
    }
    m[size_t(ESimMemory::KeyTable)] = CSimMemory(table.size());
    m[size_t(ESimMemory::KeyTable)].Assign(table);
    m[size_t(ESimMemory::LedIndex)] = CSimMemory(leds.size());
    m[size_t(ESimMemory::LedIndex)].Assign(leds);
    // Custom lighting is eight 512-byte pages and the screen holds eight frames.
    m[size_t(ESimMemory::CustomLighting)] = CSimMemory(kSimCustomPageSize * 8);
    m[size_t(ESimMemory::StreamFrame)] = CSimMemory(512);
    m[size_t(ESimMemory::Macros)] = CSimMemory(32 * 128);
    m[size_t(ESimMemory::Status)] = CSimMemory(6);
    // Status starts with 90 in its first byte and zeros after it.
    m[size_t(ESimMemory::Status)].Assign({90, 0, 0, 0, 0, 0});
    m[size_t(ESimMemory::Screen)] = CSimMemory(kSimScreenFrameBytes * 8);
    return spec;
}

SSimFirmwareFacts MakeMouse()
{
    SSimFirmwareFacts spec;
    spec.kind = ESimKind::Mouse;
    const auto& slots = SimMouseSlots();
    spec.keyCount = static_cast<uint16_t>(slots.size());
    spec.lightCount = 15;
    spec.commands = {0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x09, 0x12, 0x15, 0x17, 0x1A};
    auto& m = spec.memories;
    // The key count is the 16 slots; 16 macro units match the 2048-byte macro memory below.
    CSimMemory info = MakeInfo(0x221C, static_cast<uint8_t>(slots.size()), 16);
    // Bytes 9 to 15 are filled on a copy of the information block, which is then assigned back.
    std::vector<uint8_t> bytes = info.Bytes();
    SimPut16(&bytes[9], 0x3325);  // sensor
    bytes[11] = 100;              // DPI per slider position
    SimPut16(&bytes[12], 153);    // highest slider position
    SimPut16(&bytes[14], 100);    // DPI at position 0
    info.Assign(bytes);
    m[size_t(ESimMemory::DeviceInfo)] = info;

    // Eight 128-byte pages, each given the same light record, polling index, active stage, five
    // DPI stages and the values at offsets 59 to 63.
    std::vector<uint8_t> params(kSimMousePageSize * kSimMousePages, 0);
    static const uint8_t stageColours[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};
    static const uint16_t stagePositions[5] = {4, 8, 16, 32, 48};
    for (size_t p = 0; p < kSimMousePages; ++p) {
        const size_t at = kSimMousePageSize * p;
        PutLightRecord(params, at, 0, 0xFF, 0x00, 0x00);
        params[at + 11] = 3;  // polling-rate index
        params[at + 12] = 1;  // active DPI stage
        for (size_t i = 0; i < 5; ++i) {
            // Stage i is 9 bytes at at+14+9i, so the five stages fill at+14 to at+58. Example:
            // stage 2 starts at at+32, with position 16 in both 16-bit fields and colour 0, 0,
            // 255.
            uint8_t* stage = &params[at + 14 + 9 * i];
            stage[0] = 1;
            stage[1] = 0;
            SimPut16(stage + 2, stagePositions[i]);
            SimPut16(stage + 4, stagePositions[i]);
            stage[6] = stageColours[i][0];
            stage[7] = stageColours[i][1];
            stage[8] = stageColours[i][2];
        }
        params[at + 59] = 1;
        SimPut16(&params[at + 60], 1920);
        SimPut16(&params[at + 62], 1080);
    }
    m[size_t(ESimMemory::Parameters)] = CSimMemory(params.size());
    m[size_t(ESimMemory::Parameters)].Assign(params);

    std::vector<uint8_t> table;
    // The key table is the 16 three-byte slots in order, 48 bytes, with spare slots as zeros.
    for (const auto& s : slots)
        table.insert(table.end(), s.begin(), s.end());
    m[size_t(ESimMemory::KeyTable)] = CSimMemory(table.size());
    m[size_t(ESimMemory::KeyTable)].Assign(table);
    m[size_t(ESimMemory::StreamFrame)] = CSimMemory(512);
    m[size_t(ESimMemory::Macros)] = CSimMemory(16 * 128);
    // Shooting memory is set up only here, matching the mouse's acceptance of 0x17.
    m[size_t(ESimMemory::Shooting)] = CSimMemory(4096);
    m[size_t(ESimMemory::Status)] = CSimMemory(6);
    // Status starts with 75 and 2 in its first two bytes.
    m[size_t(ESimMemory::Status)].Assign({75, 2, 0, 0, 0, 0});
    return spec;
}

// The mousepad and the headset: light pages only.
SSimFirmwareFacts MakeLightPageDevice(ESimKind kind, uint16_t productId, uint16_t lights)
{
    SSimFirmwareFacts spec;
    spec.kind = kind;
    spec.keyCount = 0;
    spec.lightCount = lights;
    // Seven codes: this kind gets no key-table, macro, custom-lighting, LED-index or screen
    // commands.
    spec.commands = {0x01, 0x02, 0x03, 0x05, 0x06, 0x12, 0x1A};
    auto& m = spec.memories;
    // Zero keys and zero macro units.
    m[size_t(ESimMemory::DeviceInfo)] = MakeInfo(productId, 0, 0);
    // Four 64-byte pages, each with mode 0 and the same colour.
    std::vector<uint8_t> params(kSimLightPageSize * kSimLightPages, 0);
    for (size_t p = 0; p < kSimLightPages; ++p)
        PutLightRecord(params, kSimLightPageSize * p, 0, 0x00, 0x80, 0xFF);
    m[size_t(ESimMemory::Parameters)] = CSimMemory(params.size());
    m[size_t(ESimMemory::Parameters)].Assign(params);
    m[size_t(ESimMemory::StreamFrame)] = CSimMemory(512);
    m[size_t(ESimMemory::Status)] = CSimMemory(6);
    m[size_t(ESimMemory::Status)].Assign({100, 0, 0, 0, 0, 0});
    // Only the headset gets light registers: two targets of six 16-byte registers, 192 bytes, the
    // layout HandleLightReport and HeadsetSlotColour index into.
    if (kind == ESimKind::Headset)
        m[size_t(ESimMemory::LightRegisters)] = CSimMemory(2 * 6 * 16);
    return spec;
}

}  // namespace

const std::vector<SSimKeyboardKey>& SimKeyboardKeys()
{
    // Built once on the first call; initialising a function-local static is thread safe in C++.
    static const std::vector<SSimKeyboardKey> keys = BuildKeyboardKeys();
    return keys;
}

const std::vector<std::array<uint8_t, 3>>& SimMouseSlots()
{
    // The eleven factory buttons, not in button order, then spare slots.
    static const std::vector<std::array<uint8_t, 3>> slots = {
        {0x10, 1, 0},    {0x10, 2, 0},    {0x10, 4, 0},   {0x10, 8, 0},  {0x10, 16, 0}, {0x13, 3, 0},
        {0x13, 1, 0},    {0x13, 2, 0},    {0x14, 120, 2}, {0x16, 144, 1}, {0xA0, 27, 0}, {0, 0, 0},
        {0, 0, 0},       {0, 0, 0},       {0, 0, 0},      {0, 0, 0},
    };
    return slots;
}

SSimFirmwareFacts MakeSimFirmwareFacts(ESimKind kind)
{
    switch (kind) {
    case ESimKind::Keyboard: return MakeKeyboard();
    case ESimKind::Mouse: return MakeMouse();
    case ESimKind::MousePad: return MakeLightPageDevice(kind, 0x1004, 15);
    case ESimKind::Headset: return MakeLightPageDevice(kind, 0x1630, 13);
    }
    // A value outside the four enumerators falls back to the keyboard.
    return MakeKeyboard();
}
