/*
 * Implements an HSL colour chooser. A press picks which area a drag edits, PickAt turns the
 * pointer into hue, saturation or lightness, and UpdateColor converts that to the 0xAARRGGBB
 * selection. The field picture is cached per size, and the bar picture is cached until the colour
 * changes. Painting rebuilds any dropped picture before drawing the markers. SetSelectColor goes
 * from RGB back to HSL and sends no event.
 */
#include "ui/ColorPalette.h"

#include "ui/PaintManager.h"

#include <algorithm>
#include <cmath>

static UiColor HslToRgb(double h, double s, double l)
{
    // Works through chroma c, hue sector hp and offset m: h 120, s 1, l 0.5 gives c 1, hp 2, x 0,
    // so only green is full and the result is 0xFF00FF00.
    double c = (1 - std::fabs(2 * l - 1)) * s;
    double hp = std::fmod(h, 360.0) / 60.0;
    double x = c * (1 - std::fabs(std::fmod(hp, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    if (hp < 1) { r = c; g = x; }
    else if (hp < 2) { r = x; g = c; }
    else if (hp < 3) { g = c; b = x; }
    else if (hp < 4) { g = x; b = c; }
    else if (hp < 5) { r = x; b = c; }
    else { r = c; b = x; }
    double m = l - c / 2;
    auto to = [&](double v) { return static_cast<uint32_t>(std::clamp(std::lround((v + m) * 255), 0L, 255L)); };
    return 0xFF000000u | (to(r) << 16) | (to(g) << 8) | to(b);
}

void* CColorPaletteUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"ColorPalette"))
        return this;
    return CControlUI::GetInterface(name);
}

UiRect CColorPaletteUI::PalletRect() const
{
    // Both areas stop at the control's bottom, so a short control gets empty rectangles and
    // nothing is built or drawn there.
    return {m_rcItem.left, m_rcItem.top, m_rcItem.right, std::min(m_rcItem.bottom, m_rcItem.top + GetPalletHeight())};
}

UiRect CColorPaletteUI::BarRect() const
{
    int top = std::min(m_rcItem.bottom, m_rcItem.top + GetPalletHeight() + ScaleInt(4));
    return {m_rcItem.left, top, m_rcItem.right, std::min(m_rcItem.bottom, top + GetBarHeight())};
}

void CColorPaletteUI::UpdateColor()
{
    m_color = HslToRgb(m_hue, m_saturation, m_lightness);
    // The bar's gradient depends on hue and saturation, so it is dropped here and rebuilt at the
    // next paint.
    m_bar.reset();
    Invalidate();
}

void CColorPaletteUI::SetSelectColor(UiColor color)
{
    double r = ((color >> 16) & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0, b = (color & 0xFF) / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double l = (mx + mn) / 2, s = 0, h = 0;
    double d = mx - mn;
    // Greys, where max equals min, keep hue and saturation at 0 and avoid a division by zero. Pure
    // red 0xFF0000 gives l 0.5, d 1, s 1, h 0.
    if (d > 1e-9) {
        s = d / (1 - std::fabs(2 * l - 1));
        if (mx == r)
            h = 60 * std::fmod((g - b) / d, 6.0);
        else if (mx == g)
            h = 60 * ((b - r) / d + 2);
        else
            h = 60 * ((r - g) / d + 4);
        if (h < 0)
            h += 360;
    }
    m_hue = h;
    m_saturation = std::clamp(s, 0.0, 1.0);
    m_lightness = l;
    m_bar.reset();
    // The colour given is kept with its alpha forced to opaque, instead of taking the HSL round
    // trip, which could round differently.
    m_color = 0xFF000000u | (color & 0x00FFFFFFu);
    Invalidate();
}

void CColorPaletteUI::PickAt(UiPoint pt, bool notify)
{
    if (m_dragArea == 1) {
        UiRect rc = PalletRect();
        if (rc.Width() <= 1 || rc.Height() <= 1)
            return;
        // Hue follows x across the width, and saturation falls from 1 on the top row to 0 on the
        // bottom. With a field 361 wide, offset 180 gives hue 180. Clamping lets a drag continue
        // outside the area.
        m_hue = 360.0 * std::clamp(pt.x - rc.left, 0, rc.Width() - 1) / (rc.Width() - 1);
        // Keeps the hue below 360, the same range SetSelectColor produces.
        if (m_hue >= 360)
            m_hue = 359.99;
        m_saturation = 1.0 - static_cast<double>(std::clamp(pt.y - rc.top, 0, rc.Height() - 1)) / (rc.Height() - 1);
    } else if (m_dragArea == 2) {
        UiRect rc = BarRect();
        if (rc.Width() <= 1)
            return;
        m_lightness = static_cast<double>(std::clamp(pt.x - rc.left, 0, rc.Width() - 1)) / (rc.Width() - 1);
    } else {
        return;
    }
    UiColor before = m_color;
    UpdateColor();
    // An event is sent only when the resulting colour differs, so moves that land on the same
    // colour send nothing.
    if (notify && before != m_color)
        Notify(L"colorchanged", m_color);
}

void CColorPaletteUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case EUiEvent::ButtonDown:
        if (!IsEnabled())
            return;
        // The area under the press decides what the whole drag edits; a press outside both gives
        // 0, and PickAt then does nothing.
        m_dragArea = PalletRect().Contains(event.ptMouse) ? 1 : BarRect().Contains(event.ptMouse) ? 2 : 0;
        PickAt(event.ptMouse, true);
        return;
    case EUiEvent::MouseMove:
        if (m_dragArea)
            PickAt(event.ptMouse, true);
        return;
    case EUiEvent::ButtonUp:
        m_dragArea = 0;
        return;
    default:
        CControlUI::DoEvent(event);
    }
}

void CColorPaletteUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // Heights are at least 1, with 120 and 12 passed to ParseInt as fallbacks; an unparsable
    // colour leaves the selection unchanged.
    if (NameEquals(name, L"palletheight"))
        m_palletHeight = std::max(1, ParseInt(value, 120));
    else if (NameEquals(name, L"barheight"))
        m_barHeight = std::max(1, ParseInt(value, 12));
    else if (NameEquals(name, L"thumbimage"))
        m_sThumbImage = value;
    else if (NameEquals(name, L"color") || NameEquals(name, L"selectcolor")) {
        UiColor c = 0;
        if (ParseColor(value, c))
            SetSelectColor(c);
    } else
        CControlUI::SetAttribute(name, value);
}

void CColorPaletteUI::SetPos(const UiRect& rc, bool needInvalidate)
{
    // Only a size change drops the cached pictures; a plain move keeps them.
    if (rc.Width() != m_rcItem.Width() || rc.Height() != m_rcItem.Height()) {
        m_pallet.reset();
        m_bar.reset();
    }
    CControlUI::SetPos(rc, needInvalidate);
}

void CColorPaletteUI::PaintStatusImage(IRenderContext& ctx)
{
    UiRect pr = PalletRect();
    UiRect br = BarRect();
    // The field and the bar are computed pictures, drawn like any image.
    if (!m_pallet && !pr.IsEmpty()) {
        m_pallet = std::make_unique<TImageData>();
        m_pallet->width = pr.Width();
        m_pallet->height = pr.Height();
        m_pallet->pixels.resize(static_cast<size_t>(pr.Width()) * pr.Height());
        for (int y = 0; y < pr.Height(); ++y) {
            // The field is built at lightness 0.5, with hue running across and saturation falling
            // downward; the bar is a single row drawn into the whole bar rectangle.
            double s = 1.0 - static_cast<double>(y) / std::max(1, pr.Height() - 1);
            for (int x = 0; x < pr.Width(); ++x)
                m_pallet->pixels[static_cast<size_t>(y) * pr.Width() + x] = HslToRgb(360.0 * x / pr.Width(), s, 0.5);
        }
    }
    if (!m_bar && !br.IsEmpty()) {
        m_bar = std::make_unique<TImageData>();
        m_bar->width = br.Width();
        m_bar->height = 1;
        m_bar->pixels.resize(static_cast<size_t>(br.Width()));
        for (int x = 0; x < br.Width(); ++x)
            m_bar->pixels[static_cast<size_t>(x)] = HslToRgb(m_hue, m_saturation, static_cast<double>(x) / std::max(1, br.Width() - 1));
    }
    TDrawImageParams p;
    if (m_pallet) {
        p.dest = pr;
        p.source = {0, 0, m_pallet->width, m_pallet->height};
        ctx.DrawImage(*m_pallet, p);
        // The field marker is a 10-pixel white ring; the bar marker is a dark strip 4 pixels wide
        // that overhangs the bar by 2 pixels at each end.
        int x = pr.left + static_cast<int>(m_hue / 360.0 * (pr.Width() - 1));
        int y = pr.top + static_cast<int>((1.0 - m_saturation) * (pr.Height() - 1));
        ctx.DrawEllipse({x - 5, y - 5, x + 5, y + 5}, 2, 0xFFFFFFFF);
    }
    if (m_bar) {
        p.dest = br;
        p.source = {0, 0, m_bar->width, 1};
        ctx.DrawImage(*m_bar, p);
        int x = br.left + static_cast<int>(m_lightness * (br.Width() - 1));
        ctx.FillRect({x - 2, br.top - 2, x + 2, br.bottom + 2}, 0xFF404040);
    }
}
