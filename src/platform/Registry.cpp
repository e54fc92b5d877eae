#include "platform/Registry.h"

#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "platform/JsonText.h"
#include "platform/SystemFolders.h"

#include <cerrno>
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

// The member whose name matches key without regard to case and which is an
// object (a key, or a value entry); its own spelling goes to name.
const Json::Value* FindKey(const Json::Value& root, const std::string& key, std::string* name = nullptr)
{
    if (!root.isObject())
        return nullptr;
    const std::string want = Lower(key);
    for (auto it = root.begin(); it != root.end(); ++it) {
        if (it->isObject() && Lower(it.name()) == want) {
            if (name)
                *name = it.name();
            return &*it;
        }
    }
    return nullptr;
}

} // namespace

CRegistry::CRegistry(std::wstring file)
    : m_file(file.empty() ? GetConfigFolder() + L"Vantoli/registry.json" : std::move(file))
{
}

Json::Value CRegistry::Load() const
{
    std::string text;
    int error = 0;
    // A few values: a file of megabytes is not ours, and must not cost its
    // length in memory at every start.
    if (!ReadWholeFile(m_file, text, &error, kMaxFileBytes) && error == ENOENT)
        return Json::Value(Json::objectValue);
    if (error == EFBIG) {
        SetFileAside(m_file);
        return Json::Value(Json::objectValue);
    }
    Json::Value root;
    if (text.empty() && error == 0)
        return Json::Value(Json::objectValue);
    if (!ParseJsonText(text, root) || !root.isObject()) {
        // A file that cannot be used reads as no registry at all; it is kept
        // aside, since the next write would otherwise replace it.
        SetFileAside(m_file);
        return Json::Value(Json::objectValue);
    }
    return root;
}

bool CRegistry::Save(const Json::Value& root) const
{
    const std::wstring folder = m_file.substr(0, m_file.rfind(L'/') + 1);
    if (!folder.empty())
        CreateFolderPath(folder);
    return WriteFileAtomic(m_file, FormatStyledJson(root));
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
    std::string keyName;
    if (!FindKey(root, ToUtf8(key), &keyName))
        return false;  // opened, never created
    Json::Value entry(Json::objectValue);
    entry["type"] = type;
    entry["data"] = data;
    Json::Value& values = root[keyName];
    // A value of another spelling is replaced, as the registry's names ignore case.
    std::string valueName = ToUtf8(name);
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (Lower(it.name()) == Lower(valueName)) {
            valueName = it.name();
            break;
        }
    }
    values[valueName] = entry;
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
    if (!v)
        return std::nullopt;
    // Hand edits may give "type" any shape: only the exact text matches.
    const Json::Value* t = v->find("type", "type" + 4);
    if (!t || !t->isString() || t->asString() != type)
        return std::nullopt;
    const Json::Value* data = v->find("data", "data" + 4);
    return data ? *data : Json::Value();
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
