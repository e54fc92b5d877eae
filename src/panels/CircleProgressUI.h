#pragma once
// A round progress display: a full ellipse in the background colour, a pie
// from 6 o'clock, clockwise, for the value, and a white ellipse inset over it.
#include "ui/Progress.h"

class CCircleProgressUI : public CProgressUI {
public:
    std::wstring GetClass() const override { return L"CircleProgress"; }
    void* GetInterface(std::wstring_view name) override;
    void PaintBkColor(IRenderContext& ctx) override;
    void PaintStatusImage(IRenderContext& ctx) override;
    // The pie's sweep in degrees for the current value.
    double SweepDegrees() const;
};
