/*
 * Implements the channel's state setters and the single request/reply exchange that every command
 * goes through. Exchange zero-pads the request to 64 bytes and writes it on the wired or receiver
 * interface chosen by the current mode. It then reads up to two replies under the I/O lock until
 * one echoes the request's command byte. The open flag, mode and generation counter are atomics
 * set by the owner, and each change signals the state-changed event. An SBusy guard keeps the busy
 * count raised for the whole exchange; streamed transfers consult it to drop reports.
 */
#include "devicelink/CommandChannel.h"

#include "platform/DebugTrace.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// 32 bytes per line in groups of four, so DumpLine must be handed at least 32 readable bytes.
constexpr const char* kDumpFormat =
    "%02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x   %02x %02x %02x %02x  "
    "%02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x  %02x %02x %02x %02x";

void DumpLine(const uint8_t* b)
{
    DebugTraceF(kDumpFormat, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                b[14], b[15], b[16], b[17], b[18], b[19], b[20], b[21], b[22], b[23], b[24], b[25], b[26], b[27], b[28],
                b[29], b[30], b[31]);
}

void Dump(const char* title, const uint8_t* report64)
{
    DebugTrace(std::string_view(title));
    DumpLine(report64);
    DumpLine(report64 + 32);
}

// Keeps the busy count right on every way out of an exchange.
struct SBusy {
    // Incremented on construction and decremented in the destructor, so every early return from
    // Exchange still lowers the count.
    explicit SBusy(std::atomic<int>& b) : busy(b) { ++busy; }
    ~SBusy() { --busy; }
    std::atomic<int>& busy;
};

} // namespace

CCommandChannel::CCommandChannel() = default;

CCommandChannel::~CCommandChannel()
{
    m_open = false;
}

uint16_t CCommandChannel::Checksum(const uint8_t* report64)
{
    uint16_t sum = 0;
    // Sums bytes 3 to 63 modulo 65536; the report id and the sum's own bytes are excluded, so
    // writing the sum does not change it.
    for (size_t i = 3; i < kReportSize; ++i)
        sum = static_cast<uint16_t>(sum + report64[i]);
    return sum;
}

void CCommandChannel::PutChecksum(uint8_t* report64)
{
    const uint16_t sum = Checksum(report64);
    // Little-endian: a sum of 0x1234 stores 0x34 in byte 1 and 0x12 in byte 2.
    report64[1] = static_cast<uint8_t>(sum & 0xFF);
    report64[2] = static_cast<uint8_t>(sum >> 8);
}

void CCommandChannel::SetOpen(bool open)
{
    m_open = open;
    ++m_generation;
    m_stateChanged.Set();
}

void CCommandChannel::SetSynchronised(bool on)
{
    m_synchronised = on;
    m_stateChanged.Set();
}

void CCommandChannel::Cancel()
{
    // The flag is cleared first so new exchanges fail the open check; then both interfaces are
    // cancelled to end any blocked read or write.
    m_open = false;
    m_wired.Cancel();
    m_receiver.Cancel();
    ++m_generation;
    m_stateChanged.Set();
}

void CCommandChannel::SetConnectionMode(int mode)
{
    // Mode 2 selects the receiver with 24-byte chunks; every other value means wired with 56-byte
    // chunks.
    if (mode == 2) {
        m_receiverMode = true;
        m_chunkSize = 24;
    } else {
        m_receiverMode = false;
        m_chunkSize = 56;
    }
    ++m_generation;
    m_stateChanged.Set();
}

bool CCommandChannel::SetTransferLength(uint16_t length)
{
    if (length > kMaxTransferLength)
        return false;
    m_transferLength = length;
    return true;
}

void CCommandChannel::SetSleepFunction(SleepFunction sleep)
{
    m_sleep = std::move(sleep);
}

void CCommandChannel::Sleep(uint32_t ms)
{
    // With no sleep function installed, the calling thread really sleeps.
    if (m_sleep)
        m_sleep(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int CCommandChannel::Transceive(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                                uint32_t* bytesRead)
{
    return Exchange(request, requestLength, reply, replyLength, bytesRead, true);
}

int CCommandChannel::TransceiveQuiet(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                                     uint32_t* bytesRead)
{
    return Exchange(request, requestLength, reply, replyLength, bytesRead, false);
}

int CCommandChannel::Exchange(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                              uint32_t* bytesRead, bool dump)
{
    SBusy busy(m_busy);
    if (bytesRead)
        *bytesRead = 0;
    // bytesRead is zeroed before this check, so callers see 0 on every early failure.
    if (!m_open || !request || !reply || replyLength == 0)
        return kStatusFailed;

    uint8_t buffer[kReportSize] = {};
    // Longer requests are cut to 64 bytes and shorter ones zero-padded; bytes 1-2 go out as given,
    // so the caller must already have set the checksum.
    std::memcpy(buffer, request, std::min(requestLength, kReportSize));
    // Formatting the dump costs more than the exchange itself: only when someone reads it.
    dump = dump && DebugTraceEnabled();
    if (dump)
        Dump("命令", buffer);

    // The mode is sampled once, so the interface and the timeout stay consistent if it changes
    // during the exchange.
    const bool receiver = m_receiverMode;
    CHidDevice& hid = receiver ? m_receiver : m_wired;
    const uint32_t timeout = receiver ? kReceiverTimeoutMs : kWiredTimeoutMs;
    bool written;
    {
        std::lock_guard lock(m_ioLock);
        // The lock is released between the write and the reads, so another thread's report may be
        // written in between; the echo check below tells the replies apart.
        written = hid.WriteReport(buffer, kReportSize, nullptr, timeout);
    }
    if (!written)
        return kStatusWriteFailed;

    int result = kStatusFailed;
    {
        std::lock_guard lock(m_ioLock);
        // At most two reads: a reply whose byte 3 differs from the request's command byte is taken
        // as another exchange's and one more read is tried; after two mismatches the last read's
        // status stands.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const bool ok = hid.ReadReport(reply, static_cast<uint32_t>(replyLength), bytesRead, timeout);
            result = ok ? kStatusSuccess : kStatusFailed;
            // A failed read leaves the buffer as it was; its byte 3 is judged all the same.
            const uint8_t echo = replyLength > 3 ? reply[3] : 0;
            if (replyLength > 3 && echo == buffer[3])
                break;
            // On the receiver, an echo of 0xAA ends the loop with the not-linked status.
            if (receiver && replyLength > 3 && echo == 0xAA) {
                result = kStatusNotLinked;
                break;
            }
        }
    }

    if (dump) {
        // Copied into a zeroed 64-byte buffer because the reply may be shorter than the two dump
        // lines read.
        uint8_t shown[kReportSize] = {};
        std::memcpy(shown, reply, std::min(replyLength, kReportSize));
        Dump("返回", shown);
    }
    return result;
}
