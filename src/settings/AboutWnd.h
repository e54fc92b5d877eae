#pragma once
// The about window: the program's name and version.
#include "ui/WindowImplBase.h"

#include <string>

class CAboutWnd : public WindowImplBase {
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 572;

    std::wstring GetWindowClassName() const override { return L"AboutWnd"; }
    std::wstring GetSkinFile() override { return L"XML_ABOUTWND"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT OnDestroy(bool& handled) override;
    void OnFinalMessage() override { delete this; }

    // "software_rev_text" translated, then the application's version text.
    void FillVersionLabel();

    static CAboutWnd* Current();
    // Opens the window modally, centred over owner; -1 when one is open already.
    static int Open(CWindowWnd* owner);

private:
    ~CAboutWnd() override;
};
