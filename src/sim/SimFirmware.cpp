/*
 * Simulates one device's firmware. OnOutputReport takes each host output report under one mutex,
 * logs it and applies any armed fault. It then hands command reports to Execute, which does the
 * route checks and whole-device commands and passes memory commands on to Chunked. Writes other
 * than stream frames set a dirty flag; command 0x02 reports that flag as persist and TakeDirty
 * clears it. The memories start as a copy of the kind's factory facts, and RestoreFactory copies
 * them back. Every public accessor takes the same mutex, so tests can read or preset memory while
 * I/O threads deliver reports.
 */
#include "sim/SimFirmware.h"

#include "sim/SimProtocol.h"

#include <algorithm>

// A value outside the four enumerators falls past the switch and gets "?".
const char* SimKindName(ESimKind kind)
{
    switch (kind) {
    case ESimKind::Keyboard: return "keyboard";
    case ESimKind::Mouse: return "mouse";
    case ESimKind::MousePad: return "mousepad";
    case ESimKind::Headset: return "headset";
    }
    return "?";
}

const char* SimMemoryName(ESimMemory memory)
{
    // One name per ESimMemory value in enum order; an index at or past kSimMemoryCount gives "?".
    static const char* const names[kSimMemoryCount] = {
        "DeviceInfo", "Parameters", "KeyTable", "LedIndex", "CustomLighting", "StreamFrame",
        "Macros",     "Shooting",   "Status",   "Screen",   "LightRegisters"};
    const size_t i = static_cast<size_t>(memory);
    return i < kSimMemoryCount ? names[i] : "?";
}

CSimFirmware::CSimFirmware(ESimKind kind) : CSimFirmware(MakeSimFirmwareFacts(kind)) {}

// m_memories is initialised from m_spec.memories, which works because m_spec is declared before
// m_memories; the factory copy in m_spec stays untouched for RestoreFactory.
CSimFirmware::CSimFirmware(SSimFirmwareFacts spec) : m_spec(std::move(spec)), m_memories(m_spec.memories) {}

bool CSimFirmware::Accepts(uint8_t code) const
{
    // Linear search over the kind's accepted command codes.
    return std::find(m_spec.commands.begin(), m_spec.commands.end(), code) != m_spec.commands.end();
}

// Counts only reports whose code matches the armed fault, or any code when onlyCommand is 0. The
// fault fires from the atReport-th such report for the next reports reports, or forever when
// reports is 0. Example: atReport 3, reports 2 fires on counts 3 and 4 but not on 1, 2 or 5.
// Called with m_mutex held.
const SSimFault* CSimFirmware::FaultFor(uint8_t code)
{
    if (m_fault.kind == ESimFault::None)
        return nullptr;
    if (m_fault.onlyCommand != 0 && m_fault.onlyCommand != code)
        return nullptr;
    ++m_faultCounter;
    if (m_faultCounter < m_fault.atReport)
        return nullptr;
    if (m_fault.reports != 0 && m_faultCounter >= m_fault.atReport + m_fault.reports)
        return nullptr;
    return &m_fault;
}

SSimResponse CSimFirmware::OnOutputReport(const uint8_t* data, size_t length, ESimRoute route)
{
    SSimResponse response;
    {
        std::lock_guard lock(m_mutex);
        // A null or empty report gets an empty response: no reply, no timing, not logged and not
        // counted.
        if (!data || length == 0)
            return response;
        // Realistic timing: the write takes one frame and the reply comes one frame later, plus
        // the receiver's extra delay when routed through it.
        if (m_timing.realistic) {
            const uint32_t extra = route == ESimRoute::Receiver ? m_timing.receiverExtraMs : 0;
            response.writeMs = m_timing.frameMs;
            response.replyDelayMs = m_timing.frameMs + extra;
        }
        // Light reports are handled only for the headset; the same report id from any other kind
        // falls through to the id check below and is counted as ignored.
        if (data[0] == kSimHeadsetLightReportId && m_spec.kind == ESimKind::Headset) {
            HandleLightReport(data, length);
            return response;
        }
        if (data[0] != kSimCommandReportId) {
            ++m_ignored;
            return response;
        }
        const SimReport request = SimReportFrom(data, length);
        // Logged and counted before any fault is applied, so a report that a fault swallows still
        // shows in Log and CommandCount.
        m_log.push_back({route, request});
        // The log keeps at most kLogLimit entries by dropping the oldest.
        if (m_log.size() > kLogLimit)
            m_log.pop_front();
        ++m_commandCounts[request[3]];

        SSimFault fault;
        if (const SSimFault* f = FaultFor(request[3]))
            fault = *f;
        // Vanish and NoReply return before Execute, so memory is left untouched. Refuse answers
        // with the armed status without executing. Delay adds to the reply delay and then executes
        // normally.
        switch (fault.kind) {
        case ESimFault::Vanish:
            response.vanish = true;
            return response;
        case ESimFault::NoReply:
            return response;
        case ESimFault::Refuse:
            ++m_refused;
            response.replies.push_back(MakeSimReply(request, fault.status));
            return response;
        case ESimFault::Delay:
            response.replyDelayMs += fault.delayMs;
            break;
        default:
            break;
        }

        bool persist = false;
        const SimReport reply = Execute(request, route, persist);
        // Refusals that Execute produces are counted here, in addition to those from a Refuse
        // fault.
        if (reply[7] == kSimStatusRefused || reply[7] == kSimStatusRefusedBusy)
            ++m_refused;
        // WrongCode sends a reply whose command byte is 0x7F, or 0x7E when the request itself was
        // 0x7F, so the code never matches the request; with thenRightReply the correct reply
        // follows in the same response.
        if (fault.kind == ESimFault::WrongCode) {
            SimReport wrong = reply;
            wrong[3] = request[3] == 0x7F ? 0x7E : 0x7F;
            SimSetChecksum(wrong);
            response.replies.push_back(wrong);
            if (fault.thenRightReply)
                response.replies.push_back(reply);
        } else {
            response.replies.push_back(reply);
        }
        // persist is set only by command 0x02, from the dirty flag.
        response.persist = persist;
    }
    return response;
}

SimReport CSimFirmware::Execute(const SimReport& request, ESimRoute route, bool& persist)
{
    const uint8_t code = request[3];
    // The checksum is checked before routing and code checks, so a bad checksum is refused and
    // counted on every route.
    if (!SimChecksumValid(request)) {
        ++m_badChecksums;
        return MakeSimReply(request, kSimStatusRefused);
    }
    if (route == ESimRoute::Receiver) {
        // Powered off: the reply copies nothing from the request; only the report id and the
        // link-query code are set, and the status byte stays zero.
        if (!m_poweredOn) {
            // The receiver answers for a device it cannot reach.
            SimReport unlinked{};
            unlinked[0] = kSimCommandReportId;
            unlinked[3] = kSimLinkQuery;
            SimSetChecksum(unlinked);
            return unlinked;
        }
        // A link query through a powered receiver answers OK with 0xFF in the first data byte.
        if (code == kSimLinkQuery) {
            SimReport linked = MakeSimReply(request, kSimStatusOk);
            linked[kSimDataOffset] = 0xFF;
            SimSetChecksum(linked);
            return linked;
        }
        // The radio link carries 24 data bytes per report; the shooting
        // data has its own 56-byte path.
        if (code != 0x17 && code != 0x1A && request[4] > kSimReceiverChunk && Accepts(code))
            return MakeSimReply(request, kSimStatusRefused);
    }
    // Unaccepted codes are refused on both routes. On the receiver route a code gets here only if
    // its length fits kSimReceiverChunk or it is 0x17 or 0x1A.
    if (!Accepts(code))
        return MakeSimReply(request, kSimStatusRefused);

    switch (code) {
    case 0x01:
        return MakeSimReply(request, kSimStatusOk);
    case 0x02:
        // 0x02 reports the dirty flag as persist but does not clear it; only TakeDirty clears it.
        persist = m_dirty;
        return MakeSimReply(request, kSimStatusOk);
    case 0x1C:
        // Host lighting stays on until a power-off, ResetHostLighting or RestoreFactory.
        m_hostLighting = true;
        return MakeSimReply(request, kSimStatusOk);
    case 0x1A: {
        const size_t length = request[4];
        const size_t address = SimGet16(&request[5]);
        // 0x1A reads a copy of the status memory whose wireless byte is 1 on the receiver route
        // and 0 by cable, so the stored status never changes.
        std::vector<uint8_t> status = Mem(ESimMemory::Status).Bytes();
        if (status.size() > kSimStatusWireless)
            status[kSimStatusWireless] = route == ESimRoute::Receiver ? 1 : 0;
        // Checked without unsigned underflow: an address past the end is refused before size minus
        // address is taken. Example: with six status bytes, address 4 and length 3 give 3 > 2, so
        // the request is refused.
        if (length > kSimMaxChunk || address > status.size() || length > status.size() - address)
            return MakeSimReply(request, kSimStatusRefused);
        SimReport reply = MakeSimReply(request, kSimStatusOk);
        std::copy_n(status.begin() + address, length, reply.begin() + kSimDataOffset);
        SimSetChecksum(reply);
        return reply;
    }
    default:
        return Chunked(request, route);
    }
}

// Maps the command code to a memory and a direction, checks that the chunk fits, then copies
// between the report's data bytes and that memory. Read codes return the bytes in the reply; write
// codes store them and answer OK.
SimReport CSimFirmware::Chunked(const SimReport& request, ESimRoute)
{
    const uint8_t code = request[3];
    const size_t length = request[4];
    size_t offset = SimGet16(&request[5]);
    // Chunks longer than kSimMaxChunk are refused before any memory is chosen.
    if (length > kSimMaxChunk)
        return MakeSimReply(request, kSimStatusRefused);

    ESimMemory memory;
    bool write = true;
    size_t limit = SIZE_MAX;
    switch (code) {
    case 0x03: memory = ESimMemory::DeviceInfo; write = false; break;
    case 0x05: memory = ESimMemory::Parameters; write = false; break;
    case 0x06: memory = ESimMemory::Parameters; break;
    case 0x07: memory = ESimMemory::KeyTable; write = false; break;
    case 0x09: memory = ESimMemory::KeyTable; break;
    case 0x0B: memory = ESimMemory::CustomLighting; break;
    case 0x12: memory = ESimMemory::StreamFrame; break;
    // Macro chunks are also held to MacroCapacity, which is information byte 6 times 128.
    case 0x15: memory = ESimMemory::Macros; limit = MacroCapacity(); break;
    case 0x17: memory = ESimMemory::Shooting; break;
    case 0x1B: memory = ESimMemory::LedIndex; write = false; break;
    // The screen memory is eight frames of 160 x 96 x 2 bytes, 245760 bytes in all, more than a
    // 16-bit offset can reach, so 0x21 takes a 24-bit offset.
    case 0x21: memory = ESimMemory::Screen; offset = SimGet24(&request[5]); break;
    default: return MakeSimReply(request, kSimStatusRefused);
    }
    CSimMemory& mem = Mem(memory);
    // Contains checks the range against the memory size; limit is the macro capacity for 0x15 and
    // SIZE_MAX for every other code.
    if (!mem.Contains(offset, length) || offset + length > limit)
        return MakeSimReply(request, kSimStatusRefused);

    SimReport reply = MakeSimReply(request, kSimStatusOk);
    if (!write) {
        mem.Read(offset, &reply[kSimDataOffset], length);
        SimSetChecksum(reply);
        return reply;
    }
    if (code == 0x21 && offset == 0) {
        // A new upload: the keyboard clears its frame memory first.
        mem.Fill(0);
        m_screenBytes = 0;
    }
    mem.Write(offset, &request[kSimDataOffset], length);
    // Stream frames (0x12) never set the dirty flag; a chunk at offset 0 starts a new frame and is
    // counted. Every other write marks the memories dirty.
    switch (code) {
    case 0x12:
        if (offset == 0)
            ++m_streamFrames;
        break;
    case 0x21:
        // m_screenBytes is the furthest end written since the upload began at offset 0. Example:
        // chunks of 1024 bytes at offsets 0 and 1024 give 2048.
        m_screenBytes = std::max<uint32_t>(m_screenBytes, static_cast<uint32_t>(offset + length));
        m_dirty = true;
        break;
    default:
        m_dirty = true;
        break;
    }
    return reply;
}

// Every report is counted, even one that is too short or has an unknown target. Byte 1 selects
// target 0 or 1, byte 2 minus 0xAA selects register 0..5, and up to 13 bytes from byte 4 on are
// stored at target*96 + reg*16. Example: 0x44 and 0xAC write register 2 of target 1 at offset 128.
void CSimFirmware::HandleLightReport(const uint8_t* data, size_t length)
{
    ++m_lightReports;
    if (length < 4)
        return;
    const int target = data[1] == 0x22 ? 0 : data[1] == 0x44 ? 1 : -1;
    const int reg = data[2] - 0xAA;
    if (target < 0 || reg < 0 || reg > 5)
        return;
    const size_t count = std::min<size_t>(length - 4, 13);
    Mem(ESimMemory::LightRegisters).Write(static_cast<size_t>(target * 96 + reg * 16), data + 4, count);
}

std::array<uint8_t, 3> CSimFirmware::HeadsetSlotColour(int target, int slot) const
{
    std::lock_guard lock(m_mutex);
    std::array<uint8_t, 3> rgb{};
    if (target < 0 || target > 1 || slot < 0 || slot > 12)
        return rgb;
    for (int c = 0; c < 3; ++c) {
        const int reg = slot < 7 ? c : 3 + c;
        const int index = slot < 7 ? slot : slot - 7;
        rgb[c] = Mem(ESimMemory::LightRegisters).At(static_cast<size_t>(target * 96 + reg * 16 + index));
    }
    return rgb;
}

std::vector<uint8_t> CSimFirmware::ReadMemory(ESimMemory memory, size_t offset, size_t length) const
{
    std::lock_guard lock(m_mutex);
    return Mem(memory).Bytes(offset, length);
}

bool CSimFirmware::PresetMemory(ESimMemory memory, size_t offset, const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(m_mutex);
    // Returns Write's result; unlike a host write it leaves the dirty flag alone.
    return Mem(memory).Write(offset, bytes.data(), bytes.size());
}

size_t CSimFirmware::MemorySize(ESimMemory memory) const
{
    std::lock_guard lock(m_mutex);
    return Mem(memory).Size();
}

void CSimFirmware::RestoreFactory()
{
    std::lock_guard lock(m_mutex);
    // Copies back every factory memory and sets dirty so the stored state is rewritten; the log,
    // counters, fault, timing and power state are left as they are.
    m_memories = m_spec.memories;
    m_hostLighting = false;
    m_dirty = true;
}

size_t CSimFirmware::MacroCapacity() const
{
    // Takes no lock of its own; Chunked calls it with m_mutex held. It reads the live information
    // memory, so presetting byte 6 changes the limit. The keyboard's factory 32 gives 4096 bytes
    // and the mouse's 16 gives 2048.
    return static_cast<size_t>(m_memories[static_cast<size_t>(ESimMemory::DeviceInfo)].At(6)) * 128;
}

void CSimFirmware::SetPoweredOn(bool on)
{
    std::lock_guard lock(m_mutex);
    // Only a change from on to off drops host lighting; powering on again leaves it off until the
    // host sends 0x1C.
    if (m_poweredOn && !on)
        m_hostLighting = false;
    m_poweredOn = on;
}

bool CSimFirmware::IsPoweredOn() const
{
    std::lock_guard lock(m_mutex);
    return m_poweredOn;
}

void CSimFirmware::SetBattery(uint8_t percent)
{
    std::lock_guard lock(m_mutex);
    // Values above 100 are stored as 100.
    const uint8_t v = std::min<uint8_t>(percent, 100);
    Mem(ESimMemory::Status).Write(kSimStatusBattery, &v, 1);
}

void CSimFirmware::SetChargeState(uint8_t state)
{
    std::lock_guard lock(m_mutex);
    Mem(ESimMemory::Status).Write(kSimStatusCharge, &state, 1);
}

void CSimFirmware::SetPhoneType(uint8_t type)
{
    std::lock_guard lock(m_mutex);
    Mem(ESimMemory::Status).Write(kSimStatusPhoneType, &type, 1);
}

bool CSimFirmware::HostLighting() const
{
    std::lock_guard lock(m_mutex);
    return m_hostLighting;
}

void CSimFirmware::ResetHostLighting()
{
    std::lock_guard lock(m_mutex);
    m_hostLighting = false;
}

void CSimFirmware::ArmFault(const SSimFault& fault)
{
    std::lock_guard lock(m_mutex);
    // Re-arming restarts the count, so atReport counts from the next matching report.
    m_fault = fault;
    m_faultCounter = 0;
}

void CSimFirmware::SetTiming(const SSimTiming& timing)
{
    std::lock_guard lock(m_mutex);
    m_timing = timing;
}

SSimTiming CSimFirmware::Timing() const
{
    std::lock_guard lock(m_mutex);
    return m_timing;
}

std::vector<SSimLogEntry> CSimFirmware::Log() const
{
    std::lock_guard lock(m_mutex);
    return {m_log.begin(), m_log.end()};
}

void CSimFirmware::ClearLog()
{
    std::lock_guard lock(m_mutex);
    m_log.clear();
    // Command counts are cleared with the log; the other counters keep running.
    m_commandCounts.fill(0);
}

uint32_t CSimFirmware::CommandCount(uint8_t code) const
{
    std::lock_guard lock(m_mutex);
    return m_commandCounts[code];
}

uint32_t CSimFirmware::BadChecksumCount() const
{
    std::lock_guard lock(m_mutex);
    return m_badChecksums;
}

uint32_t CSimFirmware::RefusedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

uint32_t CSimFirmware::IgnoredReportCount() const
{
    std::lock_guard lock(m_mutex);
    return m_ignored;
}

uint32_t CSimFirmware::StreamFrameCount() const
{
    std::lock_guard lock(m_mutex);
    return m_streamFrames;
}

uint32_t CSimFirmware::LightReportCount() const
{
    std::lock_guard lock(m_mutex);
    return m_lightReports;
}

uint32_t CSimFirmware::ScreenBytesWritten() const
{
    std::lock_guard lock(m_mutex);
    return m_screenBytes;
}

bool CSimFirmware::TakeDirty()
{
    std::lock_guard lock(m_mutex);
    // Read and clear happen in one locked step, so a change made between them is not lost.
    const bool dirty = m_dirty;
    m_dirty = false;
    return dirty;
}
