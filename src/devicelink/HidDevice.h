#pragma once
// One HID top-level collection: enumeration of the present ones, opening with
// the caller's access and sharing, report I/O with a time-out and a stop, and
// unpacking of input reports. The only class that knows about backends
// (hidraw nodes or the simulated bus, see HidBackend.h).
//
// No lock of its own for Open/Close (callers serialise them, as they do with
// command I/O), but Close may run on another thread while a read or a write
// waits: that I/O then ends at once with false.
#include "devicelink/HidBackend.h"
#include "devicelink/HidTypes.h"
#include "platform/Event.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CHidDevice {
public:
    CHidDevice();
    ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // Lists one path per top-level collection of every present interface and
    // rewinds the cursor. False only when the listing failed (nothing kept);
    // an empty list is success.
    bool FindDevices();
    // The path at the cursor, then advances; nullptr when the list is empty or used up.
    const wchar_t* GetNextDevicePath();
    void FreeDeviceList();

    // Closes what is open, then opens the path. False (and closed) when the
    // path is gone, refused by sharing, or its descriptor is unusable.
    bool Open(const std::wstring& path, bool read, bool write, bool overlapped, bool exclusive);
    void Close();
    bool IsOpen() const;
    // Ends a read or write that waits on another thread at once, and fails
    // every later one at once, until the next Open. Leaves the handle open.
    void Cancel();
    // False once the open device has gone (unplugged, or its node removed):
    // the handle is open but no I/O can succeed on it any more.
    bool IsAlive() const;

    // One whole input report (byte 0 = report id): always the collection's
    // input length (or length, when that is smaller), a shorter report of the
    // collection zero-padded. False on time-out, stop (Close), a vanished
    // device or when not open; bytesRead is then 0. timeoutMs may be kInfinite.
    bool ReadReport(uint8_t* buffer, uint32_t length, uint32_t* bytesRead, uint32_t timeoutMs);
    // One output report, byte 0 = report id, at most the output report length.
    bool WriteReport(const uint8_t* buffer, uint32_t length, uint32_t* bytesWritten, uint32_t timeoutMs);

    // Fills the records whose report id is the report's first byte. False when
    // a value record cannot be read from the report.
    bool UnpackReport(const uint8_t* report, uint32_t reportLength, EHidReportType type, SHidData* data,
                      uint32_t count, const SHidPreparsedData* preparsed);

    const std::wstring& DevicePath() const { return m_devicePath; }
    const SHidCaps& Caps() const { return m_caps; }
    const SHidAttributes& Attributes() const { return m_attributes; }
    const SHidPreparsedData* PreparsedData() const { return m_preparsed.get(); }
    uint16_t InterfaceNumber() const { return m_interfaceNumber; }
    uint16_t CollectionNumber() const { return m_collectionNumber; }
    const SHidOpenOptions& OpenOptions() const { return m_options; }

    std::vector<uint8_t>& ReportBuffer(EHidReportType type) { return m_reportBuffer[ReportTypeIndex(type)]; }
    std::vector<SHidData>& Data(EHidReportType type) { return m_data[ReportTypeIndex(type)]; }
    const std::vector<SHidButtonCaps>& ButtonCaps(EHidReportType type) const { return m_buttonCaps[ReportTypeIndex(type)]; }
    const std::vector<SHidValueCaps>& ValueCaps(EHidReportType type) const { return m_valueCaps[ReportTypeIndex(type)]; }

    // Limits on what one collection may make us allocate.
    static constexpr size_t kMaxRecords = 4096;
    static constexpr size_t kMaxUsageListTotal = 65536;

private:
    bool FillDeviceInfo();
    void FreeDeviceInfo();
    std::shared_ptr<IHidHandle> Handle() const;

    std::vector<std::wstring> m_paths;
    size_t m_cursor = 0;

    SHidOpenOptions m_options;
    mutable std::mutex m_handleMutex;  // only for handing the handle to a concurrent Close
    std::shared_ptr<IHidHandle> m_handle;
    std::wstring m_devicePath;
    std::shared_ptr<const SHidPreparsedData> m_preparsed;
    SHidCaps m_caps;
    SHidAttributes m_attributes;
    std::vector<uint8_t> m_reportBuffer[kHidReportTypeCount];
    std::vector<SHidData> m_data[kHidReportTypeCount];
    std::vector<SHidButtonCaps> m_buttonCaps[kHidReportTypeCount];
    std::vector<SHidValueCaps> m_valueCaps[kHidReportTypeCount];
    uint16_t m_interfaceNumber = 0;
    uint16_t m_collectionNumber = 0;

    CEvent m_stop{true};
    std::atomic<bool> m_readOutstanding{false};
    std::atomic<bool> m_writeOutstanding{false};
};

// Numbers carried by a device path, read as hexadecimal after the marker
// (case-insensitive); 0 when the marker is missing.
uint16_t GetVidFromPath(const std::wstring& path);        // "vid_"
uint16_t GetPidFromPath(const std::wstring& path);        // "pid_"
uint16_t GetInterfaceFromPath(const std::wstring& path);  // "&mi_"
uint16_t GetCollectionFromPath(const std::wstring& path); // "&col"
