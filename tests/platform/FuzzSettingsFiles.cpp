// Arbitrary bytes as each settings file the program reads at start: the
// registry, the language list and a simulator memory file. Start-up must go
// on whatever they hold: nothing throws, nothing crashes, and the program's
// key can always be made again.
#include "platform/FileIo.h"
#include "platform/Registry.h"
#include "platform/StringConv.h"
#include "settings/LanguageList.h"
#include "sim/SimDemo.h"
#include "sim/SimDeviceTable.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string Folder()
{
    // In memory where there is a tmpfs: every registry save is flushed to
    // disk, which would make each run cost milliseconds.
    static const std::string folder = [] {
        char shm[] = "/dev/shm/vantoli-fuzz-settings-XXXXXX";
        char tmp[] = "/tmp/vantoli-fuzz-settings-XXXXXX";
        const char* made = ::mkdtemp(shm);
        if (!made)
            made = ::mkdtemp(tmp);
        if (!made)
            std::abort();
        static const std::string path = made;
        std::atexit([] { std::filesystem::remove_all(path); });
        return path + "/";
    }();
    return folder;
}

void Put(const std::string& path, const uint8_t* data, size_t size)
{
    if (!WriteFileAtomic(FromUtf8(path), std::string(reinterpret_cast<const char*>(data), size)))
        std::abort();
}

// Files set aside by the last run; left there, each run would look past more.
void ClearSetAside(const std::string& folder)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.path().filename().string().find(".corrupt") != std::string::npos)
            std::filesystem::remove(e.path(), ec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = Folder();
    ClearSetAside(folder);
    ClearSetAside(folder + "sim/");

    Put(folder + "registry.json", data, size);
    CRegistry registry(FromUtf8(folder + "registry.json"));
    Put(folder + "Language.config", data, size);
    const auto languages = LoadLanguageList(FromUtf8(folder + "Language.config"));
    GetSavedLanguageIndex(registry, languages);
    registry.QueryString(CRegistry::kProgramKey, L"DisplayVersion");
    if (!registry.EnsureProgramKey() || !SaveLanguageId(registry, 1033)
        || registry.QueryDword(CRegistry::kProgramKey, L"LANGUAGE") != 1033u)
        std::abort();  // the registry must be usable again after any file

    // The device table is built first so that it outlives the demo's devices,
    // which still name their rows while the demo saves at exit.
    static const auto& table = SimDeviceTable();
    (void)table;
    static CSimDemo demo;
    static const bool started = demo.Start("keyboard", FromUtf8(folder + "sim/")) == 1;
    if (!started)
        std::abort();
    Put(folder + "sim/keyboard.json", data, size);
    demo.LoadState(ESimKind::Keyboard);
    return 0;
}
