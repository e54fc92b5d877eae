// Qt stays in the toolkit's host and the platform layer: the shell, the
// profile code and the panels reach the desktop through the platform
// interface, so that they run under any host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

TEST(Layering, NoQtHeaderOutsideTheHostAndThePlatformLayer)
{
    namespace fs = std::filesystem;
    const fs::path src = fs::path(VANTOLI_SOURCE_DIR) / "src";
    int files = 0;
    for (const char* folder : {"app", "profiles", "panels"}) {
        for (const auto& entry : fs::recursive_directory_iterator(src / folder)) {
            const fs::path& p = entry.path();
            if (!entry.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h"))
                continue;
            if (p.filename() == "main.cpp" && p.parent_path().filename() == "app")
                continue;  // the program's entry makes the QApplication
            ++files;
            std::ifstream in(p);
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                const auto at = line.find_first_not_of(" \t");
                if (at == std::string::npos || line.compare(at, 8, "#include") != 0)
                    continue;
                const auto open = line.find_first_of("<\"", at + 8);
                const bool qt = open != std::string::npos && open + 1 < line.size() && line[open + 1] == 'Q';
                EXPECT_FALSE(qt) << p.string() << ":" << n << ": " << line;
            }
        }
    }
    EXPECT_GT(files, 20);
}
