/*
 * Shows a window onto a hand image that can be larger than the button, and lets the user drag it.
 * ImageSize gets the image's size from the manager. DoEvent records the press point and offset,
 * then moves m_offset while the mouse moves, keeping it inside the image. PartImage turns the
 * offset into a source rectangle for painting.
 */
#include "panels/HandImgSelectButtonUI.h"

#include "ui/ImageString.h"
#include "ui/PaintManager.h"

#include <algorithm>

void* CHandImgSelectButtonUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"HandImgSelectButton"))
        return this;
    return CButtonUI::GetInterface(name);
}

void CHandImgSelectButtonUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // A cursor value not in this list keeps the previous cursor, which starts as arrow. m_cursor
    // is set from the table's own string, not from value.
    static const wchar_t* const kCursors[] = {L"arrow", L"ibeam", L"wait", L"cross", L"uparrow", L"size", L"icon",
                                              L"sizenwse", L"sizenesw", L"sizewe", L"sizens", L"sizeall", L"no", L"hand"};
    if (NameEquals(name, L"handimage"))
        m_handImage = value;
    else if (NameEquals(name, L"cursor")) {
        for (const wchar_t* c : kCursors)
            if (NameEquals(value, c))
                m_cursor = c;
    } else
        CButtonUI::SetAttribute(name, value);
}

// Gives a zero size when there is no manager, no hand image, or the manager returns no image for
// the file.
UiSize CHandImgSelectButtonUI::ImageSize() const
{
    if (!m_pManager || m_handImage.empty())
        return {};
    auto image = m_pManager->GetImage(ParseImageString(m_handImage).file);
    return image ? UiSize{image->width, image->height} : UiSize{};
}

std::wstring CHandImgSelectButtonUI::PartImage() const
{
    const UiSize size = ImageSize();
    const int w = m_rcItem.Width(), h = m_rcItem.Height();
    UiRect source{0, 0, size.cx, size.cy};
    // The window is used only when the image is at least as large as the item both ways; otherwise
    // the whole image is the source. An image of 300x200, an item of 100x50 and an offset of 40,10
    // give source 40,10,140,60.
    if (size.cx >= w && size.cy >= h)
        source = {m_offset.x, m_offset.y, m_offset.x + w, m_offset.y + h};
    wchar_t buffer[96];
    std::swprintf(buffer, 96, L"source='%d,%d,%d,%d'", source.left, source.top, source.right, source.bottom);
    return L"file='" + ParseImageString(m_handImage).file + L"' " + buffer;
}

void CHandImgSelectButtonUI::DoEvent(TEventUI& event)
{
    if (IsEnabled()) {
        if (event.Type == EUiEvent::MouseEnter)
            Notify(L"msenter");
        else if (event.Type == EUiEvent::MouseLeave)
            Notify(L"msleave");
        else if (event.Type == EUiEvent::ButtonDown) {
            m_dragging = true;
            m_pressPoint = event.ptMouse;
            m_pressOffset = m_offset;
        } else if (event.Type == EUiEvent::MouseMove && m_dragging) {
            const UiSize size = ImageSize();
            const int maxX = std::max(0, size.cx - m_rcItem.Width());
            const int maxY = std::max(0, size.cy - m_rcItem.Height());
            // The offset moves against the mouse, so the picture follows the cursor. Dragging 30
            // right from offset 50 gives offset 20, and the result is clamped between 0 and the
            // image size minus the item size.
            m_offset.x = std::clamp(m_pressOffset.x - (event.ptMouse.x - m_pressPoint.x), 0, maxX);
            m_offset.y = std::clamp(m_pressOffset.y - (event.ptMouse.y - m_pressPoint.y), 0, maxY);
            Invalidate();
        } else if (event.Type == EUiEvent::ButtonUp)
            m_dragging = false;
    }
    // The base class gets every event as well, including those used for dragging.
    CButtonUI::DoEvent(event);
}

void CHandImgSelectButtonUI::PaintStatusImage(IRenderContext& ctx)
{
    CButtonUI::PaintStatusImage(ctx);
    if (!m_handImage.empty())
        DrawImage(ctx, PartImage());
}
