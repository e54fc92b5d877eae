/*
 * A record button whose foreground image pulses while blinking. SetBlinking starts or stops its
 * timer, DoEvent sends that timer's ticks to BlinkStep, and each step moves the fade one step and
 * redraws the "redioimage" picture.
 */
#include "panels/RedioMacroButtonUI.h"

void* CRedioMacroButtonUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"RedioMacroButton"))
        return this;
    return CButtonUI::GetInterface(name);
}

void CRedioMacroButtonUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (NameEquals(name, L"redioimage"))
        m_recordImage = value;
    else
        CButtonUI::SetAttribute(name, value);
}

void CRedioMacroButtonUI::SetBlinking(bool on)
{
    m_blinking = on;
    if (on)
        SetTimer(kBlinkTimer, kBlinkMs);
    else
        KillTimer(kBlinkTimer);
}

void CRedioMacroButtonUI::BlinkStep()
{
    if (m_fadingUp) {
        m_fade += 20;
        if (m_fade >= 255) {
            m_fade = 255;
            m_fadingUp = false;
        }
    } else {
        m_fade -= 20;
        if (m_fade <= 80) {
            m_fade = 80;
            m_fadingUp = true;
        }
    }
    // Starting at 255 and falling: 255, 235, ..., 95. Then 75 clamps to 80 and the fade turns
    // upward.
    SetForeImage(L"res='" + m_recordImage + L"' fade='" + std::to_wstring(m_fade) + L"'");
}

void CRedioMacroButtonUI::DoEvent(TEventUI& event)
{
    if (event.Type == EUiEvent::Timer && event.wParam == kBlinkTimer) {
        if (m_blinking)
            BlinkStep();
        return;
    }
    CButtonUI::DoEvent(event);
}
