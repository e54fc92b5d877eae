/*
 * Provides the menu entry control and the pop-up menu window that hosts entries built from a
 * layout. Init creates the window at the point with a zero size, then computes the size from the
 * layout's "size" or from the summed heights of the visible entries. PlaceMenu, using the screen
 * work area, then decides where the menu opens and moves it inside that area. CreateControl
 * supplies the <Menu> container and the entries. A click on an entry closes the window and sends
 * the entry's name to the owner; losing focus also closes it.
 */
#include "ui/MenuWnd.h"

#include "ui/MenuElement.h"
#include "ui/VerticalLayout.h"

CMenuElementUI::CMenuElementUI()
{
    m_uTextStyle = UI_DT_LEFT | UI_DT_VCENTER | UI_DT_SINGLELINE;
    m_rcTextPadding = {12, 0, 12, 0};
    m_dwHotBkColor = 0xFFE5F1FB;
}

void* CMenuElementUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"MenuElement"))
        return this;
    return CButtonUI::GetInterface(name);
}

UiSize CMenuElementUI::EstimateSize(UiSize available)
{
    UiSize sz = CButtonUI::EstimateSize(available);
    // An entry with no height of its own is ScaleInt(26) tall; Init adds these heights up to size
    // the menu.
    if (sz.cy == 0)
        sz.cy = ScaleInt(26);
    return sz;
}

// The point is one corner of the menu: by default its top-left. The RIGHT flag makes it the right
// edge and BOTTOM makes it the bottom edge: point (100,200), size (160,80) with RIGHT|BOTTOM gives
// {-60,120,100,200}. The LEFT and TOP flags are never tested.
UiRect CMenuWnd::PlaceMenu(UiPoint point, UiSize size, uint32_t align)
{
    UiRect rc{point.x, point.y, point.x + size.cx, point.y + size.cy};
    if (align & UI_MENU_ALIGN_RIGHT) {
        rc.right = point.x;
        rc.left = point.x - size.cx;
    }
    if (align & UI_MENU_ALIGN_BOTTOM) {
        rc.bottom = point.y;
        rc.top = point.y - size.cy;
    }
    return rc;
}

UiRect CMenuWnd::PlaceMenu(UiPoint point, UiSize size, uint32_t align, const UiRect& area)
{
    UiRect rc = PlaceMenu(point, size, align);
    // An empty area, as Init passes when there is no platform, leaves the plain placement.
    if (area.Width() <= 0 || area.Height() <= 0)
        return rc;
    // A menu that runs past the bottom opens upward from the point instead: area bottom 1040,
    // point y 1000 and height 200 give top 800 and bottom 1000. The flipped result is not tested
    // again here; the shift below handles what still sticks out.
    if (rc.bottom > area.bottom && !(align & UI_MENU_ALIGN_BOTTOM))
        rc = {rc.left, point.y - size.cy, rc.right, point.y};
    else if (rc.top < area.top && (align & UI_MENU_ALIGN_BOTTOM))
        rc = {rc.left, point.y, rc.right, point.y + size.cy};
    if (rc.right > area.right && !(align & UI_MENU_ALIGN_RIGHT))
        rc = {point.x - size.cx, rc.top, point.x, rc.bottom};
    else if (rc.left < area.left && (align & UI_MENU_ALIGN_RIGHT))
        rc = {point.x, rc.top, point.x + size.cx, rc.bottom};
    // Still outside: moved in, the top-left corner winning when it is larger than the area.
    const auto shift = [](int low, int high, int areaLow, int areaHigh) {
        if (high > areaHigh)
            return areaHigh - high;
        return low < areaLow ? areaLow - low : 0;
    };
    // shift moves the rect back from the far edge first. If that pushes it past the near edge, the
    // menu is wider than the area and its left edge is pinned to the area: an area 100 wide and a
    // menu of 150 at left 0 give dx -50, which is reset to 0.
    int dx = shift(rc.left, rc.right, area.left, area.right);
    if (rc.left + dx < area.left)
        dx = area.left - rc.left;
    int dy = shift(rc.top, rc.bottom, area.top, area.bottom);
    if (rc.top + dy < area.top)
        dy = area.top - rc.top;
    return {rc.left + dx, rc.top + dy, rc.right + dx, rc.bottom + dy};
}

bool CMenuWnd::Init(CWindowWnd* owner, const std::wstring& skin, UiPoint point, uint32_t align)
{
    m_owner = owner;
    m_skin = skin;
    // The size is set only after Create, once the layout's init size and entries can be read from
    // m_pm.
    if (!Create(owner, L"", UI_WNDSTYLE_POPUP, static_cast<uint32_t>(UI_WNDSTYLE_EX_TOOLWINDOW) | static_cast<uint32_t>(UI_WNDSTYLE_EX_DROPDOWN) | UI_WNDSTYLE_EX_TOPMOST,
            point.x, point.y, 0, 0))
        return false;
    // Without a size in the layout the menu is as tall as its entries.
    UiSize size = m_pm.GetInitSize();
    UiSize px{size.cx > 0 ? m_pm.ScaleInt(size.cx) : m_pm.ScaleInt(160), 0};
    if (size.cy > 0) {
        px.cy = m_pm.ScaleInt(size.cy);
    } else if (auto* root = m_pm.GetRoot()) {
        int h = 0;
        // Returning nullptr makes FindControl visit every control. Each visible entry is measured
        // at the menu's width.
        root->FindControl([&](CControlUI* c) -> CControlUI* {
            if (c->GetInterface(L"MenuElement") && c->IsVisible())
                h += c->EstimateSize({px.cx, 0}).cy;
            return nullptr;
        }, UIFIND_ALL);
        // Leaves ScaleInt(4) of room beyond the entries, with a floor of ScaleInt(8). Three
        // entries of 26 give 82 when ScaleInt is 1:1.
        px.cy = std::max(h + m_pm.ScaleInt(4), m_pm.ScaleInt(8));
    }
    const IUiPlatform* platform = GetUiPlatform();
    MoveWindow(PlaceMenu(point, px, align, platform ? platform->GetWorkAreaAt(point) : UiRect{}));
    ShowWindow(true, true);
    return true;
}

CControlUI* CMenuWnd::CreateControl(const std::wstring& className)
{
    if (NameEquals(className, L"Menu")) {
        auto* menu = new CVerticalLayoutUI;
        menu->SetBkColor(0xFFFFFFFF);
        menu->SetBorderColor(0xFF909090);
        menu->SetBorderSize(1);
        menu->SetInset({2, 2, 2, 2});
        return menu;
    }
    if (NameEquals(className, L"MenuElement"))
        return new CMenuElementUI;
    return nullptr;
}

void CMenuWnd::Notify(TNotifyUI& msg)
{
    if (msg.sType == L"click" && msg.pSender && msg.pSender->GetInterface(L"MenuElement")) {
        // The name and the owner are copied to locals before Close, because OnFinalMessage deletes
        // this menu.
        std::wstring name = msg.pSender->GetName();
        CWindowWnd* owner = m_owner;
        Close(0);
        if (owner && owner->IsWindow())
            owner->SendMessage(UIMSG_MENUCLICK, reinterpret_cast<WPARAM>(&name), 0);
    }
}

LRESULT CMenuWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Losing focus, for example through a click in another window, closes the menu.
    if (msg == WM_KILLFOCUS) {
        Close(0);
        return 0;
    }
    return WindowImplBase::HandleMessage(msg, wParam, lParam);
}
