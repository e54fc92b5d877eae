/*
 * Runs the keyboard's screen tab by looking up its controls by name under the keyboard's paint
 * manager on each call, so no control pointer is kept between calls. Frames live in thumbnail
 * controls inside "screen_view_tab". A child drawing window edits a copy of the current one, and
 * CopyWindowToThumbnail writes its pixels back before frames are saved, uploaded or exported.
 * m_current indexes the selected thumbnail. Uploads run through the keyboard device and imports on
 * m_importThread, and both report back through callbacks that hold a weak pointer to m_alive, so a
 * result arriving after the editor is destroyed is dropped.
 */
#include "panels/ScreenEditor.h"

#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/ColorSelectWnd.h"
#include "panels/ScreenImageIo.h"
#include "panels/ScreenViewControlUI.h"
#include "panels/ScreenWnd.h"
#include "panels/WndUI.h"
#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "settings/MsgWnd.h"
#include "ui/Combo.h"
#include "ui/Container.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/TabLayout.h"
#include "ui/UiPlatform.h"

#include <algorithm>
#include <atomic>

using namespace ScreenFrames;

namespace {

SColour FromRgb(uint32_t rgb)
{
    // Takes the low three bytes as red, green and blue and ignores the top byte, so 0xFF123456 and
    // 0x00123456 give the same colour {0x12, 0x34, 0x56}.
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)};
}

uint32_t ToArgb(SColour c)
{
    // Always sets full alpha, so {0x12, 0x34, 0x56} becomes 0xFF123456, and FromRgb turns that
    // back into the same colour.
    return 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

}  // namespace

// One import: filled by the worker, read on the UI thread once it posted.
struct CScreenEditor::SImport {
    bool animation = false;
    // Set on the UI thread by CancelImport and polled by the reader on the worker, hence atomic.
    std::atomic<bool> cancel{false};
    // Written by the reader's progress callback in thousandths (0 to 1000) and read on the UI
    // thread by UpdateImportProgress.
    std::atomic<int> permille{0};
    // Stays kFailed unless the worker stores the reader's result.
    int result = ScreenImageIo::kFailed;
    // One entry per frame read. For a picture, the worker sizes it to exactly one before reading.
    std::vector<std::vector<SPixel>> frames;
};

// Holds references only: the keyboard device and the owner window must outlive the editor.
CScreenEditor::CScreenEditor(CPelluxKeyboardDevice& keyboard, CWindowWnd& owner) : m_kb(keyboard), m_owner(owner) {}

CScreenEditor::~CScreenEditor()
{
    // The read fails at its next piece of the file; its result is dropped.
    m_importThread.Stop(1000, kWindowThreadExitMessages);
    // Waits up to 5000 ms for the worker, whose lambda captures this, to end. An ImportFinished it
    // already posted later finds m_alive expired and does nothing.
    m_importThread.WaitForEnd(5000);
    // The window is detached from its slot first. m_wnd is cleared before DestroyWindow, so code
    // reached during destruction sees no window.
    if (m_wnd) {
        if (auto* slot = static_cast<CWndUI*>(Find(L"screen_draw_wnd") ? Find(L"screen_draw_wnd")->GetInterface(L"Wnd") : nullptr))
            slot->AttachWindow(nullptr);
        CScreenWnd* wnd = m_wnd;
        m_wnd = nullptr;
        if (wnd->IsWindow())
            wnd->DestroyWindow();
        delete wnd;
    }
}

CControlUI* CScreenEditor::Find(const wchar_t* name) const
{
    // The lookup is scoped under the keyboard control. It is null when the keyboard has no paint
    // manager or the name is absent, so every caller checks.
    CPaintManagerUI* pm = m_kb.GetManager();
    return pm ? pm->FindSubControlByName(&m_kb, name) : nullptr;
}

// ---- frames ---------------------------------------------------------------

int CScreenEditor::FrameCount() const
{
    auto* list = static_cast<CContainerUI*>(Find(L"screen_view_tab") ? Find(L"screen_view_tab")->GetInterface(L"Container") : nullptr);
    // Returns 0 when the tab list is missing, so loops over the frames then do nothing.
    return list ? list->GetCount() : 0;
}

CScreenViewControlUI* CScreenEditor::Thumbnail(int index) const
{
    auto* list = static_cast<CContainerUI*>(Find(L"screen_view_tab") ? Find(L"screen_view_tab")->GetInterface(L"Container") : nullptr);
    // Out-of-range indexes, -1 included, give null instead of reaching GetItemAt.
    CControlUI* c = list && index >= 0 && index < list->GetCount() ? list->GetItemAt(index) : nullptr;
    return c ? static_cast<CScreenViewControlUI*>(c->GetInterface(L"ScreenViewControl")) : nullptr;
}

std::vector<SFrame> CScreenEditor::Frames() const
{
    std::vector<SFrame> frames;
    // Items that are not screen-view controls are skipped, so the result can be shorter than
    // FrameCount.
    for (int i = 0; i < FrameCount(); ++i)
        if (CScreenViewControlUI* t = Thumbnail(i))
            frames.push_back(t->Frame());
    return frames;
}

CScreenViewControlUI* CScreenEditor::NewThumbnail(const SFrame& frame)
{
    auto* t = new CScreenViewControlUI;
    t->SetGroup(L"screen_frame");
    t->SetAttribute(L"bordersize", L"1");
    t->SetAttribute(L"bordercolor", L"#FF3A3F4A");
    t->SetAttribute(L"bkcolor", L"#FF3A3F4A");
    t->SetAttribute(L"selectedbkcolor", L"#FFE8304A");
    t->SetAttribute(L"padding", L"0,0,3,3");
    t->SetFrame(frame);
    // Cells under 3 pixels would be mostly grid line: the grid then waits
    // for the grid button.
    CControlUI* slot = Find(L"screen_draw_wnd");
    // The fixed height is integer-divided by kHeight, so the grid starts shown only when each row
    // gets at least 3 pixels. A slot with no fixed height (0) or no slot at all starts without it.
    t->SetGridShown(slot && slot->GetFixedHeight() / kHeight >= 3);
    return t;
}

void CScreenEditor::RenameThumbnails()
{
    // Names follow list position, so every thumbnail is renamed after any add or remove, and
    // "frame_option_0" is always the first.
    for (int i = 0; i < FrameCount(); ++i)
        if (CScreenViewControlUI* t = Thumbnail(i))
            t->SetName(L"frame_option_" + std::to_wstring(i));
}

void CScreenEditor::UpdateCountLabel()
{
    if (CControlUI* label = Find(L"frame_count_label"))
        label->SetText(std::to_wstring(FrameCount()));
}

void CScreenEditor::LoadScreenFrames()
{
    // Only the first call builds the list. CloseScreenWindow clears m_loaded, so the next visit
    // rebuilds from the file.
    if (m_loaded)
        return;
    auto* list = static_cast<CContainerUI*>(Find(L"screen_view_tab") ? Find(L"screen_view_tab")->GetInterface(L"Container") : nullptr);
    if (!list) {
        DebugTrace("screen: screen_view_tab missing");
        return;
    }
    // Set only once the list exists, so a missing list makes the next call try again and keeps
    // KeepFrames from saving.
    m_loaded = true;
    list->RemoveAll();
    for (const SFrame& f : Load())  // one white frame when the file holds none
        list->Add(NewThumbnail(f));
    RenameThumbnails();
    UpdateCountLabel();
    m_current = 0;
    // Pen and a one-pixel brush until the user picks otherwise.
    for (const wchar_t* name : {L"Screen_tool_combo_Select", L"Pixel_size_combo_Select"})
        if (CControlUI* c = Find(name))
            if (auto* combo = static_cast<CComboUI*>(c->GetInterface(L"Combo")); combo && combo->GetCurSel() < 0)
                combo->SelectItem(0, false);
    if (CControlUI* edit = Find(L"frame_interval_time_edit"))
        edit->SetText(std::to_wstring(m_kb.FrameInterval() ? m_kb.FrameInterval() : 100));
    // The window is opened before frame 0 is selected, so SelectScreenFrame can push the frame
    // into it. SelectTool and SelectBrushSize inside it read the combos just set.
    OpenScreenWindow();
    SelectScreenFrame(0);
}

bool CScreenEditor::AddScreenFrame()
{
    auto* list = static_cast<CContainerUI*>(Find(L"screen_view_tab") ? Find(L"screen_view_tab")->GetInterface(L"Container") : nullptr);
    // kMaxFrames caps the list. The new default frame is appended but not selected, so m_current
    // stays where it was.
    if (!list || list->GetCount() >= kMaxFrames)
        return false;
    list->Add(NewThumbnail(SFrame{}));
    RenameThumbnails();
    UpdateCountLabel();
    return true;
}

bool CScreenEditor::DeleteScreenFrame()
{
    auto* list = static_cast<CContainerUI*>(Find(L"screen_view_tab") ? Find(L"screen_view_tab")->GetInterface(L"Container") : nullptr);
    // At least one frame always remains, and m_current must point into the list.
    if (!list || list->GetCount() <= 1 || m_current < 0 || m_current >= list->GetCount())
        return false;
    // The stored file loses the same entry; frames not saved yet stay unsaved.
    std::string text;
    std::vector<SFrame> stored;
    // The file entry is removed only when the file reads, parses and holds that index; otherwise
    // only the list changes. A failed write is reported, but the thumbnail is still removed.
    if (ReadWholeFile(UserFilePath(), text) && Parse(text, stored) && m_current < static_cast<int>(stored.size())) {
        stored.erase(stored.begin() + m_current);
        if (!Save(stored))
            Message(L"delete_erro_text");
    }
    list->RemoveAt(m_current);
    RenameThumbnails();
    UpdateCountLabel();
    // Deleting the last frame moves the selection back one: with 3 frames and m_current 2, the
    // list drops to 2 and frame 1 is selected. Otherwise the same index now names the following
    // frame.
    SelectScreenFrame(std::min(m_current, list->GetCount() - 1));
    return true;
}

void CScreenEditor::SelectScreenFrame(int index)
{
    CScreenViewControlUI* chosen = Thumbnail(index);
    // An invalid index changes nothing, m_current included.
    if (!chosen)
        return;
    m_current = index;
    for (int i = 0; i < FrameCount(); ++i)
        if (CScreenViewControlUI* t = Thumbnail(i))
            t->Selected(i == index, false);
    // Nothing is copied back from the window here. The stroke-end handler set in OpenScreenWindow
    // has already kept the previous thumbnail current.
    if (m_wnd) {
        m_wnd->SetFrame(chosen->Frame());
        m_wnd->SetGridShown(chosen->IsGridShown());
    }
    // The undo button is disabled on every switch; the next stroke start enables it again.
    EnableUndo(false);
    ShowSwatches();
}

bool CScreenEditor::SaveScreenFrames()
{
    // The window's pixels go into the current thumbnail first, because Frames reads the thumbnails
    // only.
    CopyWindowToThumbnail();
    const bool ok = Save(Frames());
    if (!ok)
        DebugTrace("screen: ScreenFrame.json not written");
    return ok;
}

bool CScreenEditor::KeepFrames()
{
    // Nothing is saved before LoadScreenFrames has built the list from the file.
    return m_loaded && SaveScreenFrames();
}

bool CScreenEditor::SaveCurrentFrame()
{
    CopyWindowToThumbnail();
    CScreenViewControlUI* t = Thumbnail(m_current);
    if (!t)
        return false;
    std::string text;
    std::vector<SFrame> stored;
    // An unreadable or unparsable file counts as empty.
    if (!ReadWholeFile(UserFilePath(), text) || !Parse(text, stored))
        stored.clear();
    // Frames before this one that were never saved are stored as they are now.
    std::vector<SFrame> frames = Frames();
    // Gaps before the current index are filled from the list. With 1 stored frame and m_current 3,
    // frames 1 and 2 are appended, then frame 3 is appended below, giving 4 entries.
    for (int i = static_cast<int>(stored.size()); i < m_current; ++i)
        stored.push_back(frames[static_cast<size_t>(i)]);
    if (m_current < static_cast<int>(stored.size()))
        stored[static_cast<size_t>(m_current)] = t->Frame();
    else
        stored.push_back(t->Frame());
    return Save(stored);
}

// ---- upload ---------------------------------------------------------------

int CScreenEditor::UploadCurrentFrame()
{
    CopyWindowToThumbnail();
    CScreenViewControlUI* t = Thumbnail(m_current);
    // There is no current thumbnail, for example before the list was built.
    if (!t)
        return -1;
    return StartUpload({t->Frame()});
}

int CScreenEditor::UploadAllFrames()
{
    CopyWindowToThumbnail();
    return StartUpload(Frames());
}

int CScreenEditor::StartUpload(std::vector<SFrame> frames)
{
    // Only one upload runs at a time, and an empty frame list is refused with -1.
    if (m_uploading || frames.empty())
        return -1;
    // The callback may run after the editor is gone. The weak pointer expires with m_alive when
    // the editor is destroyed, so a late result is dropped.
    std::weak_ptr<bool> alive = m_alive;
    const int r = m_kb.UploadScreenFrames(frames, [this, alive](int result) {
        if (alive.lock())
            UploadFinished(result);
    });
    // On refusal nothing below runs: the buttons, the progress bar and m_uploading stay as they
    // were.
    if (r != 0) {
        // The screen is written only by cable.
        Message(L"upload_erro_text");
        return -1;
    }
    m_uploading = true;
    // What the keyboard shows is also what the editor shows after a restart.
    KeepFrames();
    for (const wchar_t* name : {L"uploading_frame_btn", L"uploading_all_frame_btn"})
        if (CControlUI* b = Find(name))
            b->SetEnabled(false);
    if (CControlUI* c = Find(L"uploading_progress")) {
        if (auto* bar = static_cast<CProgressUI*>(c->GetInterface(L"Progress"))) {
            // In bytes: the first report alone already shows.
            bar->SetMaxValue(static_cast<int>(m_kb.ScreenUpload().Total()));
            bar->SetValue(0);
        }
        c->SetVisible(true);
        // The timer on the progress control drives UpdateUploadProgress every kProgressMs until
        // UploadFinished kills it.
        c->SetTimer(kProgressTimer, kProgressMs);
    }
    ShowUploadingTip(true);
    return 0;
}

void CScreenEditor::UpdateUploadProgress()
{
    CControlUI* c = Find(L"uploading_progress");
    auto* bar = c ? static_cast<CProgressUI*>(c->GetInterface(L"Progress")) : nullptr;
    if (!bar)
        return;
    // The maximum is set again on each tick, so the bar follows Total even when it differs from
    // the value set at the start.
    bar->SetMaxValue(static_cast<int>(m_kb.ScreenUpload().Total()));
    bar->SetValue(static_cast<int>(m_kb.ScreenUpload().Sent()));
}

void CScreenEditor::UploadFinished(int result)
{
    m_uploading = false;
    // One last update before the timer stops shows the final byte count.
    UpdateUploadProgress();
    if (CControlUI* c = Find(L"uploading_progress"))
        c->KillTimer(kProgressTimer);
    for (const wchar_t* name : {L"uploading_frame_btn", L"uploading_all_frame_btn"})
        if (CControlUI* b = Find(name))
            b->SetEnabled(true);
    // On failure the tip is hidden. On success it stays visible with the done text, since
    // StartUpload left it visible.
    if (result != CCommandChannel::kStatusSuccess) {
        ShowUploadingTip(false);
        Message(L"upload_erro_text");
        return;
    }
    if (CControlUI* tip = Find(L"uploading_tip"))
        tip->SetText(L"kb_screen_upload_done");
    if (CPaintManagerUI* pm = m_kb.GetManager())
        pm->Invalidate();
}

void CScreenEditor::SetScreenMode(int mode)
{
    // Any mode other than 1 counts as 0, so mode 5 selects page 0 and the frame option.
    mode = mode == 1 ? 1 : 0;
    // An import keeps its page (and its cancel button) until it ends.
    if (CControlUI* c = m_import ? nullptr : Find(L"screen_function_switch"))
        if (auto* tab = static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout")))
            tab->SelectItem(mode);
    // The option is still selected during an import, so ShowImport(false) later returns to the
    // page it names.
    if (CControlUI* c = Find(mode == 0 ? L"frame_option" : L"uploading_option"))
        if (auto* option = static_cast<COptionUI*>(c->GetInterface(L"Option")))
            option->Selected(true, false);
}

void CScreenEditor::ShowUploadingTip(bool on)
{
    if (CControlUI* tip = Find(L"uploading_tip")) {
        // The text is reset to the uploading key even when hiding, so the done text set by
        // UploadFinished lasts only until the next call.
        tip->SetText(L"kb_screen_uploading");
        tip->SetVisible(on);
    }
    if (CPaintManagerUI* pm = m_kb.GetManager())
        pm->Invalidate();
}

int CScreenEditor::GetFrameInterval()
{
    CControlUI* edit = Find(L"frame_interval_time_edit");
    return FrameIntervalFromField(edit ? edit->GetText() : std::wstring());
}

void CScreenEditor::SetFrameInterval(int ms)
{
    m_kb.SetFrameInterval(ms);
}

// ---- drawing window -------------------------------------------------------

void CScreenEditor::OpenScreenWindow()
{
    auto* slot = static_cast<CWndUI*>(Find(L"screen_draw_wnd") ? Find(L"screen_draw_wnd")->GetInterface(L"Wnd") : nullptr);
    // The window is created once and reused; later calls only attach it to the slot again.
    if (!m_wnd) {
        if (!slot) {
            DebugTrace("screen: screen_draw_wnd missing");
            return;
        }
        auto* wnd = new CScreenWnd;
        const UiRect rc = slot->GetPos();
        // The window is a child of the owner at the slot's position. Width and height are at least
        // 1, so a slot not yet laid out (0×0) still gets a window.
        if (!wnd->Create(&m_owner, WindowImplBase::kProductName, UI_WNDSTYLE_CHILD | UI_WNDSTYLE_VISIBLE, UI_WNDSTYLE_EX_TOOLWINDOW, rc.left,
                         rc.top, std::max(rc.Width(), 1), std::max(rc.Height(), 1))) {
            // On failure m_wnd stays null, and every method that uses the window skips it.
            delete wnd;
            return;
        }
        m_wnd = wnd;
        // Stroke start enables undo. Stroke end copies the window's pixels into the current
        // thumbnail, which is how drawing reaches saving, upload and export.
        m_wnd->SetStrokeHandlers([this] { EnableUndo(true); }, [this] { CopyWindowToThumbnail(); });
        // Tool and brush come from the combos' current selections.
        SelectTool();
        SelectBrushSize();
    }
    if (slot)
        slot->AttachWindow(m_wnd);
}

void CScreenEditor::CloseScreenWindow()
{
    if (auto* list = static_cast<CContainerUI*>(Find(L"screen_view_tab") ? Find(L"screen_view_tab")->GetInterface(L"Container") : nullptr))
        list->RemoveAll();
    // Clearing m_loaded lets the next LoadScreenFrames rebuild from the file. Frames not saved
    // before this call go with the removed thumbnails.
    m_loaded = false;
    m_current = 0;
    UpdateCountLabel();
    if (CControlUI* label = Find(L"frame_count_label"))
        label->SetText(L"1");
    // Unlike LoadScreenFrames, this resets both combos to item 0 whatever was chosen.
    for (const wchar_t* name : {L"Screen_tool_combo_Select", L"Pixel_size_combo_Select"})
        if (CControlUI* c = Find(name))
            if (auto* combo = static_cast<CComboUI*>(c->GetInterface(L"Combo")))
                combo->SelectItem(0, false);
    // The window is detached, cleared from m_wnd and destroyed in the same order as in the
    // destructor.
    if (m_wnd) {
        if (auto* slot = static_cast<CWndUI*>(Find(L"screen_draw_wnd") ? Find(L"screen_draw_wnd")->GetInterface(L"Wnd") : nullptr))
            slot->AttachWindow(nullptr);
        CScreenWnd* wnd = m_wnd;
        m_wnd = nullptr;
        wnd->DestroyWindow();
        delete wnd;
    }
}

void CScreenEditor::SelectTool()
{
    CControlUI* c = Find(L"Screen_tool_combo_Select");
    auto* combo = c ? static_cast<CComboUI*>(c->GetInterface(L"Combo")) : nullptr;
    if (m_wnd)
        m_wnd->SetTool(!combo || combo->GetCurSel() <= 0 ? CScreenWnd::ETool::Pen : CScreenWnd::ETool::Eraser);
}

void CScreenEditor::SelectBrushSize()
{
    CControlUI* c = Find(L"Pixel_size_combo_Select");
    auto* combo = c ? static_cast<CComboUI*>(c->GetInterface(L"Combo")) : nullptr;
    if (m_wnd)
        m_wnd->SetBrushSize(combo ? std::max(combo->GetCurSel(), 0) + 1 : 1);
}

void CScreenEditor::ShowSwatches()
{
    CScreenViewControlUI* t = Thumbnail(m_current);
    if (!t)
        return;
    // The swatches show the current thumbnail's colours with full alpha.
    if (CControlUI* pen = Find(L"Pen_Color_Opation"))
        pen->SetBkColor(ToArgb(t->Frame().pen));
    if (CControlUI* back = Find(L"Bkground_Color_Opation"))
        back->SetBkColor(ToArgb(t->Frame().background));
}

void CScreenEditor::SetPenColour(uint32_t rgb)
{
    const SColour c = FromRgb(rgb);
    // The window and the thumbnail both take the colour, as the window edits only a copy of the
    // frame.
    if (m_wnd)
        m_wnd->SetPenColour(c);
    if (CScreenViewControlUI* t = Thumbnail(m_current))
        t->SetPenColour(c);
    ShowSwatches();
}

void CScreenEditor::SetBackgroundColour(uint32_t rgb)
{
    const SColour c = FromRgb(rgb);
    if (m_wnd)
        m_wnd->SetBackgroundColour(c);
    if (CScreenViewControlUI* t = Thumbnail(m_current))
        t->SetBackgroundColour(c);
    // The window's pixels are then copied into the thumbnail, so both match after a background
    // change.
    CopyWindowToThumbnail();
    ShowSwatches();
}

void CScreenEditor::PickPenColour()
{
    CScreenViewControlUI* t = Thumbnail(m_current);
    // Without a current thumbnail the dialog starts at opaque black. The colour is applied only
    // when Pick returns 1.
    uint32_t colour = t ? ToArgb(t->Frame().pen) : 0xFF000000u;
    if (CColorSelectWnd::Pick(&m_owner, colour, false) == 1)
        SetPenColour(colour);
}

void CScreenEditor::PickBackgroundColour()
{
    CScreenViewControlUI* t = Thumbnail(m_current);
    // Without a current thumbnail the dialog starts at opaque white.
    uint32_t colour = t ? ToArgb(t->Frame().background) : 0xFFFFFFFFu;
    if (CColorSelectWnd::Pick(&m_owner, colour, false) == 1)
        SetBackgroundColour(colour);
}

void CScreenEditor::ClearFrame()
{
    // The window and the thumbnail are cleared separately, because the window edits a copy.
    if (m_wnd)
        m_wnd->Clear();
    if (CScreenViewControlUI* t = Thumbnail(m_current))
        t->Clear();
    EnableUndo(false);
}

void CScreenEditor::ClearAllFrames()
{
    // The window holds only the current frame, so one Clear on it plus one per thumbnail clears
    // everything.
    if (m_wnd)
        m_wnd->Clear();
    for (int i = 0; i < FrameCount(); ++i)
        if (CScreenViewControlUI* t = Thumbnail(i))
            t->Clear();  // each with its own background colour
    EnableUndo(false);
}

bool CScreenEditor::Undo()
{
    // Returns false with no window or nothing to undo. Only a successful undo is copied into the
    // thumbnail, and the button is disabled either way.
    const bool undone = m_wnd && m_wnd->Undo();
    if (undone)
        CopyWindowToThumbnail();
    EnableUndo(false);
    return undone;
}

void CScreenEditor::ToggleGrid()
{
    CScreenViewControlUI* t = Thumbnail(m_current);
    // The window's state decides when a window exists, else the thumbnail's. Both then take the
    // same value, so a window and thumbnail that disagreed end up in line.
    const bool on = m_wnd ? !m_wnd->IsGridShown() : !(t && t->IsGridShown());
    if (m_wnd)
        m_wnd->SetGridShown(on);
    if (t)
        t->SetGridShown(on);
}

void CScreenEditor::ToggleGridAll()
{
    ToggleGrid();
    // Each other thumbnail flips its own state instead of copying the current one's, so frames
    // that differed still differ.
    for (int i = 0; i < FrameCount(); ++i)
        if (CScreenViewControlUI* t = Thumbnail(i); t && i != m_current)
            t->SetGridShown(!t->IsGridShown());
}

void CScreenEditor::EnableUndo(bool on)
{
    if (CControlUI* b = Find(L"screen_undo_btn"))
        b->SetEnabled(on);
}

void CScreenEditor::CopyWindowToThumbnail()
{
    // Without a window there is nothing newer than the thumbnail.
    if (!m_wnd)
        return;
    if (CScreenViewControlUI* t = Thumbnail(m_current))
        t->SetPixels(m_wnd->Pixels());
}

// ---- pictures -------------------------------------------------------------

void CScreenEditor::PutPixels(int index, const std::vector<SPixel>& pixels)
{
    // The current frame goes through the window, so the window and the thumbnail show the same
    // pixels; other frames change only their thumbnail.
    if (index == m_current && m_wnd) {
        m_wnd->SetPixels(pixels);
        CopyWindowToThumbnail();
    } else if (CScreenViewControlUI* t = Thumbnail(index)) {
        t->SetPixels(pixels);
    }
}

int CScreenEditor::ImportPicture(const std::wstring& path)
{
    return StartImport(path, false);
}

int CScreenEditor::ImportAnimation(const std::wstring& path)
{
    return StartImport(path, true);
}

int CScreenEditor::StartImport(const std::wstring& path, bool animation)
{
    IUiPlatform* ui = GetUiPlatform();
    // Returns -1 while an import runs, or when there is no UI platform to post the result back
    // through.
    if (m_import || !ui)
        return -1;
    // The worker and the UI thread share this state through the shared_ptr. It lives until the
    // worker's lambda, the posted lambda and m_import have all let go.
    auto import = std::make_shared<SImport>();
    import->animation = animation;
    std::weak_ptr<bool> alive = m_alive;
    const bool started = m_importThread.Start(
        "",
        [this, ui, import, path, alive](const CEvent& stop) {
            ScreenImageIo::SReadControl control;
            // The reader stops on either the cancel flag or the thread's stop event, which the
            // destructor sets.
            control.cancelled = [&stop, import] { return import->cancel.load() || stop.IsSet(); };
            control.progress = [import](int permille) { import->permille = permille; };
            if (import->animation) {
                import->result = ScreenImageIo::ReadAnimation(path, kMaxFrames, import->frames, control);
            } else {
                import->frames.resize(1);
                import->result = ScreenImageIo::ReadPicture(path, import->frames[0], control);
            }
            // Posting is the worker's last step, so ImportFinished can join the thread on the UI
            // thread.
            ui->PostToUiThread([this, alive, import] {
                if (alive.lock())
                    ImportFinished(import);
            });
        },
        "screen-import");
    // If the thread does not start, m_import stays null and no progress shows.
    if (!started)
        return -1;
    m_import = import;
    ShowImport(true);
    return 0;
}

void CScreenEditor::CancelImport()
{
    if (!m_import)
        return;
    // This only flags the request. m_import stays until ImportFinished, which then applies no
    // result.
    m_import->cancel = true;
    if (CControlUI* b = Find(L"import_cancel_btn"))
        b->SetEnabled(false);
}

void CScreenEditor::UpdateImportProgress()
{
    CControlUI* c = Find(L"import_progress");
    auto* bar = c ? static_cast<CProgressUI*>(c->GetInterface(L"Progress")) : nullptr;
    if (bar && m_import)
        bar->SetValue(m_import->permille);
}

void CScreenEditor::ShowImport(bool on)
{
    if (CControlUI* c = Find(L"import_progress")) {
        if (auto* bar = static_cast<CProgressUI*>(c->GetInterface(L"Progress"))) {
            // Import progress is in thousandths, the same scale as permille in SImport.
            bar->SetMaxValue(1000);
            bar->SetValue(0);
        }
        if (on)
            c->SetTimer(kImportTimer, kProgressMs);
        else
            c->KillTimer(kImportTimer);
    }
    if (CControlUI* b = Find(L"import_cancel_btn"))
        b->SetEnabled(on);
    CControlUI* c = Find(L"screen_function_switch");
    auto* tab = c ? static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout")) : nullptr;
    if (!tab)
        return;
    // While importing, the tab shows kImportPage. Afterwards it returns to page 1 if the upload
    // option is selected, else page 0, the same pages SetScreenMode picks.
    if (on) {
        tab->SelectItem(kImportPage);
    } else {
        CControlUI* upload = Find(L"uploading_option");
        auto* option = upload ? static_cast<COptionUI*>(upload->GetInterface(L"Option")) : nullptr;
        tab->SelectItem(option && option->IsSelected() ? 1 : 0);
    }
}

void CScreenEditor::ImportFinished(const std::shared_ptr<SImport>& import)
{
    // The worker posted as its last step.
    m_importThread.Join(1000);
    // Once m_import is null, IsImporting reports false, SetScreenMode may switch pages again and a
    // new import can start.
    m_import.reset();
    ShowImport(false);
    // A cancelled import applies nothing and shows no message, whatever the reader returned.
    if (import->cancel)
        return;
    using namespace ScreenImageIo;
    const int r = import->result;
    // These two codes are reported the same way for pictures and animations.
    if (r == kNoLibrary) {
        Message(L"screen_library_missing_text");
        return;
    }
    if (r == kTooLarge) {
        Message(L"import_too_large_text");
        return;
    }
    if (!import->animation) {
        if (r == kOk) {
            PutPixels(m_current, import->frames.front());
            EnableUndo(false);
        } else {
            // A cut file decodes with a grey or missing part: not taken.
            Message(r == kTruncated ? L"import_truncated_text" : L"import_erro_text");
        }
        return;
    }
    // An animation cut short keeps the frames that were whole.
    const std::vector<std::vector<SPixel>>& frames = import->frames;
    // With 5 frames read and 2 thumbnails, thumbnails are added up to 5, stopping at kMaxFrames.
    // Each frame is selected before its pixels go in, so PutPixels writes through the window, and
    // m_current ends on the last frame imported.
    if ((r == kOk || r == kTruncated) && !frames.empty()) {
        while (FrameCount() < static_cast<int>(frames.size()))
            if (!AddScreenFrame())
                break;
        for (size_t i = 0; i < frames.size() && static_cast<int>(i) < FrameCount(); ++i) {
            SelectScreenFrame(static_cast<int>(i));
            PutPixels(static_cast<int>(i), frames[i]);
        }
        EnableUndo(false);
    }
    // A truncated animation gets the partial message when it kept frames and the truncated message
    // when it kept none. Any other failure, or an empty result, gets the general animation error.
    // An OK import with frames shows nothing.
    if (r == kTruncated)
        Message(frames.empty() ? L"import_truncated_text" : L"import_part_text");
    else if (r != kOk || frames.empty())
        Message(L"import_anim_erro_text");
}

int CScreenEditor::ExportPicture(const std::wstring& path)
{
    // The export holds what is on screen now, so the window is copied into the thumbnail first.
    CopyWindowToThumbnail();
    CScreenViewControlUI* t = Thumbnail(m_current);
    if (!t)
        return ScreenImageIo::kFailed;
    return ScreenImageIo::WritePicture(path, t->Frame().pixels);
}

int CScreenEditor::ExportAnimation(const std::wstring& path)
{
    CopyWindowToThumbnail();
    // The interval from the edit field is turned into a frame rate by AnimationFps.
    return ScreenImageIo::WriteAnimation(path, AnimationFps(GetFrameInterval()), Frames());
}

void CScreenEditor::Message(const wchar_t* key, bool withCancel)
{
    CPaintManagerUI* pm = m_kb.GetManager();
    // DPI falls back to 96 without a paint manager, and the title argument is left empty.
    ShowMessageBox(&m_owner, L"", key, pm ? pm->GetDPI() : 96, 1, withCancel ? 1 : 0);
}
