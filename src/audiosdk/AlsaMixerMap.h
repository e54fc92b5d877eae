#pragma once
// How the ALSA library maps the audio driver's properties onto the mixer of
// the headset's USB audio card, without touching ALSA: which card is the
// headset's, which simple mixer elements carry the microphone and the
// monitor, volume conversions and the feature text. The library (AlsaConfLib)
// feeds it what the mixer reports.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace AlsaMap {

constexpr uint16_t kHeadsetVendor = 0x0C76;
constexpr uint16_t kHeadsetProduct = 0x1630;

// "0c76:1630" as the USB audio driver writes it to /proc/asound/cardN/usbid.
std::optional<std::pair<uint16_t, uint16_t>> ParseUsbId(const std::string& text);
bool IsHeadsetCard(const std::string& usbIdText);

// What one simple mixer element offers.
struct SElement {
    std::string name;
    bool captureVolume = false;
    bool captureSwitch = false;
    bool playbackVolume = false;
    bool playbackSwitch = false;
};

enum class ERole { Microphone, Monitor };
// The element for a role, or -1. Microphone: the first element with a capture
// volume, preferring "Mic", "Headset", "Capture". Monitor (the microphone
// heard in the headset): a playback volume on "Mic", "Sidetone" or "Monitor"
// only; the card's main playback volume is never taken for it.
int PickElement(const std::vector<SElement>& elements, ERole role);

// Raw volume steps and the 0..1 scalar of the driver.
long ScalarToRaw(double scalar, long min, long max);
double RawToScalar(long raw, long min, long max);
// ALSA dB values are hundredths of a dB.
double CentiDbToDb(long centiDb);
long DbToCentiDb(double db);

// The recording and playback feature words from what the card offers.
struct SFeatures {
    int32_t recording = 0;
    int32_t playback = 0;
};
SFeatures FeaturesOf(const std::vector<SElement>& elements);
// The seven-field text of "GetSupportFeature": words in fields 0, 4 and 6.
std::string FeatureText(int32_t word0, int32_t word1 = 0, int32_t word2 = 0);

} // namespace AlsaMap
