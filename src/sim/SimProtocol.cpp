/*
 * Builds and checks the 64-byte vendor reports. The checksum is a 16-bit wrapping sum of bytes
 * 3..63 stored low byte first in bytes 1-2, so neither the report id nor the checksum bytes count
 * toward it. Requests and replies are filled first and checksummed last, because any later change
 * makes SimChecksumValid fail.
 */
#include "sim/SimProtocol.h"

#include <algorithm>
#include <cstring>

uint16_t SimChecksum(const SimReport& report)
{
    uint32_t sum = 0;
    for (size_t i = 3; i < report.size(); ++i)
        sum += report[i];
    return static_cast<uint16_t>(sum);
}

void SimSetChecksum(SimReport& report) { SimPut16(&report[1], SimChecksum(report)); }

bool SimChecksumValid(const SimReport& report) { return SimGet16(&report[1]) == SimChecksum(report); }

SimReport SimReportFrom(const uint8_t* data, size_t length)
{
    SimReport report{};
    if (data)
        std::memcpy(report.data(), data, std::min(length, report.size()));
    return report;
}

SimReport MakeSimReply(const SimReport& request, uint8_t status)
{
    SimReport reply{};
    reply[0] = kSimCommandReportId;
    // Copies bytes 3 to 6 (code, length, low offset bytes); byte 7 gets the status instead of a
    // 24-bit offset's high byte.
    std::copy(request.begin() + 3, request.begin() + 7, reply.begin() + 3);
    reply[7] = status;
    SimSetChecksum(reply);
    return reply;
}

SimReport MakeSimRequest(uint8_t code, uint8_t length, uint32_t offset, const uint8_t* data, bool offset24)
{
    SimReport request{};
    request[0] = kSimCommandReportId;
    request[3] = code;
    request[4] = length;
    request[5] = static_cast<uint8_t>(offset & 0xFF);
    request[6] = static_cast<uint8_t>((offset >> 8) & 0xFF);
    if (offset24)
        request[7] = static_cast<uint8_t>((offset >> 16) & 0xFF);
    if (data)
        std::memcpy(&request[kSimDataOffset], data, std::min<size_t>(length, kSimMaxChunk));
    SimSetChecksum(request);
    return request;
}
