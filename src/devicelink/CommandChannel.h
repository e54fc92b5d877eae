#pragma once
// A device's request/reply carrier: 64-byte reports (report id 4, 16-bit sum
// of bytes 3-63 in bytes 1-2, command in byte 3, reply status in byte 7) over
// a wired and a 2.4 GHz receiver CHidDevice, plus the vendor command set.
//
// Exchanges and commands return: 1 success; 0 not open, or the read failed or
// timed out; -1 write failed or timed out; -101 receiver reports the device
// unlinked; -102 / -103 device refused (reply status 0xFF / 0xFE); -201 bad
// page or offset (nothing sent).
//
// Locks: the I/O lock is taken inside an exchange around the write and around
// the reads, never across both; whoever opens or closes the interfaces holds
// it too. Commands hold the command lock (or the stream lock for streamed and
// custom lighting) for one report's exchange, so transfers from two threads
// interleave report by report; the echo check on reply byte 3, with its second
// read, keeps their replies apart.
#include "devicelink/HidDevice.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class CCommandChannel {
public:
    static constexpr size_t kReportSize = 64;
    static constexpr uint8_t kReportId = 4;
    static constexpr uint32_t kWiredTimeoutMs = 1000;
    static constexpr uint32_t kReceiverTimeoutMs = 5000;
    static constexpr uint16_t kMaxTransferLength = 512;
    static constexpr size_t kDeviceInfoSize = 34;

    enum : int {
        kStatusSuccess = 1,
        kStatusFailed = 0,
        kStatusWriteFailed = -1,
        kStatusNotLinked = -101,
        kStatusRefused = -102,       // reply status 0xFF
        kStatusRefusedBusy = -103,   // reply status 0xFE
        kStatusBadPage = -201,
    };

    CCommandChannel();
    ~CCommandChannel();
    CCommandChannel(const CCommandChannel&) = delete;
    CCommandChannel& operator=(const CCommandChannel&) = delete;

    // The sum of bytes 3-63, written little-endian into bytes 1-2.
    static uint16_t Checksum(const uint8_t* report64);
    static void PutChecksum(uint8_t* report64);

    // 2 = receiver (24-byte chunks, 5000 ms); anything else = wired (56, 1000 ms).
    void SetConnectionMode(int mode);
    bool IsReceiverMode() const { return m_receiverMode; }
    uint8_t ChunkSize() const { return m_chunkSize; }
    // Key-table byte count; refused (false, unchanged) above 512.
    bool SetTransferLength(uint16_t length);
    uint16_t TransferLength() const { return m_transferLength; }

    bool IsOpen() const { return m_open; }
    void SetOpen(bool open);
    // The owner is going away: clears the open flag and ends every exchange
    // in flight on either interface at once (a read or write then fails as
    // if stopped), so no thread stays inside the channel. Interfaces opened
    // again afterwards work as before.
    void Cancel();
    bool IsSynchronised() const { return m_synchronised; }
    void SetSynchronised(bool on);
    // Counts the changes of the connection (opened, mode set, cancelled): a
    // device compares it to know whether what it last sent is still shown.
    uint32_t ConnectionGeneration() const { return m_generation.load(); }
    // Set (auto reset) whenever the open flag, the synchronised flag or the
    // mode changes: one worker of the owner waits on it instead of polling.
    const CEvent& StateChanged() const { return m_stateChanged; }
    // True while any exchange is in progress on this channel.
    bool IsBusy() const { return m_busy.load() != 0; }

    CHidDevice& WiredInterface() { return m_wired; }
    CHidDevice& ReceiverInterface() { return m_receiver; }
    std::mutex& IoLock() { return m_ioLock; }
    std::mutex& ListenerLock() { return m_listenerLock; }
    std::mutex& CommandLock() { return m_commandLock; }
    std::mutex& StreamLock() { return m_streamLock; }

    // One exchange: the request (padded or cut to 64 bytes, bytes 1-2 sent as
    // given) written, then up to two replies read until one echoes byte 3.
    // Traced as "命令"/"返回" with two hex lines each.
    int Transceive(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                   uint32_t* bytesRead);
    // The same without the trace; for streamed lighting.
    int TransceiveQuiet(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                        uint32_t* bytesRead);

    // The command set. Destinations hold the whole transfer; every transfer
    // stops at the first failing report and keeps what was already sent.
    int BeginConfig();                                                          // 0x01
    int EndConfig();                                                            // 0x02, 10 ms after the call
    int ReadDeviceInfo(uint8_t* destination);                                   // 0x03, 34 bytes
    int ReadParameters(uint8_t* destination, uint32_t length, uint32_t base);   // 0x05
    int WriteParameters(const uint8_t* data, uint32_t length, uint32_t base);   // 0x06
    int ReadKeyTable(uint8_t* destination);                                     // 0x07, transfer length
    int WriteKeyTable(const uint8_t* data, uint32_t page);                      // 0x09, page 0 only
    int WriteCustomLighting(const uint8_t* data, uint32_t length, uint32_t page, uint32_t pageSize);  // 0x0B
    // How a streamed transfer went beyond its status: proceed (when set) is
    // asked before each report and ends the transfer (status 0) when false;
    // dropped counts the reports skipped because the channel was busy.
    struct SStreamControl {
        const std::function<bool()>* proceed = nullptr;
        uint32_t dropped = 0;
    };
    int StreamLighting(const uint8_t* data, uint32_t length, SStreamControl* control = nullptr);  // 0x12, drops reports while busy
    int WriteMacroData(const uint8_t* data, uint32_t length);                   // 0x15
    int WriteShootData(const uint8_t* data, uint32_t length);                   // 0x17, 56-byte reports
    int ReadBlock(uint8_t* destination, uint32_t length, uint16_t address);     // 0x1A, at most 56 bytes
    int ReadKeyLightTable(uint8_t* destination);                                // 0x1B, transfer length / 3
    int EnterHostLighting();                                                    // 0x1C
    // Called after each report of a long write with the bytes sent so far.
    using ProgressFunction = std::function<void(uint32_t sent, uint32_t total)>;
    int WriteScreenData(const uint8_t* data, uint32_t length,
                        const ProgressFunction& progress = nullptr);             // 0x21, 24-bit offsets
    bool QueryReceiverLink();                                                   // 0xAA

    // The pauses the protocol needs (10 ms before 0x02, 500 ms after the first
    // screen report) go through this; tests and benchmarks record them instead.
    using SleepFunction = std::function<void(uint32_t ms)>;
    void SetSleepFunction(SleepFunction sleep);

private:
    enum class ELock { Command, Stream, None };
    enum class EOffset { Bits16, Bits24 };
    struct STransfer {
        uint8_t code = 0;
        uint8_t* destination = nullptr;
        const uint8_t* source = nullptr;
        uint32_t total = 0;
        uint32_t base = 0;
        uint8_t chunk = 0;
        ELock lock = ELock::Command;
        EOffset offset = EOffset::Bits16;
        bool stream = false;        // quiet exchange, skipped while busy
        SStreamControl* control = nullptr;
        bool screenPause = false;   // 500 ms after the first report
        const ProgressFunction* progress = nullptr;
    };
    int Exchange(const uint8_t* request, size_t requestLength, uint8_t* reply, size_t replyLength,
                 uint32_t* bytesRead, bool dump);
    int SingleReport(uint8_t code, uint8_t* reply);
    int Transfer(const STransfer& t);
    std::mutex* LockFor(ELock lock);
    void Sleep(uint32_t ms);

    std::atomic<uint16_t> m_transferLength{kMaxTransferLength};
    std::atomic<int> m_busy{0};
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_synchronised{false};
    CHidDevice m_wired;
    CHidDevice m_receiver;
    std::mutex m_ioLock;
    std::mutex m_listenerLock;
    std::mutex m_commandLock;
    std::mutex m_streamLock;
    std::atomic<bool> m_receiverMode{false};
    std::atomic<uint8_t> m_chunkSize{24};
    std::atomic<uint32_t> m_generation{0};
    CEvent m_stateChanged{false};
    SleepFunction m_sleep;
};
