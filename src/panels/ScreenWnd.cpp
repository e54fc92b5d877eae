/*
 * Edits one frame on a canvas control and shows it enlarged. InitWindow connects the canvas's
 * paint and mouse callbacks. A button press snapshots the pixels for undo, calls the started
 * handler and brushes the cell under the pointer. Moves with the button held brush every cell
 * between the last brushed cell and the new one. Releasing the button or leaving the canvas ends
 * the stroke and calls the finished handler. m_lastCell links OnMouse, Brush and EndStroke. Paint
 * rebuilds its cached image through CScreenViewControlUI::Render whenever the pixels, the cell
 * size or the grid setting has changed.
 */
#include "panels/ScreenWnd.h"

#include "panels/ScreenViewControlUI.h"
#include "platform/DebugTrace.h"
#include "ui/Canvas.h"

#include <algorithm>
#include <cstdlib>

using namespace ScreenFrames;

void CScreenWnd::InitWindow()
{
    CControlUI* c = FindControl(L"screen_canvas");
    m_canvas = c ? static_cast<CCanvasUI*>(c->GetInterface(L"Canvas")) : nullptr;
    // Without the canvas the window neither paints nor reacts to the mouse; every other method
    // checks m_canvas before using it.
    if (!m_canvas) {
        DebugTrace("ScreenWnd: screen_canvas missing");
        return;
    }
    m_canvas->SetPaintHandler([this](IRenderContext& ctx, const UiRect& rc) { Paint(ctx, rc); });
    m_canvas->SetMouseHandler([this](const TCanvasMouse& m) { OnMouse(m); });
    // A tool set before the canvas existed was only stored, so its cursor is applied here.
    SetTool(m_tool);
}

void CScreenWnd::SetStrokeHandlers(std::function<void()> started, std::function<void()> finished)
{
    m_started = std::move(started);
    m_finished = std::move(finished);
}

void CScreenWnd::Changed()
{
    m_imageValid = false;
    if (m_canvas)
        m_canvas->Invalidate();
}

void CScreenWnd::SetFrame(const SFrame& frame)
{
    m_frame = frame;
    m_frame.pixels.resize(kPixels);
    m_undoValid = false;
    Changed();
}

void CScreenWnd::SetPixels(const std::vector<SPixel>& pixels)
{
    m_frame.pixels = pixels;
    m_frame.pixels.resize(kPixels);
    m_undoValid = false;
    Changed();
}

std::wstring CScreenWnd::CursorImage(ETool tool)
{
    return tool == ETool::Pen ? L"Cursor/pen.ico" : L"Cursor/eraser.ico";
}

void CScreenWnd::SetTool(ETool tool)
{
    m_tool = tool;
    if (m_canvas) {
        TCursorInfo cursor;
        cursor.image = CursorImage(tool);
        // The pen's tip and the eraser's lower edge sit at the bottom left.
        cursor.hotSpot = {1, 30};
        m_canvas->SetCursor(cursor);
    }
}

void CScreenWnd::SetBrushSize(int n)
{
    // The brush is kept between 1 and 96 cells.
    m_brush = std::clamp(n, 1, kHeight);
}

void CScreenWnd::SetPenColour(SColour c)
{
    m_frame.pen = c;
}

void CScreenWnd::SetBackgroundColour(SColour c)
{
    m_frame.background = c;
    for (SPixel& p : m_frame.pixels)
        if (p.flag != 1)
            p = {c.red, c.green, c.blue, 0};
    Changed();
}

void CScreenWnd::Clear()
{
    const SColour c = m_frame.background;
    for (SPixel& p : m_frame.pixels)
        p = {c.red, c.green, c.blue, 0};
    m_undoValid = false;
    Changed();
}

bool CScreenWnd::Undo()
{
    if (!m_undoValid)
        return false;
    m_frame.pixels = m_undo;
    m_undoValid = false;
    Changed();
    return true;
}

void CScreenWnd::SetGridShown(bool on)
{
    m_grid = on;
    Changed();
}

int CScreenWnd::CellSize() const
{
    const int h = m_canvas ? m_canvas->GetHeight() : 0;
    // For example, a canvas 480 pixels high gives cells of 5; any height under 192 gives 1.
    return std::max(1, h / kHeight);
}

void CScreenWnd::Brush(UiPoint cell)
{
    // This also drops the {-1, -1} that OnMouse gives for points left of or above the canvas;
    // m_lastCell then keeps the last valid cell.
    if (cell.x < 0 || cell.y < 0 || cell.x >= kWidth || cell.y >= kHeight)
        return;
    m_lastCell = cell;
    bool changed = false;
    // The block's top left is the cell under the pointer; cells past the
    // screen's right or bottom edge are left out.
    for (int r = cell.y; r < std::min(cell.y + m_brush, kHeight); ++r)
        for (int c = cell.x; c < std::min(cell.x + m_brush, kWidth); ++c) {
            SPixel& p = m_frame.pixels[static_cast<size_t>(r) * kWidth + c];
            if (m_tool == ETool::Pen) {
                const SPixel pen{m_frame.pen.red, m_frame.pen.green, m_frame.pen.blue, 1};
                // Painting over pixels that already have the pen colour changes nothing, so no
                // repaint is asked for.
                changed = changed || !(p == pen);
                p = pen;
            } else if (p.flag == 1) {
                p = {m_frame.background.red, m_frame.background.green, m_frame.background.blue, 0};
                changed = true;
            }
        }
    if (changed)
        Changed();
}

void CScreenWnd::BrushLine(UiPoint from, UiPoint to)
{
    // Pointer events come tens of milliseconds apart: a fast stroke jumps
    // cells, and every cell on the straight line between them is painted.
    const int dx = std::abs(to.x - from.x), dy = -std::abs(to.y - from.y);
    const int sx = from.x < to.x ? 1 : -1, sy = from.y < to.y ? 1 : -1;
    // For example, from (0,0) to (3,1): dx 3, dy -1, error 2. The steps brush (1,0), then (2,1),
    // where x and y both move, then (3,1). The start cell is not brushed again.
    int error = dx + dy;
    UiPoint p = from;
    while (!(p == to)) {
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            p.x += sx;
        }
        if (e2 <= dx) {
            error += dx;
            p.y += sy;
        }
        Brush(p);
    }
}

void CScreenWnd::EndStroke()
{
    m_buttonDown = false;
    // A negative last cell means no stroke is under way.
    m_lastCell = {-10, -10};
    if (m_finished)
        m_finished();
}

void CScreenWnd::OnMouse(const TCanvasMouse& mouse)
{
    const int cell = CellSize();
    // Negative coordinates are mapped to {-1, -1} rather than divided, because integer division
    // truncates toward zero: -3 / 5 would give column 0 and paint there.
    const UiPoint at = mouse.pt.x < 0 || mouse.pt.y < 0 ? UiPoint{-1, -1} : UiPoint{mouse.pt.x / cell, mouse.pt.y / cell};
    switch (mouse.type) {
    case EUiEvent::ButtonDown:
        // The pixels before the stroke are what one undo brings back.
        m_undo = m_frame.pixels;
        m_undoValid = true;
        m_buttonDown = true;
        if (m_started)
            m_started();
        Brush(at);
        break;
    case EUiEvent::MouseMove:
        m_hover = true;
        // A line is drawn only from a valid last cell to a non-negative point. Points past the
        // right or bottom edge still go to BrushLine, which paints the cells on the way that lie
        // inside.
        if (m_buttonDown && !(at == m_lastCell)) {
            if (m_lastCell.x >= 0 && at.x >= 0)
                BrushLine(m_lastCell, at);
            else
                Brush(at);
        }
        break;
    case EUiEvent::ButtonUp:
        if (m_buttonDown)
            EndStroke();
        break;
    case EUiEvent::MouseLeave:
        m_hover = false;
        // Leaving the canvas ends the stroke, so coming back without the button down does not keep
        // painting.
        if (m_buttonDown)
            EndStroke();
        break;
    default:
        break;
    }
}

void CScreenWnd::Paint(IRenderContext& ctx, const UiRect& rc)
{
    const SColour b = m_frame.background;
    // The fill covers any part of the canvas beyond the image, in the background colour made
    // opaque.
    ctx.FillRect(rc, 0xFF000000u | uint32_t(b.red) << 16 | uint32_t(b.green) << 8 | b.blue);
    const int cell = CellSize();
    // A change in canvas height, which changes the cell size, or a toggled grid also forces a
    // rebuild.
    if (!m_imageValid || m_imageCell != cell || m_imageGrid != m_grid) {
        CScreenViewControlUI::Render(m_frame, cell, m_grid, m_image);
        m_imageCell = cell;
        m_imageGrid = m_grid;
        m_imageValid = true;
    }
    TDrawImageParams p;
    p.source = {0, 0, m_image.width, m_image.height};
    // The image is drawn at its own size from the top left, not stretched.
    p.dest = {rc.left, rc.top, rc.left + m_image.width, rc.top + m_image.height};
    ctx.DrawImage(m_image, p);
}
