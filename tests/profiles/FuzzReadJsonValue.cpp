// Arbitrary bytes as a JSON document file: reading never crashes, and
// whatever parses survives a write and a second read unchanged.
#include "platform/StringConv.h"
#include "profiles/JsonFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int fd = ::memfd_create("fuzz-json", 0);
    static const std::wstring path = FromUtf8("/proc/self/fd/" + std::to_string(fd));
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();

    // What is written reads back as the same document, and writing that
    // gives the same bytes again.
    const Json::Value v = CJsonFile().ReadJsonValue(path);
    if (!v.isNull()) {
        const std::string written = CJsonFile::FormatJson(v);
        const Json::Value again = CJsonFile::ParseJson(written);
        if (!(again == v))
            std::abort();
        if (CJsonFile::FormatJson(again) != written)
            std::abort();
    }
    return 0;
}
