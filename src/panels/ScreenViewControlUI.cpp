/*
 * A selectable thumbnail that holds one keyboard-screen frame and paints it into its item
 * rectangle. Every setter changes m_frame and then calls Changed, which marks the cached image
 * stale. PaintStatusImage rebuilds that image only when it is stale, at one window pixel per
 * screen pixel, and then stretches it into the item. The static Render builds the picture of any
 * frame at any cell size and is also used by the drawing window for its enlarged view.
 */
#include "panels/ScreenViewControlUI.h"

#include <algorithm>

using namespace ScreenFrames;


CScreenViewControlUI::CScreenViewControlUI()
{
    // 162 x 98 leaves one pixel on every side of the 160 x 96 picture, because the picture is
    // drawn from left + 1, top + 1.
    m_cxyFixed = {kThumbWidth, kThumbHeight};
    m_rcPadding = {0, 0, 3, 0};
}

void* CScreenViewControlUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"ScreenViewControl"))
        return this;
    return COptionUI::GetInterface(name);
}

void CScreenViewControlUI::Changed()
{
    m_imageValid = false;
    Invalidate();
}

void CScreenViewControlUI::SetFrame(const SFrame& frame)
{
    m_frame = frame;
    // Padding or cutting the list to kPixels lets the row * kWidth + column indexing always stay
    // inside it.
    m_frame.pixels.resize(kPixels);
    Changed();
}

void CScreenViewControlUI::SetPixels(const std::vector<SPixel>& pixels)
{
    m_frame.pixels = pixels;
    m_frame.pixels.resize(kPixels);
    Changed();
}

void CScreenViewControlUI::SetBackgroundColour(SColour c)
{
    m_frame.background = c;
    // Only flag 1 marks a drawn pixel; every other pixel is rewritten with the new colour and flag
    // 0.
    for (SPixel& p : m_frame.pixels)
        if (p.flag != 1)
            p = {c.red, c.green, c.blue, 0};
    Changed();
}

void CScreenViewControlUI::Clear()
{
    const SColour c = m_frame.background;
    for (SPixel& p : m_frame.pixels)
        p = {c.red, c.green, c.blue, 0};
    Changed();
}

void CScreenViewControlUI::SetGridShown(bool on)
{
    m_grid = on;
    Changed();
}

void CScreenViewControlUI::Render(const SFrame& frame, int cell, bool grid, TImageData& out)
{
    // A cell below 1 is taken as 1, so the image is never empty. For example, cell 5 gives 801 x
    // 481 pixels.
    cell = std::max(cell, 1);
    const int w = kWidth * cell + 1, h = kHeight * cell + 1;
    out.width = w;
    out.height = h;
    out.hasAlpha = false;
    out.pixels.resize(static_cast<size_t>(w) * h);
    out.hostCache.reset();
    const uint32_t background = UiRgb(frame.background.red, frame.background.green, frame.background.blue);
    const size_t n = frame.pixels.size();
    for (int y = 0; y < h; ++y) {
        // The extra last row and column, at index 96 * cell or 160 * cell, are clamped onto the
        // last screen pixel; with the grid on they are lines anyway.
        const int row = std::min(y / cell, kHeight - 1);
        // With cell 5, rows 0, 5, ..., 480 are grid lines, which leaves 4 x 4 coloured pixels
        // inside each cell.
        const bool rowLine = grid && y % cell == 0;
        uint32_t* line = &out.pixels[static_cast<size_t>(y) * w];
        for (int x = 0; x < w; ++x) {
            if (rowLine || (grid && x % cell == 0)) {
                line[x] = kGridColour;
                continue;
            }
            const size_t i = static_cast<size_t>(row) * kWidth + std::min(x / cell, kWidth - 1);
            // Render is static and takes frames from outside, so a short pixel list is read as
            // empty pixels rather than past its end.
            const SPixel p = i < n ? frame.pixels[i] : SPixel{};
            line[x] = p.flag == 1 ? UiRgb(p.red, p.green, p.blue) : background;
        }
    }
}

void CScreenViewControlUI::PaintStatusImage(IRenderContext& ctx)
{
    COptionUI::PaintStatusImage(ctx);
    if (!m_imageValid) {
        // One screen pixel per picture pixel; a grid needs room for its lines.
        Render(m_frame, 1, false, m_image);
        m_imageValid = true;
    }
    const double scale = static_cast<double>(m_rcItem.Width()) / kThumbWidth;
    TDrawImageParams p;
    p.source = {0, 0, kWidth, kHeight};
    p.dest = {m_rcItem.left + 1, m_rcItem.top + 1, m_rcItem.left + 1 + static_cast<int>(kWidth * scale),
              m_rcItem.top + 1 + static_cast<int>(kHeight * scale)};
    ctx.DrawImage(m_image, p);
    // Below scale 3 a cell is at most 2 pixels wide, and the lines would cover half of it or more.
    if (m_grid && scale >= 3) {
        const int cell = static_cast<int>(scale);
        for (int c = 0; c <= kWidth; ++c)
            ctx.FillRect({p.dest.left + c * cell, p.dest.top, p.dest.left + c * cell + 1, p.dest.bottom}, kGridColour);
        for (int r = 0; r <= kHeight; ++r)
            ctx.FillRect({p.dest.left, p.dest.top + r * cell, p.dest.right, p.dest.top + r * cell + 1}, kGridColour);
    }
}

void CScreenViewControlUI::PaintBorder(IRenderContext& ctx)
{
    // A selected thumbnail with a non-zero selected colour gets a 2-pixel rectangle in place of
    // the normal border.
    if (m_bSelected && m_dwSelectedBkColor != 0) {
        ctx.DrawRect(m_rcItem, 2, m_dwSelectedBkColor);
        return;
    }
    COptionUI::PaintBorder(ctx);
}
