/*
 * A widget that keeps a bounded, newest-last list of sound levels and paints each one as a
 * vertical line rising from the bottom edge. AddSample and SetSamples both keep the list at most
 * kMaxSamples long and ask for a repaint, and PaintStatusImage reads the list left to right.
 */
#include "panels/AudioRecordUI.h"

#include <algorithm>

void* CAudioRecordUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"AudioRecord"))
        return this;
    return CLabelUI::GetInterface(name);
}

void CAudioRecordUI::AddSample(int value)
{
    // Dropping the oldest sample before appending keeps the size at kMaxSamples, so the newest
    // value is always drawn last, at the right.
    if (m_samples.size() >= kMaxSamples)
        m_samples.erase(m_samples.begin());
    m_samples.push_back(value);
    Invalidate();
}

void CAudioRecordUI::SetSamples(const std::vector<int>& samples)
{
    // Only the tail is kept: 600 incoming samples give skip 100, keeping samples 100 to 599.
    const size_t skip = samples.size() > kMaxSamples ? samples.size() - kMaxSamples : 0;
    m_samples.assign(samples.begin() + static_cast<long>(skip), samples.end());
    Invalidate();
}

void CAudioRecordUI::PaintStatusImage(IRenderContext& ctx)
{
    const int height = m_rcItem.Height();
    // Lines are two pixels apart, so a control 300 pixels wide shows at most 150 samples, and
    // later ones are not drawn.
    for (size_t i = 0; i < m_samples.size() && static_cast<int>(2 * i) < m_rcItem.Width(); ++i) {
        const int sample = std::clamp(m_samples[i], 0, 8192);
        const int x = m_rcItem.left + static_cast<int>(2 * i);
        // The line's height is the sample's share of 8192 times the control's height; with height
        // 100 and sample 4096 the line starts 50 pixels above the bottom. Negative samples clamp
        // to 0 and draw as a single point at the bottom.
        const int top = m_rcItem.top + height - static_cast<int>(static_cast<long long>(sample) * height / 8192);
        ctx.DrawLine({x, top}, {x, m_rcItem.bottom - 1}, 1, 0xFF000000);
    }
}
