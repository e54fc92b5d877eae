#pragma once
// The program's one message box: a small modal window from the layout
// "XML_MSG" with a text (a language key or plain text) and OK, or OK and
// Cancel. It frees itself when its window is gone.
#include "ui/WindowImplBase.h"

#include <string>

class CMsgWnd : public WindowImplBase {
public:
    std::wstring GetWindowClassName() const override { return L"MsgWnd"; }
    std::wstring GetSkinFile() override { return L"XML_MSG"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    void OnFinalMessage() override { delete this; }

    // 48, 72, ... 192 are taken; anything else is traced and 96 is used.
    void SetDpi(int dpi);
    int GetDpi() const { return m_dpi; }
    // Tests: the window of the box that is open now, or nullptr.
    static CMsgWnd* Current();

private:
    ~CMsgWnd() override;
    CControlUI* m_closeBtn = nullptr;
    int m_dpi = 96;
};

// Shows the box modally over owner and returns 1 for "confirm_btn", 0 for
// "cancel_btn" and "closebtn". title empty: the layout's title stays. text
// empty: the layout's text stays. withCancel 0: OK only, 1: OK and Cancel.
int ShowMessageBox(CWindowWnd* owner, const std::wstring& title, const std::wstring& text, int dpi, int textIsKey,
    int withCancel);

// A translated text with one number: the first "%d" of format is replaced by
// value. The format comes from a language file, so nothing else in it is
// treated as a conversion.
std::wstring FormatMessageNumber(const std::wstring& format, long long value);
