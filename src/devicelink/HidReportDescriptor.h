#pragma once
// Our own HID report-descriptor parser, shared by the hidraw backend and the
// simulated bus. A descriptor comes from a device and is outside input: a
// truncated, oversized or self-contradictory one is refused as a whole, never
// half parsed.
#include "devicelink/HidTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CHidReportDescriptor {
public:
    static constexpr size_t kMaxDescriptorSize = 4096;   // the kernel's limit
    static constexpr size_t kMaxReportBytes = 4096;      // hidraw's largest report
    static constexpr size_t kMaxCapsPerCollection = 1024;

    // False (and no collections) when the bytes are not a usable descriptor.
    bool Parse(const uint8_t* data, size_t size);

    // Top-level collections in descriptor order; &colNN numbers them from 01.
    const std::vector<std::shared_ptr<const SHidPreparsedData>>& Collections() const { return m_collections; }
    // True when the reports carry a report id byte.
    bool Numbered() const { return m_numbered; }
    // Index of the collection that owns an input report id, -1 when none.
    int CollectionOfInputReport(uint8_t reportId) const;

private:
    std::vector<std::shared_ptr<const SHidPreparsedData>> m_collections;
    bool m_numbered = false;
};

// Report unpacking over a parsed collection, with the semantics of the HID
// parser calls the program was designed on. Every read of the report is
// bounds-checked against reportLength.

// Usages that are "on" in the report for every button capability of the page.
// length: in = room in usageList, out = usages written.
uint32_t HidPGetUsages(EHidReportType type, uint16_t usagePage, uint16_t linkCollection,
                       uint16_t* usageList, uint32_t* length, const SHidPreparsedData* preparsed,
                       const uint8_t* report, uint32_t reportLength);
uint32_t HidPGetUsageValue(EHidReportType type, uint16_t usagePage, uint16_t linkCollection, uint16_t usage,
                           uint32_t* value, const SHidPreparsedData* preparsed,
                           const uint8_t* report, uint32_t reportLength);
uint32_t HidPGetScaledUsageValue(EHidReportType type, uint16_t usagePage, uint16_t linkCollection, uint16_t usage,
                                 int32_t* value, const SHidPreparsedData* preparsed,
                                 const uint8_t* report, uint32_t reportLength);
// The most usages HidPGetUsages can return for the page (0 = every page).
uint32_t HidPMaxUsageListLength(EHidReportType type, uint16_t usagePage, const SHidPreparsedData* preparsed);
