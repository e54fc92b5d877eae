// Arbitrary bytes as an imported shooting file: every bullet read as the
// editor shows it, one bullet written as the editor stores it, and the file
// in every gun slot of the image a download builds.
#include "devices/mouse/ShootData.h"
#include "profiles/JsonFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Reads a little-endian 16-bit word, so the bytes {0x10, 0x02} at at give 0x0210 = 528.
size_t Get16(const std::vector<uint8_t>& image, size_t at) { return image[at] | image[at + 1] << 8; }

// Aborts, so the fuzzer reports it, unless the built image fits kFullImageSize and starts 0xAA
// 0x55, with its own size in word 2, 4 in word 4, and from byte 16 one word per gun pointing at
// that gun's block.
void CheckImage(const std::array<Json::Value, ShootData::kGunCount>& guns)
{
    const std::vector<uint8_t> image = ShootData::BuildImage(guns);
    if (image.size() > ShootData::kFullImageSize || image.size() < ShootData::kFirstBlock + 16 ||
        image[0] != 0xAA || image[1] != 0x55 || Get16(image, 2) != image.size() || Get16(image, 4) != 4)
        std::abort();
    size_t block = ShootData::kFirstBlock;
    for (int g = 0; g < ShootData::kGunCount; ++g) {
        const size_t count = ShootData::EventCount(guns[g]);
        if (Get16(image, 16 + 2 * g) != block || Get16(image, block) != count || count > ShootData::kEventsPerGun)
            std::abort();
        // Each block is a count word in 4 header bytes plus 4 bytes per event, so a gun with two
        // events moves the next block 12 bytes on.
        block += 4 + 4 * count;
    }
    // The blocks must fill the image exactly, with no bytes left after the last gun.
    if (block != image.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Json::Value doc = CJsonFile::ParseJson(bytes);
    // b runs from -1 through kBulletCount, so both indexes just outside the bullet range are read
    // as well, and every read must stay within the limits.
    for (int b = -1; b <= ShootData::kBulletCount; ++b) {
        const ShootData::SBullet bullet = ShootData::ReadBullet(doc, b);
        if (bullet.x < 0 || bullet.x > ShootData::kMaxDistance || bullet.y < 0 || bullet.y > ShootData::kMaxDistance ||
            bullet.delay < 0 || bullet.delay > ShootData::kMaxDelay)
            std::abort();
    }
    // Slot 2 holds an empty value, so an empty gun is built beside three copies of whatever the
    // bytes parsed to.
    CheckImage({doc, doc, Json::Value(), doc});

    // The first input byte picks the bullet to overwrite, and empty input uses bullet 0.
    const int b = size ? data[0] % ShootData::kBulletCount : 0;
    const ShootData::SBullet stored{true, 300, false, 7, 70000};
    ShootData::WriteBullet(doc, b, stored);
    const ShootData::SBullet back = ShootData::ReadBullet(doc, b);
    // The 300 and 70000 written come back at the limits 255 and 65535, whatever the document held
    // before.
    if (back != ShootData::SBullet{true, 255, false, 7, 65535})
        std::abort();
    CheckImage({doc, Json::Value(), doc, doc});
    return 0;
}
