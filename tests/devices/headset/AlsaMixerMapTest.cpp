// How the ALSA library maps the driver's properties onto a USB audio card's
// mixer, without a card (this machine has no sound devices to test against).
#include "audiosdk/AlsaMixerMap.h"
#include "audiosdk/OsConfApi.h"
#include "audiosdk/PropertyValues.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace AlsaMap;

// IsHeadsetCard takes the text read for a card's USB id. A trailing newline and uppercase hex
// still match, while another product, a dash separator, a dropped leading digit, an extra digit,
// an empty string and non-hex text all fail, so apart from case and the newline the match is
// exact.
TEST(AlsaMixerMap, TheHeadsetsCardIsFoundByItsUsbId)
{
    EXPECT_TRUE(IsHeadsetCard("0c76:1630\n"));
    EXPECT_TRUE(IsHeadsetCard("0C76:1630"));
    for (const char* other : {"0c76:1631", "046d:0a44", "0c76-1630", "c76:1630", "0c76:16300", "", "zzzz:1630"})
        EXPECT_FALSE(IsHeadsetCard(other)) << other;
}

// Each case pairs a card's element list with the index PickElement must return for the microphone
// and the monitor role (-1 when nothing fits), and with the recording feature mask FeaturesOf must
// build from the same list.
TEST(AlsaMixerMap, MicrophoneAndMonitorElementsOfTypicalCards)
{
    struct Case {
        std::vector<SElement> elements;
        int mic, monitor;
        int32_t features;
    };
    // Going by the expected masks, the four flags act as capture volume, capture switch, playback
    // volume and playback switch: micBoth gives all four bits, capture alone gives only the volume
    // bit, sidetone alone gives only the monitor volume bit.
    const SElement pcm{"PCM", false, false, true, true};
    const SElement speaker{"Speaker", false, false, true, true};
    const SElement micBoth{"Mic", true, true, true, true};
    const SElement micCapture{"Mic", true, true, false, false};
    const SElement capture{"Capture", true, false, false, false};
    const SElement sidetone{"Sidetone", false, false, true, false};
    // Without a "Mic" element, a capture-only "Capture" serves as the microphone and a
    // playback-only "Sidetone" as the monitor, and without switches only the two volume bits are
    // set. A "Mic" that lacks a playback side leaves the monitor empty even when a "Speaker" has
    // one.
    const Case cases[] = {
        // The usual USB headset: "Mic" with capture and playback (monitor) sides.
        {{pcm, micBoth}, 1, 1, kOsFeatureVolume | kOsFeatureMute | kOsFeatureMonitorVolume | kOsFeatureMonitorMute},
        {{speaker, capture, sidetone}, 1, 2, kOsFeatureVolume | kOsFeatureMonitorVolume},
        {{micCapture, speaker}, 0, -1, kOsFeatureVolume | kOsFeatureMute},
        // Playback alone: no microphone, and the main volume is never the monitor.
        {{pcm, speaker}, -1, -1, 0},
        {{}, -1, -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PickElement(c.elements, ERole::Microphone), c.mic);
        EXPECT_EQ(PickElement(c.elements, ERole::Monitor), c.monitor);
        const SFeatures f = FeaturesOf(c.elements);
        EXPECT_EQ(f.recording, c.features);
        // Equaliser and voice changer are never offered by a card.
        EXPECT_EQ(f.playback, 0);
        EXPECT_EQ(f.recording & kOsFeatureVoiceChanger, 0);
    }
    // FeatureText puts the mask in the first of seven comma-separated fields and zeroes the rest,
    // which is the shape the library's feature texts have.
    EXPECT_EQ(FeatureText(15), "15,0,0,0,0,0,0");
}

// ScalarToRaw maps 0..1 linearly onto min..max and clamps: 0.5 over -10..10 gives 0, 2.0 is held
// at 127, -1.0 at the minimum 3, and a zero-width range 5..5 gives 5. RawToScalar clamps too, so
// 200 on 0..100 gives 1.0, and a zero-width range gives 0.0.
TEST(AlsaMixerMap, VolumeConversionsStayInRange)
{
    EXPECT_EQ(ScalarToRaw(0.0, 0, 127), 0);
    EXPECT_EQ(ScalarToRaw(1.0, 0, 127), 127);
    EXPECT_EQ(ScalarToRaw(0.5, -10, 10), 0);
    EXPECT_EQ(ScalarToRaw(2.0, 0, 127), 127);
    EXPECT_EQ(ScalarToRaw(-1.0, 3, 9), 3);
    EXPECT_EQ(ScalarToRaw(0.5, 5, 5), 5);
    EXPECT_DOUBLE_EQ(RawToScalar(127, 0, 127), 1.0);
    EXPECT_DOUBLE_EQ(RawToScalar(200, 0, 100), 1.0);
    EXPECT_DOUBLE_EQ(RawToScalar(7, 7, 7), 0.0);
    // A round trip is exact for every percent on 0..100, so setting a level and reading it back
    // does not drift.
    for (int v = 0; v <= 100; ++v)
        EXPECT_NEAR(RawToScalar(ScalarToRaw(v / 100.0, 0, 100), 0, 100), v / 100.0, 1e-9);
    // Centi-dB are hundredths of a decibel: -1250 and -12.5 dB convert into each other in both
    // directions.
    EXPECT_DOUBLE_EQ(CentiDbToDb(-1250), -12.5);
    EXPECT_EQ(DbToCentiDb(-12.5), -1250);
}

// PropertyName gives narrow text only for a non-null, ASCII name, and a 65-character name is
// refused.
TEST(AlsaMixerMap, PropertyValuesAreReadSafelyAndKeptInRange)
{
    using namespace OsConf;
    EXPECT_EQ(PropertyName(u"EQ_Slider3"), std::string("EQ_Slider3"));
    EXPECT_FALSE(PropertyName(nullptr));
    EXPECT_FALSE(PropertyName(u"EQ_\u00e9"));
    EXPECT_FALSE(PropertyName(std::u16string(65, u'A').c_str()));
    // ClampValue keeps each property in its own range: volume scalars stop at 1.0, the mute switch
    // at 1, an equaliser slider bottoms out at -24 and the voice selection stops at 3.
    EXPECT_DOUBLE_EQ(ClampValue("VolumeScalarControl", 1.5), 1.0);
    EXPECT_DOUBLE_EQ(ClampValue("AAMuteControl", 7), 1.0);
    EXPECT_DOUBLE_EQ(ClampValue("EQ_Slider1", -99), -24.0);
    EXPECT_DOUBLE_EQ(ClampValue("MagicVoice_Selection", 9), 3.0);

    // WriteText writes through a pointer to the buffer pointer and truncates to the size given,
    // keeping room for the terminator, so nine digits into 8 bytes leave seven. A null pointer is
    // refused.
    char buffer[8];
    void* value = buffer;
    EXPECT_TRUE(WriteText(&value, "123456789", sizeof buffer));
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_FALSE(WriteText(nullptr, "1", sizeof buffer));

    // ReadRawValue reads the buffer as the given kind and rejects a NaN float, while 0.5f reads
    // back as 0.5. FormatValue gives floats two decimals and integers none.
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(buffer, &nan, sizeof nan);
    EXPECT_FALSE(ReadRawValue(&value, EValueKind::Float));
    const float half = 0.5f;
    std::memcpy(buffer, &half, sizeof half);
    EXPECT_EQ(ReadRawValue(&value, EValueKind::Float), 0.5);
    EXPECT_EQ(FormatValue(0.5, EValueKind::Float), "0.50");
    EXPECT_EQ(FormatValue(-3, EValueKind::Integer), "-3");
}
