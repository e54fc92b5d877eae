/*
 * Wraps one HID collection over whichever backend owns its path. FindDevices gathers paths from
 * the hidraw and then the simulated backend, and GetNextDevicePath walks them. Open picks the
 * backend by path prefix, takes the parsed collection, and FillDeviceInfo copies its caps into
 * per-report-type buffers and SHidData records. The handle lives in a shared_ptr under
 * m_handleMutex, so Close on another thread can take it while ReadReport or WriteReport still hold
 * their own copy. UnpackReport fills those records from a report through the HidP functions.
 */
#include "devicelink/HidDevice.h"

#include "devicelink/HidReportDescriptor.h"

#include <cwctype>

namespace {

// Finds the first case-insensitive match of marker, which must be given in lower case, and reads
// the hex digits after it. For example, "...VID_046D&..." with "vid_" gives 0x046D and "&col02"
// with "&col" gives 2. Only the low 16 bits of a longer number are returned, and the result is 0
// when the marker is absent or no hex digit follows it.
uint16_t NumberAfter(const std::wstring& path, std::wstring_view marker)
{
    if (path.size() < marker.size())
        return 0;
    for (size_t i = 0; i + marker.size() <= path.size(); ++i) {
        bool match = true;
        for (size_t k = 0; k < marker.size() && match; ++k)
            match = static_cast<wchar_t>(std::towlower(path[i + k])) == marker[k];
        if (!match)
            continue;
        uint32_t v = 0;
        for (size_t k = i + marker.size(); k < path.size() && std::iswxdigit(path[k]); ++k) {
            const wchar_t c = static_cast<wchar_t>(std::towlower(path[k]));
            v = (v << 4) | static_cast<uint32_t>(c <= L'9' ? c - L'0' : c - L'a' + 10);
        }
        return static_cast<uint16_t>(v);
    }
    return 0;
}

// The simulated backend is asked first, so a path that both claim goes to it.
IHidBackend* BackendFor(const std::wstring& path)
{
    for (IHidBackend* b : {SimHidBackend(), HidrawBackend()})
        if (b && b->OwnsPath(path))
            return b;
    return nullptr;
}

} // namespace

uint16_t GetVidFromPath(const std::wstring& path) { return NumberAfter(path, L"vid_"); }
uint16_t GetPidFromPath(const std::wstring& path) { return NumberAfter(path, L"pid_"); }
uint16_t GetInterfaceFromPath(const std::wstring& path) { return NumberAfter(path, L"&mi_"); }
uint16_t GetCollectionFromPath(const std::wstring& path) { return NumberAfter(path, L"&col"); }

CHidDevice::CHidDevice() = default;

CHidDevice::~CHidDevice()
{
    Close();
    FreeDeviceList();
}

bool CHidDevice::FindDevices()
{
    m_cursor = 0;
    std::vector<std::wstring> paths;
    paths.reserve(8);
    // Both backends append to one list, hidraw paths first; a failed listing discards everything
    // gathered so far, including what the earlier backend added.
    for (IHidBackend* b : {HidrawBackend(), SimHidBackend()}) {
        if (b && !b->Enumerate(paths)) {
            FreeDeviceList();
            return false;
        }
    }
    m_paths = std::move(paths);
    return true;
}

const wchar_t* CHidDevice::GetNextDevicePath()
{
    if (m_cursor >= m_paths.size())
        return nullptr;
    return m_paths[m_cursor++].c_str();
}

void CHidDevice::FreeDeviceList()
{
    m_paths.clear();
    m_paths.shrink_to_fit();
    m_cursor = 0;
}

bool CHidDevice::Open(const std::wstring& path, bool read, bool write, bool overlapped, bool exclusive)
{
    // Options and path are stored before Close, which leaves them alone, because FillDeviceInfo
    // reads m_devicePath for the interface and collection numbers; after a failed open they still
    // name the failed path.
    m_options = {read, write, overlapped, exclusive};
    m_devicePath = path;
    Close();
    // Clears a stop left by Cancel or Close, so I/O on the new handle can wait again.
    m_stop.Reset();
    IHidBackend* backend = BackendFor(path);
    if (!backend)
        return false;
    SHidOpened opened = backend->Open(path, m_options);
    if (!opened.handle || !opened.collection)
        return false;
    m_preparsed = std::move(opened.collection);
    m_attributes = opened.attributes;
    // The handle is published only after FillDeviceInfo succeeds; on failure it is destroyed here
    // and IsOpen stays false.
    std::shared_ptr<IHidHandle> handle(std::move(opened.handle));
    if (!FillDeviceInfo()) {
        FreeDeviceInfo();
        return false;
    }
    std::lock_guard lock(m_handleMutex);
    m_handle = std::move(handle);
    return true;
}

bool CHidDevice::FillDeviceInfo()
{
    // Copies each report type's caps and builds one record per button caps entry and one per value
    // usage. For example, a value range 0x30..0x32 counts 1 + 2 = 3 records.
    const SHidPreparsedData& p = *m_preparsed;
    m_caps = p.caps;
    size_t usageTotal = 0;
    for (int t = 0; t < kHidReportTypeCount; ++t) {
        const auto type = static_cast<EHidReportType>(t);
        m_reportBuffer[t].assign(m_caps.reportByteLength[t], 0);
        m_buttonCaps[t] = p.buttonCaps[t];
        m_valueCaps[t] = p.valueCaps[t];
        size_t count = m_buttonCaps[t].size();
        for (const auto& v : m_valueCaps[t])
            count += 1u + (v.isRange ? v.usageMax - v.usageMin : 0u);
        // More than kMaxRecords records of one type fail the open, and Open then frees what was
        // already filled.
        if (count > kMaxRecords)
            return false;
        auto& records = m_data[t];
        records.clear();
        records.reserve(count);
        for (const auto& b : m_buttonCaps[t]) {
            SHidData d;
            d.isButton = true;
            d.usagePage = b.usagePage;
            d.reportId = b.reportId;
            d.usageMin = b.usageMin;
            d.usageMax = b.usageMax;
            // Each button record's usage buffer is sized for every usage of its page in this type.
            // The sizes are summed over all types and checked against kMaxUsageListTotal.
            d.maxUsageListLength = HidPMaxUsageListLength(type, b.usagePage, &p);
            usageTotal += d.maxUsageListLength;
            if (usageTotal > kMaxUsageListTotal)
                return false;
            d.usages.assign(d.maxUsageListLength, 0);
            records.push_back(std::move(d));
        }
        for (const auto& v : m_valueCaps[t]) {
            // u is 32-bit, so a range ending at 0xFFFF still ends; the size check keeps the
            // records within the count reserved above.
            for (uint32_t u = v.usageMin; u <= v.usageMax && records.size() < count; ++u) {
                SHidData d;
                d.usagePage = v.usagePage;
                d.reportId = v.reportId;
                d.usage = static_cast<uint16_t>(u);
                records.push_back(std::move(d));
                if (!v.isRange)
                    break;
            }
        }
    }
    m_interfaceNumber = GetInterfaceFromPath(m_devicePath);
    m_collectionNumber = GetCollectionFromPath(m_devicePath);
    return true;
}

void CHidDevice::FreeDeviceInfo()
{
    for (int t = 0; t < kHidReportTypeCount; ++t) {
        m_reportBuffer[t].clear();
        m_data[t].clear();
        m_buttonCaps[t].clear();
        m_valueCaps[t].clear();
    }
    m_caps = {};
    m_preparsed.reset();
}

void CHidDevice::Close()
{
    // Setting m_stop ends a waiting read or write even before Shutdown, and it stays set until the
    // next Open resets it.
    if (m_readOutstanding || m_writeOutstanding)
        m_stop.Set();
    std::shared_ptr<IHidHandle> handle;
    {
        std::lock_guard lock(m_handleMutex);
        // Once the handle is taken under the lock, a concurrent ReadReport either already holds
        // its own copy or finds none.
        handle = std::move(m_handle);
    }
    if (handle)
        handle->Shutdown();  // a read or write waiting on another thread ends now
    FreeDeviceInfo();
    // The handle itself goes when the last waiting I/O has let go of it.
}

void CHidDevice::Cancel()
{
    m_stop.Set();
}

bool CHidDevice::IsAlive() const
{
    const std::shared_ptr<IHidHandle> handle = Handle();
    return handle && !handle->IsGone();
}

bool CHidDevice::IsOpen() const
{
    std::lock_guard lock(m_handleMutex);
    return m_handle != nullptr;
}

std::shared_ptr<IHidHandle> CHidDevice::Handle() const
{
    std::lock_guard lock(m_handleMutex);
    return m_handle;
}

// Works on its own shared_ptr copy, so a Close on another thread cannot destroy the handle
// mid-wait. m_readOutstanding tells Close to set the stop event.
bool CHidDevice::ReadReport(uint8_t* buffer, uint32_t length, uint32_t* bytesRead, uint32_t timeoutMs)
{
    if (bytesRead)
        *bytesRead = 0;
    const std::shared_ptr<IHidHandle> handle = Handle();
    if (!handle || !buffer || length == 0)
        return false;
    m_readOutstanding = true;
    size_t got = 0;
    const EHidIo r = handle->Read(buffer, length, got, timeoutMs, m_stop);
    m_readOutstanding = false;
    if (r != EHidIo::Ok)
        return false;
    if (bytesRead)
        *bytesRead = static_cast<uint32_t>(got);
    return true;
}

bool CHidDevice::WriteReport(const uint8_t* buffer, uint32_t length, uint32_t* bytesWritten, uint32_t timeoutMs)
{
    if (bytesWritten)
        *bytesWritten = 0;
    const std::shared_ptr<IHidHandle> handle = Handle();
    if (!handle || !buffer || length == 0)
        return false;
    m_writeOutstanding = true;
    const EHidIo r = handle->Write(buffer, length, timeoutMs, m_stop);
    m_writeOutstanding = false;
    if (r != EHidIo::Ok)
        return false;
    // The backend Write returns only a status, so success reports the whole length as written.
    if (bytesWritten)
        *bytesWritten = length;
    return true;
}

// Fills only the records whose reportId equals report[0]; the others keep their earlier values and
// isSet. Button records get their active usages, compacted to the front and ended by 0 when room
// remains. Value records get raw and scaled values. A failed raw read returns false at once,
// leaving later records untouched.
bool CHidDevice::UnpackReport(const uint8_t* report, uint32_t reportLength, EHidReportType type, SHidData* data,
                              uint32_t count, const SHidPreparsedData* preparsed)
{
    if (!report || reportLength == 0 || (!data && count) || !preparsed)
        return false;
    const uint8_t id = report[0];
    for (uint32_t i = 0; i < count; ++i) {
        SHidData& d = data[i];
        if (d.reportId != id)
            continue;
        if (d.isButton) {
            // n is the smaller of maxUsageListLength and the buffer's size, so HidPGetUsages never
            // writes past usages.
            uint32_t n = d.maxUsageListLength;
            if (d.usages.size() < n)
                n = static_cast<uint32_t>(d.usages.size());
            // Returns every active usage of the page in this report id, across all caps of that
            // page; the filter below keeps this record's range. For example, range 1..8 with {3,
            // 12} returned leaves {3, 0, ...}.
            d.status = HidPGetUsages(type, d.usagePage, 0, d.usages.data(), &n, preparsed, report, reportLength);
            uint32_t kept = 0;
            for (uint32_t k = 0; k < n; ++k) {
                const uint16_t u = d.usages[k];
                if (u >= static_cast<uint16_t>(d.usageMin) && u <= static_cast<uint16_t>(d.usageMax))
                    d.usages[kept++] = u;
            }
            if (kept < d.usages.size())
                d.usages[kept] = 0;
        } else {
            d.status = HidPGetUsageValue(type, d.usagePage, 0, d.usage, &d.rawValue, preparsed, report, reportLength);
            if (d.status != kHidpStatusSuccess)
                return false;
            // The scaled status goes into d.status without failing the call, so an out-of-range or
            // null value still marks the record set.
            d.status = HidPGetScaledUsageValue(type, d.usagePage, 0, d.usage, &d.scaledValue, preparsed, report,
                                               reportLength);
        }
        d.isSet = true;
    }
    return true;
}
