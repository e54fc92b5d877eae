/*
 * Maps the headset's settings onto keys of the profile section. The eight system-set values are
 * stored by name under "SystemSetStages". Equaliser curves are arrays of kBands objects holding
 * "value", under "EQHzValueInfo" by preset and "CustomEQHzValueInfo" by custom number. Loading a
 * curve goes through the writable section, so a missing curve is created in memory, and
 * SaveSection later writes it out.
 */
#include "profiles/Av7420Profiledata.h"

#include "platform/StringConv.h"
#include "profiles/JsonAccess.h"

namespace {

// The order matches the array index of LoadSystemSetStages and StoreSystemSetStages.
constexpr const char* kSystemSetKeys[8] = {
    "MagicEnable", "MagicType", "EqType", "CustomEqSeletIndex",
    "MicInSelect", "MicInValue", "MicMoniterSelect", "MicMoniterValue"};

constexpr int kMaxCustomEq = 255;

} // namespace

std::array<int32_t, 8> CAv7420Profiledata::LoadSystemSetStages()
{
    const Json::Value& o = JsonMember(GetSection(), "SystemSetStages");
    for (size_t i = 0; i < m_systemSet.size(); ++i)
        m_systemSet[i] = JsonToInt(JsonMember(o, kSystemSetKeys[i]));
    return m_systemSet;
}

void CAv7420Profiledata::StoreSystemSetStages(const std::array<int32_t, 8>& values)
{
    m_systemSet = values;
    Json::Value& o = JsonSlot(WritableSection(), "SystemSetStages");
    for (size_t i = 0; i < values.size(); ++i)
        JsonSlot(o, kSystemSetKeys[i]) = values[i];
}

int CAv7420Profiledata::EqPresetOf(int type)
{
    if (type == kCustomEqType)
        return -1;
    // Examples: 13 gives -1, 7 gives 7, and 0, 14 or -3 give 1.
    return type >= 1 && type <= 12 ? type : 1;
}

std::vector<int32_t> CAv7420Profiledata::LoadCurve(const char* key, int index)
{
    std::vector<int32_t> values(kBands, 0);
    // Both the key and the index are created when absent, because loading uses the writable
    // section.
    Json::Value& curve = JsonSlot(JsonSlot(WritableSection(), key), static_cast<Json::ArrayIndex>(index));
    // A missing or non-array entry is replaced by kBands zero objects, and zeros are returned.
    if (!curve.isArray()) {
        curve = Json::Value(Json::arrayValue);
        for (int b = 0; b < kBands; ++b)
            curve[b]["value"] = 0;
        return values;
    }
    for (int b = 0; b < kBands; ++b)
        values[b] = JsonToInt(JsonMember(JsonElement(curve, b), "value"));
    return values;
}

void CAv7420Profiledata::StoreCurve(const char* key, int index, const std::vector<int32_t>& values)
{
    Json::Value& curve = JsonSlot(JsonSlot(WritableSection(), key), static_cast<Json::ArrayIndex>(index));
    // Missing values are written as 0 and extra ones are dropped: with 3 values, bands 3 to 9
    // become 0.
    for (int b = 0; b < kBands; ++b)
        JsonSlot(JsonSlot(curve, b), "value") = b < static_cast<int>(values.size()) ? values[b] : 0;
}

std::vector<int32_t> CAv7420Profiledata::LoadEqValues(int type)
{
    const int preset = EqPresetOf(type);
    if (preset < 0)
        return {};
    return LoadCurve("EQHzValueInfo", preset);
}

void CAv7420Profiledata::StoreEqValues(int type, const std::vector<int32_t>& values)
{
    const int preset = EqPresetOf(type);
    if (preset >= 0)
        StoreCurve("EQHzValueInfo", preset, values);
}

std::vector<std::wstring> CAv7420Profiledata::LoadCustomEqNames()
{
    const Json::Value& list = JsonMember(GetSection(), "CustomEQNameInfo");
    std::vector<std::wstring> names;
    // A non-array list reads as no names; an entry without "Name" still adds one name.
    if (list.isArray()) {
        names.reserve(list.size());
        for (const Json::Value& e : list)
            names.push_back(JsonToWString(JsonMember(e, "Name")));
    }
    return names;
}

void CAv7420Profiledata::StoreCustomEqNames(const std::vector<std::wstring>& names)
{
    Json::Value list(Json::arrayValue);
    for (const std::wstring& name : names) {
        Json::Value e(Json::objectValue);
        e["Name"] = ToUtf8(name);
        list.append(e);
    }
    // The whole list is replaced, so names left out of the vector are removed.
    WritableSection()["CustomEQNameInfo"] = list;
}

std::vector<int32_t> CAv7420Profiledata::LoadCustomEqValues(int n)
{
    // An out-of-range n returns zeros without touching the section.
    if (n < 0 || n > kMaxCustomEq)
        return std::vector<int32_t>(kBands, 0);
    return LoadCurve("CustomEQHzValueInfo", n);
}

void CAv7420Profiledata::StoreCustomEqValues(int n, const std::vector<int32_t>& values)
{
    if (n >= 0 && n <= kMaxCustomEq)
        StoreCurve("CustomEQHzValueInfo", n, values);
}
