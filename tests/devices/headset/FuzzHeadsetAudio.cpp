// Arbitrary bytes as the simulated audio library's state file and as the
// texts the library answers with: a library start, the state read and the
// operations must go on whatever they hold, and every value stays in range.
#include "devices/headset/HeadsetAudio.h"
#include "platform/FileIo.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string StateFile()
{
    // In memory where there is a tmpfs: every set writes the file.
    static const std::string path = [] {
        char shm[] = "/dev/shm/vantoli-fuzz-audio-XXXXXX";
        char tmp[] = "/tmp/vantoli-fuzz-audio-XXXXXX";
        const char* made = ::mkdtemp(shm);
        if (!made)
            made = ::mkdtemp(tmp);
        if (!made)
            std::abort();
        static const std::string folder = made;
        std::atexit([] { std::filesystem::remove_all(folder); });
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
        std::filesystem::create_directories(folder + "/Vantoli");
        return folder + "/Vantoli/SimAudio.json";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CHeadsetAudio::ParseFeatures(text);
    CHeadsetAudio::ParseNumber(text);
    {
        std::ofstream out(StateFile(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    CHeadsetAudio audio;
    if (!audio.Load(CAudioSdk::ELibrary::Simulated))
        return 0;
    SAudioState state;
    audio.Start(state, [](const std::wstring&) {});
    CHeadsetAudio::Curve curve{};
    audio.ReadState(state, &curve);
    if (state.MicInValue < 0 || state.MicInValue > 100 || state.MicMoniterValue < 0 || state.MicMoniterValue > 100 ||
        state.MagicType < 1 || state.MagicType > 4)
        std::abort();
    for (int32_t g : curve)
        if (g < -100 || g > 100)
            std::abort();
    audio.SetMicLevel(static_cast<int>(size % 101));
    audio.SetBand(static_cast<int>(size % 10) + 1, static_cast<int32_t>(size % 49) - 24);
    return 0;
}
