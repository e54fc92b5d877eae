// Arbitrary bytes as what a keyboard reports: a key count, its key and LED
// tables and a configuration block, through the key map and the block codec.
#include "devices/keyboard/ConfigBlock.h"
#include "devices/keyboard/KeyMap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Layout: K, macro count, block (46), then the key table, then the LED table.
    uint8_t identity[KeyMap::kTableSize] = {};
    uint8_t leds[KeyMap::kTableSize] = {};
    ConfigBlock::Block block{};
    const int keyCount = size > 0 ? data[0] : 0;
    const int macroCount = size > 1 ? data[1] : 0;
    size_t at = 2;
    const size_t blockBytes = size > at ? std::min(size - at, block.size()) : 0;
    if (blockBytes)
        std::memcpy(block.data(), data + at, blockBytes);
    at += blockBytes;
    const size_t tableBytes = size > at ? std::min(size - at, sizeof identity) : 0;
    if (tableBytes)
        std::memcpy(identity, data + at, tableBytes);
    at += tableBytes;
    if (size > at)
        std::memcpy(leds, data + at, std::min(size - at, sizeof leds));

    const SKeyMaps maps = KeyMap::Build(identity, leds, keyCount);
    std::vector<KeyRecord> keys = KeyMap::DefaultKeyList();
    // Every key a macro key, so renumbering and the default fallback both run.
    for (size_t i = 0; i < keys.size(); ++i) {
        keys[i].Type = static_cast<uint8_t>(i % 3 == 0 ? 0x70 : i % 3 == 1 ? 0x71 : 0x20);
        keys[i].Value1 = identity[i % sizeof identity];
    }
    const std::vector<int> used = KeyMap::UsedMacros(keys, maps, macroCount);
    const std::vector<uint8_t> image = KeyMap::BuildImage(identity, keyCount, keys, maps, macroCount);
    if (image.size() > KeyMap::kTableSize || image.size() % 3 != 0 || used.size() > static_cast<size_t>(macroCount))
        std::abort();
    for (size_t p = 0; p < image.size(); p += 3)
        if ((image[p] == 0x70 || image[p] == 0x71) && image[p + 1] >= used.size() && image[p + 1] != identity[p + 1])
            std::abort();  // a renumbered macro outside the used list

    const std::vector<int> modes{0, 1, 2, 3, 4, 5, 6, 0xFE, 300, -1};
    const ConfigBlock::SDecoded d = ConfigBlock::Decode(block, modes);
    if (d.light.Speed > 4)
        std::abort();
    const ConfigBlock::Block again =
        ConfigBlock::Encode(block, d.light, {0, d.key6, uint32_t(d.wFlag | d.winLock << 16), d.keyShake}, d.frameInterval,
                            modes, block[0], {block[35], block[36], block[37], block[38], block[39], block[40]});
    // Bytes the program does not interpret go back as they came.
    for (size_t i : {9u, 10u, 15u, 17u, 23u, 24u, 26u, 32u, 33u, 34u, 41u})
        if (again[i] != block[i])
            std::abort();
    return 0;
}
