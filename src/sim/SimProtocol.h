#pragma once
// Framing of the vendor reports as the device sees them: report id 4, a
// 16-bit sum of bytes 3..63 in bytes 1-2, command in byte 3, status in byte 7.
#include "sim/SimTypes.h"

#include <cstdint>

constexpr uint8_t kSimCommandReportId = 4;
constexpr uint8_t kSimHeadsetLightReportId = 0xFF;
constexpr size_t kSimHeadsetLightReportSize = 17;
constexpr size_t kSimDataOffset = 8;
constexpr size_t kSimMaxChunk = 56;
constexpr size_t kSimReceiverChunk = 24;
constexpr uint8_t kSimStatusOk = 0x00;
constexpr uint8_t kSimStatusRefused = 0xFF;
constexpr uint8_t kSimStatusRefusedBusy = 0xFE;
constexpr uint8_t kSimLinkQuery = 0xAA;

static_assert(sizeof(SimReport) == 64, "vendor reports are 64 bytes with their report id");

inline uint16_t SimGet16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void SimPut16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t SimGet24(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }

// Sum of bytes 3..63.
uint16_t SimChecksum(const SimReport& report);
void SimSetChecksum(SimReport& report);
bool SimChecksumValid(const SimReport& report);

// Copies up to 64 bytes into a report; a shorter buffer is padded with zeros.
SimReport SimReportFrom(const uint8_t* data, size_t length);

// A reply to request: echo of bytes 3..6, the status in byte 7, checksummed.
SimReport MakeSimReply(const SimReport& request, uint8_t status);

// A host request, as the command set builds it (tests and the benchmark).
SimReport MakeSimRequest(uint8_t code, uint8_t length, uint32_t offset, const uint8_t* data = nullptr,
                         bool offset24 = false);
