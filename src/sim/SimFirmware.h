#pragma once
// The firmware model of one simulated device: takes the host's output
// reports, answers them as the device would, and keeps the device's memories.
// Thread safe: the transport calls it from the host's I/O threads while a
// test reads or presets memories.
#include "sim/SimFirmwareFacts.h"
#include "sim/SimTypes.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

struct SSimLogEntry {
    ESimRoute route;
    SimReport request;
};

class CSimFirmware {
public:
    explicit CSimFirmware(ESimKind kind);
    explicit CSimFirmware(SSimFirmwareFacts spec);

    ESimKind Kind() const { return m_spec.kind; }
    uint16_t KeyCount() const { return m_spec.keyCount; }
    uint16_t LightCount() const { return m_spec.lightCount; }
    bool Accepts(uint8_t code) const;

    // One output report from the host (report id in byte 0). Command reports
    // (id 4) get replies; the headset's light reports (id 0xFF) get none.
    SSimResponse OnOutputReport(const uint8_t* data, size_t length, ESimRoute route);

    // Memories, for tests and the demo's state file.
    std::vector<uint8_t> ReadMemory(ESimMemory memory, size_t offset = 0, size_t length = SIZE_MAX) const;
    bool PresetMemory(ESimMemory memory, size_t offset, const std::vector<uint8_t>& bytes);
    size_t MemorySize(ESimMemory memory) const;
    void RestoreFactory();
    // Capacity of the macro memory: information byte 6 x 128.
    size_t MacroCapacity() const;
    // The headset's colour of LED slot 0..12 for target 0 (0x22) or 1 (0x44).
    std::array<uint8_t, 3> HeadsetSlotColour(int target, int slot) const;

    // Device state.
    void SetPoweredOn(bool on);  // off: the receiver cannot reach it
    bool IsPoweredOn() const;
    void SetBattery(uint8_t percent);
    void SetChargeState(uint8_t state);  // 0 powered, 1 charging, 2 on battery
    void SetPhoneType(uint8_t type);
    bool HostLighting() const;
    void ResetHostLighting();  // the device was power-cycled

    // Faults and timing.
    void ArmFault(const SSimFault& fault);
    void ClearFault() { ArmFault({}); }
    void SetTiming(const SSimTiming& timing);
    SSimTiming Timing() const;

    // What the host did.
    std::vector<SSimLogEntry> Log() const;  // the last kLogLimit command reports
    void ClearLog();
    uint32_t CommandCount(uint8_t code) const;
    uint32_t BadChecksumCount() const;
    uint32_t RefusedCount() const;      // replies with 0xFF or 0xFE
    uint32_t IgnoredReportCount() const;  // reports with an unknown report id
    uint32_t StreamFrameCount() const;  // 0x12 reports at offset 0
    uint32_t LightReportCount() const;  // headset light output reports
    uint32_t ScreenBytesWritten() const;  // end of the furthest 0x21 chunk of the last upload

    // Stored memories changed since the last call (the demo's state file).
    bool TakeDirty();

    static constexpr size_t kLogLimit = 8192;

private:
    SimReport Execute(const SimReport& request, ESimRoute route, bool& persist);
    SimReport Chunked(const SimReport& request, ESimRoute route);
    void HandleLightReport(const uint8_t* data, size_t length);
    const SSimFault* FaultFor(uint8_t code);
    CSimMemory& Mem(ESimMemory m) { return m_memories[static_cast<size_t>(m)]; }
    const CSimMemory& Mem(ESimMemory m) const { return m_memories[static_cast<size_t>(m)]; }

    const SSimFirmwareFacts m_spec;
    mutable std::mutex m_mutex;
    std::array<CSimMemory, kSimMemoryCount> m_memories;
    bool m_poweredOn = true;
    bool m_hostLighting = false;
    bool m_dirty = false;
    SSimFault m_fault;
    uint32_t m_faultCounter = 0;
    SSimTiming m_timing;
    std::deque<SSimLogEntry> m_log;
    std::array<uint32_t, 256> m_commandCounts{};
    uint32_t m_badChecksums = 0;
    uint32_t m_refused = 0;
    uint32_t m_ignored = 0;
    uint32_t m_streamFrames = 0;
    uint32_t m_lightReports = 0;
    uint32_t m_screenBytes = 0;
};
