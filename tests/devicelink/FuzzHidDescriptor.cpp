// Arbitrary bytes as a report descriptor: parsing never crashes or reads past
// the input, and whatever parses is self-consistent: every field lies inside
// its report, and unpacking a report of each declared length stays inside it.
#include "devicelink/HidReportDescriptor.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CHidReportDescriptor d;
    if (!d.Parse(data, size)) {
        if (!d.Collections().empty())
            std::abort();
        return 0;
    }
    for (const auto& c : d.Collections()) {
        for (int t = 0; t < kHidReportTypeCount; ++t) {
            const auto type = static_cast<EHidReportType>(t);
            const uint16_t length = c->caps.reportByteLength[t];
            if (length > CHidReportDescriptor::kMaxReportBytes)
                std::abort();
            for (const auto* list : {&c->buttonCaps[t], &c->valueCaps[t]})
                for (const auto& f : *list) {
                    const uint64_t bits = uint64_t(f.bitSize) * f.reportCount;
                    if (f.bitPosition + bits > uint64_t(c->reportLength[t][f.reportId]) * 8)
                        std::abort();
                }
            if (length == 0)
                continue;
            // A report filled from the input, once for every report id the collection owns.
            std::vector<uint8_t> report(length);
            for (size_t i = 0; i < length; ++i)
                report[i] = size ? data[i % size] : 0;
            for (int id = 0; id < 256; ++id) {
                if (!c->reportIds[t].test(static_cast<size_t>(id)))
                    continue;
                report[0] = static_cast<uint8_t>(id);
                const uint32_t room = HidPMaxUsageListLength(type, 0, c.get());
                for (const auto& b : c->buttonCaps[t]) {
                    std::vector<uint16_t> usages(HidPMaxUsageListLength(type, b.usagePage, c.get()) + 1);
                    uint32_t n = static_cast<uint32_t>(usages.size()) - 1;
                    HidPGetUsages(type, b.usagePage, 0, usages.data(), &n, c.get(), report.data(), length);
                    if (n > usages.size() - 1 || n > room)
                        std::abort();
                }
                for (const auto& v : c->valueCaps[t]) {
                    uint32_t raw = 0;
                    int32_t scaled = 0;
                    HidPGetUsageValue(type, v.usagePage, 0, v.usageMax, &raw, c.get(), report.data(), length);
                    HidPGetScaledUsageValue(type, v.usagePage, 0, v.usageMin, &scaled, c.get(), report.data(), length);
                }
            }
        }
    }
    return 0;
}
