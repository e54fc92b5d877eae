// Arbitrary bytes as a profile document, as its default document and as the
// light configuration: binding and every load and store never crash, and a
// saved section reads back as an object.
#include "platform/StringConv.h"
#include "profiles/Av7420Profiledata.h"
#include "profiles/KeyboardProfiledata.h"
#include "profiles/MouseProfiledata.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Creates one folder per process, under /dev/shm when that is a directory and under the system
// temporary folder otherwise, and removes it at exit.
std::string Folder()
{
    // Never freed: the exit handler that removes the folder still needs it.
    static const std::string* dir = [] {
        std::error_code ec;
        const bool shm = std::filesystem::is_directory("/dev/shm", ec);
        std::string tmpl = (shm ? std::string("/dev/shm") : std::filesystem::temp_directory_path().string()) +
                           "/vantoli-fuzz-profile-XXXXXX";
        // mkdtemp replaces the six X with a unique name and creates the folder; without it nothing
        // can run, so the process aborts.
        if (!::mkdtemp(tmpl.data()))
            std::abort();
        // The exit handler calls Folder again, which returns the same static string.
        std::atexit([] { std::error_code e; std::filesystem::remove_all(Folder(), e); });
        return new std::string(tmpl + "/");
    }();
    return *dir;
}

void Put(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Binds the three paths, then calls the loads in a fixed order so each parser meets the input.
template <class T> void Bind(T& d, const std::wstring& profile, const std::wstring& defaults, const std::wstring& config)
{
    d.SetDefaultProfilePath(defaults);
    d.SetProfilePath(profile);
    d.SetLightConfigPath(config);
    d.LoadSection(profile);
    d.LoadLightConfig(config);
    d.LoadLightInfo();
    d.LoadAudioLightInfo();
    d.LoadLightList();
    d.LoadEffectSteps();
    d.LoadKeyList();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string dir = Folder();
    std::error_code ec;
    // Each run starts from an empty folder, so files saved for the previous input cannot carry
    // into this one.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(e.path(), ec);
    // The same bytes serve as the profile, its default and the light configuration, so each
    // fallback path also sees the input.
    Put(dir + "2024_01_01_00_00_00_000.Json", data, size);
    Put(dir + "default.Json", data, size);
    Put(dir + "halvo_light.config", data, size);
    const std::wstring profile = FromUtf8(dir + "2024_01_01_00_00_00_000.Json");
    const std::wstring defaults = FromUtf8(dir + "default.Json");
    const std::wstring config = FromUtf8(dir + "halvo_light.config");

    CKeyboardProfiledata kb;
    Bind(kb, profile, defaults, config);
    kb.LoadSystemStages();
    kb.LoadFrameInterval();
    const int group = kb.LoadCustomGroup();
    kb.LoadCustomColors(group, 8);

    CMouseProfiledata mouse;
    mouse.SetDefaultProfilePath(defaults);
    mouse.LoadSection(profile);
    mouse.LoadDpiStages();
    mouse.LoadSystemStages();
    mouse.LoadCorrectInfo();

    CAv7420Profiledata hd;
    hd.SetDefaultProfilePath(defaults);
    hd.LoadSection(profile);
    const auto set = hd.LoadSystemSetStages();
    // set[2] and set[3] come straight from the input, so the preset and custom indexes may be out
    // of range.
    hd.LoadEqValues(set[2]);
    hd.LoadCustomEqNames();
    hd.LoadCustomEqValues(set[3]);

    // Stores on whatever shape was loaded, then a save and a second bind.
    std::vector<KeyRecord> keys = kb.LoadKeyList();
    // An empty key list is stored as it is; otherwise the first record's type is changed before
    // the store.
    if (!keys.empty())
        keys[0].Type = 0x70;
    kb.StoreKeyList(keys);
    kb.StoreLightInfo(1, 2, 3, 4);
    kb.StoreCustomColors(kb.LoadCustomColors(group, 3), group);
    mouse.StoreDpiStages(mouse.LoadDpiStages());
    hd.StoreEqValues(set[2], std::vector<int32_t>(10, 1));
    kb.LoadAuxSection(profile);
    kb.StoreAuxKeyList(kb.LoadAuxKeyList());
    kb.SaveAuxSection(profile);
    kb.SaveSection();

    CBasicProfiledata pad;
    pad.SetDefaultProfilePath(defaults);
    pad.LoadSection(profile);
    // Whatever bytes were planted, a pad bound to the saved profile must read an object section
    // whose SelectItem is 1; anything else aborts, which the fuzzer reports as a finding.
    if (!pad.GetSection().isObject() || pad.LoadLightInfo().SelectItem != 1)
        std::abort();
    return 0;
}
