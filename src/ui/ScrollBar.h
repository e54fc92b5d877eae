/*
 * A scroll bar's state for its container: a position clamped to 0..range, a thumb geometry and the
 * drag and hover flags. The line size and thickness are stored unscaled and returned scaled by
 * their getters. The owner is a raw pointer that the scroll bar does not delete, and without one,
 * presses and wheel turns do nothing.
 */
#pragma once
// A scroll bar owned by a container. Plain colours by default, images when given.
#include "ui/Control.h"

class CContainerUI;

class CScrollBarUI : public CControlUI {
public:
    explicit CScrollBarUI(bool horizontal = false) : m_bHorizontal(horizontal) {}
    std::wstring GetClass() const override { return L"ScrollBarUI"; }
    void* GetInterface(std::wstring_view name) override;

    void SetOwner(CContainerUI* owner) { m_owner = owner; }
    bool IsHorizontal() const { return m_bHorizontal; }
    int GetScrollRange() const { return m_range; }
    void SetScrollRange(int range);
    int GetScrollPos() const { return m_pos; }
    void SetScrollPos(int pos);
    int GetLineSize() const { return ScaleInt(m_lineSize); }
    int GetThickness() const { return ScaleInt(m_thickness); }
    UiRect GetThumbRect() const;

    void DoEvent(TEventUI& event) override;
    void DoPaint(IRenderContext& ctx, const UiRect& rcPaint) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    bool m_bHorizontal;
    CContainerUI* m_owner = nullptr;
    // The range is the largest position, and it is never below 0.
    int m_range = 0;
    int m_pos = 0;
    int m_lineSize = 16;
    int m_thickness = 8;
    UiColor m_thumbColor = 0xFFB0B0B0;
    UiColor m_thumbHotColor = 0xFF909090;
    UiColor m_railColor = 0x20000000;
    std::wstring m_thumbImage;
    bool m_dragging = false;
    bool m_hot = false;
    // The pointer's y and the scroll position when the drag began. Each move is measured from
    // these.
    int m_dragStart = 0;
    int m_dragPos = 0;
};
