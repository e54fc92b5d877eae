#pragma once
// Test harness: an offscreen toolkit window built from a layout, driven by
// control name (click, type, pick, slide) and saved to PNG.
#include "ui/WindowImplBase.h"

#include <string>
#include <vector>

struct TSeenNotify {
    std::wstring type;
    std::wstring sender;
    WPARAM wParam;
    LPARAM lParam;
};

// Runs the Qt event loop until nothing is pending (and at least ms passed).
void PumpEvents(int ms = 0);

class CUiTestWindow : public WindowImplBase {
public:
    explicit CUiTestWindow(std::wstring layout, IDialogBuilderCallback* callback = nullptr);
    std::wstring GetWindowClassName() const override { return L"UiTestWnd"; }
    std::wstring GetSkinFile() override { return m_layout; }
    CControlUI* CreateControl(const std::wstring& className) override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;

    bool Open(int cx = 0, int cy = 0);
    CControlUI* Find(const std::wstring& name) { return m_pm.FindControl(name); }
    bool Click(const std::wstring& name);
    bool ClickAt(CPaintManagerUI& pm, CControlUI* control, uint32_t keyState = 0);
    bool Type(const std::wstring& name, const std::wstring& text);
    bool PressKey(uint32_t vk);
    // Opens the combo's drop-down and clicks the row.
    bool PickItem(const std::wstring& comboName, int index);
    // Drags the slider's thumb to the value.
    bool Slide(const std::wstring& name, int value);
    bool SavePng(const std::wstring& path);

    std::vector<TSeenNotify> events;
    std::vector<std::pair<UINT, WPARAM>> messages;
    std::vector<std::wstring> menuClicks;
    // Events of one type from one control (empty sender = any).
    int Count(const std::wstring& type, const std::wstring& sender = L"") const;

private:
    std::wstring m_layout;
    IDialogBuilderCallback* m_callback;
};
