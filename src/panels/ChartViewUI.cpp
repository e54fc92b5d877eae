/*
 * Draws a list of named, non-negative values either as pie slices or as bars. Add and RemoveAll
 * change the list and ask for a repaint. SetAttribute picks the view and the bar look from layout
 * attributes. PaintStatusImage totals the values, then draws one slice or bar per item in list
 * order, with colours cycling through a fixed set of six.
 */
#include "panels/ChartViewUI.h"

#include "ui/PaintManager.h"

#include <algorithm>

namespace {
// Item i uses colour i modulo 6, so the seventh item reuses the first colour.
constexpr UiColor kColours[] = {0xFF2E86DE, 0xFFEE5253, 0xFF10AC84, 0xFFFF9F43, 0xFF8395A7, 0xFF5F27CD};
}

void* CChartViewUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"ChartView"))
        return this;
    return CControlUI::GetInterface(name);
}

void CChartViewUI::Add(const std::wstring& name, double value)
{
    // Negative values are stored as 0, so they get no slice and no bar.
    m_items.push_back({name, value < 0 ? 0 : value});
    Invalidate();
}

void CChartViewUI::RemoveAll()
{
    m_items.clear();
    Invalidate();
}

void CChartViewUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (NameEquals(name, L"view"))
        m_view = NameEquals(value, L"histpgram") ? EView::Histogram : EView::Pie;
    else if (NameEquals(name, L"shadowimage"))
        m_shadowImage = value;
    else if (NameEquals(name, L"shadowimageheight"))
        m_shadowImageHeight = ParseInt(value);
    else if (NameEquals(name, L"pillarimage"))
        m_pillarImage = value;
    else if (NameEquals(name, L"pillarimagewidth"))
        m_pillarImageWidth = ParseInt(value);
    else if (NameEquals(name, L"showhtml"))
        m_showHtml = ParseBool(value);
    else if (NameEquals(name, L"showtext"))
        m_showText = ParseBool(value);
    else if (NameEquals(name, L"font"))
        m_font = ParseInt(value, -1);
    else
        CControlUI::SetAttribute(name, value);
}

void CChartViewUI::PaintStatusImage(IRenderContext& ctx)
{
    if (m_items.empty() || m_rcItem.IsEmpty())
        return;
    double total = 0, largest = 0;
    for (const auto& i : m_items) {
        total += i.value;
        largest = std::max(largest, i.value);
    }
    // All values are at least 0, so this returns only when every item is 0; past this point
    // largest is above 0.
    if (total <= 0)
        return;
    const TFontInfo font = m_pManager ? m_pManager->GetFont(m_font) : TFontInfo{};
    if (m_view == EView::Pie) {
        // The pie is the largest square that fits, anchored at the control's top left corner.
        const int side = std::min(m_rcItem.Width(), m_rcItem.Height());
        const UiRect pie{m_rcItem.left, m_rcItem.top, m_rcItem.left + side, m_rcItem.top + side};
        // Each slice starts where the previous one ended, stepping by negative sweeps from 90
        // degrees; the sweeps add up to 360.
        double start = 90.0;
        for (size_t i = 0; i < m_items.size(); ++i) {
            const double sweep = m_items[i].value / total * 360.0;
            ctx.FillPie(pie, start, -sweep, kColours[i % std::size(kColours)]);
            start -= sweep;
        }
        return;
    }
    const int slots = static_cast<int>(m_items.size());
    // Each item gets an equal slot; width 300 with 4 items gives slot 75, a default bar of 37 and
    // a left margin of 19.
    const int slot = m_rcItem.Width() / slots;
    const int barWidth = m_pillarImageWidth > 0 ? ScaleInt(m_pillarImageWidth) : std::max(1, slot / 2);
    // With item names shown, a band of the font's size plus 4 pixels is kept below the bars.
    const int textHeight = m_showText ? font.size + 4 : 0;
    const int chartHeight = m_rcItem.Height() - textHeight;
    for (int i = 0; i < slots; ++i) {
        // The largest value fills chartHeight and the others scale to it; bars grow upward from
        // the top of the text band.
        const int height = largest > 0 ? static_cast<int>(m_items[static_cast<size_t>(i)].value / largest * chartHeight) : 0;
        const int left = m_rcItem.left + i * slot + (slot - barWidth) / 2;
        const UiRect bar{left, m_rcItem.top + chartHeight - height, left + barWidth, m_rcItem.top + chartHeight};
        // Without a pillar image each bar is a plain fill; with one, the image is stretched over
        // the bar using a destination rectangle measured from the control's top left corner.
        if (m_pillarImage.empty())
            ctx.FillRect(bar, kColours[static_cast<size_t>(i) % std::size(kColours)]);
        else
            DrawImage(ctx, m_pillarImage,
                      L"dest='" + std::to_wstring(bar.left - m_rcItem.left) + L"," + std::to_wstring(bar.top - m_rcItem.top) +
                          L"," + std::to_wstring(bar.right - m_rcItem.left) + L"," + std::to_wstring(bar.bottom - m_rcItem.top) + L"'");
        if (m_showText)
            ctx.DrawText({m_rcItem.left + i * slot, m_rcItem.top + chartHeight, m_rcItem.left + (i + 1) * slot, m_rcItem.bottom},
                         m_items[static_cast<size_t>(i)].name, 0xFF000000, font, UI_DT_CENTER | UI_DT_SINGLELINE);
    }
}
