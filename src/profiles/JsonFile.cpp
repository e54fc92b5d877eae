#include "profiles/JsonFile.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/JsonText.h"
#include "profiles/ExportTarget.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <list>
#include <mutex>
#include <sys/stat.h>

size_t CJsonFile::MaxDocumentBytes(const std::wstring& path)
{
    const std::wstring name = path.substr(path.find_last_of(L'/') + 1);
    for (const wchar_t* list : {L"ProfileList.ini", L"macro.config", L"halvo_macro.config", L"ButtonSlots.config"})
        if (name == list)
            return 1u << 20;
    if (name == L"ScreenFrame.json")
        return 64u << 20;
    return 8u << 20;
}

std::string CJsonFile::readjsonFile(const std::wstring& path) const
{
    std::string text;
    int error = 0;
    ReadWholeFile(path, text, &error, MaxDocumentBytes(path));  // folders and devices are never read
    DebugTraceF("readjsonFile 错误吗：：%d\n", error);
    if (error == EFBIG) {
        DebugTrace(L"document too large to read: " + path);
        // Kept for the user, out of the way of the document rebuilt in its place.
        if (IsProgramFile(path))
            SetFileAside(path);
    }
    return text;
}

namespace {

// The last large documents parsed, by their text. At a start every page and
// device that shows the macro list or a profile reads it again; a text that
// is the same as before is not parsed again (copying the tree costs a
// fraction of parsing it). Equal text is the only key, so a changed file can
// never be answered from here.
class CParseCache {
public:
    static constexpr size_t kMinBytes = 64u << 10;  // smaller ones parse in no time
    static constexpr size_t kMaxBytes = 1u << 20;
    static constexpr size_t kEntries = 4;

    bool Find(const std::string& text, Json::Value& out)
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->text == text) {
                out = it->root;
                m_entries.splice(m_entries.begin(), m_entries, it);
                return true;
            }
        }
        return false;
    }
    void Add(const std::string& text, const Json::Value& root)
    {
        std::lock_guard lock(m_mutex);
        m_entries.push_front({text, root});
        if (m_entries.size() > kEntries)
            m_entries.pop_back();
    }

private:
    struct SEntry {
        std::string text;
        Json::Value root;
    };
    std::mutex m_mutex;
    std::list<SEntry> m_entries;
};

CParseCache& ParseCache()
{
    static CParseCache cache;
    return cache;
}

}  // namespace

Json::Value CJsonFile::ParseJson(const std::string& text)
{
    Json::Value root;
    const bool cached = text.size() >= CParseCache::kMinBytes && text.size() <= CParseCache::kMaxBytes;
    if (cached && ParseCache().Find(text, root))
        return root;
    ParseJsonText(text, root);
    if (cached)
        ParseCache().Add(text, root);
    return root;
}

Json::Value CJsonFile::ReadJsonValue(const std::wstring& path) const
{
    const std::string text = readjsonFile(path);
    if (text.empty()) {
        DebugTrace(std::wstring_view(path));
        return Json::Value();
    }
    return ParseJson(text);
}

std::string CJsonFile::FormatJson(const Json::Value& value)
{
    const std::string text = FormatStyledJson(value) + "\n";
    // The documents are text files with Windows line ends.
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

int CJsonFile::WriteJsonValue(const std::wstring& path, const Json::Value& value) const
{
    return WriteFileAtomic(path, FormatJson(value)) ? 0 : -1;
}

std::string MakeTimeStampId()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local {};
    localtime_r(&t, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d_%02d_%02d_%02d_%02d_%02d_%03d",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec, ms);
    return buffer;
}

bool IsTimeStampId(const std::string& id)
{
    // "YYYY_MM_DD_hh_mm_ss_mmm": digit groups of 4+, 2, 2, 2, 2, 2, 3.
    static const size_t widths[] = {0, 2, 2, 2, 2, 2, 3};
    size_t pos = 0;
    for (size_t group = 0; group < 7; ++group) {
        if (group > 0) {
            if (pos >= id.size() || id[pos] != '_')
                return false;
            ++pos;
        }
        size_t digits = 0;
        while (pos < id.size() && id[pos] >= '0' && id[pos] <= '9') {
            ++pos;
            ++digits;
        }
        if (group == 0 ? (digits < 4 || digits > 9) : digits != widths[group])
            return false;
    }
    return pos == id.size();
}

std::wstring GetFileTitle(const std::wstring& path)
{
    const size_t slash = path.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}
