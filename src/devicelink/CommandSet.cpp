// The vendor command set: how each command's data travels (chunking, offset
// encoding, locks, reply checks). What the bytes mean is the device objects'.
#include "devicelink/CommandChannel.h"

#include "platform/DebugTrace.h"

#include <cstring>

namespace {

// Byte 7 of a reply carries the device's verdict: 0xFF and 0xFE map to the two refusal codes, and
// any other value is success.
int ReplyStatus(const uint8_t* reply)
{
    if (reply[7] == 0xFF)
        return CCommandChannel::kStatusRefused;
    if (reply[7] == 0xFE)
        return CCommandChannel::kStatusRefusedBusy;
    return CCommandChannel::kStatusSuccess;
}

} // namespace

// None yields nullptr, so Transfer exchanges without a command-level lock.
std::mutex* CCommandChannel::LockFor(ELock lock)
{
    switch (lock) {
    case ELock::Command: return &m_commandLock;
    case ELock::Stream: return &m_streamLock;
    case ELock::None: break;
    }
    return nullptr;
}

// A report with no payload: a zeroed request with only the id, command byte and checksum, one
// exchange under the command lock, and a successful exchange then judged by the reply's status
// byte.
int CCommandChannel::SingleReport(uint8_t code, uint8_t* reply)
{
    uint8_t request[kReportSize] = {};
    request[0] = kReportId;
    request[3] = code;
    PutChecksum(request);
    int r;
    {
        std::lock_guard lock(m_commandLock);
        r = Transceive(request, kReportSize, reply, kReportSize, nullptr);
    }
    return r == kStatusSuccess ? ReplyStatus(reply) : r;
}

int CCommandChannel::BeginConfig()
{
    uint8_t reply[kReportSize] = {};
    return SingleReport(0x01, reply);
}

int CCommandChannel::EndConfig()
{
    // The pause comes before the command lock is taken, so it does not hold up other threads'
    // commands.
    Sleep(10);
    uint8_t reply[kReportSize] = {};
    return SingleReport(0x02, reply);
}

int CCommandChannel::EnterHostLighting()
{
    uint8_t reply[kReportSize] = {};
    return SingleReport(0x1C, reply);
}

int CCommandChannel::ReadBlock(uint8_t* destination, uint32_t length, uint16_t address)
{
    // One reply carries 56 data bytes; a longer read would copy past it.
    if (!destination || length > kReportSize - 8)
        return kStatusFailed;
    uint8_t request[kReportSize] = {};
    uint8_t reply[kReportSize] = {};
    request[0] = kReportId;
    request[3] = 0x1A;
    // Length goes in byte 4 and the 16-bit address little-endian in bytes 5-6, the same layout
    // Transfer uses.
    request[4] = static_cast<uint8_t>(length);
    request[5] = static_cast<uint8_t>(address & 0xFF);
    request[6] = static_cast<uint8_t>(address >> 8);
    PutChecksum(request);
    int r;
    {
        std::lock_guard lock(m_commandLock);
        r = Transceive(request, kReportSize, reply, kReportSize, nullptr);
    }
    if (r != kStatusSuccess)
        return r;
    if (const int s = ReplyStatus(reply); s != kStatusSuccess)
        return s;
    std::memcpy(destination, reply + 8, length);
    return kStatusSuccess;
}

bool CCommandChannel::QueryReceiverLink()
{
    // A wired connection has no link to lose, so it reports linked without sending anything.
    if (!m_receiverMode)
        return true;
    uint8_t reply[kReportSize] = {};
    uint8_t request[kReportSize] = {};
    request[0] = kReportId;
    request[3] = 0xAA;
    PutChecksum(request);
    int r;
    {
        std::lock_guard lock(m_commandLock);
        r = Transceive(request, kReportSize, reply, kReportSize, nullptr);
    }
    // Linked only when the exchange succeeded, byte 8 is 0xFF and the status byte is not one of
    // the two refusals.
    return r == kStatusSuccess && reply[8] == 0xFF && reply[7] != 0xFF && reply[7] != 0xFE;
}

int CCommandChannel::Transfer(const STransfer& t)
{
    // An empty transfer succeeds without sending anything, even with null pointers.
    if (t.total == 0)
        return kStatusSuccess;
    if ((!t.destination && !t.source) || t.chunk == 0)
        return kStatusFailed;
    // An offset the report cannot carry would silently wrap onto other data.
    const uint64_t lastStart = static_cast<uint64_t>((t.total - 1) / t.chunk) * t.chunk;
    const uint64_t limit = t.offset == EOffset::Bits16 ? 0xFFFFu : 0xFFFFFFu;
    if (t.base + lastStart > limit)
        return kStatusBadPage;

    // Zeroed once: the last, shorter report of a write carries on the bytes of
    // the one before it after its data, as the devices have always seen it.
    uint8_t request[kReportSize] = {};
    // Left uninitialised here because it is cleared before each exchange, so a failed read leaves
    // zeros.
    uint8_t reply[kReportSize];
    request[0] = kReportId;
    request[3] = t.code;
    // Each report carries its byte count in byte 4 and the wire offset in bytes 5-6, plus byte 7
    // for 24-bit offsets; for a write, data starts at byte 8.
    for (uint32_t offset = 0; offset < t.total; offset += t.chunk) {
        const uint32_t count = std::min<uint32_t>(t.chunk, t.total - offset);
        const uint32_t wire = t.base + offset;
        request[4] = static_cast<uint8_t>(count);
        request[5] = static_cast<uint8_t>(wire & 0xFF);
        request[6] = static_cast<uint8_t>((wire >> 8) & 0xFF);
        request[7] = t.offset == EOffset::Bits24 ? static_cast<uint8_t>((wire >> 16) & 0xFF) : 0;
        if (t.source)
            std::memcpy(request + 8, t.source + offset, count);
        PutChecksum(request);

        // proceed is asked after the report is built but before it is sent; a false answer returns
        // failure, with earlier reports already delivered.
        if (t.control && t.control->proceed && *t.control->proceed && !(*t.control->proceed)())
            return kStatusFailed;  // what the rest would show is no longer wanted
        // While another exchange is in progress, a streamed report is skipped rather than waited
        // for, so lighting frames do not queue behind commands.
        if (t.stream && IsBusy()) {
            DebugTrace(std::string_view("放弃灯光数据"));
            if (t.control)
                ++t.control->dropped;
            continue;  // dropped, and counted as sent
        }
        std::memset(reply, 0, sizeof reply);
        int r;
        // The chosen lock is held for this one report only, so other threads' commands can
        // interleave between reports.
        if (std::mutex* m = LockFor(t.lock)) {
            std::lock_guard lock(*m);
            r = t.stream ? TransceiveQuiet(request, kReportSize, reply, kReportSize, nullptr)
                         : Transceive(request, kReportSize, reply, kReportSize, nullptr);
        } else {
            r = Transceive(request, kReportSize, reply, kReportSize, nullptr);
        }
        if (r != kStatusSuccess)
            return r;
        if (const int s = ReplyStatus(reply); s != kStatusSuccess)
            return s;
        // Reads copy the reply's bytes from 8 onward to the matching offset in the destination.
        if (t.destination)
            std::memcpy(t.destination + offset, reply + 8, count);
        // progress receives the bytes sent so far and the total, e.g. 24 of 100 after the first
        // report in receiver mode.
        if (t.progress)
            (*t.progress)(offset + count, t.total);
        // The 500 ms pause follows the first report only.
        if (t.screenPause && offset == 0)
            Sleep(500);
    }
    return kStatusSuccess;
}

int CCommandChannel::ReadDeviceInfo(uint8_t* destination)
{
    if (!destination)
        return kStatusFailed;
    // Gathered locally so the caller's buffer is written only once all 34 bytes have arrived.
    uint8_t gathered[kDeviceInfoSize] = {};
    STransfer t;
    t.code = 0x03;
    t.destination = gathered;
    t.total = kDeviceInfoSize;
    t.chunk = m_chunkSize;
    const int r = Transfer(t);
    if (r == kStatusSuccess)
        std::memcpy(destination, gathered, kDeviceInfoSize);
    return r;
}

int CCommandChannel::ReadParameters(uint8_t* destination, uint32_t length, uint32_t base)
{
    STransfer t;
    t.code = 0x05;
    t.destination = destination;
    t.total = length;
    t.base = base;
    t.chunk = m_chunkSize;
    return Transfer(t);
}

int CCommandChannel::WriteParameters(const uint8_t* data, uint32_t length, uint32_t base)
{
    STransfer t;
    t.code = 0x06;
    t.source = data;
    t.total = length;
    t.base = base;
    t.chunk = m_chunkSize;
    return Transfer(t);
}

int CCommandChannel::ReadKeyTable(uint8_t* destination)
{
    STransfer t;
    t.code = 0x07;
    t.destination = destination;
    // The key table size is whatever SetTransferLength last stored, 512 by default.
    t.total = m_transferLength;
    t.chunk = m_chunkSize;
    return Transfer(t);
}

int CCommandChannel::WriteKeyTable(const uint8_t* data, uint32_t page)
{
    if (page != 0)
        return kStatusBadPage;
    STransfer t;
    t.code = 0x09;
    t.source = data;
    t.total = m_transferLength;
    // Only page 0 gets this far, so the base is always 0.
    t.base = page * 512;
    t.chunk = m_chunkSize;
    return Transfer(t);
}

int CCommandChannel::WriteCustomLighting(const uint8_t* data, uint32_t length, uint32_t page, uint32_t pageSize)
{
    // Computed in 64 bits so page * pageSize cannot wrap before the 16-bit check.
    const uint64_t base = static_cast<uint64_t>(page) * pageSize;
    if (base > 0xFFFF)
        return kStatusBadPage;
    STransfer t;
    t.code = 0x0B;
    t.source = data;
    t.total = length;
    t.base = static_cast<uint32_t>(base);
    t.chunk = m_chunkSize;
    t.lock = ELock::Stream;
    return Transfer(t);
}

int CCommandChannel::StreamLighting(const uint8_t* data, uint32_t length, SStreamControl* control)
{
    STransfer t;
    t.control = control;
    t.code = 0x12;
    t.source = data;
    t.total = length;
    t.chunk = m_chunkSize;
    t.lock = ELock::Stream;
    t.stream = true;
    return Transfer(t);
}

int CCommandChannel::WriteMacroData(const uint8_t* data, uint32_t length)
{
    STransfer t;
    t.code = 0x15;
    t.source = data;
    t.total = length;
    t.chunk = m_chunkSize;
    return Transfer(t);
}

int CCommandChannel::WriteShootData(const uint8_t* data, uint32_t length)
{
    STransfer t;
    t.code = 0x17;
    t.source = data;
    t.total = length;
    // Fixed 56-byte chunks whatever the mode, with neither the command nor the stream lock taken.
    t.chunk = 56;
    t.lock = ELock::None;
    return Transfer(t);
}

int CCommandChannel::ReadKeyLightTable(uint8_t* destination)
{
    STransfer t;
    t.code = 0x1B;
    t.destination = destination;
    // One third of the transfer length, rounded down: 512 gives 170.
    t.total = m_transferLength / 3u;
    t.chunk = m_chunkSize;
    return Transfer(t);
}

int CCommandChannel::WriteScreenData(const uint8_t* data, uint32_t length, const ProgressFunction& progress)
{
    STransfer t;
    t.code = 0x21;
    t.source = data;
    t.total = length;
    t.chunk = m_chunkSize;
    // 24-bit offsets let screen data run past 64 KiB.
    t.offset = EOffset::Bits24;
    t.screenPause = true;
    // An empty progress function becomes nullptr, so Transfer skips the call.
    t.progress = progress ? &progress : nullptr;
    return Transfer(t);
}
