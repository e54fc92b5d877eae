#pragma once
// The registry stand-in: keys of HKEY_CURRENT_USER with typed values, kept in
// $XDG_CONFIG_HOME/Vantoli/registry.json. Like the system's use of the
// registry, a key is opened and never created by a value write: writes to a
// missing key fail. Only the install step and the first start create the
// program's key (EnsureProgramKey).
#include <cstdint>
#include <json/value.h>
#include <optional>
#include <string>

class CRegistry {
public:
    // "SOFTWARE\\Vantoli"
    static const wchar_t* const kProgramKey;
    // A longer file is set aside unread, like one that cannot be parsed.
    static constexpr size_t kMaxFileBytes = 1u << 20;

    // file empty: the default file under the configuration folder.
    explicit CRegistry(std::wstring file = {});

    const std::wstring& File() const { return m_file; }

    bool KeyExists(const std::wstring& key) const;
    bool CreateKey(const std::wstring& key);
    // Creates the program's key with "DisplayVersion" = the built version.
    bool EnsureProgramKey();

    // REG_DWORD: nullopt when the key or value is missing or of another type.
    std::optional<uint32_t> QueryDword(const std::wstring& key, const std::wstring& name) const;
    bool SetDword(const std::wstring& key, const std::wstring& name, uint32_t value);
    // REG_SZ
    std::optional<std::wstring> QueryString(const std::wstring& key, const std::wstring& name) const;
    bool SetString(const std::wstring& key, const std::wstring& name, const std::wstring& value);

private:
    Json::Value Load() const;
    bool Save(const Json::Value& root) const;
    bool SetValue(const std::wstring& key, const std::wstring& name, const char* type, const Json::Value& data);
    std::optional<Json::Value> QueryValue(const std::wstring& key, const std::wstring& name, const char* type) const;

    std::wstring m_file;
};
