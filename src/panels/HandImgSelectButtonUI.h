#pragma once
// A button that shows a part of its hand image; dragging moves the shown
// part, kept inside the image.
#include "ui/Button.h"

class CHandImgSelectButtonUI : public CButtonUI {
public:
    std::wstring GetClass() const override { return L"HandImgSelectButton"; }
    void* GetInterface(std::wstring_view name) override;

    UiPoint Offset() const { return m_offset; }
    const std::wstring& CursorName() const { return m_cursor; }
    // The image string the part is drawn with.
    std::wstring PartImage() const;

    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(IRenderContext& ctx) override;

private:
    UiSize ImageSize() const;
    std::wstring m_handImage;
    std::wstring m_cursor = L"arrow";
    UiPoint m_offset;
    UiPoint m_pressPoint;
    UiPoint m_pressOffset;
    bool m_dragging = false;
};
