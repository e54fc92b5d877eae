#pragma once
// A toolkit window: a native host window, the window message queue
// (PostMessage and SendMessage from any thread), window timers, modal runs.
#include "ui/PaintHost.h"
#include "ui/UiPlatform.h"
#include "ui/UiTypes.h"

#include <memory>
#include <string>

class CPaintManagerUI;
struct TWindowShared;

// Ids of window timers; control timers of the paint manager use higher ids.
constexpr uint32_t kMaxWindowTimerId = 0xFFFF;
// The menu command message: wParam points to the item's name (std::wstring)
// for the duration of the send.
constexpr UINT UIMSG_MENUCLICK = WM_USER + 121;

class CWindowWnd : public IPaintHost {
public:
    CWindowWnd();
    ~CWindowWnd() override;
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    virtual std::wstring GetWindowClassName() const = 0;
    virtual CPaintManagerUI* GetPaintManager() { return nullptr; }

    // Creates the native window and sends WM_CREATE. A size of 0 takes the
    // layout's <Window size="...">. False without a platform.
    bool Create(CWindowWnd* parent, const std::wstring& title, uint32_t style, uint32_t exStyle,
        int x = 0, int y = 0, int cx = 0, int cy = 0);
    bool IsWindow() const { return m_host != nullptr; }
    CWindowWnd* GetParentWnd() const { return m_parent; }
    uint32_t GetStyle() const { return m_style; }
    uint32_t GetExStyle() const { return m_exStyle; }
    IWindowHost* Host() const { return m_host.get(); }

    void ShowWindow(bool show = true, bool takeFocus = true);
    bool IsVisible() const;
    // Shows the window and runs until Close; returns the close code. The parent
    // is disabled meanwhile. Nested modal windows each run their own loop.
    int ShowModal();
    // Posts WM_CLOSE with the code; the default handling destroys the window.
    void Close(int code = 1);
    void DestroyWindow();
    // Centres on the owner (the parent given to Create), else on the work area;
    // a child window centres inside its parent's client area.
    void CenterWindow();
    void MoveWindow(const UiRect& rc);
    UiRect GetWindowRect() const;
    void ResizeClient(int cx, int cy);
    void SetWindowTitle(const std::wstring& title);
    const std::wstring& GetWindowTitle() const { return m_title; }
    bool IsModal() const { return m_modal; }

    // Any thread. Post returns false when the window is gone. Send blocks a
    // foreign thread until the UI thread handled the message (0 when the
    // window goes away first); on the UI thread it is a direct call.
    bool PostMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT SendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // Window timers (WM_TIMER with the id); ids up to kMaxWindowTimerId.
    bool SetTimer(uint32_t id, uint32_t elapseMs);
    void KillTimer(uint32_t id);

    // The program's message loop and its end (0 without a platform).
    static int MessageLoop();
    static void PostQuitMessage(int code);

    // A name gets one id per process (from 0xC000), like registered window messages.
    static UINT RegisterWindowMessage(const std::wstring& name);

    virtual LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    // After WM_DESTROY, from the event loop, once no input or message of the
    // window is being handled any more. Self-owning windows delete themselves here.
    virtual void OnFinalMessage() {}

    // Lives while the host hands input, a timer tick or a queued message to
    // the window. A window may close itself on the way, and a modal window
    // opened from there runs the event loop that destroys it; its object (and
    // its paint manager, still in the middle of the event) stays until the
    // outermost scope ends, and only then hears OnFinalMessage.
    class CHandlingScope {
    public:
        explicit CHandlingScope(CWindowWnd& wnd);
        ~CHandlingScope();
        CHandlingScope(const CHandlingScope&) = delete;
        CHandlingScope& operator=(const CHandlingScope&) = delete;

    private:
        std::shared_ptr<TWindowShared> m_shared;
    };

    // From the host.
    void OnHostTimer(uint32_t id);
    // The window manager's close button: WM_SYSCOMMAND SC_CLOSE, whose default
    // handling closes the window (WM_CLOSE with code 0).
    void OnHostCloseRequest() { PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }

    // IPaintHost
    void InvalidateRect(const UiRect& rc) override;
    uint32_t FrameIntervalMs() const override;
    void StartTimer(uint32_t hostTimerId, uint32_t elapseMs) override;
    void StopTimer(uint32_t hostTimerId) override;
    void PostTask(std::function<void()> fn) override;
    void CaptureMouse(bool on) override;
    void SetCursor(const TCursorInfo& cursor) override;
    void SetInputMethodEnabled(bool on) override;
    void UpdateInputMethod() override;

private:
    std::shared_ptr<TWindowShared> m_shared;
    std::unique_ptr<IWindowHost> m_host;
    CWindowWnd* m_parent = nullptr;
    std::wstring m_title;
    uint32_t m_style = 0;
    uint32_t m_exStyle = 0;
    bool m_modal = false;
    bool m_destroying = false;
};
