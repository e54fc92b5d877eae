#pragma once
// One key or light point of a device picture: a button that can show its
// light image tinted with the light colour, a mark when the key does
// something other than its own function (the "keysetimage" picture, or a
// dot in its top right corner), and an accent frame while it is the key
// being assigned.
#include "ui/Button.h"

class CDeviceKeyButtonUI : public CButtonUI {
public:
    std::wstring GetClass() const override { return L"DeviceKeyButton"; }
    void* GetInterface(std::wstring_view name) override;

    // colour = red | blue << 8 | green << 16, as the device objects pack it.
    void SetLightColour(uint32_t colour, uint8_t level, bool on);
    uint32_t GetLightColour() const { return m_lightColour; }
    uint8_t GetLightLevel() const { return m_lightLevel; }
    bool IsLightOn() const { return m_lightOn; }
    // The tint the light image is drawn with (0xFFRRGGBB).
    UiColor TintColour() const;

    void SetKeySetImageHidden(bool hidden);
    bool IsKeySetImageHidden() const { return m_keySetHidden; }
    // The key whose assignment is being edited.
    void SetKeySelected(bool on);
    bool IsKeySelected() const { return m_keySelected; }
    void SetSelectedBySelectPanel(bool on) { m_selectedByPanel = on; }
    bool IsSelectedBySelectPanel() const { return m_selectedByPanel; }
    const std::wstring& GetLightImage() const { return m_lightImage; }
    UiColor GetNameTextColour() const { return m_nameTextColour; }

    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(IRenderContext& ctx) override;
    void PaintBorder(IRenderContext& ctx) override;

    static constexpr UiColor kChangedMarkColour = 0xFFFFA53A;
    static constexpr UiColor kSelectedColour = 0xFFE8304A;

private:
    std::wstring m_lightImage;
    std::wstring m_keySetImage;
    bool m_lightOn = false;
    uint32_t m_lightColour = 255;
    uint8_t m_lightLevel = 200;
    bool m_selectedByPanel = false;
    bool m_keySetHidden = true;
    bool m_keySelected = false;
    UiColor m_nameTextColour = 0;
};
