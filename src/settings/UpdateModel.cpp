/*
 * Builds the fixed update table, the key each entry is sent under, the installed version read from
 * the registry, and the update server's base address. GetUpdateBaseUrl passes the address on only
 * when IsAllowedUpdateUrl accepts it. It also adds the trailing slash that CheckForUpdate appends
 * "updates" to.
 */
#include "settings/UpdateModel.h"

#include "platform/DebugTrace.h"
#include "platform/Registry.h"
#include "platform/StringConv.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

std::array<SUpdateEntry, kUpdateEntryCount> UpdateModelTable()
{
    // The key parts are what the update service knows each product by.
    return {{
        {1, 0, L"MS", L"", "VANTOLI", "MS_M1", "Mouse", 1, L"ms_device_name_text"},
        {1, 0, L"Vantoli", L"", "VANTOLI", "KB_V1", "Keyboard", 2, L"kb_device_name_text"},
        {2, 0, L"G70", L"", "VANTOLI", "PAD_G70", "Mousepad", 3, L"hard_mp_device_name_text"},
        {0, 0, L"AP", FromUtf8(VANTOLI_VERSION), "VANTOLI", "APP", "Vantoli", 0, L"app_update_name_text"},
    }};
}

std::string MakeAppKey(const SUpdateEntry& entry)
{
    // An entry without a version, such as an unattached device, has no key. Example: brand "B",
    // kind 1, model "M", key name "K", key number 2 give "B_1_M_K_2".
    if (entry.version == 0)
        return "NULL";
    return entry.brand + "_" + std::to_string(entry.kind) + "_" + entry.modelCode + "_" + entry.keyName + "_"
        + std::to_string(entry.keyNumber);
}

uint32_t VersionNumberOf(const std::wstring& dotted)
{
    uint64_t value = 0;
    bool any = false;
    for (wchar_t c : dotted) {
        if (c == L'.')
            continue;
        // Digits are read up to the first other character: "1.2b3" gives 12. An empty text gives
        // 0, and so does a value over 32 bits.
        if (c < L'0' || c > L'9')
            break;
        value = value * 10 + static_cast<uint64_t>(c - L'0');
        if (value > 0xFFFFFFFFu)
            return 0;
        any = true;
    }
    return any ? static_cast<uint32_t>(value) : 0;
}

uint32_t GetInstalledVersion(const CRegistry& registry)
{
    const auto text = registry.QueryString(CRegistry::kProgramKey, L"DisplayVersion");
    return VersionNumberOf(text ? *text : FromUtf8(VANTOLI_VERSION));
}

namespace {

bool IsLoopbackHost(std::string host)
{
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (host == "localhost" || host == "[::1]" || host == "::1")
        return true;
    // A dotted IPv4 literal in 127.0.0.0/8.
    int parts = 0;
    int first = -1;
    size_t i = 0;
    while (i <= host.size()) {
        size_t end = host.find('.', i);
        if (end == std::string::npos)
            end = host.size();
        const std::string part = host.substr(i, end - i);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit) || std::stoi(part) > 255)
            return false;
        if (parts == 0)
            first = std::stoi(part);
        ++parts;
        i = end + 1;
    }
    return parts == 4 && first == 127;
}

struct SCurlUrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string UrlPart(CURLU* url, CURLUPart what)
{
    char* part = nullptr;
    // A part libcurl cannot give comes back empty; libcurl's copy is freed once taken over.
    if (curl_url_get(url, what, &part, 0) != CURLUE_OK || !part)
        return {};
    std::string out(part);
    curl_free(part);
    return out;
}

}  // namespace

bool IsAllowedUpdateUrl(const std::string& url)
{
    std::unique_ptr<CURLU, SCurlUrlFree> parsed(curl_url());
    // Text libcurl cannot parse as a URL is refused.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return false;
    std::string scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string host = UrlPart(parsed.get(), CURLUPART_HOST);
    if (host.empty())
        return false;
    if (scheme == "https")
        return true;
    return scheme == "http" && IsLoopbackHost(host);
}

std::string GetUpdateBaseUrl(const CRegistry& registry)
{
    const auto value = registry.QueryString(CRegistry::kProgramKey, kUpdateUrlValue);
    if (!value || value->empty())
        return {};
    std::string url = ToUtf8(*value);
    if (!IsAllowedUpdateUrl(url)) {
        DebugTraceF("update: address refused (https only, http only to this machine): %s", url.c_str());
        return {};
    }
    if (url.back() != '/')
        url += '/';
    return url;
}
