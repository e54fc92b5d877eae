/*
 * Routes the keyboard screen tab's notifications to a per-keyboard CScreenEditor. Register
 * installs OnNotify as the ScreenEditor feature handler. OnNotify accepts only senders inside the
 * selected keyboard's page, makes that keyboard's editor on demand and loads its frames before
 * dispatching by notification type, with clicks going to OnClick. OnFeatureTab keeps frames when
 * the screen tab is left and loads them when it is shown, and CloseAll stops every editor's import
 * and closes its window. The editors live in m_editors, keyed by the keyboard object, so each
 * keyboard page keeps its own frames across selections.
 */
#include "app/ScreenRoutes.h"

#include "app/MainWnd.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/ScreenEditor.h"
#include "panels/ScreenImageIo.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "settings/MsgWnd.h"
#include "ui/FileDialog.h"
#include "ui/PaintManager.h"

#include <cwctype>

namespace {

// "frame_option_3" -> 3; -1 for anything else.
int FrameIndexOf(const std::wstring& name)
{
    // Only one or two digits may follow the prefix, so indexes run from 0 to 99: "frame_option_7"
    // gives 7, while "frame_option_123" and the bare prefix give -1.
    constexpr std::wstring_view prefix = L"frame_option_";
    if (!NameStartsWith(name, prefix) || name.size() == prefix.size() || name.size() - prefix.size() > 2)
        return -1;
    int n = 0;
    // Decimal accumulation: for "frame_option_12", n becomes 1 and then 1*10+2 = 12, and any
    // non-digit ends the parse with -1.
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (!iswdigit(name[i]))
            return -1;
        n = n * 10 + (name[i] - L'0');
    }
    return n;
}

// Shows an open dialog (save false) or a save dialog (save true) that starts in the pictures
// folder, with the given title and filter text keys and patterns, and extension as the default
// one.
bool AskPath(bool save, const wchar_t* titleKey, const wchar_t* filterKey, const wchar_t* patterns, const wchar_t* extension,
    std::wstring& path)
{
    TFileDialogRequest request = MakeFileDialogRequest(save, titleKey, filterKey, patterns, EFileFolder::Pictures);
    request.defaultExtension = extension;
    // A cancelled dialog and an empty path both give false, so callers act only on a real path.
    return ShowFileDialog(request, path) && !path.empty();
}

// Import accepts stills and animations, but an exported animation is written as AVI only, which is
// why that pattern stands apart.
constexpr const wchar_t* kPicturePatterns = L"*.jpg;*.bmp;*.png";
constexpr const wchar_t* kAnimationPatterns = L"*.gif;*.avi";
constexpr const wchar_t* kAviPatterns = L"*.avi";

}  // namespace

CScreenRoutes::CScreenRoutes(CMainWnd& wnd) : m_wnd(wnd) {}

CScreenRoutes::~CScreenRoutes() = default;

void CScreenRoutes::Register()
{
    m_wnd.SetFeatureHandler(EFeature::ScreenEditor, [this](TNotifyUI& msg) { OnNotify(msg); });
}

CPelluxKeyboardDevice* CScreenRoutes::SelectedKeyboard()
{
    CPelluxUSBDevice* d = m_wnd.FindSelectedDevice();
    return d ? static_cast<CPelluxKeyboardDevice*>(d->GetInterface(L"PelluxKeyboardDevice")) : nullptr;
}

// With create false, a keyboard that has no editor yet gives null, and a null keyboard gives null
// whatever create is.
CScreenEditor* CScreenRoutes::EditorOf(CPelluxKeyboardDevice* keyboard, bool create)
{
    if (!keyboard)
        return nullptr;
    // The lookup comes first, so a keyboard keeps the one editor for as long as the map holds it.
    auto it = m_editors.find(keyboard);
    if (it != m_editors.end())
        return it->second.get();
    if (!create)
        return nullptr;
    // The key was just shown to be absent, so emplace inserts and first->second is the new editor,
    // built on the keyboard and the window.
    return m_editors.emplace(keyboard, std::make_unique<CScreenEditor>(*keyboard, m_wnd)).first->second.get();
}

void CScreenRoutes::CloseAll()
{
    // For each editor: stop a running import, keep the frames, then close its drawing window, so
    // the frames are kept before the window they are drawn in goes.
    for (auto& [kb, editor] : m_editors) {
        // An import still reading ends without a word.
        editor->CancelImport();
        editor->KeepFrames();
        editor->CloseScreenWindow();
    }
}

void CScreenRoutes::OnFeatureTab(TNotifyUI& msg)
{
    // Only the screen tab's option counts; selection changes of the other tabs pass through
    // untouched.
    if (!msg.pSender || !NameEquals(msg.pSender->GetName(), L"screen_Op_tab"))
        return;
    // wParam 0 means the tab is being deselected. The editor is found by walking up from the tab
    // to its keyboard page, not through the selected device, and a keyboard with no editor yet has
    // nothing to keep.
    if (msg.wParam == 0) {
        // Leaving the tab keeps its frames, without a word.
        for (auto& [kb, editor] : m_editors)
            for (CControlUI* c = msg.pSender; c; c = c->GetParent())
                if (c == kb) {
                    editor->KeepFrames();
                    break;
                }
        return;
    }
    // Showing the tab makes the selected keyboard's editor if needed and loads its frames; with no
    // keyboard selected nothing happens.
    if (CScreenEditor* editor = EditorOf(SelectedKeyboard(), true))
        editor->LoadScreenFrames();
}

void CScreenRoutes::Message(const wchar_t* key)
{
    ShowMessageBox(&m_wnd, L"", key, m_wnd.GetPaintManager()->GetDPI(), 1, 0);
}

bool CScreenRoutes::OnNotify(TNotifyUI& msg)
{
    if (!msg.pSender)
        return false;
    CPelluxKeyboardDevice* kb = SelectedKeyboard();
    // Only controls of the selected keyboard's own page.
    bool mine = false;
    // Walks the sender's parents up to the root, looking for the selected keyboard's page; with no
    // keyboard selected the loop does not run and the notification is declined.
    for (CControlUI* c = msg.pSender; kb && c && !mine; c = c->GetParent())
        mine = c == kb;
    if (!mine)
        return false;
    // The editor is made here too, with its frames loaded, so a notification that reaches the page
    // before the tab's first showing still finds frames to act on.
    CScreenEditor* editor = EditorOf(kb, true);
    if (!editor->IsLoaded())
        editor->LoadScreenFrames();
    const std::wstring name = msg.pSender->GetName();
    const std::wstring& type = msg.sType;
    if (type == L"click")
        return OnClick(*editor, name);
    if (type == L"selectchanged") {
        const int index = FrameIndexOf(name);
        // wParam 0 is an option being deselected; only the newly selected frame option, whose
        // index comes from FrameIndexOf, moves the editor.
        if (index < 0 || msg.wParam == 0)
            return false;
        editor->SelectScreenFrame(index);
        return true;
    }
    if (type == L"itemselect") {
        if (NameEquals(name, L"Screen_tool_combo_Select"))
            editor->SelectTool();
        else if (NameEquals(name, L"Pixel_size_combo_Select"))
            editor->SelectBrushSize();
        else
            return false;
        return true;
    }
    if (type == L"killfocus" && NameEquals(name, L"frame_interval_time_edit")) {
        // Leaving the interval edit passes the value GetFrameInterval returns back through
        // SetFrameInterval.
        editor->SetFrameInterval(editor->GetFrameInterval());
        return true;
    }
    if (type == L"timer" && NameEquals(name, L"uploading_progress")) {
        editor->UpdateUploadProgress();
        return true;
    }
    if (type == L"timer" && NameEquals(name, L"import_progress")) {
        editor->UpdateImportProgress();
        return true;
    }
    return false;
}

bool CScreenRoutes::OnClick(CScreenEditor& editor, const std::wstring& name)
{
    auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    // Shows the missing-library message and returns true only for kNoLibrary. After an export, kOk
    // stays silent, kNoLibrary gets the library message and any other result gets
    // export_erro_text.
    auto noLibrary = [this](int r) {
        if (r == ScreenImageIo::kNoLibrary)
            Message(L"screen_library_missing_text");
        return r == ScreenImageIo::kNoLibrary;
    };
    std::wstring path;
    if (is(L"add_frame_btn"))
        editor.AddScreenFrame();
    else if (is(L"delete_frame_btn"))
        editor.DeleteScreenFrame();
    else if (is(L"clear_frame_btn"))
        editor.ClearFrame();
    else if (is(L"clear_all_frame_btn"))
        editor.ClearAllFrames();
    else if (is(L"reversal_frame_btn"))
        editor.ToggleGrid();
    else if (is(L"reversal_all_frame_btn"))
        editor.ToggleGridAll();
    else if (is(L"save_frame_btn"))
        editor.SaveCurrentFrame();
    else if (is(L"save_all_frame_btn"))
        editor.SaveScreenFrames();
    else if (is(L"uploading_frame_btn"))
        editor.UploadCurrentFrame();
    else if (is(L"uploading_all_frame_btn"))
        editor.UploadAllFrames();
    else if (is(L"screen_undo_btn"))
        editor.Undo();
    else if (is(L"frame_option"))
        editor.SetScreenMode(0);
    else if (is(L"uploading_option"))
        editor.SetScreenMode(1);
    else if (is(L"Pen_Color_Opation"))
        editor.PickPenColour();
    else if (is(L"Bkground_Color_Opation"))
        editor.PickBackgroundColour();
    else if (is(L"import_cancel_btn"))
        editor.CancelImport();
    // Imports run on a worker; the editor tells how they ended.
    else if (is(L"import_pictrue_btn")) {
        // While an import runs, the import buttons open no dialog, but the click still counts as
        // handled.
        if (!editor.IsImporting() &&
            AskPath(false, L"file_title_picture_open", L"file_filter_pictures", kPicturePatterns, L"png", path))
            editor.ImportPicture(path);
    } else if (is(L"import_gif_btn")) {
        if (!editor.IsImporting() &&
            AskPath(false, L"file_title_animation_open", L"file_filter_animations", kAnimationPatterns, L"gif", path))
            editor.ImportAnimation(path);
    } else if (is(L"save_pictrue_btn")) {
        if (AskPath(true, L"file_title_picture_save", L"file_filter_pictures", kPicturePatterns, L"png", path)) {
            const int r = editor.ExportPicture(path);
            if (!noLibrary(r) && r != ScreenImageIo::kOk)
                Message(L"export_erro_text");
        }
    } else if (is(L"save_gif_btn")) {
        if (AskPath(true, L"file_title_video_save", L"file_filter_video", kAviPatterns, L"avi", path)) {
            const int r = editor.ExportAnimation(path);
            if (!noLibrary(r) && r != ScreenImageIo::kOk)
                Message(L"export_erro_text");
        }
    } else {
        // Unlisted names are declined. Every listed name returns true, even when its file dialog
        // was cancelled.
        return false;
    }
    return true;
}
