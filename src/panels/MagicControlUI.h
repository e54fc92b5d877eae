#pragma once
// The headset's voice changer panel: the switch and the four voices. The
// voices can be chosen only while the changer is on. It holds no audio state.
#include "ui/HorizontalLayout.h"

#include <array>
#include <string>

class COptionUI;

class CMagicControlUI : public CHorizontalLayoutUI {
public:
    static constexpr int kVoices = 4;

    std::wstring GetClass() const override { return L"MagicControl"; }
    void* GetInterface(std::wstring_view name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;

    // Selects the switch without a notification; the voices follow it.
    void SetMagicEnabled(bool on);
    bool IsMagicEnabled();
    // As the equaliser options: 1..4, 0 none, above 4 none and remembered as 0.
    void SelectVoice(int k);
    int GetVoice() const { return m_voice; }

private:
    CControlUI* Child(const std::wstring& name);
    COptionUI* Voice(int k);

    bool m_built = false;
    int m_voice = 0;
    COptionUI* m_enable = nullptr;
    CControlUI* m_layout = nullptr;
    std::array<COptionUI*, kVoices + 1> m_voices{};
};
