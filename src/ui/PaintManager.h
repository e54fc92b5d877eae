#pragma once
// One window's control tree and its services: layout, painting, input routing
// (focus, capture, hot tracking, hit testing), notifications, control timers,
// fonts by id, per-class default attributes and the window's own attributes.
#include "ui/Control.h"
#include "ui/PaintHost.h"
#include "ui/ResourceManager.h"
#include "ui/UiInterfaces.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CWindowWnd;

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    void Init(IPaintHost* host, CWindowWnd* window = nullptr);
    IPaintHost* GetHost() const { return m_host; }
    CWindowWnd* GetWindow() const { return m_window; }

    // Takes ownership of the tree and initialises it. The old tree is deleted.
    bool AttachDialog(CControlUI* root);
    CControlUI* GetRoot() const { return m_root; }
    // Attaches a control (and its children) to this window.
    bool InitControls(CControlUI* control, CControlUI* parent = nullptr);
    // A control leaves the tree: it loses focus, hot, capture and its timers.
    void ReapObjects(CControlUI* control);
    // A control (or an ancestor) was hidden or disabled: it loses focus, hot
    // and capture; with sendLeave the hot control inside hears MouseLeave.
    void ForgetControl(CControlUI* control, bool sendLeave = false);

    // Notifications.
    void AddNotifier(INotifyUI* notifier);
    void RemoveNotifier(INotifyUI* notifier);
    void SendNotify(TNotifyUI& msg, bool async = false);
    void SendNotify(CControlUI* control, const std::wstring& type, WPARAM wParam = 0, LPARAM lParam = 0, bool async = false);
    void DrainAsyncNotify();
    void AddMessageFilter(IMessageFilterUI* filter);
    void RemoveMessageFilter(IMessageFilterUI* filter);
    const std::vector<IMessageFilterUI*>& MessageFilters() const { return m_filters; }

    // Lookup by name (without regard to case); a missing name is a trace line and nullptr.
    CControlUI* FindControl(const std::wstring& name) const;
    CControlUI* FindControl(UiPoint pt) const;
    CControlUI* FindSubControlByName(CControlUI* parent, const std::wstring& name) const;
    CControlUI* FindSubControlByClass(CControlUI* parent, const std::wstring& className, int index = 0) const;
    std::vector<CControlUI*> FindSubControlsByClass(CControlUI* parent, const std::wstring& className) const;
    // Like FindControl but without the trace line, for optional controls.
    CControlUI* TryFindControl(const std::wstring& name) const;

    CControlUI* GetFocus() const { return m_focus; }
    void SetFocus(CControlUI* control);
    CControlUI* GetHot() const { return m_hot; }
    CControlUI* GetCapture() const { return m_capture; }
    void SetCapture(CControlUI* control);
    void ReleaseCapture();

    // One control that hears every left press in the window before the press
    // goes on (EUiEvent::WindowPress, lParam = the CControlUI* hit or 0): an
    // open fold-out closes on a press outside it. nullptr ends it, and so
    // does the watcher leaving the tree.
    void SetPressWatcher(CControlUI* watcher);
    CControlUI* GetPressWatcher() const { return m_pressWatcher; }

    // Input from the host, in client coordinates.
    void OnMouseMove(UiPoint pt, uint32_t keyState = 0);
    void OnMouseLeaveWindow();
    void OnButtonDown(UiPoint pt, uint32_t keyState = 0);
    void OnButtonUp(UiPoint pt, uint32_t keyState = 0);
    void OnDblClick(UiPoint pt, uint32_t keyState = 0);
    void OnRButtonDown(UiPoint pt, uint32_t keyState = 0);
    void OnRButtonUp(UiPoint pt, uint32_t keyState = 0);
    void OnWheel(UiPoint pt, int delta, uint32_t keyState = 0);
    void OnKeyDown(uint32_t vk, uint32_t keyState = 0);
    void OnKeyUp(uint32_t vk, uint32_t keyState = 0);
    void OnChar(wchar_t ch, uint32_t keyState = 0);
    // Input-method text for the focused control: commit is final text, preedit
    // the composition still being typed.
    void OnInputMethod(const std::wstring& commit, const std::wstring& preedit);
    // True when the focused control takes input-method text; caret in client coordinates.
    bool GetInputMethodState(UiRect& caret) const;
    // The pointer for a point: the nearest "cursor" of the control under it or its ancestors.
    TCursorInfo GetCursorAt(UiPoint pt) const;
    UiPoint GetMousePos() const { return m_lastMouse; }
    std::wstring GetToolTipAt(UiPoint pt) const;

    // Control timers: each tick sends a Timer event (and the control a "timer" notification).
    bool SetTimer(CControlUI* control, uint32_t id, uint32_t elapseMs);
    bool KillTimer(CControlUI* control, uint32_t id);
    void KillTimers(CControlUI* control);
    void OnHostTimer(uint32_t hostTimerId);
    size_t TimerCount() const { return m_timers.size(); }

    // Layout and painting.
    void SetClientSize(UiSize size);
    UiSize GetClientSize() const { return m_clientSize; }
    // The whole tree is laid out again at the next DoLayout.
    void NeedUpdate() { m_updateNeeded = true; m_fullLayout = true; Invalidate(); }
    // Only this control's own layout (its children) is done again; the rest
    // of the window keeps its places. Called by CControlUI::NeedUpdate.
    void NeedUpdateOf(CControlUI* control);
    bool IsUpdateNeeded() const { return m_updateNeeded; }
    void DoLayout();
    // How many controls the last DoLayout placed afresh (a whole window or a
    // few containers): for tests and benchmarks of long lists.
    int LastLayoutCount() const { return m_lastLayoutCount; }
    void CountLayout() { ++m_layoutCounter; }
    void Invalidate();
    void Invalidate(const UiRect& rc);
    void Paint(IRenderContext& ctx, const UiRect& rcPaint);

    // DPI 48 to 192 (96 = 100 %). Layout sizes, fonts and image destinations scale with it.
    int GetDPI() const { return m_dpi; }
    void SetDPI(int dpi);
    double Scale(double v) const { return v * m_dpi / 96.0; }
    int ScaleInt(int v) const { return static_cast<int>(v * static_cast<long long>(m_dpi) / 96); }

    // Fonts by id: the window's own, then the shared ones; -1 or unknown = the default.
    void AddFont(int id, const TFontInfo& font, bool isDefault, bool shared);
    TFontInfo GetFont(int id) const;
    TFontInfo GetDefaultFont() const;
    void RemoveAllFonts();

    // Text width at layout time (caret placement, scrolling): the host's
    // measure when there is one, else an estimate from the font size.
    UiSize MeasureText(const std::wstring& text, const TFontInfo& font) const;

    // Named styles of this window (<Style name="x" value="..."/>); FindStyle
    // falls back to the shared ones of the resource manager.
    void AddStyle(const std::wstring& name, const std::wstring& attributes);
    const std::wstring* FindStyle(const std::wstring& name) const;

    void AddDefaultAttributeList(const std::wstring& className, const std::wstring& list);
    std::wstring GetDefaultAttributeList(const std::wstring& className) const;
    // <Window> attributes: size, mininfo, maxinfo, caption, sizebox, roundcorner, ...
    void SetWindowAttribute(const std::wstring& name, const std::wstring& value);
    std::wstring GetWindowAttribute(const std::wstring& name) const;
    UiSize GetInitSize() const { return m_initSize; }
    // True when a press at pt should move the window: inside the <Window
    // caption="left,top,right,height"> band (right counted from the right edge)
    // and not on a control that takes clicks (buttons, edits, sliders, lists, ...).
    bool IsCaptionPoint(UiPoint pt) const;
    void SetInitSize(UiSize size) { m_initSize = size; }

    std::shared_ptr<const TImageData> GetImage(const std::wstring& file, UiColor mask = 0) const;
    void ReloadText();

private:
    void SendEvent(CControlUI* control, TEventUI event);
    void SetHot(CControlUI* control, UiPoint pt);
    void UpdateCursor(UiPoint pt);
    void UpdateInputMethodHost();

    IPaintHost* m_host = nullptr;
    CWindowWnd* m_window = nullptr;
    CControlUI* m_root = nullptr;
    CControlUI* m_focus = nullptr;
    CControlUI* m_hot = nullptr;
    CControlUI* m_capture = nullptr;
    CControlUI* m_pressed = nullptr;
    CControlUI* m_pressWatcher = nullptr;
    UiPoint m_lastMouse;
    std::vector<INotifyUI*> m_notifiers;
    std::vector<IMessageFilterUI*> m_filters;
    std::deque<TNotifyUI> m_asyncNotify;
    bool m_drainPosted = false;
    bool m_firstLayout = true;
    struct TTimer {
        CControlUI* control;
        uint32_t id;
        uint32_t hostId;
    };
    std::vector<TTimer> m_timers;
    uint32_t m_nextHostTimer = 0x10000;  // window timers of CWindowWnd stay below
    UiSize m_clientSize;
    bool m_updateNeeded = true;
    bool m_fullLayout = true;
    std::vector<CControlUI*> m_layoutQueue;
    int m_layoutCounter = 0;
    int m_lastLayoutCount = 0;
    TCursorInfo m_cursor;
    bool m_imeEnabled = false;
    std::map<std::wstring, std::wstring> m_styles;  // lower-case name -> attribute list
    int m_dpi = 96;
    std::map<int, TFontInfo> m_fonts;
    TFontInfo m_defaultFont;
    bool m_hasDefaultFont = false;
    std::map<std::wstring, std::wstring> m_defaultAttributes;  // lower-case class -> list
    std::map<std::wstring, std::wstring> m_windowAttributes;
    UiSize m_initSize;
    std::shared_ptr<bool> m_alive;
};
