#pragma once
// The onboard light page of the lit devices without keys (the mousepad and the
// headset): 21 bytes at page x 64 of the parameter memory, byte 0 of page 0
// naming the active page. The host holds the page with the light mode as an
// index of the device's mode-value list and the speed the way the light record
// counts it (4 - stored); the device stores the mode code and the inverted
// speed. Every other byte is the device's own and goes back as it was read.
#include "devicelink/CommandChannel.h"
#include "profiles/ProfileRecords.h"

#include <array>
#include <cstdint>
#include <vector>

namespace OnboardLightPage {

constexpr size_t kSize = 21;
constexpr uint32_t kPageStride = 64;
// The read covers more than the page, as the device has always been asked.
constexpr uint32_t kReadSize = 46;

enum : size_t { kActivePage = 0, kMode = 1, kBrightness = 2, kSpeed = 3, kMultiColor = 5, kRed = 6, kGreen = 7, kBlue = 8 };

using Page = std::array<uint8_t, kSize>;

// What the host holds of a page read from the device: byte 0 = the active
// page, the mode code as its index in modeValues (kept as read when absent)
// and the speed as 4 - stored.
Page Adopt(const uint8_t* raw, uint8_t activePage, const std::vector<int>& modeValues);
// The bytes the device takes: the mode code for the held index (an index past
// the list goes as it is held) and the speed stored as 4 - speed.
Page Encode(const Page& held, const std::vector<int>& modeValues);

// The light record's fields a page holds (mode index, brightness, speed,
// seven-colour flag and colour) into the held page, and back into a record
// whose other fields stay as they are.
void TakeLight(Page& page, const LightRecord& light);
LightRecord WithPageLight(LightRecord light, const Page& page);

// Reads the active page number and that page and adopts it. 1 when read whole
// (page set), else the channel's status and page unchanged.
int Read(CCommandChannel& channel, const std::vector<int>& modeValues, Page& page);
// 0x01, 0x06 with the 21 encoded bytes at page x 64, 0x02 (also after a
// failed 0x06, which ends the device's configuration session). 1 when every
// exchange succeeded, else the first failing status.
int Write(CCommandChannel& channel, int pageNumber, const Page& held, const std::vector<int>& modeValues);

} // namespace OnboardLightPage
