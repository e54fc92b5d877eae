// Arbitrary bytes as a JSON document file: reading never crashes, and
// whatever parses survives a write and a second read with its shape.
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

    const Json::Value v = CJsonFile().ReadJsonValue(path);
    if (!v.isNull()) {
        const Json::Value again = CJsonFile::ParseJson(CJsonFile::FormatJson(v));
        if (again.type() != v.type() || again.size() != v.size())
            std::abort();
    }
    return 0;
}
