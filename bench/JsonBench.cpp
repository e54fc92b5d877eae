// Cost of writing and reading a profile-sized document.
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "profiles/JsonFile.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

namespace {

// Builds one device entry holding 170 key values, each with i in both the upper and lower 16 bits
// (i = 3 gives 3 * 65536 + 3 = 196611), and 32 light values. Each use of operator[] creates
// "Device", its element 0 and each array on first access.
Json::Value ProfileSizedDocument()
{
    Json::Value doc;
    doc["profilename"] = "profile1";
    for (int i = 0; i < 170; ++i)
        doc["Device"][0]["KeyList"].append(i * 65536 + i);
    for (int i = 0; i < 32; ++i)
        doc["Device"][0]["LightInfo"].append(i);
    return doc;
}

void BM_WriteProfile(benchmark::State& state)
{
    // The process id in the name keeps runs that happen at the same time from writing the same
    // file. The file is unlinked only after the loop, so every iteration writes over the same
    // path.
    const std::wstring path = GetTempFolder() + FromUtf8("vantoli-bench-" + std::to_string(::getpid()) + ".Json");
    const Json::Value doc = ProfileSizedDocument();
    CJsonFile json;
    for (auto _ : state)
        json.WriteJsonValue(path, doc);
    ::unlink(ToUtf8(path).c_str());
}
BENCHMARK(BM_WriteProfile)->Unit(benchmark::kMicrosecond);

void BM_ParseProfile(benchmark::State& state)
{
    // The text is formatted once, before timing, so the loop measures ParseJson alone.
    const std::string text = CJsonFile::FormatJson(ProfileSizedDocument());
    for (auto _ : state)
        benchmark::DoNotOptimize(CJsonFile::ParseJson(text));
}
BENCHMARK(BM_ParseProfile)->Unit(benchmark::kMicrosecond);

// A macro list at the largest size that is read, read again as each page
// and device does at a start (the text is read, the tree is copied).
void BM_ReadLargestMacroListAgain(benchmark::State& state)
{
    const std::wstring folder = GetTempFolder() + FromUtf8("vantoli-bench-" + std::to_string(::getpid()) + "/");
    CreateFolder(folder);
    const std::wstring path = folder + L"macro.config";
    Json::Value doc;
    doc["MacroInfo"] = Json::Value(Json::arrayValue);
    CJsonFile json;
    // Adds entries in batches of 500 until the formatted text is within 64 KiB (64u << 10 = 65536
    // bytes) of MaxDocumentBytes for this path. The whole document is formatted again on each
    // check, but this is setup and is not timed.
    for (int i = 0; CJsonFile::FormatJson(doc).size() < CJsonFile::MaxDocumentBytes(path) - (64u << 10); ++i) {
        for (int j = 0; j < 500; ++j) {
            Json::Value e;
            e["MacroName"] = "macro_" + std::to_string(i * 500 + j);
            e["Guid"] = "2024_01_02_03_04_05_006";
            doc["MacroInfo"].append(e);
        }
    }
    // The file is written once, so every timed iteration reads the same bytes back.
    json.WriteJsonValue(path, doc);
    for (auto _ : state)
        benchmark::DoNotOptimize(json.ReadJsonValue(path));
    // Reports the formatted size of the document that was read, so read times can be set against
    // their size.
    state.counters["bytes"] = static_cast<double>(CJsonFile::FormatJson(doc).size());
    ::unlink(ToUtf8(path).c_str());
    ::rmdir(ToUtf8(folder).c_str());
}
BENCHMARK(BM_ReadLargestMacroListAgain)->Unit(benchmark::kMillisecond);

} // namespace
