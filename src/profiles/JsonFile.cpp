#include "profiles/JsonFile.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/JsonText.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

std::string CJsonFile::readjsonFile(const std::wstring& path) const
{
    std::string text;
    int error = 0;
    ReadWholeFile(path, text, &error);  // folders and devices are never read
    DebugTraceF("readjsonFile 错误吗：：%d\n", error);
    return text;
}

Json::Value CJsonFile::ParseJson(const std::string& text)
{
    Json::Value root;
    ParseJsonText(text, root);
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
