#pragma once
// Shared vocabulary of the device simulator: what kind of device, which way
// a report reached it, which of its memories, and the faults it can play.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

enum class ESimKind : uint8_t { Keyboard, Mouse, MousePad, Headset };

// How a host report reached the firmware: straight over the cable, or through
// the 2.4 GHz receiver (which answers by itself while the device is off).
enum class ESimRoute : uint8_t { Cable, Receiver };

enum class ESimMemory : uint8_t {
    DeviceInfo,      // 34-byte information block (command 0x03)
    Parameters,      // slots or pages of stored settings (0x05 / 0x06)
    KeyTable,        // 3 bytes per key (0x07 / 0x09)
    LedIndex,        // 1 byte per key (0x1B)
    CustomLighting,  // per-key colours, 512 bytes per page (0x0B)
    StreamFrame,     // the last streamed frame (0x12)
    Macros,          // macro image (0x15), capacity from the information block
    Shooting,        // shooting image (0x17)
    Status,          // 6-byte status block (0x1A)
    Screen,          // colour screen frames, 24-bit offsets (0x21)
    LightRegisters,  // the headset's light output reports: 2 targets x 6 registers x 16
    Count
};
constexpr size_t kSimMemoryCount = static_cast<size_t>(ESimMemory::Count);

// Status block bytes.
enum : uint8_t {
    kSimStatusBattery = 0,
    kSimStatusCharge = 1,
    kSimStatusWireless = 3,
    kSimStatusByte4 = 4,
    kSimStatusPhoneType = 5,
};

enum class ESimFault : uint8_t {
    None,
    Delay,      // the reply comes delayMs late
    NoReply,    // the report is taken but never answered
    WrongCode,  // the reply carries another command code (optionally followed by the right one)
    Refuse,     // the reply carries status 0xFF or 0xFE and nothing is stored
    Vanish,     // the device disappears on this report; it is not answered
};

struct SSimFault {
    ESimFault kind = ESimFault::None;
    uint32_t atReport = 1;         // the n-th counted command report after arming, from 1
    uint32_t reports = 1;          // how many counted reports in a row; 0 = all from then on
    uint8_t onlyCommand = 0;       // count only reports with this code (0 = every code)
    uint32_t delayMs = 0;          // Delay
    uint8_t status = 0xFF;         // Refuse
    bool thenRightReply = false;   // WrongCode: the right reply follows the wrong one
};

// One USB report each way per exchange; the receiver adds its own latency.
struct SSimTiming {
    bool realistic = false;
    uint32_t frameMs = 1;
    uint32_t receiverExtraMs = 4;
};

using SimReport = std::array<uint8_t, 64>;

// What the firmware does with one host report. The transport carries it out.
struct SSimResponse {
    std::vector<SimReport> replies;  // input reports on the command collection, in order
    uint32_t writeMs = 0;            // how long the host's write takes
    uint32_t replyDelayMs = 0;       // from the write's end to the first reply
    bool vanish = false;             // the device is gone: unplug it, answer nothing
    bool persist = false;            // a configuration exchange ended with stored changes
};

const char* SimKindName(ESimKind kind);
const char* SimMemoryName(ESimMemory memory);
