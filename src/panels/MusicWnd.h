#pragma once
// The audio style window: four named colour styles for audio-reactive
// lighting, one chosen by its tab, its red, green and blue on sliders in
// steps 0..9. It edits a copy of the styles; the caller keeps the copy only
// when the window closes with OK (result 1).
#include "app/AudioStyles.h"
#include "ui/WindowImplBase.h"

#include <string>

class MusicWnd : public WindowImplBase {
public:
    static constexpr int kWidth = 369;
    static constexpr int kHeight = 276;

    std::wstring GetWindowClassName() const override { return L"MusicWnd"; }
    std::wstring GetSkinFile() override { return L"music.xml"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT OnDestroy(bool& handled) override;
    void OnFinalMessage() override { delete this; }

    void SetStyles(const SAudioStyles& styles) { m_styles = styles; }
    const SAudioStyles& Styles() const { return m_styles; }
    // 48..192 in steps of 24; anything else is traced and taken as 96.
    void SetDpi(int dpi);

    static MusicWnd* Current();
    // Runs the window modally over owner with a copy of styles: 1 (OK, the
    // edited copy is in styles), 0 (cancelled, styles untouched), -1 when a
    // window is open already or cannot be made.
    static int Open(CWindowWnd* owner, int dpi, SAudioStyles& styles);

    // The default name of a style (0..3) left empty.
    static std::wstring DefaultName(int style);

private:
    ~MusicWnd() override;
    // The style the sliders edit: the first selected tab, 0 when none is.
    int CurrentStyle() const;
    void ShowColour(int style);
    // An edit's text into its style's name; empty becomes the default name.
    void TakeName(int style);

    SAudioStyles m_styles;
    CControlUI* m_tabs[SAudioStyles::kCount] = {};
    CControlUI* m_sliders[3] = {};
    CControlUI* m_names[SAudioStyles::kCount] = {};
    bool m_complete = false;
    SAudioStyles* m_resultOut = nullptr;
};
