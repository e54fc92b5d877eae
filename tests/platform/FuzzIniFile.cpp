// Arbitrary bytes as "main.ini": reading never fails hard, what a file gives
// is always a usable background choice or none, and writing the parsed file
// reads back the same.
#include "app/SkinObserver.h"
#include "app/SkinSettings.h"
#include "platform/IniFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CIniFile ini;
    ini.Parse(std::string(reinterpret_cast<const char*>(data), size));
    SkinChangedParam param;
    if (SkinSettings::ReadSavedSkin(ini, L"/own/", param) && param.colorFlag == 0) {
        // A picture stays inside its folder: an own picture is a bare name
        // in "/own/", a picture of the skin a relative path without "..".
        std::wstring p = param.picture;
        if (p.rfind(L"/own/", 0) == 0) {
            p = p.substr(5);
            if (p.empty() || p.find_first_of(L"/\\") != std::wstring::npos || p == L"..")
                std::abort();
        }
        if (p.empty() || p.front() == L'/' || p.front() == L'\\')
            std::abort();
        size_t start = 0;
        while (start <= p.size()) {
            size_t end = p.find_first_of(L"/\\", start);
            if (end == std::wstring::npos)
                end = p.size();
            if (p.compare(start, end - start, L"..") == 0)
                std::abort();
            start = end + 1;
        }
    }
    const std::string text = ini.Format();
    CIniFile again;
    again.Parse(text);
    if (again.Format() != text)
        std::abort();
    return 0;
}
