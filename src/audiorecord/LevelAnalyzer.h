#pragma once
// Turns blocks of mono samples into the helper's packets. A level packet
// holds 500 values from 0 (silence) to 2000 (full scale): values 0..124 are
// 25 groups of five, one group per band from 40 Hz to 16 kHz on a log
// scale, four sub-band levels and then the band's peak (the main program
// averages the four differences of each group); values 125..499 are the
// levels of the plain spectrum lines 1..375. The external colour packet is
// the style colour scaled by the loudness, then the bass, middle and treble
// levels (0..255).
#include <array>
#include <cstdint>
#include <vector>

class CLevelAnalyzer {
public:
    static constexpr int kBlock = 1024;      // samples per packet
    static constexpr int kLevels = 500;
    static constexpr int kBands = 25;
    static constexpr int kMaxLevel = 2000;

    explicit CLevelAnalyzer(int sampleRate = 44100);

    // One packet's levels from kBlock samples (-1..1).
    std::array<int32_t, kLevels> Analyse(const float* samples);
    // The colour packet after the last Analyse.
    std::array<int32_t, 6> SyncColour() const;
    // The style colour (0..255 each).
    void SetStyleColour(int red, int green, int blue);

private:
    int m_rate;
    std::vector<float> m_window;
    std::vector<float> m_magnitude;  // kBlock / 2 + 1 lines, 0..1
    std::array<int, 3> m_style{255, 255, 255};
    float m_loudness = 0;  // 0..1
    std::array<int, 3> m_thirds{};
};
