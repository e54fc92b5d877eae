/*
 * Shows at most one skin picker at a time, tracked in g_current. Open closes any picker already
 * up, then creates, frames, places and shows the new one. Each choice is published through the
 * skin notifier before it is saved to main.ini, and MarkCurrent then rereads main.ini to move the
 * frame. g_current is cleared both when the window is destroyed and when the object is deleted, so
 * Current never returns a freed picker.
 */
#include "app/SkinFrame.h"

#include "app/SkinObserver.h"
#include "app/SkinSettings.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "settings/MsgWnd.h"
#include "ui/FileDialog.h"
#include "ui/TabLayout.h"

namespace {

// The open picker, or null; set only by Open.
CSkinFrame* g_current = nullptr;

void Announce(SkinChangedParam param)
{
    GetSkinNotifier().Publish(std::move(param));
}

}  // namespace

CSkinFrame* CSkinFrame::Open(CWindowWnd* mainWnd, CControlUI* anchor)
{
    CloseCurrent();
    auto* frame = new CSkinFrame(mainWnd);
    if (!frame->Create(nullptr, WindowImplBase::kProductName, UI_WNDSTYLE_POPUP,
            UI_WNDSTYLE_EX_TOPMOST | UI_WNDSTYLE_EX_TOOLWINDOW | UI_WNDSTYLE_EX_DROPDOWN)) {
        // Creation failed: the object is freed here and never becomes g_current.
        delete static_cast<WindowImplBase*>(frame);
        return nullptr;
    }
    frame->SetTitleKey(L"tip_skin");
    g_current = frame;
    frame->MarkCurrent();
    frame->PlaceUnder(anchor);
    frame->ShowWindow(true, true);
    return frame;
}

CSkinFrame* CSkinFrame::Current()
{
    return g_current;
}

void CSkinFrame::CloseCurrent()
{
    CSkinFrame* frame = g_current;
    if (!frame)
        return;
    frame->DestroyWindow();
    // Freed now: the final message finds the window gone and does nothing.
    delete frame;
}

CSkinFrame::~CSkinFrame()
{
    if (g_current == this)
        g_current = nullptr;
}

LRESULT CSkinFrame::OnDestroy(bool& handled)
{
    if (g_current == this)
        g_current = nullptr;
    return WindowImplBase::OnDestroy(handled);
}

void CSkinFrame::PlaceUnder(CControlUI* anchor)
{
    // The picker follows the main window's scale.
    CPaintManagerUI* mainPm = m_mainWnd ? m_mainWnd->GetPaintManager() : nullptr;
    // The main window's DPI is taken before the initial size is scaled, so the picker matches its
    // scale.
    if (mainPm)
        m_pm.SetDPI(mainPm->GetDPI());
    const UiSize init = m_pm.GetInitSize();
    const int cx = m_pm.ScaleInt(init.cx), cy = m_pm.ScaleInt(init.cy);
    // Without an anchor or a live main window the picker keeps its position and only takes the
    // scaled size.
    if (!anchor || !m_mainWnd || !m_mainWnd->IsWindow()) {
        const UiRect rc = GetWindowRect();
        MoveWindow({rc.left, rc.top, rc.left + cx, rc.top + cy});
        return;
    }
    const UiRect origin = m_mainWnd->GetWindowRect();
    const UiRect& at = anchor->GetPos();
    // Right edges line up and the top meets the anchor's bottom: main window at (100, 50), anchor
    // right 700 and bottom 40, picker 300 wide, gives x = 100 + 700 - 300 = 500 and y = 90.
    const int x = origin.left + at.right - cx, y = origin.top + at.bottom;
    MoveWindow({x, y, x + cx, y + cy});
}

LRESULT CSkinFrame::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    (void)wParam;
    (void)lParam;
    // A click anywhere else takes the focus: the picker goes without a change.
    if (msg == WM_KILLFOCUS) {
        handled = true;
        Close(0);
        return 0;
    }
    handled = false;
    return 0;
}

void CSkinFrame::Notify(TNotifyUI& msg)
{
    if (msg.sType != L"click" || !msg.pSender)
        return;
    CControlUI* sender = msg.pSender;
    const std::wstring& name = sender->GetName();
    // The two tab buttons switch pages: pictures are page 0, colours page 1.
    if (NameEquals(name, L"skin_image") || NameEquals(name, L"skin_color")) {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(FindControl(L"skin_tab")))
            tab->SelectItem(NameEquals(name, L"skin_image") ? 0 : 1);
    } else if (NameEquals(name, L"skin_image_btn")) {
        // A picture tile carries its picture name in its user data and a colour tile its colour as
        // its background; after each choice the frame moves to the new tile.
        ChooseSkinPicture(sender->GetUserData());
        MarkCurrent();
    } else if (NameEquals(name, L"skin_color_btn")) {
        ChooseColor(sender->GetBkColor());
        MarkCurrent();
    } else if (NameEquals(name, L"skin_reset")) {
        ResetSkin();
        MarkCurrent();
    } else if (NameEquals(name, L"skin_Custom")) {
        // The dialog takes the focus, which closes the picker: the main
        // window asks for the file once the picker is gone.
        CWindowWnd* owner = m_mainWnd;
        Close(0);
        if (owner)
            owner->PostTask([owner] { ChooseOwnPicture(owner); });
    }
}

void CSkinFrame::MarkCurrent()
{
    // Most of the window is covered by its panels, so the picker itself says
    // which background is in use.
    SkinChangedParam current;
    // With no saved skin (no main.ini, a reset, or nothing usable) saved is false and every tile
    // gets the plain frame.
    const bool saved = SkinSettings::LoadSavedSkin(current);
    CControlUI* root = GetPaintManager()->GetRoot();
    if (!root)
        return;
    root->FindControl(
        [&](CControlUI* c) -> CControlUI* {
            bool mine = false;
            if (NameEquals(c->GetName(), L"skin_image_btn"))
                mine = saved && !current.colorFlag && c->GetUserData() == current.picture;
            else if (NameEquals(c->GetName(), L"skin_color_btn"))
                mine = saved && current.colorFlag && c->GetBkColor() == current.color;
            else
                return nullptr;
            c->SetBorderColor(mine ? kMarkColor : kTileColor);
            c->SetBorderSize(mine ? 2 : 1);
            return nullptr;
        },
        UIFIND_ALL);
}

void CSkinFrame::ChooseSkinPicture(const std::wstring& name)
{
    if (name.empty()) {
        DebugTrace("skin: picture button without a picture name");
        return;
    }
    // Published before saving: open windows repaint even when main.ini cannot be written.
    Announce({0, 0, name});
    SkinSettings::SaveSkinPicture(name);
}

void CSkinFrame::ChooseColor(uint32_t argb)
{
    Announce({1, argb, {}});
    SkinSettings::SaveColor(argb);
}

void CSkinFrame::ResetSkin()
{
    // The default picture is shown, but the saved image FLAGS is 0, so no saved skin is read
    // afterwards.
    Announce({0, 0, SkinSettings::kDefaultPicture});
    SkinSettings::SaveReset();
}

void CSkinFrame::ChooseOwnPicture(CWindowWnd* owner)
{
    TFileDialogRequest request = MakeFileDialogRequest(false, L"file_title_background_open", L"file_filter_pictures",
        L"*.png;*.jpg;*.jpeg;*.bmp", EFileFolder::Pictures);
    request.defaultExtension = L"png";
    std::wstring source;
    if (!ShowFileDialog(request, source) || source.empty())
        return;
    std::wstring copy;
    const int result = SkinSettings::ImportOwnPicture(source, copy);
    // On any failure the current skin stays; a write failure gets its own message, an unreadable
    // file or a non-picture the other.
    if (result != SkinSettings::kImported) {
        const int dpi = owner && owner->GetPaintManager() ? owner->GetPaintManager()->GetDPI() : 96;
        ShowMessageBox(owner, L"", result == SkinSettings::kNotWritten ? L"skin_picture_not_saved" : L"skin_picture_bad", dpi,
            1, 0);
        return;
    }
    Announce({0, 0, copy});
    // main.ini keeps only the bare file name; with no '/' in the path, npos + 1 wraps to 0 and the
    // whole path is kept.
    const std::wstring fileName = copy.substr(copy.find_last_of(L'/') + 1);
    // Older own pictures go only once main.ini names the new copy, so the saved choice never
    // points to a removed file.
    if (SkinSettings::SaveOwnPicture(fileName))
        SkinSettings::RemoveOtherOwnPictures(copy);
}
