#include "platform/Registry.h"

#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"

#include <json/reader.h>
#include <json/writer.h>
#include <memory>
#include <mutex>

// Document: { "<key>": { "<value name>": { "type": "REG_DWORD", "data": 1 } } }
// Key names compare without regard to letter case, as the registry's do.

const wchar_t* const CRegistry::kProgramKey = L"SOFTWARE\\Vantoli";

namespace {

// One process-wide lock: read-modify-write of the file must not interleave.
std::mutex g_registryMutex;

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

const Json::Value* FindKey(const Json::Value& root, const std::string& key)
{
    if (!root.isObject())
        return nullptr;
    const std::string want = Lower(key);
    for (const auto& name : root.getMemberNames())
        if (Lower(name) == want && root[name].isObject())
            return &root[name];
    return nullptr;
}

std::string KeyName(const Json::Value& root, const std::string& key)
{
    const std::string want = Lower(key);
    for (const auto& name : root.getMemberNames())
        if (Lower(name) == want)
            return name;
    return key;
}

} // namespace

CRegistry::CRegistry(std::wstring file)
    : m_file(file.empty() ? GetConfigFolder() + L"Vantoli/registry.json" : std::move(file))
{
}

Json::Value CRegistry::Load() const
{
    std::string text;
    if (!ReadWholeFile(m_file, text))
        return Json::Value(Json::objectValue);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject())
        return Json::Value(Json::objectValue);
    return root;
}

bool CRegistry::Save(const Json::Value& root) const
{
    const std::wstring folder = m_file.substr(0, m_file.rfind(L'/') + 1);
    if (!folder.empty())
        CreateFolderPath(folder);
    Json::StyledWriter writer;
    return WriteFileAtomic(m_file, writer.write(root));
}

bool CRegistry::KeyExists(const std::wstring& key) const
{
    std::lock_guard lock(g_registryMutex);
    return FindKey(Load(), ToUtf8(key)) != nullptr;
}

bool CRegistry::CreateKey(const std::wstring& key)
{
    std::lock_guard lock(g_registryMutex);
    Json::Value root = Load();
    if (FindKey(root, ToUtf8(key)))
        return true;
    root[ToUtf8(key)] = Json::Value(Json::objectValue);
    return Save(root);
}

bool CRegistry::EnsureProgramKey()
{
    return CreateKey(kProgramKey)
        && SetString(kProgramKey, L"DisplayVersion", FromUtf8(VANTOLI_VERSION));
}

bool CRegistry::SetValue(const std::wstring& key, const std::wstring& name, const char* type, const Json::Value& data)
{
    std::lock_guard lock(g_registryMutex);
    Json::Value root = Load();
    const std::string k = ToUtf8(key);
    if (!FindKey(root, k))
        return false;  // opened, never created
    Json::Value entry(Json::objectValue);
    entry["type"] = type;
    entry["data"] = data;
    root[KeyName(root, k)][ToUtf8(name)] = entry;
    return Save(root);
}

std::optional<Json::Value> CRegistry::QueryValue(const std::wstring& key, const std::wstring& name, const char* type) const
{
    std::lock_guard lock(g_registryMutex);
    const Json::Value root = Load();
    const Json::Value* k = FindKey(root, ToUtf8(key));
    if (!k)
        return std::nullopt;
    const Json::Value* v = FindKey(*k, ToUtf8(name));
    if (!v || (*v)["type"].asString() != type)
        return std::nullopt;
    return (*v)["data"];
}

bool CRegistry::SetDword(const std::wstring& key, const std::wstring& name, uint32_t value)
{
    return SetValue(key, name, "REG_DWORD", Json::Value(Json::UInt(value)));
}

std::optional<uint32_t> CRegistry::QueryDword(const std::wstring& key, const std::wstring& name) const
{
    const auto v = QueryValue(key, name, "REG_DWORD");
    if (!v || !v->isUInt())
        return std::nullopt;
    return v->asUInt();
}

bool CRegistry::SetString(const std::wstring& key, const std::wstring& name, const std::wstring& value)
{
    return SetValue(key, name, "REG_SZ", Json::Value(ToUtf8(value)));
}

std::optional<std::wstring> CRegistry::QueryString(const std::wstring& key, const std::wstring& name) const
{
    const auto v = QueryValue(key, name, "REG_SZ");
    if (!v || !v->isString())
        return std::nullopt;
    return FromUtf8(v->asString());
}
