/*
 * Declares the chart control: its items, the chosen view, and the layout attributes that set the
 * bar image, bar width, name text and font. Items appear in the order they were added.
 */
#pragma once
// A pie or bar chart of named values.
#include "ui/Control.h"

#include <vector>

class CChartViewUI : public CControlUI {
public:
    enum class EView { Pie, Histogram };
    // One named value; the value is never negative once stored by Add.
    struct SItem {
        std::wstring name;
        double value;
    };

    std::wstring GetClass() const override { return L"ChartView"; }
    void* GetInterface(std::wstring_view name) override;

    void Add(const std::wstring& name, double value);
    void RemoveAll();
    const std::vector<SItem>& Items() const { return m_items; }
    EView View() const { return m_view; }

    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void PaintStatusImage(IRenderContext& ctx) override;

private:
    std::vector<SItem> m_items;
    EView m_view = EView::Pie;
    std::wstring m_shadowImage;
    int m_shadowImageHeight = 0;
    std::wstring m_pillarImage;
    // A bar width in unscaled pixels; 0 means half a slot, and at least 1.
    int m_pillarImageWidth = 0;
    bool m_showHtml = false;
    bool m_showText = true;
    // The font index passed to the paint manager; -1 is the default it starts with.
    int m_font = -1;
};
