// Arbitrary text as the arguments a caller on the session bus gives the
// control interface: a colour and a path to export to or import from. A
// colour is six hex digits or refused; a path is refused, or it names a place
// inside the user data folder, whatever links and ".." parts it holds. A
// refusal quotes the text cut to 64 characters.
#include "app/ControlBus.h"
#include "devices/LightModeNames.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A data folder with a file, a sub-folder and links out of it and back in.
const std::string& Root()
{
    static const std::string root = [] {
        char tmp[] = "/tmp/vantoli-fuzz-control-XXXXXX";
        if (!::mkdtemp(tmp))
            std::abort();
        static const std::string home = tmp;
        std::atexit([] { std::filesystem::remove_all(home); });
        ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        const std::string data = ToUtf8(GetUserDataPath());
        fs::create_directories(data + "sub");
        fs::create_directories(home + "/outside");
        std::error_code ec;
        fs::create_directory_symlink(home + "/outside", data + "out", ec);
        fs::create_directory_symlink(data + "sub", data + "in", ec);
        fs::create_symlink(home + "/outside/f.json", data + "f.json", ec);
        std::FILE* f = std::fopen((data + "sub/p.json").c_str(), "w");
        if (f)
            std::fclose(f);
        char real[PATH_MAX];
        return std::string(::realpath(data.c_str(), real));
    }();
    return root;
}

bool Inside(const std::string& path)
{
    const std::string& root = Root();
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& root = Root();
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const auto colour = CControlBus::ParseColour(text)) {
        if (*colour > 0xFFFFFFu)
            std::abort();
        const std::string hex = text[0] == '#' ? text.substr(1) : text;
        if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            std::abort();
    }

    // A refusal's quote: at most 64 characters of the text, cut between
    // characters, never more than the text.
    const std::string quoted = IControlHandler::Quote(text);
    if (quoted != "\"" + text + "\"") {
        if (quoted.size() < 5 || quoted.compare(quoted.size() - 4, 4, "...\"") != 0)
            std::abort();
        const std::string inner = quoted.substr(1, quoted.size() - 5);
        if (quoted.size() > 64 * 4 + 5 || inner.size() >= text.size() || text.compare(0, inner.size(), inner) != 0)
            std::abort();
    }
    if (LightModeNames::Names(text, "wide-wave") && text.size() != 9)
        std::abort();

    // As given, and below the data folder, which is where callers point.
    for (const std::string& path : {text, root + "/" + text}) {
        for (bool forWriting : {true, false}) {
            std::string resolved;
            const SControlError e = CControlBus::CheckDataPath(path, forWriting, resolved);
            if (e)
                continue;
            if (!Inside(resolved) || path.find("/../") != std::string::npos)
                std::abort();
            char real[PATH_MAX];
            // What is written lands where the check said: its folder resolves inside.
            const std::string folder = resolved.substr(0, resolved.find_last_of('/'));
            if (!::realpath(folder.c_str(), real) || (std::string(real) != root && !Inside(real)))
                std::abort();
        }
    }
    return 0;
}
