#pragma once
// The headset's sound panel: equaliser presets, the ten band sliders, the
// user's named custom equalisers, microphone and monitor switches and levels.
// It holds no audio state: the headset device fills it and reads it. Controls
// are looked up by name on first use and kept; a missing control makes an
// operation do nothing (or return -1, 0 or an empty text).
#include "ui/HorizontalLayout.h"

#include <array>
#include <string>

class CComboUI;
class CEditUI;
class COptionUI;
class CProgressUI;

class CVoice7420ControlUI : public CHorizontalLayoutUI {
public:
    static constexpr int kEqOptions = 13;
    static constexpr int kBands = 10;
    static constexpr int kItemHeight = 30;

    std::wstring GetClass() const override { return L"Voice7420Control"; }
    void* GetInterface(std::wstring_view name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;

    // Selects option n (1..13) without a notification; 0 or above 13 selects
    // none (above 13 also remembers 0).
    void SelectEqOption(int n);
    int GetEqOption() const { return m_eqOption; }
    void SetCustomEqEnabled(bool on);
    bool IsCustomEqEnabled();

    void SetBandSlider(int b, int gain);
    int GetBandSlider(int b);  // -1 when missing
    bool HasBandSlider(int b);

    void SetMicInChecked(bool on);
    bool IsMicInChecked();
    void SetMonitorChecked(bool on);
    bool IsMonitorChecked();
    void SetMicInLevel(int v);
    int GetMicInLevel();
    void SetMonitorLevel(int v);
    int GetMonitorLevel();
    // The level in dB beside each slider, as the driver reports it.
    void SetMicLevelText(const std::wstring& dB);
    void SetMonitorLevelText(const std::wstring& dB);

    // The custom equalisers by name, in list order.
    void AddCustomEqName(const std::wstring& name);
    void RemoveCustomEqName(int i);
    void ClearCustomEqNames();
    int GetCustomEqCount();
    int GetCustomEqSelection();
    std::wstring GetCustomEqName(int i);
    // Selects item i without a notification (-1 clears), then empties the name box.
    void SelectCustomEq(int i);
    std::wstring GetNewEqName();
    void SetNewEqName(const std::wstring& text);

private:
    CControlUI* Child(const std::wstring& name);
    COptionUI* EqOption(int n);
    CProgressUI* BandSlider(int b);
    COptionUI* OptionNamed(COptionUI*& slot, const wchar_t* name);
    CProgressUI* SliderNamed(CProgressUI*& slot, const wchar_t* name);
    CComboUI* Combo();
    CEditUI* NameEdit();
    void ShowLevel(const wchar_t* label, int v);

    bool m_built = false;
    int m_eqOption = 0;
    std::array<COptionUI*, kEqOptions + 1> m_eqOptions{};
    std::array<CProgressUI*, kBands> m_bands{};
    CControlUI* m_customLayout = nullptr;
    CComboUI* m_combo = nullptr;
    CEditUI* m_nameEdit = nullptr;
    COptionUI* m_micOption = nullptr;
    COptionUI* m_monitorOption = nullptr;
    CProgressUI* m_micSlider = nullptr;
    CProgressUI* m_monitorSlider = nullptr;
};
