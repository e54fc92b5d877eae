// A windowed FFT per block; levels on a decibel scale so that quiet music
// still moves the lights.
#include "audiorecord/LevelAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLowHz = 40;
constexpr double kHighHz = 16000;
constexpr double kFloorDb = -80;  // level 0

// An in-place radix-2 FFT, so the size must be a power of two (kBlock is 1024). The first loop
// puts the elements in bit-reversed order, with j tracking the bit reversal of i: for n = 8, i = 1
// gives j = 4.
void Fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    // Butterflies over spans that double each pass, using the twiddle e^(-2πi/len) multiplied up
    // step by step.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * kPi / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Linear in decibels: 1.0 (full scale, 0 dB) gives 2000, 0.1 (-20 dB) gives 1500, and anything at
// -80 dB or below gives 0.
int LevelOf(float magnitude)
{
    if (magnitude <= 0)
        return 0;
    const double db = 20 * std::log10(static_cast<double>(magnitude));
    const double level = (db - kFloorDb) / -kFloorDb * CLevelAnalyzer::kMaxLevel;
    return static_cast<int>(std::clamp(level, 0.0, static_cast<double>(CLevelAnalyzer::kMaxLevel)));
}

}  // namespace

// A sample rate of zero or less falls back to 44100. The window is a Hann window over kBlock - 1
// intervals, and the magnitude array holds 513 lines, from DC to half the sample rate.
CLevelAnalyzer::CLevelAnalyzer(int sampleRate) : m_rate(sampleRate > 0 ? sampleRate : 44100), m_window(kBlock)
{
    for (int i = 0; i < kBlock; ++i)
        m_window[static_cast<size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / (kBlock - 1)));
    m_magnitude.assign(kBlock / 2 + 1, 0.0f);
}

std::array<int32_t, CLevelAnalyzer::kLevels> CLevelAnalyzer::Analyse(const float* samples)
{
    std::vector<std::complex<double>> a(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        // Non-finite samples become 0 and the rest are clamped to -1..1, so the magnitudes stay
        // bounded.
        const float s = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
        a[static_cast<size_t>(i)] = s * m_window[static_cast<size_t>(i)];
    }
    Fft(a);
    // A full-scale sine gives |X| = N/4 with the Hann window.
    const double scale = 4.0 / kBlock;
    for (size_t k = 0; k < m_magnitude.size(); ++k)
        m_magnitude[k] = static_cast<float>(std::abs(a[k]) * scale);

    // At 44100 Hz each line is about 43.07 Hz wide.
    const double binHz = static_cast<double>(m_rate) / kBlock;
    // The strongest line in [lo, hi) Hz; the nearest line when none falls inside.
    auto peakIn = [&](double lo, double hi) {
        size_t first = static_cast<size_t>(std::ceil(lo / binHz));
        size_t last = static_cast<size_t>(std::ceil(hi / binHz));
        last = std::min(last, m_magnitude.size());
        if (first >= last) {
            const size_t k = std::min(static_cast<size_t>(std::lround((lo + hi) / 2 / binHz)), m_magnitude.size() - 1);
            return m_magnitude[k];
        }
        return *std::max_element(m_magnitude.begin() + static_cast<std::ptrdiff_t>(first),
                                 m_magnitude.begin() + static_cast<std::ptrdiff_t>(last));
    };

    std::array<int32_t, kLevels> out{};
    // The ratio is 400, split into 100 sub-bands each about 6.2% wider than the last. Band b,
    // sub-band s spans exponents (4b+s)/100 to (4b+s+1)/100.
    const double ratio = kHighHz / kLowHz;
    float loudest = 0;
    std::array<float, 3> thirds{};
    for (int band = 0; band < kBands; ++band) {
        int peak = 0;
        for (int sub = 0; sub < 4; ++sub) {
            const double lo = kLowHz * std::pow(ratio, (band * 4 + sub) / (kBands * 4.0));
            const double hi = kLowHz * std::pow(ratio, (band * 4 + sub + 1) / (kBands * 4.0));
            const float m = peakIn(lo, hi);
            loudest = std::max(loudest, m);
            // b*3/25 puts bands 0..8 in bass, 9..16 in middle and 17..24 in treble, and each third
            // keeps its strongest sub-band magnitude.
            thirds[static_cast<size_t>(std::min(2, band * 3 / kBands))] =
                std::max(thirds[static_cast<size_t>(std::min(2, band * 3 / kBands))], m);
            const int level = LevelOf(m);
            out[static_cast<size_t>(band * 5 + sub)] = level;
            peak = std::max(peak, level);
        }
        out[static_cast<size_t>(band * 5 + 4)] = peak;
    }
    for (int i = kBands * 5; i < kLevels; ++i)
        out[static_cast<size_t>(i)] = LevelOf(m_magnitude[static_cast<size_t>(i - kBands * 5 + 1)]);

    // Loudness is the strongest sub-band, as a level from 0 to 1. Each third's level is scaled to
    // 0..255.
    m_loudness = static_cast<float>(LevelOf(loudest)) / kMaxLevel;
    for (size_t i = 0; i < 3; ++i)
        m_thirds[i] = LevelOf(thirds[i]) * 255 / kMaxLevel;
    return out;
}

// Style multiplied by loudness, rounded: 255 at loudness 0.5 gives 128. Before any Analyse the
// loudness is 0, so every value is 0.
std::array<int32_t, 6> CLevelAnalyzer::SyncColour() const
{
    std::array<int32_t, 6> c{};
    for (size_t i = 0; i < 3; ++i) {
        c[i] = static_cast<int32_t>(std::lround(m_style[i] * m_loudness));
        c[i + 3] = m_thirds[i];
    }
    return c;
}

void CLevelAnalyzer::SetStyleColour(int red, int green, int blue)
{
    m_style = {std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)};
}
