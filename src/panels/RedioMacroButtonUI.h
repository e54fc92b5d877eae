#pragma once
// The record button of the macro editor: while recording its image blinks,
// fading between 255 and 80 in steps of 20 every 50 ms.
#include "ui/Button.h"

class CRedioMacroButtonUI : public CButtonUI {
public:
    static constexpr uint32_t kBlinkTimer = 100;
    static constexpr uint32_t kBlinkMs = 50;

    std::wstring GetClass() const override { return L"RedioMacroButton"; }
    void* GetInterface(std::wstring_view name) override;

    void SetBlinking(bool on);
    bool IsBlinking() const { return m_blinking; }
    int Fade() const { return m_fade; }
    // One blink step, as the timer runs it.
    void BlinkStep();

    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void DoEvent(TEventUI& event) override;

private:
    std::wstring m_recordImage;
    int m_fade = 255;
    bool m_fadingUp = false;
    bool m_blinking = false;
};
