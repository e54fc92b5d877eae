// Arbitrary bytes as the update server's reply: the result must always be
// one of the three statuses, for hexadecimal and decimal entries alike.
#include "platform/DebugTrace.h"
#include "settings/UpdateClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        SetTraceSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const int stored = static_cast<int>(size > CUpdateClient::kReplyBufferSize - 1 ? CUpdateClient::kReplyBufferSize - 1 : size);
    for (const bool hex : {true, false}) {
        const SUpdateResult r = CUpdateClient::ParseReply(reply, stored, 0x0105, hex);
        if (r.status != 0 && r.status != 1 && r.status != 7)
            std::abort();
    }
    return 0;
}
