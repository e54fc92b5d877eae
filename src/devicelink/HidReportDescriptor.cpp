/*
 * Parses a HID report descriptor into one SHidPreparsedData per top-level collection and reads
 * fields back out of reports. CParser walks the items, keeping global state with a push/pop stack
 * and local usages that each main item consumes. Each Input, Output or Feature item becomes button
 * or value caps with bit positions within its report id, while byte lengths accumulate per id and
 * type. Parse then fills the caps counts. The HidP functions check a report's length, match caps
 * by page and report id, and extract bits little-endian.
 */
#include "devicelink/HidReportDescriptor.h"

#include <algorithm>

namespace {

// The logical bounds keep raw bytes and size, because a field's signedness depends on both bounds
// together.
struct SGlobals {
    uint16_t usagePage = 0;
    uint32_t logicalMinRaw = 0, logicalMaxRaw = 0;
    uint8_t logicalMinSize = 0, logicalMaxSize = 0;
    int32_t physicalMin = 0, physicalMax = 0;
    uint32_t unitsExp = 0, units = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint16_t reportId = 0;  // 0 = no report id item yet
};

// hasPage is set when the item was 4 bytes and its top half gave the page.
struct SUsageItem {
    uint16_t page = 0;
    bool hasPage = false;
    uint16_t min = 0, max = 0;
};

// Sign-extends an item value by its byte size: 0x81 with size 1 is -127, with size 2 it is 129. An
// empty item gives 0.
int32_t SignExtend(uint32_t v, uint8_t size)
{
    switch (size) {
    case 1: return static_cast<int8_t>(v);
    case 2: return static_cast<int16_t>(v);
    case 4: return static_cast<int32_t>(v);
    default: return 0;
    }
}

// Sign-extends a field of bitSize bits: 12-bit 0xFFF is -1, while 0x7FF stays 2047. Widths of 0 or
// 32 and more are read as a 32-bit signed value.
int64_t SignExtendBits(uint32_t v, uint32_t bitSize)
{
    if (bitSize == 0 || bitSize >= 32)
        return static_cast<int32_t>(v);
    return (v & (1u << (bitSize - 1))) ? static_cast<int64_t>(v) - (int64_t(1) << bitSize) : v;
}

// owner maps each type and report id to a collection index, -1 when unused; bits holds the field
// bits placed so far per type and id, without the id byte.
class CParser {
public:
    bool Run(const uint8_t* d, size_t n);
    std::vector<std::shared_ptr<SHidPreparsedData>> tlcs;
    bool anyNumbered = false;

private:
    bool Main(uint8_t tag, uint32_t value);
    bool Field(EHidReportType type, uint32_t flags);
    void ClearLocals();

    SGlobals g;
    std::vector<SGlobals> stack;
    std::vector<SUsageItem> usages;
    bool haveMin = false, haveMax = false;
    SUsageItem pendingMin, pendingMax;
    int depth = 0;
    uint16_t linkIndex = 0;
    bool anyUnnumbered = false;
    // Which collection owns each report id of each type, and its size so far.
    int owner[kHidReportTypeCount][256];
    uint32_t bits[kHidReportTypeCount][256] = {};
};

void CParser::ClearLocals()
{
    usages.clear();
    haveMin = haveMax = false;
}

bool CParser::Run(const uint8_t* d, size_t n)
{
    // owner has no initialiser, so Run must fill it with -1 before any item is read.
    for (auto& row : owner)
        std::fill(std::begin(row), std::end(row), -1);
    size_t i = 0;
    while (i < n) {
        const uint8_t prefix = d[i];
        // A long item: byte 1 is its data length and byte 2 its tag, so it spans 3 + len bytes.
        if (prefix == 0xFE) {  // long item: skipped, but its length must fit
            if (n - i < 3)
                return false;
            const size_t len = d[i + 1];
            if (n - i - 3 < len)
                return false;
            i += 3 + len;
            continue;
        }
        // The short item prefix holds the size code in bits 0-1 (3 means 4 bytes), the type in
        // bits 2-3 and the tag in bits 4-7. For example, 0x75 is a 1-byte global with tag 7,
        // Report Size.
        const uint8_t sizeCode = prefix & 3;
        const uint8_t size = sizeCode == 3 ? 4 : sizeCode;
        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;
        // The data bytes are checked to fit before they are read; since i < n, n - i - 1 cannot
        // wrap.
        if (n - i - 1 < size)
            return false;
        uint32_t value = 0;
        for (uint8_t k = 0; k < size; ++k)
            value |= static_cast<uint32_t>(d[i + 1 + k]) << (8 * k);
        i += 1 + size;

        switch (type) {
        case 0:
            if (!Main(tag, value))
                return false;
            break;
        case 1:  // global
            switch (tag) {
            case 0: g.usagePage = static_cast<uint16_t>(value); break;
            case 1: g.logicalMinRaw = value; g.logicalMinSize = size; break;
            case 2: g.logicalMaxRaw = value; g.logicalMaxSize = size; break;
            case 3: g.physicalMin = SignExtend(value, size); break;
            case 4: g.physicalMax = SignExtend(value, size); break;
            case 5: g.unitsExp = value; break;
            case 6: g.units = value; break;
            case 7: g.reportSize = value; break;
            case 8:
                // Ids run from 1 to 255, because 0 in g.reportId means no Report ID item was seen.
                if (value == 0 || value > 255)
                    return false;
                g.reportId = static_cast<uint16_t>(value);
                break;
            case 9: g.reportCount = value; break;
            case 10:
                // At most 16 global states can be pushed at once.
                if (stack.size() >= 16)
                    return false;
                stack.push_back(g);
                break;
            case 11:
                if (stack.empty())
                    return false;
                g = stack.back();
                stack.pop_back();
                break;
            default: return false;
            }
            break;
        case 2: {  // local
            SUsageItem u;
            // A 4-byte usage carries its page in the top 16 bits; shorter ones take the global
            // page when a field uses them.
            u.hasPage = size == 4;
            u.page = static_cast<uint16_t>(value >> 16);
            const uint16_t low = static_cast<uint16_t>(value);
            switch (tag) {
            case 0:
                u.min = u.max = low;
                if (usages.size() >= 4096)
                    return false;
                usages.push_back(u);
                break;
            // Minimum and maximum may come in either order; the range is recorded once both are
            // seen, and then both flags clear.
            case 1: pendingMin = u; pendingMin.min = low; haveMin = true; break;
            case 2: pendingMax = u; pendingMax.max = low; haveMax = true; break;
            default: break;  // designators, strings, delimiters carry nothing we use
            }
            if (haveMin && haveMax) {
                // Rejects a range whose minimum exceeds its maximum, or whose two ends disagree on
                // the page.
                if (pendingMin.min > pendingMax.max || pendingMin.hasPage != pendingMax.hasPage
                    || (pendingMin.hasPage && pendingMin.page != pendingMax.page))
                    return false;
                SUsageItem r = pendingMin;
                r.max = pendingMax.max;
                if (usages.size() >= 4096)
                    return false;
                usages.push_back(r);
                haveMin = haveMax = false;
            }
            break;
        }
        default:
            return false;
        }
    }
    // A descriptor that ends inside a collection, or with half a usage range, is truncated.
    return depth == 0 && !haveMin && !haveMax && !tlcs.empty() && !(anyNumbered && anyUnnumbered);
}

// Every main item, End Collection included, clears the local usages afterwards. At depth 0 a
// collection starts a new top-level one, whose page and usage come from the first local usage;
// nested ones advance linkIndex within it.
bool CParser::Main(uint8_t tag, uint32_t value)
{
    switch (tag) {
    case 8: if (!Field(EHidReportType::Input, value)) return false; break;
    case 9: if (!Field(EHidReportType::Output, value)) return false; break;
    case 11: if (!Field(EHidReportType::Feature, value)) return false; break;
    case 10:  // collection
        if (depth >= 32)
            return false;
        if (depth == 0) {
            if (tlcs.size() >= 255)
                return false;
            auto tlc = std::make_shared<SHidPreparsedData>();
            if (!usages.empty()) {
                tlc->caps.usagePage = usages.front().hasPage ? usages.front().page : g.usagePage;
                tlc->caps.usage = usages.front().min;
            }
            tlcs.push_back(std::move(tlc));
            linkIndex = 0;
        } else {
            ++linkIndex;
        }
        // Every collection, top-level or nested, counts as one link node of the current top-level
        // collection.
        ++tlcs.back()->caps.numberLinkCollectionNodes;
        ++depth;
        break;
    case 12:  // end collection
        if (depth == 0)
            return false;
        --depth;
        break;
    default:
        return false;
    }
    ClearLocals();
    return true;
}

// Reserves reportSize * reportCount bits after those already placed for this type and id, and
// updates that id's byte length. Unless the item is constant or has no usages, each usage then
// becomes caps entries.
bool CParser::Field(EHidReportType type, uint32_t flags)
{
    if (depth == 0)
        return false;  // data outside every collection
    // Each field is up to 32 bits, with a count of at most kMaxReportBytes * 8; a size of 0 is
    // allowed only with a count of 0.
    if (g.reportSize > 32 || (g.reportSize == 0 && g.reportCount != 0) || g.reportCount > CHidReportDescriptor::kMaxReportBytes * 8)
        return false;
    const int t = ReportTypeIndex(type);
    const int tlcIndex = static_cast<int>(tlcs.size()) - 1;
    SHidPreparsedData& tlc = *tlcs.back();
    const uint8_t id = static_cast<uint8_t>(g.reportId);
    // Id 0 means no report ids are used; mixing numbered and unnumbered fields anywhere in the
    // descriptor fails.
    if (id == 0)
        anyUnnumbered = true;
    else
        anyNumbered = true;
    if (anyNumbered && anyUnnumbered)
        return false;
    // A report id belongs to one collection; the kernel could not route it otherwise.
    if (owner[t][id] != -1 && owner[t][id] != tlcIndex)
        return false;
    owner[t][id] = tlcIndex;
    tlc.reportIds[t].set(id);

    const uint32_t fieldBits = g.reportSize * g.reportCount;
    // Positions start at bit 8 because byte 0 of every report buffer holds the id. For example,
    // fields of 8 and then 4 bits sit at 8 and 16, giving 12 bits and (12 + 7) / 8 + 1 = 3 bytes.
    const uint32_t position = 8 + bits[t][id];
    bits[t][id] += fieldBits;
    const uint32_t bytes = (bits[t][id] + 7) / 8 + 1;
    if (bytes > CHidReportDescriptor::kMaxReportBytes)
        return false;
    tlc.reportLength[t][id] = static_cast<uint16_t>(bytes);
    // The collection's length for a type is the longest length of any of its report ids.
    tlc.caps.reportByteLength[t] = std::max<uint16_t>(tlc.caps.reportByteLength[t], static_cast<uint16_t>(bytes));

    // Flag bit 0 means constant, bit 1 variable (clear for an array), bit 2 relative and bit 6
    // null state. Constant fields still took their room above.
    const bool constant = flags & 1;
    if (constant || fieldBits == 0 || usages.empty())
        return true;

    // The maximum is masked to its own size unless the minimum is negative. For example, min 0
    // with a one-byte max 0xFF gives 255, while min -1 makes that 0xFF -1.
    const int32_t logicalMin = SignExtend(g.logicalMinRaw, g.logicalMinSize);
    // The maximum is unsigned unless the minimum is negative.
    const int32_t logicalMax = logicalMin < 0 ? SignExtend(g.logicalMaxRaw, g.logicalMaxSize)
                                              : static_cast<int32_t>(g.logicalMaxRaw & (g.logicalMaxSize == 4 ? 0xFFFFFFFFu
                                                  : (1u << (8 * g.logicalMaxSize)) - 1u));
    const bool isArray = !(flags & 2);
    // Arrays and one-bit variables go to the button caps; wider variables go to the value caps.
    const bool isButton = isArray || g.reportSize == 1;

    SHidFieldCaps base;
    base.reportId = id;
    base.isArray = isArray;
    base.isAbsolute = !(flags & 4);
    base.hasNull = flags & 0x40;
    base.linkCollection = linkIndex;
    base.bitSize = static_cast<uint16_t>(g.reportSize);
    base.logicalMin = logicalMin;
    base.logicalMax = logicalMax;
    base.physicalMin = g.physicalMin;
    base.physicalMax = g.physicalMax;
    base.units = g.units;
    base.unitsExp = g.unitsExp;

    auto& list = isButton ? tlc.buttonCaps[t] : tlc.valueCaps[t];
    uint32_t slot = 0;
    uint32_t arrayIndex = 0;
    bool first = true;
    for (size_t k = 0; k < usages.size(); ++k) {
        const SUsageItem& u = usages[k];
        SHidFieldCaps c = base;
        c.usagePage = u.hasPage ? u.page : g.usagePage;
        c.isRange = u.min != u.max;
        c.usageMin = u.min;
        c.usageMax = u.max;
        c.firstOfField = first;
        const uint32_t span = static_cast<uint32_t>(u.max) - u.min + 1;
        // Each usage of an array gets its own entry sharing the whole field's bitPosition and
        // reportCount. arrayIndexBase counts the usages before it, so each selector index falls
        // into exactly one entry's range.
        if (isArray) {
            c.bitPosition = position;
            c.reportCount = static_cast<uint16_t>(g.reportCount);
            c.arrayIndexBase = arrayIndex;
            arrayIndex += span;
        } else {
            // In a variable field, usages fill slots in order, and a range takes up to its span,
            // cut at the field's end.
            if (slot >= g.reportCount)
                break;  // usages beyond the field's slots describe nothing
            const uint32_t covered = std::min(span, g.reportCount - slot);
            if (c.isRange && covered < span)
                c.usageMax = static_cast<uint16_t>(u.min + covered - 1);
            c.bitPosition = position + slot * g.reportSize;
            // A single usage that comes last takes every remaining slot, while a range takes only
            // what it covers.
            c.reportCount = static_cast<uint16_t>(k + 1 == usages.size() && !c.isRange ? g.reportCount - slot
                                                                                       : covered);
            slot += c.reportCount;
        }
        // Each list holds at most kMaxCapsPerCollection entries.
        if (list.size() >= CHidReportDescriptor::kMaxCapsPerCollection)
            return false;
        list.push_back(c);
        first = false;
    }
    // Fields left over when the usages run out all take the last usage; a
    // range stretched over them would give them usages the descriptor never named.
    if (!isArray && slot < g.reportCount) {
        // For example, with 4 slots and usages A then B..C, A takes slot 0, B..C takes slots 1-2,
        // and this entry gives slot 3 usage C.
        SHidFieldCaps c = base;
        c.usagePage = usages.back().hasPage ? usages.back().page : g.usagePage;
        c.usageMin = c.usageMax = usages.back().max;
        c.firstOfField = false;
        c.bitPosition = position + slot * g.reportSize;
        c.reportCount = static_cast<uint16_t>(g.reportCount - slot);
        if (list.size() >= CHidReportDescriptor::kMaxCapsPerCollection)
            return false;
        list.push_back(c);
    }
    return true;
}

} // namespace

// Earlier results are cleared before validation, so a failed parse leaves no collections.
// Numbering is descriptor-wide and is copied into every collection.
bool CHidReportDescriptor::Parse(const uint8_t* data, size_t size)
{
    m_collections.clear();
    m_numbered = false;
    if (!data || size == 0 || size > kMaxDescriptorSize)
        return false;
    CParser p;
    if (!p.Run(data, size))
        return false;
    for (auto& tlc : p.tlcs) {
        tlc->numbered = p.anyNumbered;
        for (int t = 0; t < kHidReportTypeCount; ++t) {
            tlc->caps.numberButtonCaps[t] = static_cast<uint16_t>(tlc->buttonCaps[t].size());
            tlc->caps.numberValueCaps[t] = static_cast<uint16_t>(tlc->valueCaps[t].size());
        }
        m_collections.push_back(std::move(tlc));
    }
    m_numbered = p.anyNumbered;
    return true;
}

// Returns the index of the collection whose input reports carry this id, or -1.
int CHidReportDescriptor::CollectionOfInputReport(uint8_t reportId) const
{
    for (size_t i = 0; i < m_collections.size(); ++i)
        if (m_collections[i]->OwnsReport(EHidReportType::Input, reportId))
            return static_cast<int>(i);
    return -1;
}

namespace {

// Reads bitSize bits (at most 32) at bitPos, least significant bit first.
bool ExtractBits(const uint8_t* report, uint32_t reportLength, uint32_t bitPos, uint32_t bitSize, uint32_t& out)
{
    // The covering bytes, at most five, are read from the highest down into 64 bits, and the bits
    // before bitPos are shifted off. For example, bitPos 12 with bitSize 8 gives ((b2 << 8) | b1)
    // >> 4, masked to 8 bits.
    if (bitSize == 0 || bitSize > 32)
        return false;
    const uint64_t end = static_cast<uint64_t>(bitPos) + bitSize;
    if (end > static_cast<uint64_t>(reportLength) * 8)
        return false;
    uint64_t v = 0;
    const uint32_t firstByte = bitPos / 8;
    const uint32_t lastByte = static_cast<uint32_t>((end - 1) / 8);
    for (uint32_t b = lastByte + 1; b-- > firstByte;)
        v = (v << 8) | report[b];
    v >>= bitPos % 8;
    out = static_cast<uint32_t>(bitSize == 32 ? v : v & ((1ull << bitSize) - 1));
    return true;
}

uint32_t CheckReport(EHidReportType type, const SHidPreparsedData* p, const uint8_t* report, uint32_t reportLength)
{
    const int t = ReportTypeIndex(type);
    if (t < 0 || t >= kHidReportTypeCount)
        return kHidpStatusInvalidReportType;
    if (!p)
        return kHidpStatusInvalidPreparsedData;
    // A report must be exactly the collection's longest length for its type, so shorter reports of
    // other ids must arrive zero-padded, as Pop delivers them.
    if (!report || reportLength == 0 || reportLength != p->caps.reportByteLength[t])
        return kHidpStatusInvalidReportLength;
    return kHidpStatusSuccess;
}

// Returns the first value caps of the page covering the usage under this id. A match under another
// id alone yields IncompatibleReportId; no match at all yields UsageNotFound.
const SHidValueCaps* FindValue(EHidReportType type, uint16_t page, uint16_t usage, const SHidPreparsedData* p,
                               uint8_t id, uint32_t& status)
{
    bool otherId = false;
    for (const auto& c : p->valueCaps[ReportTypeIndex(type)]) {
        if (c.usagePage != page || usage < c.usageMin || usage > c.usageMax)
            continue;
        if (c.reportId == id) {
            status = kHidpStatusSuccess;
            return &c;
        }
        otherId = true;
    }
    status = otherId ? kHidpStatusIncompatibleReportId : kHidpStatusUsageNotFound;
    return nullptr;
}

} // namespace

// Collects the active usages of every button caps of the page under the report's id, and *length
// returns how many were written. Usage 0 is skipped. When more are active than fit, the first ones
// are kept and BufferTooSmall is returned.
uint32_t HidPGetUsages(EHidReportType type, uint16_t usagePage, uint16_t /*linkCollection*/,
                       uint16_t* usageList, uint32_t* length, const SHidPreparsedData* p,
                       const uint8_t* report, uint32_t reportLength)
{
    if (!length)
        return kHidpStatusBufferTooSmall;
    // A null usageList makes room 0, so only the status is learned.
    const uint32_t room = usageList ? *length : 0;
    *length = 0;
    if (const uint32_t s = CheckReport(type, p, report, reportLength); s != kHidpStatusSuccess)
        return s;
    const uint8_t id = report[0];
    bool found = false, otherId = false, overflow = false;
    uint32_t n = 0;
    auto add = [&](uint32_t usage) {
        if (usage == 0 || usage > 0xFFFF)
            return;
        if (n < room)
            usageList[n++] = static_cast<uint16_t>(usage);
        else
            overflow = true;
    };
    for (const auto& c : p->buttonCaps[ReportTypeIndex(type)]) {
        if (c.usagePage != usagePage)
            continue;
        if (c.reportId != id) {
            otherId = true;
            continue;
        }
        found = true;
        for (uint32_t k = 0; k < c.reportCount; ++k) {
            uint32_t v = 0;
            if (!ExtractBits(report, reportLength, c.bitPosition + k * c.bitSize, c.bitSize, v))
                return kHidpStatusInvalidReportLength;
            if (c.isArray) {
                // A selector: which usage of the field's list is active.
                const int64_t index = (c.logicalMin < 0 ? SignExtendBits(v, c.bitSize) : static_cast<int64_t>(v)) - c.logicalMin;
                if (index < c.arrayIndexBase || index > static_cast<int64_t>(c.arrayIndexBase) + (c.usageMax - c.usageMin))
                    continue;
                add(c.usageMin + static_cast<uint32_t>(index - c.arrayIndexBase));
            } else if (v) {
                // A set variable bit gives usageMin + k for a range, or else the single usage,
                // which covers all its slots.
                add(c.isRange ? c.usageMin + k : c.usageMin);
            }
        }
    }
    *length = n;
    if (!found)
        return otherId ? kHidpStatusIncompatibleReportId : kHidpStatusUsageNotFound;
    return overflow ? kHidpStatusBufferTooSmall : kHidpStatusSuccess;
}

uint32_t HidPGetUsageValue(EHidReportType type, uint16_t usagePage, uint16_t /*linkCollection*/, uint16_t usage,
                           uint32_t* value, const SHidPreparsedData* p, const uint8_t* report, uint32_t reportLength)
{
    if (const uint32_t s = CheckReport(type, p, report, reportLength); s != kHidpStatusSuccess)
        return s;
    uint32_t status = kHidpStatusSuccess;
    const SHidValueCaps* c = FindValue(type, usagePage, usage, p, report[0], status);
    if (!c)
        return status;
    // A value range lays its usages in consecutive slots. For example, with range 0x30..0x32 of
    // 16-bit fields at bit 8, usage 0x31 reads bits 24..39.
    const uint32_t slot = c->isRange ? usage - c->usageMin : 0;
    uint32_t v = 0;
    if (!ExtractBits(report, reportLength, c->bitPosition + slot * c->bitSize, c->bitSize, v))
        return kHidpStatusInvalidReportLength;
    if (value)
        *value = v;
    return kHidpStatusSuccess;
}

uint32_t HidPGetScaledUsageValue(EHidReportType type, uint16_t usagePage, uint16_t /*linkCollection*/, uint16_t usage,
                                 int32_t* value, const SHidPreparsedData* p, const uint8_t* report, uint32_t reportLength)
{
    if (const uint32_t s = CheckReport(type, p, report, reportLength); s != kHidpStatusSuccess)
        return s;
    uint32_t status = kHidpStatusSuccess;
    const SHidValueCaps* c = FindValue(type, usagePage, usage, p, report[0], status);
    if (!c)
        return status;
    const uint32_t slot = c->isRange ? usage - c->usageMin : 0;
    uint32_t raw = 0;
    if (!ExtractBits(report, reportLength, c->bitPosition + slot * c->bitSize, c->bitSize, raw))
        return kHidpStatusInvalidReportLength;
    // Maps the value linearly from the logical to the physical range. With logical 0..255 and
    // physical -100..100, raw 128 gives 128 * 200 / 255 - 100 = 0 in integer division.
    int64_t lmin = c->logicalMin, lmax = c->logicalMax;
    int64_t pmin = c->physicalMin, pmax = c->physicalMax;
    if (pmin == 0 && pmax == 0) {  // no physical range: it equals the logical one
        pmin = lmin;
        pmax = lmax;
    }
    // An empty or reversed logical range, or a reversed physical one, is rejected before any
    // division.
    if (lmin >= lmax || pmin > pmax)
        return kHidpStatusBadLogPhyValues;
    const int64_t v = lmin < 0 ? SignExtendBits(raw, c->bitSize) : static_cast<int64_t>(raw);
    // A raw value outside the logical range sets *value to 0. It reports Null when the field
    // declares a null state, and ValueOutOfRange otherwise.
    if (v < lmin || v > lmax) {
        if (value)
            *value = 0;
        return c->hasNull ? kHidpStatusNull : kHidpStatusValueOutOfRange;
    }
    // Both factors reach 2^32 for 32-bit fields with the widest ranges: the
    // product needs more than 64 bits.
    const __int128 scaled = static_cast<__int128>(v - lmin) * (pmax - pmin) / (lmax - lmin) + pmin;
    if (value)
        *value = static_cast<int32_t>(std::clamp<__int128>(scaled, INT32_MIN, INT32_MAX));
    return kHidpStatusSuccess;
}

// Returns an upper bound on the usages HidPGetUsages can return for a page, where page 0 counts
// every page. Each variable entry adds its slots, and an array adds its reportCount once, through
// its firstOfField entry.
uint32_t HidPMaxUsageListLength(EHidReportType type, uint16_t usagePage, const SHidPreparsedData* p)
{
    const int t = ReportTypeIndex(type);
    if (!p || t < 0 || t >= kHidReportTypeCount)
        return 0;
    uint32_t n = 0;
    for (const auto& c : p->buttonCaps[t]) {
        if (usagePage != 0 && c.usagePage != usagePage)
            continue;
        // An array lists up to reportCount selectors however many usage runs it has.
        if (c.isArray && !c.firstOfField)
            continue;
        n += c.reportCount;
    }
    return n;
}
