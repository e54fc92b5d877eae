/*
 * A keyboard-key button that layers extra state over the base button's look: a tinted light image,
 * a selection overlay and border, and either a key-set image or a corner dot marking a changed
 * key. Each setter redraws only when its value changes. A double click on an enabled key presses
 * it, captures the mouse and sends "dbclick" instead of the base handling.
 */
#include "panels/DeviceKeyButtonUI.h"

#include "ui/PaintManager.h"

#include <algorithm>

void* CDeviceKeyButtonUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"DeviceKeyButton"))
        return this;
    return CButtonUI::GetInterface(name);
}

void CDeviceKeyButtonUI::SetLightColour(uint32_t colour, uint8_t level, bool on)
{
    // Repeating the same light state does not redraw.
    if (colour == m_lightColour && level == m_lightLevel && on == m_lightOn)
        return;
    m_lightColour = colour;
    m_lightLevel = level;
    m_lightOn = on;
    Invalidate();
}

UiColor CDeviceKeyButtonUI::TintColour() const
{
    // The stored colour keeps red in the low byte, blue next and green above; 0x00332211 gives red
    // 0x11, blue 0x22, green 0x33 and the opaque colour 0xFF113322.
    const uint32_t red = m_lightColour & 0xFF;
    const uint32_t blue = (m_lightColour >> 8) & 0xFF;
    const uint32_t green = (m_lightColour >> 16) & 0xFF;
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

void CDeviceKeyButtonUI::SetKeySetImageHidden(bool hidden)
{
    if (hidden == m_keySetHidden)
        return;
    m_keySetHidden = hidden;
    Invalidate();
}

void CDeviceKeyButtonUI::SetKeySelected(bool on)
{
    if (on == m_keySelected)
        return;
    m_keySelected = on;
    Invalidate();
}

void CDeviceKeyButtonUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (NameEquals(name, L"lightimage"))
        m_lightImage = value;
    else if (NameEquals(name, L"keysetimage"))
        m_keySetImage = value;
    else if (NameEquals(name, L"gmnametextcolor")) {
        std::wstring_view v = value;
        // A leading '#' is dropped; the colour changes only if the rest parses.
        if (!v.empty() && v.front() == L'#')
            v.remove_prefix(1);
        UiColor c = 0;
        if (ParseColor(v, c))
            m_nameTextColour = c;
    } else
        CButtonUI::SetAttribute(name, value);
}

void CDeviceKeyButtonUI::DoEvent(TEventUI& event)
{
    if (event.Type == EUiEvent::DblClick && IsEnabled() && m_rcItem.Contains(event.ptMouse)) {
        // The pushed state and mouse capture let the base button's later button-up handling run
        // for the double click.
        m_bPushed = true;
        if (m_pManager)
            m_pManager->SetCapture(this);
        Notify(L"dbclick");
        Invalidate();
        return;
    }
    if (event.Type == EUiEvent::DblClick)
        return;  // a disabled button sends nothing
    CButtonUI::DoEvent(event);
}

void CDeviceKeyButtonUI::PaintStatusImage(IRenderContext& ctx)
{
    CButtonUI::PaintStatusImage(ctx);
    // The light image is tinted with the light colour at m_lightLevel.
    if (m_lightOn && !m_lightImage.empty())
        DrawImageTinted(ctx, m_lightImage, TintColour(), m_lightLevel, true);
    if (m_keySelected)
        ctx.FillRoundRect(m_rcItem, ScaleInt(m_cxyBorderRound.cx), ScaleInt(m_cxyBorderRound.cy), kSelectedColour & 0x50FFFFFF);
    if (m_keySetHidden)
        return;
    if (!m_keySetImage.empty()) {
        DrawImage(ctx, m_keySetImage);
        return;
    }
    // A changed key: a dot in its top right corner, big enough to see on the smallest cap.
    const int d = std::max(5, ScaleInt(6));
    const int inset = std::max(2, ScaleInt(2));
    ctx.FillEllipse({m_rcItem.right - inset - d, m_rcItem.top + inset, m_rcItem.right - inset, m_rcItem.top + inset + d},
                    kChangedMarkColour);
}

void CDeviceKeyButtonUI::PaintBorder(IRenderContext& ctx)
{
    if (!m_keySelected) {
        CButtonUI::PaintBorder(ctx);
        return;
    }
    // A selected key replaces the base border with a rounded one at least 2 pixels wide.
    const int size = std::max(2, ScaleInt(2));
    ctx.DrawRoundRect(m_rcItem, ScaleInt(m_cxyBorderRound.cx), ScaleInt(m_cxyBorderRound.cy), size, kSelectedColour);
}
