#pragma once
// A level graph of up to 500 sound samples: one vertical line every second
// pixel, its height the sample's share of 8192.
#include "ui/Label.h"

#include <vector>

class CAudioRecordUI : public CLabelUI {
public:
    static constexpr size_t kMaxSamples = 500;

    std::wstring GetClass() const override { return L"AudioRecord"; }
    void* GetInterface(std::wstring_view name) override;

    // Keeps the newest kMaxSamples.
    void AddSample(int value);
    void SetSamples(const std::vector<int>& samples);
    const std::vector<int>& Samples() const { return m_samples; }
    void PaintStatusImage(IRenderContext& ctx) override;

private:
    std::vector<int> m_samples;
};
