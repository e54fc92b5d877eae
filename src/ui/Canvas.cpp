/*
 * Implements a control that passes its painting and mouse input to callbacks supplied by the
 * caller. Pointer positions are turned into control-relative pixels and, when a grid is set, into
 * a cell index.
 */
#include "ui/Canvas.h"

#include <algorithm>

void* CCanvasUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Canvas"))
        return this;
    return CControlUI::GetInterface(name);
}

void CCanvasUI::SetGrid(int columns, int rows)
{
    // Negative sizes become 0, which turns the grid off so CellAt reports {-1, -1}; 4096 is the
    // cap per axis.
    m_grid = {std::clamp(columns, 0, 4096), std::clamp(rows, 0, 4096)};
    Invalidate();
}

UiPoint CCanvasUI::CellAt(UiPoint local) const
{
    int w = m_rcItem.Width(), h = m_rcItem.Height();
    if (m_grid.cx <= 0 || m_grid.cy <= 0 || w <= 0 || h <= 0 || local.x < 0 || local.y < 0 || local.x >= w || local.y >= h)
        return {-1, -1};
    // Scales the offset by cells over size in 64-bit arithmetic: with width 100 and 3 columns, x
    // 33 gives 99/100 = 0 and x 34 gives 102/100 = 1.
    return {static_cast<int>(static_cast<long long>(local.x) * m_grid.cx / w),
        static_cast<int>(static_cast<long long>(local.y) * m_grid.cy / h)};
}

UiRect CCanvasUI::CellRect(int column, int row) const
{
    if (column < 0 || row < 0 || column >= m_grid.cx || row >= m_grid.cy)
        return {};
    // Cell i covers the pixels whose CellAt is i.
    auto edge = [](int i, int cells, int size) { return static_cast<int>((static_cast<long long>(i) * size + cells - 1) / cells); };
    int w = m_rcItem.Width(), h = m_rcItem.Height();
    // Edges round up: edge(1, 3, 100) = ceil(100/3) = 34, so column 0 spans x 0..33, which matches
    // CellAt.
    return {m_rcItem.left + edge(column, m_grid.cx, w), m_rcItem.top + edge(row, m_grid.cy, h),
        m_rcItem.left + edge(column + 1, m_grid.cx, w), m_rcItem.top + edge(row + 1, m_grid.cy, h)};
}

void CCanvasUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case EUiEvent::ButtonDown:
    case EUiEvent::MouseMove:
    case EUiEvent::ButtonUp:
    case EUiEvent::RButtonDown:
    case EUiEvent::RButtonUp:
    case EUiEvent::MouseLeave:
        // These mouse events are consumed here even with no handler or when disabled; they never
        // reach the base class.
        if (m_mouse && IsEnabled()) {
            TCanvasMouse m;
            m.type = event.Type;
            m.pt = {event.ptMouse.x - m_rcItem.left, event.ptMouse.y - m_rcItem.top};
            m.cell = CellAt(m.pt);
            m.keyState = event.wKeyState;
            m_mouse(m);
        }
        return;
    default:
        CControlUI::DoEvent(event);
    }
}

void CCanvasUI::DoPaint(IRenderContext& ctx, const UiRect& rcPaint)
{
    UiRect clip = rcPaint.Intersect(m_rcItem);
    if (clip.IsEmpty())
        return;
    PaintBkColor(ctx);
    PaintBkImage(ctx);
    if (m_paint) {
        // The handler's drawing is clipped to the visible part, and the fore image and border are
        // painted after it so they stay on top.
        ctx.PushClip(clip);
        m_paint(ctx, m_rcItem);
        ctx.PopClip();
    }
    PaintForeImage(ctx);
    PaintBorder(ctx);
}

void CCanvasUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (NameEquals(name, L"grid")) {
        UiSize g = ParseSize(value);
        SetGrid(g.cx, g.cy);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}
