#pragma once
// A control that a panel paints itself and that reports the mouse in its own
// coordinates (the screen drawing grid). With a grid (columns x rows) each
// mouse report also names the cell under the pointer.
#include "ui/Control.h"

#include <functional>

struct TCanvasMouse {
    EUiEvent type = EUiEvent::MouseMove;  // ButtonDown, MouseMove, ButtonUp, RButtonDown, RButtonUp, MouseLeave
    UiPoint pt;                           // window pixels relative to the control's top left
    UiPoint cell{-1, -1};                 // column and row, -1 outside the grid or without one
    uint32_t keyState = 0;                // kKeyState* (kKeyStateLButton while dragging)
};

class CCanvasUI : public CControlUI {
public:
    std::wstring GetClass() const override { return L"CanvasUI"; }
    void* GetInterface(std::wstring_view name) override;

    // rc is the control's rectangle in window coordinates; drawing is clipped to it.
    using PaintHandler = std::function<void(IRenderContext& ctx, const UiRect& rc)>;
    using MouseHandler = std::function<void(const TCanvasMouse& mouse)>;
    void SetPaintHandler(PaintHandler handler) { m_paint = std::move(handler); Invalidate(); }
    void SetMouseHandler(MouseHandler handler) { m_mouse = std::move(handler); }

    void SetGrid(int columns, int rows);
    UiSize GetGrid() const { return m_grid; }
    // The cell at a point relative to the control, {-1, -1} outside.
    UiPoint CellAt(UiPoint local) const;
    // A cell's rectangle in window coordinates (cells share the width evenly).
    UiRect CellRect(int column, int row) const;

    void DoEvent(TEventUI& event) override;
    void DoPaint(IRenderContext& ctx, const UiRect& rcPaint) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    PaintHandler m_paint;
    MouseHandler m_mouse;
    UiSize m_grid;
};
