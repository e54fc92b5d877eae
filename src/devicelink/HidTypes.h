#pragma once
// The data model of one HID top-level collection as the program sees it:
// capabilities, button and value capability records, and the records an
// input report is unpacked into. Field names follow the HID parser API the
// program was designed on, so code above this layer reads the same.
#include <bitset>
#include <cstdint>
#include <vector>

enum class EHidReportType : uint8_t { Input = 0, Output = 1, Feature = 2 };
constexpr int kHidReportTypeCount = 3;

inline int ReportTypeIndex(EHidReportType type) { return static_cast<int>(type); }

// Status values of the report parser, kept numerically equal to the ones the
// program's callers were written against.
enum : uint32_t {
    kHidpStatusSuccess = 0x00110000u,
    kHidpStatusNull = 0x80110001u,
    kHidpStatusInvalidPreparsedData = 0xC0110001u,
    kHidpStatusInvalidReportType = 0xC0110002u,
    kHidpStatusInvalidReportLength = 0xC0110003u,
    kHidpStatusUsageNotFound = 0xC0110004u,
    kHidpStatusValueOutOfRange = 0xC0110005u,
    kHidpStatusBadLogPhyValues = 0xC0110006u,
    kHidpStatusBufferTooSmall = 0xC0110007u,
    kHidpStatusIncompatibleReportId = 0xC011000Au,
};

struct SHidAttributes {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t versionNumber = 0;
};

// Per report type arrays are indexed by ReportTypeIndex (input, output, feature).
struct SHidCaps {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    // Longest report of the type in bytes, report id byte included; 0 when the
    // collection has no report of that type.
    uint16_t reportByteLength[kHidReportTypeCount] = {};
    uint16_t numberLinkCollectionNodes = 0;
    uint16_t numberButtonCaps[kHidReportTypeCount] = {};
    uint16_t numberValueCaps[kHidReportTypeCount] = {};

    uint16_t InputReportByteLength() const { return reportByteLength[0]; }
    uint16_t OutputReportByteLength() const { return reportByteLength[1]; }
    uint16_t FeatureReportByteLength() const { return reportByteLength[2]; }
};

// One button or value capability: a run of usages in one main item.
struct SHidFieldCaps {
    uint16_t usagePage = 0;
    uint8_t reportId = 0;
    bool isRange = false;
    bool isArray = false;      // selector array: the field holds usage indices
    bool isAbsolute = true;
    bool hasNull = false;
    bool firstOfField = true;  // the first caps record of its main item
    uint16_t usageMin = 0;     // == usageMax == the usage when !isRange
    uint16_t usageMax = 0;
    uint16_t linkCollection = 0;
    uint32_t bitPosition = 0;  // from the start of the report, report id byte included
    uint16_t bitSize = 0;
    uint16_t reportCount = 0;
    uint32_t arrayIndexBase = 0;  // arrays: index of usageMin among the field's usages
    int32_t logicalMin = 0;
    int32_t logicalMax = 0;
    int32_t physicalMin = 0;
    int32_t physicalMax = 0;
    uint32_t units = 0;
    uint32_t unitsExp = 0;
};
using SHidButtonCaps = SHidFieldCaps;
using SHidValueCaps = SHidFieldCaps;

// One top-level collection, as parsed from the report descriptor; this is
// the "preparsed data" that UnpackReport reads.
struct SHidPreparsedData {
    SHidCaps caps;
    bool numbered = false;  // reports carry a report id byte on the wire
    std::vector<SHidButtonCaps> buttonCaps[kHidReportTypeCount];
    std::vector<SHidValueCaps> valueCaps[kHidReportTypeCount];
    std::bitset<256> reportIds[kHidReportTypeCount];
    // Byte length (id byte included) of each report id of each type; 0 unused.
    uint16_t reportLength[kHidReportTypeCount][256] = {};

    bool OwnsReport(EHidReportType type, uint8_t id) const { return reportIds[ReportTypeIndex(type)].test(id); }
};

// One record per button capability and one per usage of each value
// capability; filled from input reports by CHidDevice::UnpackReport.
struct SHidData {
    bool isButton = false;
    uint16_t usagePage = 0;
    uint32_t status = kHidpStatusSuccess;
    uint32_t reportId = 0;
    bool isSet = false;

    // Button records.
    uint32_t usageMin = 0;
    uint32_t usageMax = 0;
    uint32_t maxUsageListLength = 0;
    std::vector<uint16_t> usages;  // maxUsageListLength entries, 0-terminated when shorter

    // Value records.
    uint16_t usage = 0;
    uint32_t rawValue = 0;
    int32_t scaledValue = 0;
};
