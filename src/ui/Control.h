#pragma once
// The base of every control: a windowless rectangle with attributes, drawn by
// its paint manager through IRenderContext. Behaviour lives in DoEvent, drawing
// in DoPaint; neither needs a native window.
#include "ui/RenderContext.h"
#include "ui/UiTypes.h"

#include <functional>
#include <memory>
#include <string>

class CPaintManagerUI;
class CContainerUI;

// Flags of FindControl.
enum : uint32_t {
    UIFIND_ALL = 0, UIFIND_VISIBLE = 1, UIFIND_ENABLED = 2, UIFIND_HITTEST = 4,
    UIFIND_TOP_FIRST = 8, UIFIND_ME_FIRST = 0x80000000u,
};
using FindControlProc = std::function<CControlUI*(CControlUI*)>;

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual std::wstring GetClass() const { return L"ControlUI"; }
    // The control as the named interface ("Control", "Label", "Button", ...), or nullptr.
    virtual void* GetInterface(std::wstring_view name);

    const std::wstring& GetName() const { return m_sName; }
    void SetName(const std::wstring& name) { m_sName = name; }

    CPaintManagerUI* GetManager() const { return m_pManager; }
    virtual void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true);
    CControlUI* GetParent() const { return m_pParent; }

    // Text. With resource text on, the stored text is a language key and
    // GetText returns its translation.
    virtual std::wstring GetText() const;
    virtual void SetText(const std::wstring& text);
    const std::wstring& GetRawText() const { return m_sText; }
    bool IsResourceText() const { return m_bResourceText; }
    void SetResourceText(bool on);
    virtual void ReloadText() { Invalidate(); }
    std::wstring GetToolTip() const;
    void SetToolTip(const std::wstring& text) { m_sToolTip = text; }
    const std::wstring& GetUserData() const { return m_sUserData; }
    void SetUserData(const std::wstring& data) { m_sUserData = data; }
    uintptr_t GetTag() const { return m_tag; }
    void SetTag(uintptr_t tag) { m_tag = tag; }

    // Position: the rectangle in window coordinates after layout.
    const UiRect& GetPos() const { return m_rcItem; }
    virtual void SetPos(const UiRect& rc, bool needInvalidate = true);
    // Placed where its parent cannot show it (scrolled out of a list): a
    // container keeps the rectangle and lays its children out only once it
    // comes into view.
    virtual void PlaceOutOfView(const UiRect& rc);
    int GetWidth() const { return m_rcItem.Width(); }
    int GetHeight() const { return m_rcItem.Height(); }
    // Layout requests (unscaled; the getters return DPI-scaled values).
    int GetFixedWidth() const;
    int GetFixedHeight() const;
    void SetFixedWidth(int cx);
    void SetFixedHeight(int cy);
    int GetMinWidth() const;
    int GetMaxWidth() const;
    int GetMinHeight() const;
    int GetMaxHeight() const;
    void SetMinWidth(int v) { m_cxyMin.cx = v; NeedParentUpdate(); }
    void SetMaxWidth(int v) { m_cxyMax.cx = v; NeedParentUpdate(); }
    void SetMinHeight(int v) { m_cxyMin.cy = v; NeedParentUpdate(); }
    void SetMaxHeight(int v) { m_cxyMax.cy = v; NeedParentUpdate(); }
    UiRect GetPadding() const;
    void SetPadding(const UiRect& rc) { m_rcPadding = rc; NeedParentUpdate(); }
    // Float: placed at its "pos" inside the parent, outside the flow.
    bool IsFloat() const { return m_bFloat; }
    void SetFloat(bool f) { m_bFloat = f; NeedParentUpdate(); }
    UiPoint GetFixedXY() const;
    void SetFixedXY(UiPoint pt) { m_cXY = pt; NeedParentUpdate(); }
    // Size wanted in the available space; 0 in a dimension = stretch.
    virtual UiSize EstimateSize(UiSize available);

    virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
    virtual void SetVisible(bool visible = true);
    virtual void SetInternVisible(bool visible = true);
    // Effective state: the control's own flag and every ancestor's. A disabled
    // container refuses input and focus for everything inside it, and its
    // descendants paint their disabled looks.
    virtual bool IsEnabled() const;
    // The control's own flag, whatever its ancestors say.
    bool IsOwnEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool enabled = true);
    bool IsMouseEnabled() const { return m_bMouseEnabled; }
    void SetMouseEnabled(bool on) { m_bMouseEnabled = on; }
    bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
    void SetKeyboardEnabled(bool on) { m_bKeyboardEnabled = on; }
    bool IsFocused() const { return m_bFocused; }
    virtual void SetFocus();
    void SetFocusFlag(bool on) { m_bFocused = on; }

    // Looks.
    UiColor GetBkColor() const { return m_dwBkColor; }
    void SetBkColor(UiColor c) { m_dwBkColor = c; Invalidate(); }
    void SetBkColor2(UiColor c) { m_dwBkColor2 = c; Invalidate(); }
    const std::wstring& GetBkImage() const { return m_sBkImage; }
    void SetBkImage(const std::wstring& image) { m_sBkImage = image; Invalidate(); }
    const std::wstring& GetForeImage() const { return m_sForeImage; }
    void SetForeImage(const std::wstring& image) { m_sForeImage = image; Invalidate(); }
    UiColor GetBorderColor() const { return m_dwBorderColor; }
    void SetBorderColor(UiColor c) { m_dwBorderColor = c; Invalidate(); }
    void SetBorderSize(int size) { m_rcBorderSize = {size, size, size, size}; Invalidate(); }
    void SetBorderRound(UiSize r) { m_cxyBorderRound = r; Invalidate(); }

    virtual void SetAttribute(const std::wstring& name, const std::wstring& value);
    // `name="value" ...`
    void ApplyAttributeList(const std::wstring& list);
    // Applies a named style (the window's <Style>, else a shared one); the
    // manager given is used while the control is not in a window yet. A
    // control outside any window with no shared style of that name applies it
    // when it joins a window (over attributes set in between). False (and a
    // trace line) when no such style exists.
    bool ApplyStyle(const std::wstring& name, const CPaintManagerUI* manager = nullptr);

    // Option groups of options inside this control are its own: an option
    // selected here leaves same-named groups elsewhere alone.
    bool IsGroupScope() const { return m_bGroupScope; }
    void SetGroupScope(bool on) { m_bGroupScope = on; }

    // The mouse pointer over this control: "arrow", "hand", "ibeam", ... or
    // an image ("cursorimage", hot spot "cursorhotspot"). Empty = inherited.
    const TCursorInfo& GetCursor() const { return m_cursor; }
    void SetCursor(const TCursorInfo& cursor) { m_cursor = cursor; }
    // Input method (IME) support: true when the control takes composed text;
    // caret is the text cursor rectangle in window coordinates.
    virtual bool GetInputMethodState(UiRect& caret) const { (void)caret; return false; }

    // Called once the control joined a window's tree.
    virtual void DoInit() {}
    virtual void DoEvent(TEventUI& event);
    virtual void DoPaint(IRenderContext& ctx, const UiRect& rcPaint);
    virtual void PaintBkColor(IRenderContext& ctx);
    virtual void PaintBkImage(IRenderContext& ctx);
    virtual void PaintStatusImage(IRenderContext& ctx) { (void)ctx; }
    virtual void PaintText(IRenderContext& ctx) { (void)ctx; }
    // The "foreimage" over the whole control (a progress bar draws it as its fill instead).
    virtual void PaintForeImage(IRenderContext& ctx);
    virtual void PaintBorder(IRenderContext& ctx);
    // Draws an image string inside this control; modify is a second string
    // whose keys override (e.g. "source='0,0,20,20'"). False when nothing was drawn.
    bool DrawImage(IRenderContext& ctx, const std::wstring& image, const std::wstring& modify = L"");
    bool DrawImageTinted(IRenderContext& ctx, const std::wstring& image, UiColor tint, uint8_t level, bool on);
    // Draws an image string into a rectangle computed in window pixels (a
    // thumb, a fill): its own "dest" is ignored and nothing is scaled again.
    bool DrawImageAt(IRenderContext& ctx, const std::wstring& image, const UiRect& destPixels, const std::wstring& modify = L"");

    // Walks the tree; proc returns non-null to stop.
    virtual CControlUI* FindControl(const FindControlProc& proc, uint32_t flags);

    // The deepest visible, mouse-enabled control under the point, or nullptr.
    virtual CControlUI* HitTest(UiPoint pt);

    // A click, a key press: the control's own action. False when disabled.
    virtual bool Activate();
    void Invalidate();
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    void NeedUpdate();
    void NeedParentUpdate();

    bool SetTimer(uint32_t id, uint32_t elapseMs);
    void KillTimer(uint32_t id);

    // Expires when the control is deleted: a handler run from inside the
    // control's own event may delete it, and the rest of the event must know.
    std::weak_ptr<bool> AliveToken() const { return m_alive; }

    double Scale(double v) const;
    int ScaleInt(int v) const;

protected:
    bool Notify(const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0);

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::wstring m_sName;
    std::wstring m_sText;
    std::wstring m_sToolTip;
    std::wstring m_sUserData;
    uintptr_t m_tag = 0;
    bool m_bResourceText = false;
    UiRect m_rcItem;
    UiRect m_rcPadding;
    UiSize m_cxyFixed;
    UiSize m_cxyMin;
    UiSize m_cxyMax{9999, 9999};
    UiPoint m_cXY;
    bool m_bFloat = false;
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bKeyboardEnabled = true;
    bool m_bFocused = false;
    bool m_bUpdateNeeded = true;
    UiColor m_dwBkColor = 0;
    UiColor m_dwBkColor2 = 0;
    bool m_bGradientVertical = true;
    std::wstring m_sBkImage;
    std::wstring m_sForeImage;
    UiColor m_dwBorderColor = 0;
    UiColor m_dwFocusBorderColor = 0;
    UiRect m_rcBorderSize;
    UiSize m_cxyBorderRound;
    bool m_bGroupScope = false;
    std::wstring m_sPendingStyle;
    TCursorInfo m_cursor;
};

// The control as the class behind the interface name, or null (also for null).
template <class T>
T* ControlAs(CControlUI* c, const wchar_t* iface)
{
    return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
}
