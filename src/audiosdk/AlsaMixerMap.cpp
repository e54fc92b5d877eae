/*
 * Turns what the ALSA mixer reports into the driver's terms without calling ALSA itself.
 * ParseUsbId and IsHeadsetCard pick the headset's card from its usbid text, and PickElement
 * chooses the simple mixer element for each role. FeaturesOf builds the feature words from those
 * same choices, and the scalar and dB helpers convert between raw steps, the driver's 0..1 scalar
 * and hundredths of a dB. No function keeps state.
 */
#include "audiosdk/AlsaMixerMap.h"

#include "audiosdk/OsConfApi.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace AlsaMap {

namespace {

// Only exactly four hex digits parse: "12ab" gives 0x12AB, while "12a" or "12ab5" give nothing,
// and the digit check keeps strtoul from accepting a sign or a space.
std::optional<uint16_t> Hex4(const std::string& s)
{
    if (s.size() != 4)
        return std::nullopt;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    return static_cast<uint16_t>(std::strtoul(s.c_str(), nullptr, 16));
}

bool NameIs(const std::string& name, const char* wanted)
{
    const std::string w = wanted;
    // A whole-name match that ignores case: "mic" matches "Mic", but "Mic Boost" does not.
    return name.size() == w.size() && std::equal(name.begin(), name.end(), w.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::optional<std::pair<uint16_t, uint16_t>> ParseUsbId(const std::string& text)
{
    // Only trailing whitespace is dropped, such as a final newline: "12ab:34cd\n" gives (0x12AB,
    // 0x34CD), but a leading space makes Hex4 fail.
    std::string t = text;
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
        t.pop_back();
    const size_t colon = t.find(':');
    if (colon == std::string::npos)
        return std::nullopt;
    const auto vid = Hex4(t.substr(0, colon));
    const auto pid = Hex4(t.substr(colon + 1));
    if (!vid || !pid)
        return std::nullopt;
    return std::make_pair(*vid, *pid);
}

bool IsHeadsetCard(const std::string& usbIdText)
{
    const auto id = ParseUsbId(usbIdText);
    return id && id->first == kHeadsetVendor && id->second == kHeadsetProduct;
}

int PickElement(const std::vector<SElement>& elements, ERole role)
{
    if (role == ERole::Microphone) {
        // Names are the outer loop, so a "Mic" element anywhere beats an earlier "Headset". The
        // first element with any capture volume wins only when no preferred name has one.
        for (const char* name : {"Mic", "Headset", "Capture"})
            for (size_t i = 0; i < elements.size(); ++i)
                if (elements[i].captureVolume && NameIs(elements[i].name, name))
                    return static_cast<int>(i);
        for (size_t i = 0; i < elements.size(); ++i)
            if (elements[i].captureVolume)
                return static_cast<int>(i);
        return -1;
    }
    // Monitor has no fallback: without a playback volume on one of these names, no monitor is
    // reported.
    for (const char* name : {"Mic", "Sidetone", "Monitor"})
        for (size_t i = 0; i < elements.size(); ++i)
            if (elements[i].playbackVolume && NameIs(elements[i].name, name))
                return static_cast<int>(i);
    return -1;
}

long ScalarToRaw(double scalar, long min, long max)
{
    if (max <= min || !std::isfinite(scalar))
        return min;
    const double s = std::clamp(scalar, 0.0, 1.0);
    // An empty range, NaN or infinity give min. For 0.5 on 0..37 the result is lround(18.5) = 19,
    // because lround rounds halves away from zero.
    return min + std::lround(s * static_cast<double>(max - min));
}

double RawToScalar(long raw, long min, long max)
{
    if (max <= min)
        return 0.0;
    // Clamping first keeps the result in 0..1; 19 on 0..37 gives about 0.514.
    const long r = std::clamp(raw, min, max);
    return static_cast<double>(r - min) / static_cast<double>(max - min);
}

double CentiDbToDb(long centiDb)
{
    return static_cast<double>(centiDb) / 100.0;
}

long DbToCentiDb(double db)
{
    if (!std::isfinite(db))
        return 0;
    // Clamped to ±1000 dB so the product fits a long: -9.205 dB gives -921, and NaN gives 0.
    return std::lround(std::clamp(db, -1000.0, 1000.0) * 100.0);
}

SFeatures FeaturesOf(const std::vector<SElement>& elements)
{
    SFeatures f;
    const int mic = PickElement(elements, ERole::Microphone);
    if (mic >= 0) {
        // The monitor bits also go into the recording word, because the monitor is the microphone
        // heard in the headset.
        f.recording |= kOsFeatureVolume;
        if (elements[static_cast<size_t>(mic)].captureSwitch)
            f.recording |= kOsFeatureMute;
    }
    const int monitor = PickElement(elements, ERole::Monitor);
    if (monitor >= 0) {
        f.recording |= kOsFeatureMonitorVolume;
        if (elements[static_cast<size_t>(monitor)].playbackSwitch)
            f.recording |= kOsFeatureMonitorMute;
    }
    // A USB audio card has no equaliser or voice changer of its own: the
    // program's settings for them are kept, and reported as unavailable.
    return f;
}

std::string FeatureText(int32_t word0, int32_t word1, int32_t word2)
{
    return std::to_string(word0) + ",0,0,0," + std::to_string(word1) + ",0," + std::to_string(word2);
}

} // namespace AlsaMap
