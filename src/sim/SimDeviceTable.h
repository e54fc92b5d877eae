#pragma once
// Which HID interfaces and collections each simulated kind exposes, by cable
// and through its receiver, and the report descriptors built from them. The
// one place that says what the simulated hardware looks like on the bus.
#include "sim/SimTypes.h"

#include <cstdint>
#include <vector>

enum class ESimCollectionKind : uint8_t {
    Vendor,          // 0xFF1C/0x92: command reports, id 4, 64 bytes each way
    Consumer,        // 0x0C/0x01: notifications, id 3, one 16-bit usage
    HeadsetCombined, // 0x0C/0x01: the headset's one collection: notifications (id 1),
                     // commands (id 4) and light output reports (id 0xFF, 17 bytes)
    SystemControl,   // 0x01/0x80, id 1
    KeyboardBitmap,  // 0x01/0x06, id 2: all keys as bits
    BootKeyboard,    // 0x01/0x06, no report id
    BootMouse,       // 0x01/0x02, no report id
};

struct SSimCollectionSpec {
    ESimCollectionKind kind;
    uint16_t usagePage;
    uint16_t usage;
    uint8_t notificationReportId;  // 0 when the collection carries no notifications
    bool commands;                 // carries report id 4
};

struct SSimInterfaceSpec {
    uint8_t number;
    std::vector<SSimCollectionSpec> collections;
};

struct SSimDeviceRow {
    ESimKind kind;
    uint16_t vendorId;
    uint16_t cableProductId;
    uint16_t receiverProductId;  // 0: no receiver
    std::vector<SSimInterfaceSpec> interfaces;  // the same set by cable and receiver
};

const std::vector<SSimDeviceRow>& SimDeviceTable();
const SSimDeviceRow& SimDeviceRowOf(ESimKind kind);
SSimCollectionSpec SimCollectionOf(ESimCollectionKind kind);

// The report descriptor of one interface: its collections in order, so that
// &colNN numbers them as the real hardware's do.
std::vector<uint8_t> BuildSimReportDescriptor(const SSimInterfaceSpec& iface);

// A notification input report of a collection: report id then the usage.
std::vector<uint8_t> MakeSimNotificationReport(uint8_t reportId, uint16_t usage);
