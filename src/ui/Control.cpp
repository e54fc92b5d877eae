/*
 * Base of every control: a rectangle with layout requests, visibility and enabled flags, colours,
 * images and text, tied to a paint manager and a parent. Sizes are stored unscaled and scaled
 * through the manager on each read, so the same values follow DPI changes. Invalidation, layout
 * requests, timers, notifications and focus all go through the manager and do nothing without one.
 * Attributes arrive as name/value strings in SetAttribute, and named styles expand into attribute
 * lists; a style is held back when no window or shared style is known yet. DoPaint runs the Paint
 * steps in a fixed order, and every image goes through DrawImageString.
 */
#include "ui/Control.h"

#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "ui/ImageString.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"

CControlUI::CControlUI() = default;

// Reaping lets the manager drop any pointer it holds to this control. Destroying m_alive then
// expires every AliveToken.
CControlUI::~CControlUI()
{
    if (m_pManager)
        m_pManager->ReapObjects(this);
}

void* CControlUI::GetInterface(std::wstring_view name)
{
    // Subclasses answer their own names first and fall back here.
    if (NameEquals(name, L"Control"))
        return this;
    return nullptr;
}

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    // Only a move to a different manager reaps from the old one. The pending style is moved out
    // before it is applied. DoInit runs on every call with init set and a manager, not only the
    // first.
    if (m_pManager && m_pManager != manager)
        m_pManager->ReapObjects(this);
    m_pManager = manager;
    m_pParent = parent;
    if (manager && !m_sPendingStyle.empty()) {
        std::wstring style = std::move(m_sPendingStyle);
        m_sPendingStyle.clear();
        ApplyStyle(style);
    }
    if (init && manager)
        DoInit();
}

std::wstring CControlUI::GetText() const
{
    // With resource text on, the stored text is a key translated on every call, so a language
    // change shows at the next read.
    if (!m_bResourceText)
        return m_sText;
    return CResourceManager::Instance().GetText(m_sText);
}

void CControlUI::SetText(const std::wstring& text)
{
    // Compares the raw stored text or key, so setting the same value does not repaint.
    if (m_sText == text)
        return;
    m_sText = text;
    Invalidate();
}

void CControlUI::SetResourceText(bool on)
{
    m_bResourceText = on;
    Invalidate();
}

std::wstring CControlUI::GetToolTip() const
{
    if (!m_bResourceText)
        return m_sToolTip;
    return CResourceManager::Instance().GetText(m_sToolTip);
}

void CControlUI::SetPos(const UiRect& rc, bool needInvalidate)
{
    // A right edge left of the left edge, or a bottom above the top, collapses to zero size.
    // Invalidating before and after the move repaints both the old and the new area.
    UiRect r = rc;
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    if (needInvalidate)
        Invalidate();
    m_rcItem = r;
    m_bUpdateNeeded = false;
    if (m_pManager)
        m_pManager->CountLayout();
    if (needInvalidate)
        Invalidate();
}

double CControlUI::Scale(double v) const
{
    // Without a manager values pass through unscaled.
    return m_pManager ? m_pManager->Scale(v) : v;
}

int CControlUI::ScaleInt(int v) const
{
    return m_pManager ? m_pManager->ScaleInt(v) : v;
}

int CControlUI::GetFixedWidth() const { return ScaleInt(m_cxyFixed.cx); }
int CControlUI::GetFixedHeight() const { return ScaleInt(m_cxyFixed.cy); }
int CControlUI::GetMinWidth() const { return ScaleInt(m_cxyMin.cx); }
// Stored maximums of 9999 or more, which includes the default, return a fixed 9999*4 without
// scaling; lower values are scaled.
int CControlUI::GetMaxWidth() const { return m_cxyMax.cx >= 9999 ? 9999 * 4 : ScaleInt(m_cxyMax.cx); }
int CControlUI::GetMinHeight() const { return ScaleInt(m_cxyMin.cy); }
int CControlUI::GetMaxHeight() const { return m_cxyMax.cy >= 9999 ? 9999 * 4 : ScaleInt(m_cxyMax.cy); }

void CControlUI::SetFixedWidth(int cx)
{
    // Negative sizes are ignored. 0 stays allowed and means stretch to the parent's layout.
    if (cx < 0)
        return;
    m_cxyFixed.cx = cx;
    NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy)
{
    if (cy < 0)
        return;
    m_cxyFixed.cy = cy;
    NeedParentUpdate();
}

UiRect CControlUI::GetPadding() const
{
    return {ScaleInt(m_rcPadding.left), ScaleInt(m_rcPadding.top), ScaleInt(m_rcPadding.right), ScaleInt(m_rcPadding.bottom)};
}

UiPoint CControlUI::GetFixedXY() const
{
    return {ScaleInt(m_cXY.x), ScaleInt(m_cXY.y)};
}

// The base ignores the available space and asks for its fixed size, so a control with no width or
// height stretches in a container.
UiSize CControlUI::EstimateSize(UiSize available)
{
    (void)available;
    return {GetFixedWidth(), GetFixedHeight()};
}

void CControlUI::SetVisible(bool visible)
{
    // Effective visibility is compared before and after, so toggling the own flag of a control
    // hidden by its parent asks for no relayout. Losing visibility drops focus, and the manager
    // forgets the control.
    if (m_bVisible == visible)
        return;
    bool wasVisible = IsVisible();
    m_bVisible = visible;
    if (m_bFocused && !visible)
        m_bFocused = false;
    if (wasVisible != IsVisible())
        NeedParentUpdate();
    if (!IsVisible() && m_pManager)
        m_pManager->ForgetControl(this);
}

void CControlUI::SetInternVisible(bool visible)
{
    // Set by the parent, which already lays itself out, so no relayout is requested here.
    m_bInternVisible = visible;
    if (!visible && m_pManager)
        m_pManager->ForgetControl(this);
}

bool CControlUI::IsEnabled() const
{
    // Walks up the whole parent chain on every call: any disabled ancestor disables this control.
    for (const CControlUI* c = this; c; c = c->m_pParent)
        if (!c->m_bEnabled)
            return false;
    return true;
}

void CControlUI::SetEnabled(bool enabled)
{
    if (m_bEnabled == enabled)
        return;
    m_bEnabled = enabled;
    // Focus, capture and hover inside a control that just went off are dropped.
    if (!enabled && m_pManager)
        m_pManager->ForgetControl(this, true);
    Invalidate();
}

void CControlUI::SetFocus()
{
    if (m_pManager)
        m_pManager->SetFocus(this);
}

void CControlUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // Each name is compared case by case. An unparsable colour leaves the old colour in place.
    const auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    UiColor color = 0;
    if (is(L"name"))
        SetName(value);
    else if (is(L"text"))
        SetText(value);
    else if (is(L"resourcetext"))
        SetResourceText(ParseBool(value));
    else if (is(L"tooltip"))
        SetToolTip(value);
    else if (is(L"userdata"))
        SetUserData(value);
    else if (is(L"tag"))
        SetTag(static_cast<uintptr_t>(ParseInt(value)));
    else if (is(L"pos")) {
        // Numbers from a file may be anything: each is kept in the layout range
        // and the size is computed wide, so no sum overflows.
        UiRect rc = ParseRect(value);
        // Example: "10,20,60,45" gives a fixed position of 10,20 and a size of 50 by 25; a right
        // edge left of the left edge gives width 0.
        m_cXY = {ClampCoord(rc.left), ClampCoord(rc.top)};
        m_cxyFixed = {ClampCoord(std::max(0LL, static_cast<long long>(rc.right) - rc.left)),
            ClampCoord(std::max(0LL, static_cast<long long>(rc.bottom) - rc.top))};
        NeedParentUpdate();
    } else if (is(L"float"))
        SetFloat(ParseBool(value));
    else if (is(L"padding"))
        SetPadding(ParseCoordRect(value));
    else if (is(L"width"))
        SetFixedWidth(ClampCoord(ParseInt(value)));
    else if (is(L"height"))
        SetFixedHeight(ClampCoord(ParseInt(value)));
    else if (is(L"minwidth"))
        SetMinWidth(ClampCoord(ParseInt(value)));
    else if (is(L"maxwidth"))
        SetMaxWidth(ClampCoord(ParseInt(value)));
    else if (is(L"minheight"))
        SetMinHeight(ClampCoord(ParseInt(value)));
    else if (is(L"maxheight"))
        SetMaxHeight(ClampCoord(ParseInt(value)));
    else if (is(L"groupscope"))
        SetGroupScope(ParseBool(value));
    else if (is(L"cursor"))
        m_cursor.shape = ToLowerName(value);
    else if (is(L"cursorimage"))
        m_cursor.image = value;
    else if (is(L"cursorhotspot")) {
        UiSize hs = ParseSize(value);
        m_cursor.hotSpot = {hs.cx, hs.cy};
    } else if (is(L"style"))
        ApplyStyle(value);
    else if (is(L"visible"))
        SetVisible(ParseBool(value));
    else if (is(L"enabled"))
        SetEnabled(ParseBool(value));
    else if (is(L"mouse"))
        SetMouseEnabled(ParseBool(value));
    else if (is(L"keyboard"))
        SetKeyboardEnabled(ParseBool(value));
    else if (is(L"bkcolor") || is(L"bkcolor1")) {
        // bkcolor and bkcolor1 are two names for the same first colour.
        if (ParseColor(value, color))
            SetBkColor(color);
    } else if (is(L"bkcolor2")) {
        if (ParseColor(value, color))
            SetBkColor2(color);
    } else if (is(L"gradient"))
        m_bGradientVertical = !NameEquals(value, L"horizontal");
    else if (is(L"bkimage"))
        SetBkImage(value);
    else if (is(L"foreimage"))
        SetForeImage(value);
    else if (is(L"bordercolor")) {
        if (ParseColor(value, color))
            SetBorderColor(color);
    } else if (is(L"focusbordercolor")) {
        if (ParseColor(value, color))
            m_dwFocusBorderColor = color;
    } else if (is(L"bordersize")) {
        // A comma means per-side sizes kept as a rectangle; a single number sets all four sides.
        if (value.find(L',') != std::wstring::npos)
            m_rcBorderSize = ParseRect(value);
        else
            SetBorderSize(ParseInt(value));
    } else if (is(L"borderround"))
        SetBorderRound(ParseSize(value));
    else if (is(L"class"))
        return;  // accepted; classes are the element names
    else
        DebugTraceF("ui: unknown attribute %s of %s", ToUtf8(name).c_str(), ToUtf8(GetClass()).c_str());
}

void CControlUI::ApplyAttributeList(const std::wstring& list)
{
    for (const auto& [name, value] : ParseAttributeList(list))
        SetAttribute(name, value);
}

bool CControlUI::ApplyStyle(const std::wstring& name, const CPaintManagerUI* manager)
{
    // The control's own manager wins over the one passed in. With either, the style is looked up
    // in that manager; with neither, in the shared styles. Only one name can be held back, so a
    // second held-back style replaces the first.
    const CPaintManagerUI* pm = m_pManager ? m_pManager : manager;
    const std::wstring* list = pm ? pm->FindStyle(name) : CResourceManager::Instance().GetSharedStyle(name);
    if (!list && !pm) {
        // Not in a window yet: the window's styles are known once it joins one.
        m_sPendingStyle = name;
        return true;
    }
    if (!list) {
        DebugTraceF("ui: unknown style %s", ToUtf8(name).c_str());
        return false;
    }
    // A copy: a style's attributes may add styles to the manager.
    std::wstring attrs = *list;
    for (const auto& [n, v] : ParseAttributeList(attrs))
        if (!NameEquals(n, L"style"))  // styles do not nest: no loops
            SetAttribute(n, v);
    return true;
}

void CControlUI::DoEvent(TEventUI& event)
{
    // Focus changes set the flag and repaint. A timer becomes a "timer" notification carrying
    // wParam and lParam, and a context menu ends here. Of the remaining events only ScrollWheel is
    // passed to the parent.
    switch (event.Type) {
    case EUiEvent::SetFocus:
        m_bFocused = true;
        Invalidate();
        return;
    case EUiEvent::KillFocus:
        m_bFocused = false;
        Invalidate();
        return;
    case EUiEvent::Timer:
        if (m_pManager)
            m_pManager->SendNotify(this, L"timer", event.wParam, event.lParam);
        return;
    case EUiEvent::ContextMenu:
        return;
    default:
        break;
    }
    // Unhandled wheel and key events go up the tree (a list scrolls for its rows).
    if (m_pParent && (event.Type == EUiEvent::ScrollWheel))
        m_pParent->DoEvent(event);
}

void CControlUI::DoPaint(IRenderContext& ctx, const UiRect& rcPaint)
{
    // The border is painted last so it lies over the image and the text.
    if (!rcPaint.Intersects(m_rcItem))
        return;
    PaintBkColor(ctx);
    PaintBkImage(ctx);
    PaintStatusImage(ctx);
    PaintForeImage(ctx);
    PaintText(ctx);
    PaintBorder(ctx);
}

void CControlUI::PaintBkColor(IRenderContext& ctx)
{
    // Colour 0 means no background. Rounded corners take precedence over a gradient, and the
    // gradient is drawn only when the second colour is non-zero.
    if (m_dwBkColor == 0)
        return;
    int rx = ScaleInt(m_cxyBorderRound.cx);
    int ry = ScaleInt(m_cxyBorderRound.cy);
    if (rx > 0 || ry > 0)
        ctx.FillRoundRect(m_rcItem, rx, ry, m_dwBkColor);
    else if (m_dwBkColor2 != 0)
        ctx.FillGradient(m_rcItem, m_dwBkColor, m_dwBkColor2, m_bGradientVertical);
    else
        ctx.FillRect(m_rcItem, m_dwBkColor);
}

void CControlUI::PaintForeImage(IRenderContext& ctx)
{
    if (!m_sForeImage.empty())
        DrawImage(ctx, m_sForeImage);
}

void CControlUI::PaintBkImage(IRenderContext& ctx)
{
    if (!m_sBkImage.empty())
        DrawImage(ctx, m_sBkImage);
}

void CControlUI::PaintBorder(IRenderContext& ctx)
{
    // The focus colour applies only while focused and when it is set. With four equal sides there
    // is one outline at least one pixel wide, or none when the size is 0 or less. Otherwise each
    // positive side is filled as a strip inside the rectangle, without rounded corners. Example:
    // {2,0,2,0} draws only a left strip and a right strip.
    UiColor color = (m_bFocused && m_dwFocusBorderColor != 0) ? m_dwFocusBorderColor : m_dwBorderColor;
    if (color == 0)
        return;
    const UiRect& b = m_rcBorderSize;
    int rx = ScaleInt(m_cxyBorderRound.cx);
    int ry = ScaleInt(m_cxyBorderRound.cy);
    if (b.left == b.top && b.top == b.right && b.right == b.bottom) {
        if (b.left <= 0)
            return;
        int size = std::max(1, ScaleInt(b.left));
        if (rx > 0 || ry > 0)
            ctx.DrawRoundRect(m_rcItem, rx, ry, size, color);
        else
            ctx.DrawRect(m_rcItem, size, color);
        return;
    }
    const UiRect& r = m_rcItem;
    if (b.left > 0)
        ctx.FillRect({r.left, r.top, r.left + ScaleInt(b.left), r.bottom}, color);
    if (b.top > 0)
        ctx.FillRect({r.left, r.top, r.right, r.top + ScaleInt(b.top)}, color);
    if (b.right > 0)
        ctx.FillRect({r.right - ScaleInt(b.right), r.top, r.right, r.bottom}, color);
    if (b.bottom > 0)
        ctx.FillRect({r.left, r.bottom - ScaleInt(b.bottom), r.right, r.bottom}, color);
}

// The one place where image strings meet the DPI: "dest" and the drawn size
// of "corner" are 96-DPI units scaled here once; "source" and the picture's
// side of "corner" are picture pixels. destPixels (already window pixels)
// replaces "dest".
static bool DrawImageString(CControlUI& control, IRenderContext& ctx, const std::wstring& image,
    const std::wstring& modify, const TImageString* tint, const UiRect* destPixels = nullptr)
{
    // Returns false for a control outside any window or an empty string.
    CPaintManagerUI* pm = control.GetManager();
    if (!pm || image.empty())
        return false;
    TImageString s = ParseImageString(image);
    if (!modify.empty()) {
        // Later keys win, so the modifier goes after the image string.
        std::wstring base = image.find(L'=') == std::wstring::npos ? L"file='" + image + L"'" : image;
        s = ParseImageString(base + L" " + modify);
    }
    // A given tint replaces whatever tint the string asked for.
    if (tint) {
        s.tintOn = tint->tintOn;
        s.tintColor = tint->tintColor;
        s.tintLevel = tint->tintLevel;
    }
    auto data = pm->GetImage(s.file, s.mask);
    if (!data)
        return false;
    TDrawImageParams p;
    const UiRect& rc = control.GetPos();
    if (destPixels) {
        // Computed by the control in window pixels: scaled already.
        p.dest = *destPixels;
    } else if (s.hasDest) {
        // Example: a control at 100,50 with dest 0,0,16,16 at scale 1.5 gives 100,50,124,74,
        // clipped to the control.
        p.dest = {rc.left + pm->ScaleInt(s.dest.left), rc.top + pm->ScaleInt(s.dest.top),
            rc.left + pm->ScaleInt(s.dest.right), rc.top + pm->ScaleInt(s.dest.bottom)};
        p.dest = p.dest.Intersect(rc);
    } else {
        p.dest = rc;
    }
    if (p.dest.IsEmpty())
        return false;
    // With no source the whole picture is used; any source is clipped to the picture, and nothing
    // is drawn when no part of it remains.
    p.source = s.source.IsEmpty() ? UiRect{0, 0, data->width, data->height} : s.source;
    p.source = p.source.Intersect({0, 0, data->width, data->height});
    if (p.source.IsEmpty())
        return false;
    p.corner = s.corner;
    // corner keeps picture pixels and destCorner holds the scaled size drawn in the window.
    p.destCorner = {pm->ScaleInt(s.corner.left), pm->ScaleInt(s.corner.top), pm->ScaleInt(s.corner.right), pm->ScaleInt(s.corner.bottom)};
    p.fade = s.fade;
    p.hole = s.hole;
    p.xtiled = s.xtiled;
    p.ytiled = s.ytiled;
    p.tintOn = s.tintOn;
    p.tintColor = s.tintColor;
    p.tintLevel = s.tintLevel;
    ctx.DrawImage(*data, p);
    return true;
}

bool CControlUI::DrawImage(IRenderContext& ctx, const std::wstring& image, const std::wstring& modify)
{
    return DrawImageString(*this, ctx, image, modify, nullptr);
}

bool CControlUI::DrawImageAt(IRenderContext& ctx, const std::wstring& image, const UiRect& destPixels, const std::wstring& modify)
{
    return DrawImageString(*this, ctx, image, modify, nullptr, &destPixels);
}

bool CControlUI::DrawImageTinted(IRenderContext& ctx, const std::wstring& image, UiColor tint, uint8_t level, bool on)
{
    TImageString t;
    t.tintOn = on;
    t.tintColor = tint;
    t.tintLevel = level;
    return DrawImageString(*this, ctx, image, L"", &t);
}

CControlUI* CControlUI::FindControl(const FindControlProc& proc, uint32_t flags)
{
    // The hit-test flag excludes mouse-disabled controls. After the filters, proc alone decides
    // the result.
    if ((flags & UIFIND_VISIBLE) && !IsVisible())
        return nullptr;
    if ((flags & UIFIND_ENABLED) && !IsEnabled())
        return nullptr;
    if ((flags & UIFIND_HITTEST) && !m_bMouseEnabled)
        return nullptr;
    return proc(this);
}

CControlUI* CControlUI::HitTest(UiPoint pt)
{
    // A leaf: the point only has to lie inside the rectangle.
    if (!IsVisible() || !m_bMouseEnabled || !m_rcItem.Contains(pt))
        return nullptr;
    return this;
}

bool CControlUI::Activate()
{
    // The base does nothing itself and only reports whether an action is allowed.
    return IsVisible() && IsEnabled();
}

void CControlUI::Invalidate()
{
    // A hidden or unmanaged control asks for no repaint; otherwise its current rectangle is
    // repainted.
    if (!IsVisible() || !m_pManager)
        return;
    m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate()
{
    // Hidden controls record no request, so a control shown again relies on its parent's relayout.
    if (!IsVisible())
        return;
    m_bUpdateNeeded = true;
    if (m_pManager)
        m_pManager->NeedUpdateOf(this);
}

void CControlUI::NeedParentUpdate()
{
    // Only the parent places its children again; the rest of the window
    // keeps its layout.
    if (m_pParent) {
        m_pParent->NeedUpdate();
        m_pParent->Invalidate();
    } else {
        NeedUpdate();
    }
}

void CControlUI::PlaceOutOfView(const UiRect& rc)
{
    // The base simply moves the control without repainting; containers override this to put off
    // their own layout.
    SetPos(rc, false);
}

bool CControlUI::SetTimer(uint32_t id, uint32_t elapseMs)
{
    // Gives false when the control has no manager; KillTimer is then a no-op.
    return m_pManager && m_pManager->SetTimer(this, id, elapseMs);
}

void CControlUI::KillTimer(uint32_t id)
{
    if (m_pManager)
        m_pManager->KillTimer(this, id);
}

bool CControlUI::Notify(const wchar_t* type, WPARAM wParam, LPARAM lParam)
{
    // True means only that the notification was handed to the manager.
    if (!m_pManager)
        return false;
    m_pManager->SendNotify(this, type, wParam, lParam);
    return true;
}
