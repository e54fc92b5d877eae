/*
 * Reads the language list from a JSON file and links it to the language id kept in the registry.
 * LoadLanguageList turns each object of the "Language" array into an SLanguageEntry in file order.
 * GetSavedLanguageIndex reads the DWORD "LANGUAGE" under the program's key and finds its entry,
 * and SaveLanguageId writes that value.
 */
#include "settings/LanguageList.h"

#include "platform/DebugTrace.h"
#include "platform/Registry.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"

namespace {

std::string StringOf(const Json::Value& v)
{
    // Any value that is not a string, a missing member included, gives an empty string rather than
    // a conversion.
    return v.isString() ? v.asString() : std::string();
}

} // namespace

std::vector<SLanguageEntry> LoadLanguageList(const std::wstring& path)
{
    std::vector<SLanguageEntry> list;
    const Json::Value root = CJsonFile().ReadJsonValue(path);
    // A root that is not an object, or has no "Language" array, gives an empty list.
    if (!root.isObject() || !root["Language"].isArray())
        return list;
    for (const Json::Value& e : root["Language"]) {
        if (!e.isObject())
            continue;
        SLanguageEntry entry;
        entry.name = StringOf(e["Language_name"]);
        entry.file = StringOf(e["Language_file"]);
        entry.text = StringOf(e["Language_text"]);
        // A missing or non-unsigned Language_ID is kept as 0.
        entry.id = e["Language_ID"].isUInt() ? e["Language_ID"].asUInt() : 0;
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<SLanguageEntry> LoadLanguageList()
{
    return LoadLanguageList(GetDefaultDataPath() + L"Language.config");
}

int GetSavedLanguageIndex(const CRegistry& registry, const std::vector<SLanguageEntry>& list)
{
    const auto id = registry.QueryDword(CRegistry::kProgramKey, L"LANGUAGE");
    if (!id)
        return 0;
    // The first match wins, so duplicate ids resolve to the earliest entry.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == *id)
            return static_cast<int>(i);
    return 0;
}

bool SaveLanguageId(CRegistry& registry, uint32_t id)
{
    if (!registry.SetDword(CRegistry::kProgramKey, L"LANGUAGE", id))
        return false;
    DebugTrace("写成功！");
    return true;
}
