/*
 * Holds the fixed description of each simulated device and builds HID report descriptors from it.
 * BuildTable lists, per kind, a vendor id, cable and receiver product ids and interfaces. Each
 * interface is an ordered list of collection kinds that SimCollectionOf expands into a usage page,
 * usage, notification report id and commands flag. BuildSimReportDescriptor writes one application
 * collection per entry in that order, so collection indexes match what SimDevice looks up.
 * CDescriptorWriter emits HID short items using the fewest data bytes that hold each value.
 */
#include "sim/SimDeviceTable.h"

#include <initializer_list>

// Only Vendor and HeadsetCombined accept commands; only Consumer (report id 3) and HeadsetCombined
// (report id 1) carry notifications.
SSimCollectionSpec SimCollectionOf(ESimCollectionKind kind)
{
    switch (kind) {
    case ESimCollectionKind::Vendor: return {kind, 0xFF1C, 0x92, 0, true};
    case ESimCollectionKind::Consumer: return {kind, 0x000C, 0x01, 3, false};
    case ESimCollectionKind::HeadsetCombined: return {kind, 0x000C, 0x01, 1, true};
    case ESimCollectionKind::SystemControl: return {kind, 0x0001, 0x80, 0, false};
    case ESimCollectionKind::KeyboardBitmap: return {kind, 0x0001, 0x06, 0, false};
    case ESimCollectionKind::BootKeyboard: return {kind, 0x0001, 0x06, 0, false};
    case ESimCollectionKind::BootMouse: return {kind, 0x0001, 0x02, 0, false};
    }
    // Reached only for a value outside the enumeration: zero usage page and usage.
    return {kind, 0, 0, 0, false};
}

namespace {

// Collections keep the given order, which becomes their index in the descriptor.
SSimInterfaceSpec Iface(uint8_t number, std::initializer_list<ESimCollectionKind> kinds)
{
    SSimInterfaceSpec iface{number, {}};
    for (auto k : kinds)
        iface.collections.push_back(SimCollectionOf(k));
    return iface;
}

// Interface 1 of the 0x320F devices: the commands sit in collection 4 and the
// notifications in collection 3, behind two ordinary input collections.
SSimInterfaceSpec VendorInterface()
{
    using K = ESimCollectionKind;
    return Iface(1, {K::SystemControl, K::KeyboardBitmap, K::Consumer, K::Vendor});
}

// A receiver product id of 0 means no receiver, as HasReceiver checks, so the mouse pad and the
// headset plug by cable only.
std::vector<SSimDeviceRow> BuildTable()
{
    using K = ESimCollectionKind;
    return {
        {ESimKind::Keyboard, 0x320F, 0x5055, 0x5088, {Iface(0, {K::BootKeyboard}), VendorInterface()}},
        {ESimKind::Mouse, 0x320F, 0x221C, 0x221D, {Iface(0, {K::BootMouse}), VendorInterface()}},
        {ESimKind::MousePad, 0x320F, 0x1004, 0, {VendorInterface()}},
        {ESimKind::Headset, 0x0C76, 0x1630, 0, {Iface(3, {K::HeadsetCombined})}},
    };
}

class CDescriptorWriter {
public:
    std::vector<uint8_t> bytes;

    // Example: UsagePage(0xFF1C) needs two bytes and is written as 06 1C FF, with the low byte
    // first.
    void Item(uint8_t prefix, uint32_t value)
    {
        // Short items: the size code in the two low bits (1, 2 or 4 bytes).
        if (value <= 0xFF) {
            bytes.push_back(static_cast<uint8_t>(prefix | 1));
            bytes.push_back(static_cast<uint8_t>(value));
        } else if (value <= 0xFFFF) {
            bytes.push_back(static_cast<uint8_t>(prefix | 2));
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        } else {
            bytes.push_back(static_cast<uint8_t>(prefix | 3));
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    void UsagePage(uint16_t v) { Item(0x04, v); }
    void Usage(uint16_t v) { Item(0x08, v); }
    void UsageMin(uint16_t v) { Item(0x18, v); }
    void UsageMax(uint16_t v) { Item(0x28, v); }
    // Logical bounds are signed: 255 needs two bytes, -127 fits in one.
    void Signed(uint8_t prefix, int32_t v)
    {
        // For example, LogicalMax(0xFF) becomes 26 FF 00, so it is not read as -1, and
        // LogicalMin(-127) becomes 15 81.
        if (v >= -128 && v <= 127)
            Item1(prefix, static_cast<uint32_t>(v) & 0xFF);
        else if (v >= -32768 && v <= 32767)
            Item2(prefix, static_cast<uint32_t>(v) & 0xFFFF);
        else {
            bytes.push_back(static_cast<uint8_t>(prefix | 3));
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        }
    }
    void Item1(uint8_t prefix, uint32_t v)
    {
        bytes.push_back(static_cast<uint8_t>(prefix | 1));
        bytes.push_back(static_cast<uint8_t>(v));
    }
    void Item2(uint8_t prefix, uint32_t v)
    {
        bytes.push_back(static_cast<uint8_t>(prefix | 2));
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
    }
    void LogicalMin(int32_t v) { Signed(0x14, v); }
    void LogicalMax(int32_t v) { Signed(0x24, v); }
    void ReportSize(uint8_t v) { Item(0x74, v); }
    void ReportCount(uint8_t v) { Item(0x94, v); }
    void ReportId(uint8_t v) { Item(0x84, v); }
    void Input(uint8_t flags) { Item(0x80, flags); }
    void Output(uint8_t flags) { Item(0x90, flags); }
    void Collection(uint8_t type) { Item(0xA0, type); }
    void EndCollection() { bytes.push_back(0xC0); }

    // Main-item flag bits: bit 0 constant, bit 1 variable, bit 2 relative; 0 means data, array,
    // absolute.
    static constexpr uint8_t kDataArrayAbs = 0x00;
    static constexpr uint8_t kDataVarAbs = 0x02;
    static constexpr uint8_t kDataVarRel = 0x06;
    static constexpr uint8_t kConstant = 0x01;

    // 63 data bytes after the report id, each way.
    void VendorReports(uint8_t reportId)
    {
        UsagePage(0xFF1C);
        ReportId(reportId);
        LogicalMin(0);
        LogicalMax(0xFF);
        ReportSize(8);
        ReportCount(63);
        Usage(0x01);
        Input(kDataVarAbs);
        Usage(0x02);
        Output(kDataVarAbs);
    }
    // One 16-bit consumer usage: the value is the usage itself.
    void NotificationReport(uint8_t reportId)
    {
        UsagePage(0x000C);
        ReportId(reportId);
        LogicalMin(0);
        LogicalMax(0x1FFF);
        UsageMin(0);
        UsageMax(0x1FFF);
        ReportSize(16);
        ReportCount(1);
        Input(kDataArrayAbs);
    }
};

}  // namespace

const std::vector<SSimDeviceRow>& SimDeviceTable()
{
    // A function-local static is initialised once, even with concurrent first calls, since C++11.
    static const std::vector<SSimDeviceRow> table = BuildTable();
    return table;
}

const SSimDeviceRow& SimDeviceRowOf(ESimKind kind)
{
    for (const auto& row : SimDeviceTable())
        if (row.kind == kind)
            return row;
    // An unknown kind falls back to the first row, the keyboard.
    return SimDeviceTable().front();
}

std::vector<uint8_t> BuildSimReportDescriptor(const SSimInterfaceSpec& iface)
{
    CDescriptorWriter w;
    for (const auto& c : iface.collections) {
        w.UsagePage(c.usagePage);
        w.Usage(c.usage);
        w.Collection(0x01);  // application
        switch (c.kind) {
        case ESimCollectionKind::Vendor:
            // Vendor commands use report id 4 whatever the collection spec holds.
            w.VendorReports(4);
            break;
        case ESimCollectionKind::Consumer:
            w.NotificationReport(c.notificationReportId);
            break;
        case ESimCollectionKind::HeadsetCombined:
            w.NotificationReport(c.notificationReportId);
            w.VendorReports(4);
            // Light output reports: 16 bytes after the id.
            w.ReportId(0xFF);
            w.ReportCount(16);
            w.ReportSize(8);
            w.LogicalMax(0xFF);
            w.Usage(0x03);
            w.Output(CDescriptorWriter::kDataVarAbs);
            break;
        case ESimCollectionKind::SystemControl:
            // One byte holding an index from 1 to 3, which maps to usages 0x81 to 0x83.
            w.ReportId(1);
            w.LogicalMin(1);
            w.LogicalMax(3);
            w.UsageMin(0x81);
            w.UsageMax(0x83);
            w.ReportSize(8);
            w.ReportCount(1);
            w.Input(CDescriptorWriter::kDataArrayAbs);
            break;
        case ESimCollectionKind::KeyboardBitmap:
            // 120 one-bit fields cover keyboard usages 0 to 0x77, one bit per key, 15 bytes after
            // the id.
            w.ReportId(2);
            w.UsagePage(0x07);
            w.UsageMin(0);
            w.UsageMax(0x77);
            w.LogicalMin(0);
            w.LogicalMax(1);
            w.ReportSize(1);
            w.ReportCount(120);
            w.Input(CDescriptorWriter::kDataVarAbs);
            break;
        case ESimCollectionKind::BootKeyboard:
            // No report id: modifier bits, a constant byte and six key indexes form the 8-byte
            // boot layout. Five LED output bits are padded by three constant bits to one byte.
            w.UsagePage(0x07);
            w.UsageMin(0xE0);
            w.UsageMax(0xE7);
            w.LogicalMin(0);
            w.LogicalMax(1);
            w.ReportSize(1);
            w.ReportCount(8);
            w.Input(CDescriptorWriter::kDataVarAbs);
            w.ReportSize(8);
            w.ReportCount(1);
            w.Input(CDescriptorWriter::kConstant);
            w.LogicalMax(0xFF);
            w.UsageMin(0);
            w.UsageMax(0xFF);
            w.ReportCount(6);
            w.Input(CDescriptorWriter::kDataArrayAbs);
            w.UsagePage(0x08);  // LEDs
            w.UsageMin(1);
            w.UsageMax(5);
            w.LogicalMax(1);
            w.ReportSize(1);
            w.ReportCount(5);
            w.Output(CDescriptorWriter::kDataVarAbs);
            w.ReportSize(3);
            w.ReportCount(1);
            w.Output(CDescriptorWriter::kConstant);
            break;
        case ESimCollectionKind::BootMouse:
            // A nested physical collection holds 5 button bits and 3 padding bits, then X, Y and
            // wheel as signed relative bytes.
            w.Usage(0x01);        // pointer
            w.Collection(0x00);   // physical
            w.UsagePage(0x09);
            w.UsageMin(1);
            w.UsageMax(5);
            w.LogicalMin(0);
            w.LogicalMax(1);
            w.ReportSize(1);
            w.ReportCount(5);
            w.Input(CDescriptorWriter::kDataVarAbs);
            w.ReportSize(3);
            w.ReportCount(1);
            w.Input(CDescriptorWriter::kConstant);
            w.UsagePage(0x01);
            w.Usage(0x30);
            w.Usage(0x31);
            w.Usage(0x38);
            w.LogicalMin(-127);
            w.LogicalMax(0x7F);
            w.ReportSize(8);
            w.ReportCount(3);
            w.Input(CDescriptorWriter::kDataVarRel);
            // Closes the physical collection; the EndCollection after the switch closes the
            // application one.
            w.EndCollection();
            break;
        }
        w.EndCollection();
    }
    return w.bytes;
}

std::vector<uint8_t> MakeSimNotificationReport(uint8_t reportId, uint16_t usage)
{
    // The report id is followed by the usage low byte first, matching the 16-bit
    // NotificationReport field: (3, 0x1002) gives 03 02 10.
    return {reportId, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8)};
}
