/*
 * Builds the mouse's recoil image from four gun JSON files and sends it, and reads or writes
 * single bullets of a gun document for the editor. Download loads the files with LoadGuns, and
 * BuildImage sizes the image from each gun's EventCount before filling in the header, the offset
 * table and the 4-byte events from EncodeEvent. NumberOf and IsDown are shared by the bullet
 * reader and the encoder, so both hold values to their field ranges. CopyFile stands apart as a
 * checked whole-file copy.
 */
#include "devices/mouse/ShootData.h"

#include "devicelink/CommandChannel.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <sys/stat.h>

namespace ShootData {

namespace {

// Stores the low 16 bits of value little-endian at image[at] and image[at + 1]; both bytes must
// lie inside the image.
void Put16(std::vector<uint8_t>& image, size_t at, size_t value)
{
    image[at] = static_cast<uint8_t>(value & 0xFF);
    image[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

Json::Value MakeEvent(bool down, int button, int delay, int type)
{
    Json::Value e(Json::objectValue);
    e["Action"] = down ? "down" : "up";
    e["Button"] = button;
    e["Delay"] = delay;
    e["Type"] = type;
    return e;
}

// Holds v within 0..max: -3 gives 0, and 300 with max 255 gives 255.
int Clamp(int v, int max) { return v < 0 ? 0 : (v > max ? max : v); }

// A regular file of at most kMaxFileBytes, read whole.
bool ReadSmallFile(const std::wstring& path, std::string& bytes)
{
    // stat runs first so that a directory, a missing file or one over the limit is refused without
    // being read; the size is checked again after the read in case the file changed in between.
    struct stat st {};
    if (path.empty() || ::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > kMaxFileBytes)
        return false;
    return ReadWholeFile(path, bytes) && bytes.size() <= kMaxFileBytes;
}

}  // namespace

std::wstring FileName(int gun)
{
    return L"ShootData_" + std::to_wstring(gun) + L".Shoot";
}

std::wstring FilePath(const std::wstring& folder, int gun)
{
    return folder + FileName(gun);
}

int NumberOf(const Json::Value& v, int max)
{
    if (v.isIntegral()) {
        if (v.isInt64()) {
            const Json::Int64 n = v.asInt64();
            return n < 0 ? 0 : (n > max ? max : static_cast<int>(n));
        }
        // An integral value that is not Int64 can only be an unsigned one above the Int64 range,
        // so it is held at max.
        return max;  // beyond any 64-bit signed value
    }
    if (v.isDouble()) {
        const double d = v.asDouble();
        // The negated test also sends NaN to 0, along with negatives and zero; 12.7 truncates to
        // 12.
        if (!(d > 0))
            return 0;
        return d >= max ? max : static_cast<int>(std::trunc(d));
    }
    if (v.isString()) {
        // Text counts only its leading digits: "120ms" gives 120, and "300" with max 255 reaches
        // 300 at the third digit and returns 255.
        long long n = 0;
        for (char c : v.asString()) {
            if (c < '0' || c > '9')
                break;
            n = n * 10 + (c - '0');
            // Returning as soon as max is reached keeps n from overflowing on a long run of
            // digits.
            if (n >= max)
                return max;
        }
        return static_cast<int>(n);
    }
    return 0;
}

bool IsDown(const Json::Value& event)
{
    const std::string action = JsonToString(JsonMember(event, "Action"));
    // OR-ing each byte with 0x20 lowercases ASCII letters, so "DOWN" and "Down" both match.
    if (action.size() != 4)
        return false;
    static const char kDown[] = "down";
    for (size_t i = 0; i < 4; ++i)
        if ((action[i] | 0x20) != kDown[i])
            return false;
    return true;
}

SBullet ReadBullet(const Json::Value& doc, int bullet)
{
    SBullet b;
    if (bullet < 0 || bullet >= kBulletCount)
        return b;
    const Json::Value& events = JsonMember(doc, "Events");
    // Bullet 3 starts at event 18, so its moves are events 20 (x) and 21 (y).
    const auto at = static_cast<Json::ArrayIndex>(kEventsPerBullet * bullet);
    const Json::Value& x = JsonElement(events, at + 2);
    const Json::Value& y = JsonElement(events, at + 3);
    b.left = IsDown(x);
    b.x = NumberOf(JsonMember(x, "Button"), kMaxDistance);
    b.up = IsDown(y);
    b.y = NumberOf(JsonMember(y, "Button"), kMaxDistance);
    b.delay = NumberOf(JsonMember(y, "Delay"), kMaxDelay);
    return b;
}

void WriteBullet(Json::Value& doc, int bullet, const SBullet& b)
{
    if (bullet < 0 || bullet >= kBulletCount)
        return;
    Json::Value& events = JsonSlot(doc, "Events");
    const auto at = static_cast<Json::ArrayIndex>(kEventsPerBullet * bullet);
    const int x = Clamp(b.x, kMaxDistance);
    const int y = Clamp(b.y, kMaxDistance);
    const int delay = Clamp(b.delay, kMaxDelay);
    // Every bullet is rewritten as its full fixed sequence of press, release, the two moves and
    // the two zero moves, so the layout that ReadBullet expects holds afterwards.
    JsonSlot(events, at) = MakeEvent(true, kLeftButton, kPressDelay, kTypeButton);
    JsonSlot(events, at + 1) = MakeEvent(false, kLeftButton, 0, kTypeButton);
    JsonSlot(events, at + 2) = MakeEvent(b.left, x, kMoveXDelay, kTypeMoveX);
    JsonSlot(events, at + 3) = MakeEvent(b.up, y, delay, kTypeMoveY);
    JsonSlot(events, at + 4) = MakeEvent(b.left, 0, 0, kTypeMoveX);
    JsonSlot(events, at + 5) = MakeEvent(b.up, 0, 0, kTypeMoveY);
}

size_t EventCount(const Json::Value& doc)
{
    const Json::Value& events = JsonMember(doc, "Events");
    if (!events.isArray())
        return 0;
    // The mouse plays 30 bullets a gun; anything past them would only push
    // the image past what the 16-bit length and offsets can describe.
    return events.size() < kEventsPerGun ? events.size() : kEventsPerGun;
}

void EncodeEvent(const Json::Value& event, uint8_t out[4])
{
    // Held at the largest value a field carries rather than wrapped: a move
    // of 256 must not become a move of 0.
    const int delay = NumberOf(JsonMember(event, "Delay"), kMaxDelay);
    out[0] = static_cast<uint8_t>(delay & 0xFF);
    out[1] = static_cast<uint8_t>(delay >> 8);
    out[2] = static_cast<uint8_t>(NumberOf(JsonMember(event, "Type"), 0x7F) | (IsDown(event) ? 0x80 : 0x00));
    out[3] = static_cast<uint8_t>(NumberOf(JsonMember(event, "Button"), kMaxDistance));
}

std::vector<uint8_t> BuildImage(const std::array<Json::Value, kGunCount>& guns)
{
    // Sizes are worked out before any byte is written. A gun with 6 events adds 4 + 24 = 28 bytes,
    // and four full guns give 24 + 4 * 724 = 2920.
    std::array<size_t, kGunCount> counts{};
    size_t length = kFirstBlock;
    for (int g = 0; g < kGunCount; ++g) {
        counts[g] = EventCount(guns[g]);
        length += 4 + 4 * counts[g];
    }
    std::vector<uint8_t> image(length, 0);
    Put16(image, 0, kSignature);
    Put16(image, 2, length);
    Put16(image, 4, kGunCount);
    size_t block = kFirstBlock;
    for (int g = 0; g < kGunCount; ++g) {
        // The offset table follows the 16-byte header. Each block holds its count, two reserved
        // bytes left zero by the vector's initialisation, and then the events.
        Put16(image, kHeaderSize + 2 * g, block);
        Put16(image, block, counts[g]);
        const Json::Value& events = JsonMember(guns[g], "Events");
        size_t at = block + 4;
        for (size_t i = 0; i < counts[g]; ++i, at += 4)
            EncodeEvent(JsonElement(events, static_cast<Json::ArrayIndex>(i)), &image[at]);
        // The next gun's block begins right after this gun's last event, so the offsets add up
        // exactly to length.
        block = at;
    }
    return image;
}

std::array<Json::Value, kGunCount> LoadGuns(const std::wstring& folder)
{
    std::array<Json::Value, kGunCount> guns;
    CJsonFile json;
    for (int g = 0; g < kGunCount; ++g)
        guns[g] = json.ReadJsonValue(FilePath(folder, g));
    return guns;
}

bool CopyFile(const std::wstring& from, const std::wstring& to, bool onlyJson)
{
    std::string bytes;
    if (to.empty() || !ReadSmallFile(from, bytes))
        return false;
    if (onlyJson && CJsonFile::ParseJson(bytes).isNull()) {
        DebugTrace("shooting data: not a JSON document, not copied");
        return false;
    }
    return WriteFileAtomic(to, bytes);
}

int Download(CCommandChannel& channel, uint8_t* deviceInfo, const std::wstring& folder)
{
    if (!channel.IsOpen())
        return CCommandChannel::kStatusFailed;
    // Through a receiver every command waits for the mouse to be reachable.
    auto reachable = [&] {
        if (channel.QueryReceiverLink())
            return true;
        DebugTrace("shooting data: the mouse cannot be reached through its receiver");
        return false;
    };
    if (!reachable())
        return CCommandChannel::kStatusFailed;
    channel.ReadDeviceInfo(deviceInfo);

    std::vector<uint8_t> image;
    try {
        image = BuildImage(LoadGuns(folder));
    } catch (const std::bad_alloc&) {
        return CCommandChannel::kStatusFailed;
    }
    if (!reachable())
        return CCommandChannel::kStatusFailed;
    channel.BeginConfig();
    if (!reachable())
        return CCommandChannel::kStatusFailed;
    const int written = channel.WriteShootData(image.data(), static_cast<uint32_t>(image.size()));
    if (written != CCommandChannel::kStatusSuccess)
        DebugTraceF("shooting data: write failed (%d)", written);
    // When the link drops after the write, EndConfig is not sent. A successful write is then
    // reported as failed, while a failed write keeps its own status.
    if (!reachable())
        return written == CCommandChannel::kStatusSuccess ? CCommandChannel::kStatusFailed : written;
    channel.EndConfig();
    return written;
}

}  // namespace ShootData

// Supplies the device's channel, its information buffer (which Download refills) and the user
// folder that holds the gun files.
int CPelluxMouseDevice::DownloadShootData()
{
    return ShootData::Download(Channel(), DeviceInfo(), UserFolder());
}
