#include "panels/CircleProgressUI.h"

void* CCircleProgressUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"CircleProgress"))
        return this;
    return CProgressUI::GetInterface(name);
}

double CCircleProgressUI::SweepDegrees() const
{
    const int range = m_max - m_min;
    return range > 0 ? static_cast<double>(m_value) / range * 360.0 : 0.0;
}

void CCircleProgressUI::PaintBkColor(IRenderContext& ctx)
{
    ctx.FillEllipse(m_rcItem, m_dwBkColor);
}

void CCircleProgressUI::PaintStatusImage(IRenderContext& ctx)
{
    // Clockwise from 6 o'clock, as the screen's y axis runs down (the render
    // interface counts angles counter-clockwise from 3 o'clock).
    ctx.FillPie(m_rcItem, -90.0, -SweepDegrees(), m_dwForeColor);
    const int inset = ScaleInt(10);
    ctx.FillEllipse(m_rcItem.Deflate({inset, inset, inset, inset}), 0xFFFFFFFF);
}
