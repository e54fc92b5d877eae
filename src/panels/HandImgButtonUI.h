#pragma once
// A button showing a hand image, with a delete area in its lower right
// corner while the mouse is over it and deletion is allowed.
#include "ui/Button.h"

class CHandImgButtonUI : public CButtonUI {
public:
    std::wstring GetClass() const override { return L"HandImgButton"; }
    void* GetInterface(std::wstring_view name) override;

    void SetDeleteAllowed(bool on) { m_deleteAllowed = on; Invalidate(); }
    bool IsDeleteAllowed() const { return m_deleteAllowed; }
    // 20 x 20, right edge 10 and top 29 from the right and bottom edges (scaled).
    UiRect DeleteArea() const;
    bool IsOverDelete() const { return m_overDelete; }

    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(IRenderContext& ctx) override;

private:
    std::wstring m_handImage;
    std::wstring m_deleteNormalImage;
    std::wstring m_deleteHotImage;
    bool m_deleteAllowed = false;
    bool m_mouseOver = false;
    bool m_overDelete = false;
};
