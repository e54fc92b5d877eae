/*
 * Defines the data behind the device tables: eleven supported HID interfaces, one kind row and one
 * layout row per device kind, and the power-control layout path. Discovery matches an interface's
 * vendor id, product id and model against the kind table through FindKindRow, a first-match linear
 * search. The kind and layout tables share one index order, given by the kKind constants in the
 * header.
 */
#include "devices/DeviceTables.h"

namespace DeviceTables {

// Each product has two rows: collection 4 with role 0 on the vendor usage page, and collection 3
// with role 255 on the consumer page. The partner column links a cable and its receiver both ways:
// row 0 (0x5055, model 1) names row 2 (0x5088, model 9), and row 2 names row 0. The last three
// rows have hasPartner 0.
const std::array<SInterfaceRow, kInterfaceCount> InterfaceTable = {{
    {0x320F, 0x5055, 1, 4, 1, 0, 0, 0xFF1C, 0x92, 1, 2, {}},
    {0x320F, 0x5055, 1, 3, 1, 255, 0, 0x000C, 0x01, 1, 3, {}},
    {0x320F, 0x5088, 1, 4, 9, 0, 0, 0xFF1C, 0x92, 1, 0, {}},
    {0x320F, 0x5088, 1, 3, 9, 255, 0, 0x000C, 0x01, 1, 1, {}},
    {0x320F, 0x221C, 1, 4, 2, 0, 0, 0xFF1C, 0x92, 1, 6, {}},
    {0x320F, 0x221C, 1, 3, 2, 255, 0, 0x000C, 0x01, 1, 7, {}},
    {0x320F, 0x221D, 1, 4, 6, 0, 0, 0xFF1C, 0x92, 1, 4, {}},
    {0x320F, 0x221D, 1, 3, 6, 255, 0, 0x000C, 0x01, 1, 5, {}},
    {0x320F, 0x1004, 1, 4, 3, 0, 0, 0xFF1C, 0x92, 0, 0, {}},
    {0x320F, 0x1004, 1, 3, 3, 255, 0, 0x000C, 0x01, 0, 0, {}},
    {0x0C76, 0x1630, 3, 0, 7, 0, 0, 0x000C, 0x01, 0, 0, {}},
}};

#define ITEM_LAYOUT L"XML\\CustomControlXML\\DeviceOption.xml"
// The kind rows hold only the product ids 0x221C, 0x5055, 0x1004 and 0x1630, so a receiver's own
// product id (0x5088 or 0x221D) never matches a kind row.
const std::array<SDeviceKindRow, kKindCount> DeviceKindTable = {{
    {ITEM_LAYOUT, L"tab_header_device", L"device_power_switch", L"mouse", 1, 0x320F, 0x221C, 2},
    {ITEM_LAYOUT, L"tab_header_device", L"device_power_switch", L"keyboard", 0, 0x320F, 0x5055, 1},
    {ITEM_LAYOUT, L"tab_header_device", L"device_power_switch", L"MousePad", 2, 0x320F, 0x1004, 3},
    {ITEM_LAYOUT, L"tab_header_device", L"device_power_switch", L"HD", 3, 0x0C76, 0x1630, 7},
}};
#undef ITEM_LAYOUT

// The rows follow the kind table's order. The keyboard's 170 lights equal
// CLightEngine::kMaxLights. The mouse pad and the headset have no keys, and only the mouse and
// keyboard rows set powerDisplay.
const std::array<SDeviceLayoutRow, kKindCount> DeviceLayoutTable = {{
    {15, 11, 1, L"XML\\DeviceXml\\mousedevice.xml", L"halvo_light"},
    {170, 170, 1, L"XML\\DeviceXml\\keyboarddevice.xml", L"halvo_light"},
    {15, 0, 0, L"XML\\DeviceXml\\mousepaddevice.xml", L"halvo_light"},
    {13, 0, 0, L"XML\\DeviceXml\\av7420device.xml", L"halvo_light"},
}};

const wchar_t* const kPowerControlLayout = L"XML\\CustomControlXML\\MpDevicePower.xml";

int FindKindRow(uint16_t vendorId, uint16_t productId, uint16_t model, int variant)
{
    // Any nonzero variant fails before the search.
    if (variant != 0)
        return -1;
    for (int i = 0; i < kKindCount; ++i) {
        const auto& r = DeviceKindTable[i];
        // All three keys must match. For example, (0x320F, 0x221C, model 2) returns kKindMouse
        // (0), while the same ids with model 6 return -1.
        if (r.vendorId == vendorId && r.productId == productId && r.model == model)
            return i;
    }
    return -1;
}

} // namespace DeviceTables
