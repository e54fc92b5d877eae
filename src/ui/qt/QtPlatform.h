#pragma once
// The Qt host of the toolkit: native windows (one QWidget each), the UI-thread
// queue behind PostMessage/SendMessage, fonts, the file dialog, PNG output.
// Create one after the QApplication; it installs itself as the platform.
#include "ui/UiPlatform.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

class CWindowWnd;

class CQtPlatform : public QObject, public IUiPlatform {
    Q_OBJECT
public:
    CQtPlatform();
    ~CQtPlatform() override;

    std::unique_ptr<IWindowHost> CreateWindowHost(CWindowWnd* window, CWindowWnd* parent, uint32_t style, uint32_t exStyle) override;
    bool IsUiThread() const override;
    void PostToUiThread(std::function<void()> fn) override;
    UiRect GetWorkArea() const override;
    bool AddFontFile(const std::wstring& path) override;
    int RunMessageLoop() override;
    void QuitMessageLoop(int code) override;
    std::wstring GetClipboardText() const override;
    void SetClipboardText(const std::wstring& text) override;
    std::unique_ptr<ITrayIconHost> CreateTrayIcon(CWindowWnd* window, UINT callbackMsg, const std::wstring& iconFile,
        const std::wstring& toolTip) override;
    bool HasSystemTray() const override;
    UiSize GetPrimaryScreenSize() const override;
    UiPoint GetCursorPos() const override;
    bool HasFontFamily(const std::wstring& family) const override;
    bool SetKeyCapture(KeyCaptureFn onKey, KeyClaimFn wantsKey) override;
    bool SetMouseCapture(MouseCaptureFn onMouse) override;

    // Loads each file below folder; a missing or bad file is skipped (traced).
    // Returns how many were loaded.
    int LoadPrivateFonts(const std::wstring& folder, const std::vector<std::wstring>& files);
    // Renders the window's tree as it would be painted and writes a PNG.
    static bool SaveWindowToPng(CWindowWnd* window, const std::wstring& path);
    // Number of paints the window's widget has done (for the repaint benchmark).
    static int PaintCount(CWindowWnd* window);
    UiSize MeasureText(const std::wstring& text, const TFontInfo& font) const override;
    // Tests stand in for a screen of another scale: a DPI used instead of the
    // screens' own (0 = the screens' own).
    static void SetScreenDpiOverride(int dpi);
    static int ScreenDpiOverride();

private:
    std::unique_ptr<QObject> m_keyFilter;
    std::unique_ptr<QObject> m_mouseFilter;
};
