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
class QFileDialog;
struct TFileDialogRequest;

class CQtPlatform : public QObject, public IUiPlatform {
    Q_OBJECT
public:
    CQtPlatform();
    ~CQtPlatform() override;

    std::unique_ptr<IWindowHost> CreateWindowHost(CWindowWnd* window, CWindowWnd* parent, uint32_t style, uint32_t exStyle) override;
    bool IsUiThread() const override;
    void PostToUiThread(std::function<void()> fn) override;
    UiRect GetWorkArea() const override;
    UiRect GetWorkAreaAt(UiPoint pt) const override;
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

    // Before the QApplication: file dialogs go through the desktop's portal
    // (its own dialog, in its language) unless the user chose a Qt platform
    // theme. Returns the theme asked for, empty when nothing was changed.
    static std::string PrepareDesktopIntegration();
    // The dialog a request shows (not yet run): the title, the user's folder
    // for the kind of file, the proposed name, one entry per filter, and
    // Qt's own texts in the program's language.
    static std::unique_ptr<QFileDialog> MakeFileDialog(const TFileDialogRequest& request);
    // Qt's translation of its own texts for a language of the program
    // ("cn", "en"); false when none is installed.
    static bool UseQtTranslation(const std::wstring& language);

private:
    std::unique_ptr<QObject> m_keyFilter;
    std::unique_ptr<QObject> m_mouseFilter;
};
