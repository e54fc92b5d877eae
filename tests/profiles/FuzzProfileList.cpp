// Arbitrary bytes as "ProfileList.ini", as the default document and as an
// imported file: the list operations never crash and never make a file
// outside the device folder.
#include "platform/StringConv.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string Root()
{
    // Never freed: the exit handler that removes the folder still needs it.
    static const std::string* dir = [] {
        std::error_code ec;
        const bool shm = std::filesystem::is_directory("/dev/shm", ec);
        std::string tmpl = (shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
                           "/vantoli-fuzz-list-XXXXXX";
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        std::atexit([] { std::error_code e; std::filesystem::remove_all(Root(), e); });
        return new std::string(tmpl + "/");
    }();
    return *dir;
}

void Put(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string root = Root();
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root, ec))
        std::filesystem::remove_all(e.path(), ec);
    const std::string folder = root + "dev/";
    std::filesystem::create_directories(folder, ec);
    Put(folder + "ProfileList.ini", data, size);
    Put(root + "default.Json", data, size);
    Put(root + "x.json", data, size);

    CProfileList list;
    list.SetDeviceKind(CProfileList::kHeadset);
    list.SetPaths(FromUtf8(folder), FromUtf8(root + "default.Json"));
    list.InitProfiles();
    if (list.GetProfileNames().empty() || list.GetCurSel() < 0 ||
        !IsTimeStampId(ToUtf8(list.GetCurrentUUID())))
        std::abort();
    list.ImportProfile(FromUtf8(root + "x.json"));
    list.SelectProfile(static_cast<int>(list.GetProfileNames().size()) - 1);
    list.RenameProfile(L"renamed");
    list.ResetProfile();
    list.DeleteProfile();

    // Everything written stays in the two folders.
    size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(root, ec)) {
        (void)e;
        ++entries;
    }
    if (entries != 3)  // dev/, default.Json and x.json
        std::abort();
    return 0;
}
