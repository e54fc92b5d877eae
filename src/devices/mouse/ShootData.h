#pragma once
// The mouse's recoil (shooting) data: four guns of 30 bullets. Each gun is
// one JSON file, "ShootData_<g>.Shoot", in the mouse's data folder, whose
// "Events" hold six macro-style events per bullet: left press, left release,
// the horizontal move, the vertical move with the bullet's delay, and a
// horizontal and a vertical move of 0. The mouse keeps all four guns in one
// image laid out like the macro image: signature AA 55, total length, gun
// count 4, 10 reserved bytes, four block offsets, then per gun its event
// count, two reserved bytes and 4 bytes per event.
//
// Shooting files are imported from anywhere, so nothing here trusts their
// shape: a missing or wrongly typed member reads as empty or 0, numbers are
// held within what their byte fields can carry, and a gun never puts more
// than its 30 bullets into the image.
#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCommandChannel;

namespace ShootData {

constexpr int kGunCount = 4;
constexpr int kBulletCount = 30;
constexpr int kEventsPerBullet = 6;
constexpr size_t kEventsPerGun = kBulletCount * kEventsPerBullet;  // 180

constexpr uint16_t kSignature = 0x55AA;
constexpr size_t kHeaderSize = 16;
constexpr size_t kFirstBlock = kHeaderSize + 2 * kGunCount;  // 24
// Four full guns: 40 + 4 * 720 bytes.
constexpr size_t kFullImageSize = kFirstBlock + kGunCount * (4 + 4 * kEventsPerGun);
static_assert(kFullImageSize == 2920);

// What an event's byte fields carry: distances in one byte, delays in two.
constexpr int kMaxDistance = 255;
constexpr int kMaxDelay = 65535;
// The largest file an import, reset or export copies.
constexpr size_t kMaxFileBytes = 8u << 20;

// The fixed events of a bullet.
constexpr int kTypeButton = 1;
constexpr int kTypeMoveX = 4;
constexpr int kTypeMoveY = 5;
constexpr int kLeftButton = 1;
constexpr int kPressDelay = 10;
constexpr int kMoveXDelay = 5;

// One bullet as the editor shows it. left: the horizontal move goes left
// (its event's action is "down"); up: the vertical move goes up ("down").
struct SBullet {
    bool left = false;
    int x = 0;
    bool up = false;
    int y = 0;
    int delay = 0;
    bool operator==(const SBullet&) const = default;
};

// "ShootData_" + gun + ".Shoot", and that name in a folder (ending in '/').
std::wstring FileName(int gun);
std::wstring FilePath(const std::wstring& folder, int gun);

// A number member held within 0..max: integers and fractions as they are,
// text by its leading decimal digits (macro files keep delays as text);
// anything else is 0.
int NumberOf(const Json::Value& v, int max);
// True when the event's action is "down" (letter case ignored).
bool IsDown(const Json::Value& event);

// Bullet b (0..29) of a gun document: events 6b+2 and 6b+3. Events beyond the
// array, or of the wrong shape, read as an empty action and 0 values.
SBullet ReadBullet(const Json::Value& doc, int bullet);
// Writes the six events of bullet b into the document's "Events" (each event
// replaced whole; a shorter array grows), keeping every other key. Values
// are held within their fields first.
void WriteBullet(Json::Value& doc, int bullet, const SBullet& b);

// The events of a gun that go to the mouse: its "Events" array, at most the
// 180 of its 30 bullets; none when the document has no such array.
size_t EventCount(const Json::Value& doc);
// The 4 bytes of an event: delay low, delay high, type with bit 7 for
// "down", button (the distance of a move).
void EncodeEvent(const Json::Value& event, uint8_t out[4]);
// The image of four gun documents, gun 0 first: at most kFullImageSize bytes.
std::vector<uint8_t> BuildImage(const std::array<Json::Value, kGunCount>& guns);
// The four working files of a folder (a file that cannot be read is null).
std::array<Json::Value, kGunCount> LoadGuns(const std::wstring& folder);

// Copies a shooting file whole (reset, import, export). Only a regular file
// of at most kMaxFileBytes is copied, and with onlyJson only one that parses
// as JSON; the destination is replaced whole or, when anything fails, left
// as it was. True when copied.
bool CopyFile(const std::wstring& from, const std::wstring& to, bool onlyJson = false);

// Writes the image of the folder's four working files to the mouse: the
// receiver's link is checked before each command (through a receiver),
// then the information block is read (0x03), the image built and sent
// between 0x01 and 0x02 with command 0x17. Returns 1 when written; 0 when
// the channel is closed or the mouse cannot be reached behind its receiver
// (nothing written); otherwise the status of the failed write.
int Download(CCommandChannel& channel, uint8_t* deviceInfo, const std::wstring& folder);

}  // namespace ShootData
