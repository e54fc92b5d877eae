// Progress bar and slider.
#include "ui/ImageString.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/Slider.h"

#include <algorithm>

// A caller asking for "Progress" gets this object; any other name goes to the label's lookup, so a
// slider answers to "Slider", "Progress" and every name the label knows.
void* CProgressUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Progress"))
        return this;
    return CLabelUI::GetInterface(name);
}

void CProgressUI::SetValue(int value)
{
    // The bounds are ordered first, so clamping still works while min is above max. Without that,
    // std::clamp would be called with lo greater than hi.
    int lo = std::min(m_min, m_max);
    int hi = std::max(m_min, m_max);
    value = std::clamp(value, lo, hi);
    // An unchanged value returns before Invalidate, so repeated calls with the same value cause no
    // repaint.
    if (value == m_value)
        return;
    m_value = value;
    Invalidate();
}

UiRect CProgressUI::FilledRect() const
{
    UiRect rc = m_rcItem;
    // The range is taken in long long so that max minus min, and the later multiply by the width,
    // cannot overflow int.
    long long range = static_cast<long long>(m_max) - m_min;
    // An empty or inverted range gives a zero-width rectangle at the left edge, so nothing is
    // filled.
    if (range <= 0)
        return {rc.left, rc.top, rc.left, rc.bottom};
    long long part = m_value - m_min;
    // Horizontal bars fill from the left and vertical bars from the bottom. For example, width
    // 200, min 0, max 100 and value 25 give right = left + 200*25/100 = left + 50.
    if (m_bHorizontal)
        rc.right = rc.left + static_cast<int>(rc.Width() * part / range);
    else
        rc.top = rc.bottom - static_cast<int>(rc.Height() * part / range);
    return rc;
}

void CProgressUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    UiColor c = 0;
    if (is(L"hor"))
        m_bHorizontal = ParseBool(value);
    else if (is(L"min"))
        SetMinValue(ParseInt(value));
    else if (is(L"max"))
        SetMaxValue(ParseInt(value));
    else if (is(L"value"))
        SetValue(ParseInt(value));
    else if (is(L"forecolor")) {
        // A colour that does not parse leaves the old fore colour in place.
        if (ParseColor(value, c))
            m_dwForeColor = c;
    } else if (is(L"isstretchfore"))
        m_bStretchForeImage = ParseBool(value);
    else
        CLabelUI::SetAttribute(name, value);
}

void CProgressUI::PaintStatusImage(IRenderContext& ctx)
{
    UiRect fill = FilledRect();
    // An empty fill draws neither the colour nor the image.
    if (fill.IsEmpty())
        return;
    // A fore colour of 0 means none. A disabled control draws the muted shade of the colour.
    if (m_dwForeColor)
        ctx.FillRect(fill, IsEnabled() ? m_dwForeColor : MutedColour(m_dwForeColor));
    if (!m_sForeImage.empty()) {
        // The fore image is cut, not squeezed, unless stretching is asked for.
        // The fill is in window pixels already: drawn there, not scaled again.
        std::wstring modify;
        if (!m_bStretchForeImage) {
            auto img = m_pManager ? m_pManager->GetImage(ParseImageString(m_sForeImage).file) : nullptr;
            if (img && m_rcItem.Width() > 0 && m_rcItem.Height() > 0) {
                // The source part of the picture is in the same proportion to the picture as the
                // fill is to the control. For a horizontal bar sh equals the full height, so the
                // top is 0 and only the width shrinks.
                int sw = static_cast<int>(static_cast<long long>(img->width) * fill.Width() / m_rcItem.Width());
                int sh = static_cast<int>(static_cast<long long>(img->height) * fill.Height() / m_rcItem.Height());
                // The source runs from the left edge and takes the bottom sh rows, matching a
                // vertical fill that grows upward. An empty modify string means the whole picture
                // is squeezed into the fill.
                modify = L"source='0," + std::to_wstring(img->height - sh) + L"," + std::to_wstring(sw) + L"," + std::to_wstring(img->height) + L"'";
            }
        }
        DrawImageAt(ctx, m_sForeImage, fill, modify);
    }
}

// The progress draws its fore image itself, after the status image.
void* CSliderUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Slider"))
        return this;
    return CProgressUI::GetInterface(name);
}

UiRect CSliderUI::GetThumbRect() const
{
    // The track is the control's length minus the thumb, so the thumb's near edge moves over the
    // track and the thumb never passes the control's far end.
    UiSize t = GetThumbSize();
    const UiRect& rc = m_rcItem;
    long long range = static_cast<long long>(m_max) - m_min;
    long long part = m_value - m_min;
    if (m_bHorizontal) {
        int track = std::max(0, rc.Width() - t.cx);
        // Example: width 110, a thumb 10 wide, min 0, max 50 and value 25 give track 100 and left
        // = rc.left + 50. An empty range puts the thumb at the start.
        int left = rc.left + (range > 0 ? static_cast<int>(track * part / range) : 0);
        // Across the track the thumb is centred, and it may stick out when it is larger than the
        // control.
        int top = rc.top + (rc.Height() - t.cy) / 2;
        return {left, top, left + t.cx, top + t.cy};
    }
    int track = std::max(0, rc.Height() - t.cy);
    // Vertical sliders measure from the bottom, so the minimum sits at the bottom edge.
    int top = rc.bottom - t.cy - (range > 0 ? static_cast<int>(track * part / range) : 0);
    int left = rc.left + (rc.Width() - t.cx) / 2;
    return {left, top, left + t.cx, top + t.cy};
}

int CSliderUI::ValueAt(UiPoint pt) const
{
    // This is the inverse of GetThumbRect: a point is taken as the thumb's centre, then mapped
    // from the track back to a value.
    UiSize t = GetThumbSize();
    const UiRect& rc = m_rcItem;
    long long range = static_cast<long long>(m_max) - m_min;
    int value;
    if (m_bHorizontal) {
        int track = rc.Width() - t.cx;
        // When the thumb fills the control or exceeds it, no position can be told apart, so the
        // minimum is returned.
        if (track <= 0)
            return m_min;
        // Half the thumb is subtracted so that the pointer sits at the thumb's centre. The clamp
        // keeps points outside the track at the ends.
        long long off = std::clamp(pt.x - rc.left - t.cx / 2, 0, track);
        // Adding track/2 rounds to the nearest value. Example: track 100, range 50 and a pointer
        // 55 px from the left give off 50 and (2500+50)/100 = 25.
        value = m_min + static_cast<int>((off * range + track / 2) / track);
    } else {
        int track = rc.Height() - t.cy;
        if (track <= 0)
            return m_min;
        long long off = std::clamp(rc.bottom - pt.y - t.cy / 2, 0, track);
        value = m_min + static_cast<int>((off * range + track / 2) / track);
    }
    return value;
}

void CSliderUI::DoEvent(TEventUI& event)
{
    // A disabled slider passes every event to the base, except MouseLeave. MouseLeave is still
    // handled here so that the hot state is cleared.
    if (!IsEnabled() && event.Type != EUiEvent::MouseLeave) {
        CProgressUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case EUiEvent::ButtonDown:
    case EUiEvent::DblClick:
        // Pressing the button jumps the thumb to the pointer at once and starts a drag, which
        // MouseMove follows.
        m_bDragging = true;
        if (ValueAt(event.ptMouse) != m_value) {
            SetValue(ValueAt(event.ptMouse));
            Notify(L"movevaluechanged");
        }
        return;
    case EUiEvent::MouseMove:
        if (m_bDragging) {
            int v = ValueAt(event.ptMouse);
            if (v != m_value) {
                SetValue(v);
                Notify(L"movevaluechanged");
            }
        }
        return;
    case EUiEvent::ButtonUp:
        if (m_bDragging) {
            m_bDragging = false;
            // The release always sends "valuechanged" after a drag, even when the value did not
            // change.
            SetValue(ValueAt(event.ptMouse));
            Notify(L"valuechanged");
        }
        return;
    case EUiEvent::ScrollWheel: {
        // A positive wheel delta raises the value by one step and a negative or zero delta lowers
        // it. SetValue clamps the result, so nothing is sent at either end.
        int v = m_value + (event.wheelDelta > 0 ? m_step : -m_step);
        int before = m_value;
        SetValue(v);
        if (before != m_value)
            Notify(L"valuechanged");
        return;
    }
    case EUiEvent::KeyDown: {
        // The arrows step like the wheel; Home and End go to the ends.
        int v = m_value;
        switch (event.chKey) {
        case kVkLeft:
        // Left and Down lower the value, and Right and Up raise it.
        case kVkDown: v = m_value - m_step; break;
        case kVkRight:
        case kVkUp: v = m_value + m_step; break;
        case kVkHome: v = m_min; break;
        case kVkEnd: v = m_max; break;
        default:
            // Any other key goes to the base class unhandled.
            CProgressUI::DoEvent(event);
            return;
        }
        const int before = m_value;
        SetValue(v);
        if (before != m_value)
            Notify(L"valuechanged");
        return;
    }
    case EUiEvent::MouseEnter:
        m_bHot = true;
        Invalidate();
        return;
    case EUiEvent::MouseLeave:
        m_bHot = false;
        Invalidate();
        return;
    default:
        CProgressUI::DoEvent(event);
    }
}

void CSliderUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    UiColor c = 0;
    if (is(L"step"))
        SetChangeStep(ParseInt(value, 1));
    else if (is(L"thumbsize"))
        m_thumbSize = ParseSize(value);
    else if (is(L"thumbimage"))
        m_sThumbImage = value;
    else if (is(L"thumbhotimage"))
        m_sThumbHotImage = value;
    else if (is(L"thumbpushedimage"))
        m_sThumbPushedImage = value;
    else if (is(L"thumbcolor")) {
        if (ParseColor(value, c))
            m_dwThumbColor = c;
    } else
        CProgressUI::SetAttribute(name, value);
}

void CSliderUI::PaintStatusImage(IRenderContext& ctx)
{
    // The progress fill is drawn first, so the thumb lies on top of it.
    CProgressUI::PaintStatusImage(ctx);
    UiRect thumb = GetThumbRect();
    // The pushed image is chosen while dragging and the hot image while hovered. Each falls back
    // to the normal image when empty.
    const std::wstring* image = &m_sThumbImage;
    if (m_bDragging && !m_sThumbPushedImage.empty())
        image = &m_sThumbPushedImage;
    else if (m_bHot && !m_sThumbHotImage.empty())
        image = &m_sThumbHotImage;
    if (!image->empty()) {
        // The thumb rectangle is in window pixels and may stick out of the track.
        DrawImageAt(ctx, *image, thumb);
    } else {
        // With no image, the thumb is a filled ellipse, drawn in the muted colour when disabled.
        ctx.FillEllipse(thumb, IsEnabled() ? m_dwThumbColor : MutedColour(m_dwThumbColor));
    }
}
