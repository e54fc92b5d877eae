#pragma once
// The modal colour picker: the toolkit's palette, three decimal component
// edits, the current-colour swatch, 20 presets and 20 collected colours kept
// in "color_option_info.config" (the user's copy over the shipped default).
// Close codes: 1 OK (read GetResultColour), 0 cancelled, 2 OK without a palette.
#include "ui/WindowImplBase.h"

#include <cstdint>
#include <string>

class CColorPaletteUI;
class COptionUI;

class CColorSelectWnd : public WindowImplBase {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 572;
    static constexpr int kSwatches = 20;

    std::wstring GetWindowClassName() const override { return L"ColorSelectWnd"; }
    std::wstring GetSkinFile() override { return L"XML_PALLETDIALOG"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    void OnFinalMessage() override { delete this; }

    void SetColour(uint32_t colour);
    void ShowSevenColourOption(bool flag);
    uint32_t GetResultColour() const { return m_result; }
    uint32_t CurrentColour() const { return m_colour; }
    bool IsSevenColour() const { return m_sevenColour; }
    int SelectedPreset() const { return m_preset; }
    int SelectedCollected() const { return m_collected; }

    void LoadPresets();
    void SavePresets();
    void LoadCollected();
    void SaveCollected();

    // The presets file: the user's copy, else the shipped one.
    static std::wstring UserFile();
    static std::wstring DefaultFile();
    // "FFFF0000" <-> 0xFFFF0000; text that is not hexadecimal reads as nothing.
    static std::wstring ColourText(uint32_t colour);
    static bool ParseColour(const std::string& text, uint32_t& colour);

    // Opens modally over owner from colour; the close code, and the colour
    // and seven-colour choice after OK.
    static int Pick(CWindowWnd* owner, uint32_t& colour, bool sevenColourOption, bool* sevenColour = nullptr);

private:
    ~CColorSelectWnd() override = default;
    CControlUI* Find(const std::wstring& name);
    COptionUI* Option(const std::wstring& name);
    void SelectPreset(int n);
    void SelectCollected(int n);
    void TakeColourFromEdits();
    void UpdateSwatches();
    void WriteEdits();
    void SetSevenColour(bool on);

    CColorPaletteUI* m_pallet = nullptr;
    uint32_t m_colour = 0xFFFFFFFF;
    uint32_t m_result = 0;
    int m_preset = -1;
    int m_collected = -1;
    bool m_sevenColour = false;
    uint32_t* m_resultOut = nullptr;
    bool* m_sevenOut = nullptr;
};
