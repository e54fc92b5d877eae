// A descriptor and an input report from the input (2-byte little-endian
// descriptor length, the descriptor, then the report), opened through
// CHidDevice on the sim bus: Open builds its records or refuses, and
// UnpackReport of any report bytes stays inside them.
#include "devicelink/HidDevice.h"
#include "sim/SimHidBus.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CSimHidBus bus;
    static const bool installed = (InstallHidrawBackend(nullptr), InstallSimHidBackend(&bus), true);
    (void)installed;
    if (size < 2)
        return 0;
    const size_t descriptorLength = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    CSimHidBus::SInterface itf;
    itf.vendorId = 0x320F;
    itf.productId = 0x5055;
    itf.interfaceNumber = 1;
    itf.reportDescriptor.assign(data + 2, data + 2 + descriptorLength);
    const int id = bus.Plug(itf);
    if (!id)
        return 0;
    const uint8_t* report = data + 2 + descriptorLength;
    const size_t reportLength = size - 2 - descriptorLength;
    for (const std::wstring& path : bus.Paths(id)) {
        CHidDevice hid;
        if (!hid.Open(path, true, true, true, false))
            continue;
        for (int t = 0; t < kHidReportTypeCount; ++t) {
            const auto type = static_cast<EHidReportType>(t);
            auto& records = hid.Data(type);
            for (const auto& r : records)
                if (r.isButton && r.usages.size() != r.maxUsageListLength)
                    std::abort();
            // As given, and cut or padded to the declared length.
            std::vector<uint8_t> exact(report, report + reportLength);
            exact.resize(hid.Caps().reportByteLength[t]);
            for (const auto* r : {&exact})
                if (!r->empty())
                    hid.UnpackReport(r->data(), static_cast<uint32_t>(r->size()), type, records.data(),
                                     static_cast<uint32_t>(records.size()), hid.PreparsedData());
            if (reportLength)
                hid.UnpackReport(report, static_cast<uint32_t>(reportLength), type, records.data(),
                                 static_cast<uint32_t>(records.size()), hid.PreparsedData());
        }
        if (reportLength && bus.PushInput(id, report, reportLength)) {
            std::vector<uint8_t> buffer(hid.Caps().InputReportByteLength() + 1);
            uint32_t got = 0;
            hid.ReadReport(buffer.data(), static_cast<uint32_t>(buffer.size()), &got, 0);
            if (got > buffer.size())
                std::abort();
        }
    }
    bus.Unplug(id);
    return 0;
}
