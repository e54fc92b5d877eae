#pragma once
// The device facts discovery works from, as data: the supported HID
// interfaces, the kinds of device object and the layout of each kind.
#include <array>
#include <cstdint>
#include <string>

// One supported HID interface. The main window keeps a copy of the table as
// its device list, where the present flag and the path change at run time.
struct SInterfaceRow {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t interfaceNumber = 0;
    uint16_t collection = 0;
    uint16_t model = 0;        // 1 keyboard cable, 9 keyboard receiver, 2 mouse, 6 mouse receiver, 3 mousepad, 7 headset
    uint16_t role = 0;         // 0 vendor (commands), 255 consumer control (notifications)
    uint16_t present = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t hasPartner = 0;
    uint16_t partner = 0;      // the same device's row on the other connection
    std::wstring path;

    // Two rows are the same device when every fixed column but the partner agrees.
    bool SameIdentity(const SInterfaceRow& o) const
    {
        return vendorId == o.vendorId && productId == o.productId && interfaceNumber == o.interfaceNumber &&
               collection == o.collection && model == o.model && role == o.role && usagePage == o.usagePage &&
               usage == o.usage;
    }
};

struct SDeviceKindRow {
    const wchar_t* itemLayout;
    const wchar_t* optionGroup;
    const wchar_t* powerPageLayout;
    const wchar_t* typeName;
    int modelNumber;
    uint16_t vendorId;
    uint16_t productId;
    uint16_t model;
};

struct SDeviceLayoutRow {
    int lightCount;
    int keyCount;
    int powerDisplay;
    const wchar_t* deviceLayout;
    const wchar_t* lightConfigName;
};

namespace DeviceTables {

enum : uint16_t { kRoleVendor = 0, kRoleConsumer = 255 };
enum : uint16_t {
    kModelKeyboard = 1, kModelMouse = 2, kModelMousePad = 3, kModelMouseReceiver = 6,
    kModelHeadset = 7, kModelKeyboardReceiver = 9,
};
// Kind-table rows.
enum : int { kKindMouse = 0, kKindKeyboard = 1, kKindMousePad = 2, kKindHeadset = 3, kKindCount = 4 };

constexpr int kInterfaceCount = 11;
extern const std::array<SInterfaceRow, kInterfaceCount> InterfaceTable;
extern const std::array<SDeviceKindRow, kKindCount> DeviceKindTable;
extern const std::array<SDeviceLayoutRow, kKindCount> DeviceLayoutTable;

extern const wchar_t* const kPowerControlLayout;

// The kind row of a vendor id, product id, model code and variant (always 0
// in the shipped table); -1 when none matches.
int FindKindRow(uint16_t vendorId, uint16_t productId, uint16_t model, int variant = 0);

inline bool IsReceiverModel(uint16_t model) { return model == kModelMouseReceiver || model == kModelKeyboardReceiver; }
inline bool IsCableModel(uint16_t model) { return model == kModelKeyboard || model == kModelMouse; }

} // namespace DeviceTables
