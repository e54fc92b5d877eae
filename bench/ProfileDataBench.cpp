// Cost of binding and saving a keyboard profile built from the shipped default.
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "profiles/DataFolders.h"
#include "profiles/KeyboardProfiledata.h"
#include "profiles/ProfileList.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>

namespace {

// Each caller's tag and the process id give bind, save and list runs separate folders.
// create_directories does not fail when the folder already exists.
std::wstring BenchFolder(const char* name)
{
    const std::string dir = ToUtf8(GetTempFolder()) + "vantoli-bench-" + name + "-" + std::to_string(::getpid()) + "/";
    std::filesystem::create_directories(dir);
    return FromUtf8(dir);
}

void BM_BindKeyboardProfile(benchmark::State& state)
{
    const std::wstring dir = BenchFolder("bind");
    CKeyboardProfiledata data;
    data.SetDefaultProfilePath(GetDefaultProfilePath(L"keyboard"));
    data.SetProfilePath(dir + L"2024_01_01_00_00_00_000.Json");
    // The first load runs before timing, so any one-time work on the profile file falls outside
    // the loop.
    data.LoadSection(data.GetProfilePath());
    // Each iteration reloads the section and then reads every part these loaders return. 170 is
    // the key count passed for the custom colours.
    for (auto _ : state) {
        data.LoadSection(data.GetProfilePath());
        benchmark::DoNotOptimize(data.LoadLightInfo());
        benchmark::DoNotOptimize(data.LoadLightList());
        benchmark::DoNotOptimize(data.LoadKeyList());
        benchmark::DoNotOptimize(data.LoadSystemStages());
        benchmark::DoNotOptimize(data.LoadCustomColors(data.LoadCustomGroup(), 170));
    }
    std::filesystem::remove_all(ToUtf8(dir));
}
BENCHMARK(BM_BindKeyboardProfile)->Unit(benchmark::kMicrosecond);

void BM_SaveKeyboardKeyChange(benchmark::State& state)
{
    const std::wstring dir = BenchFolder("save");
    CKeyboardProfiledata data;
    data.SetDefaultProfilePath(GetDefaultProfilePath(L"keyboard"));
    data.SetProfilePath(dir + L"2024_01_01_00_00_00_000.Json");
    data.LoadSection(data.GetProfilePath());
    std::vector<KeyRecord> keys = data.LoadKeyList();
    for (auto _ : state) {
        // Toggling the low bit of Value2 means each stored key list differs from the one saved
        // just before it.
        keys[0].Value2 ^= 1;
        data.StoreKeyList(keys);
        data.SaveSection();
    }
    std::filesystem::remove_all(ToUtf8(dir));
}
BENCHMARK(BM_SaveKeyboardKeyChange)->Unit(benchmark::kMicrosecond);

void BM_InitProfileListOfFifty(benchmark::State& state)
{
    const std::wstring dir = BenchFolder("list");
    CProfileList list;
    list.SetDeviceKind(CProfileList::kKeyboard);
    list.SetPaths(dir, GetDefaultProfilePath(L"MousePad"));
    list.InitProfiles();
    // Keeps adding profiles until AddProfile no longer returns 1, so the folder ends up holding as
    // many as the list accepts.
    while (list.AddProfile() == 1) {
    }
    for (auto _ : state) {
        // Each iteration uses a fresh list, so InitProfiles reads the filled folder from scratch
        // every time.
        CProfileList again;
        again.SetPaths(dir, GetDefaultProfilePath(L"MousePad"));
        again.InitProfiles();
        benchmark::DoNotOptimize(again.GetCurrentUUID());
    }
    std::filesystem::remove_all(ToUtf8(dir));
}
BENCHMARK(BM_InitProfileListOfFifty)->Unit(benchmark::kMicrosecond);

} // namespace
