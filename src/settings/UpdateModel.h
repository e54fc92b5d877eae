#pragma once
// The update table: one entry per device kind that the update server knows
// plus the application itself, the identifiers sent for each entry, the
// installed version and the address of the update server.
#include <array>
#include <cstdint>
#include <string>

class CRegistry;

struct SUpdateEntry {
    int kind = 0;                // non-zero: device firmware, hexadecimal; 0: the application, decimal
    uint32_t version = 0;        // current version; 0 while the device is not attached
    std::wstring shortName;      // the entry's short name (the local installer is named after it)
    std::wstring versionText;    // the application's version as shown; empty for devices
    // Fixed parts of the application key.
    std::string brand;
    std::string modelCode;
    std::string keyName;
    int keyNumber = 0;
    // The language key of the name the row shows: the device list's name of
    // the device, or the program's.
    std::wstring nameKey;
    // False for a device the update service has no entry for (the headset):
    // its row shows its version and that no updates are offered, and the
    // server is not asked.
    bool offered = true;

    bool IsApplication() const { return kind == 0; }
};

// Why an entry has no answer to go by.
enum class EUpdateFailure {
    None,
    Unreachable,   // no connection, or the transfer broke off
    ServerError,   // the server answered with an HTTP error status
    BadReply,      // the answer is not the JSON object with a version number
};

// What the server said about one entry.
struct SUpdateResult {
    int status = 0;              // 1 newer version, 7 none, 0 no valid answer
    EUpdateFailure failure = EUpdateFailure::None;  // set whenever status is 0
    long httpStatus = 0;         // the server's HTTP status, 0 when none came
    int deviceId = 0;
    std::wstring name;           // or the raw reply when none came ("NO_LINK_SERVER": unreachable)
    std::wstring currentText;    // "V%04x" for devices, "V%d" for the application
    std::wstring versionName;
    std::wstring latestText;
    std::wstring downloadPath;   // the installer's address, as the server gave it
    std::wstring installerPath;  // the local name a download would get
};

inline constexpr size_t kUpdateEntryCount = 4;
inline constexpr size_t kUpdateDeviceEntryCount = 3;
inline constexpr const char* kNoLinkServer = "NO_LINK_SERVER";

// The table with every current version 0: three device entries, then the application.
std::array<SUpdateEntry, kUpdateEntryCount> UpdateModelTable();

// "NULL" while the entry's version is 0, else brand_kind_model_keyname_keynumber.
std::string MakeAppKey(const SUpdateEntry& entry);

// "DisplayVersion" of the program's key with the dots taken out, read as a
// decimal number (1.0.2.3 gives 1023); the built version when the value is
// missing, 0 when it holds no number.
uint32_t GetInstalledVersion(const CRegistry& registry);
uint32_t VersionNumberOf(const std::wstring& dotted);

// Where the update server is: the value "UpdateURL" of the program's key.
inline constexpr const wchar_t* kUpdateUrlValue = L"UpdateURL";
// The base address with a trailing '/', or empty when no check may be made:
// the value is missing, or it is not https (plain http only to this machine).
std::string GetUpdateBaseUrl(const CRegistry& registry);
bool IsAllowedUpdateUrl(const std::string& url);
