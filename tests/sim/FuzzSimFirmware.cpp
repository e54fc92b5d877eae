// Any bytes the host may write must leave every firmware model answering
// within its memories: the input is cut into reports, each sent to every kind
// by cable and through the receiver.
#include "sim/SimFirmware.h"
#include "sim/SimProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CSimFirmware* models[] = {new CSimFirmware(ESimKind::Keyboard), new CSimFirmware(ESimKind::Mouse),
                                     new CSimFirmware(ESimKind::MousePad), new CSimFirmware(ESimKind::Headset)};
    for (size_t at = 0; at < size; at += 64) {
        const size_t n = size - at < 64 ? size - at : 64;
        uint8_t report[64] = {};
        std::memcpy(report, data + at, n);
        // Half the reports get a valid checksum so that they reach the commands.
        SimReport framed = SimReportFrom(report, 64);
        if (report[0] & 1)
            SimSetChecksum(framed);
        for (CSimFirmware* fw : models) {
            for (ESimRoute route : {ESimRoute::Cable, ESimRoute::Receiver}) {
                const SSimResponse r = fw->OnOutputReport(framed.data(), n ? n : 1, route);
                for (const SimReport& reply : r.replies)
                    if (reply[0] != kSimCommandReportId || !SimChecksumValid(reply))
                        __builtin_trap();
            }
        }
    }
    return 0;
}
