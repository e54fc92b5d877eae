#pragma once
// The keyboard's screen tab: the frame thumbnails in "screen_view_tab", the
// drawing window laid over "screen_draw_wnd", the tools, colours, pictures
// and the upload with its progress. One per keyboard page; the main window's
// screen handler drives it by control name. It keeps no frame data of its
// own: the thumbnails hold the frames and the window edits a copy of the
// current one, copied back after every change. The frames are kept in the
// user "ScreenFrame.json" without asking: when they are uploaded, when the
// tab is left and when the program ends (see KeepFrames).
#include "devices/keyboard/ScreenFrames.h"
#include "platform/WorkerThread.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CControlUI;
class CPelluxKeyboardDevice;
class CScreenViewControlUI;
class CScreenWnd;
class CWindowWnd;

class CScreenEditor {
public:
    static constexpr uint32_t kProgressTimer = 1;
    static constexpr uint32_t kProgressMs = 100;
    static constexpr uint32_t kImportTimer = 2;
    // The page of "screen_function_switch" that shows an import running.
    static constexpr int kImportPage = 2;

    CScreenEditor(CPelluxKeyboardDevice& keyboard, CWindowWnd& owner);
    ~CScreenEditor();
    CScreenEditor(const CScreenEditor&) = delete;
    CScreenEditor& operator=(const CScreenEditor&) = delete;

    CPelluxKeyboardDevice& Keyboard() const { return m_kb; }

    // ---- frames ----
    // Builds the thumbnails from "ScreenFrame.json" (once) and opens the
    // drawing window on frame 0.
    void LoadScreenFrames();
    bool IsLoaded() const { return m_loaded; }
    int FrameCount() const;
    int CurrentFrame() const { return m_current; }
    CScreenViewControlUI* Thumbnail(int index) const;
    std::vector<ScreenFrames::SFrame> Frames() const;
    // A white frame at the end while fewer than 8 exist; false otherwise.
    bool AddScreenFrame();
    // Removes the current frame from the list and the file while more than
    // one exists; false otherwise.
    bool DeleteScreenFrame();
    void SelectScreenFrame(int index);
    // Every frame into the user "ScreenFrame.json".
    bool SaveScreenFrames();
    // Only the current frame's entry of the file; the others stay as stored.
    bool SaveCurrentFrame();
    // Every frame into the file once the list was built; nothing before.
    bool KeepFrames();

    // ---- upload ----
    // 0 when the upload started (it runs on the keyboard's upload thread, the
    // progress shows meanwhile); -1 when refused (through the receiver, or
    // while an upload runs).
    int UploadCurrentFrame();
    int UploadAllFrames();
    bool IsUploading() const { return m_uploading; }
    // From the progress control's timer: the bar follows the bytes sent.
    void UpdateUploadProgress();
    void SetScreenMode(int mode);
    // The tip under the upload buttons: "uploading" while on; after a
    // successful upload it stays, saying the keyboard has the frames.
    void ShowUploadingTip(bool on);
    int GetFrameInterval();
    void SetFrameInterval(int ms);

    // ---- drawing window ----
    void OpenScreenWindow();
    void CloseScreenWindow();
    CScreenWnd* Window() const { return m_wnd; }
    void SelectTool();
    void SelectBrushSize();
    // rgb: 0x..RRGGBB
    void SetPenColour(uint32_t rgb);
    void SetBackgroundColour(uint32_t rgb);
    void PickPenColour();
    void PickBackgroundColour();
    void ClearFrame();
    void ClearAllFrames();
    bool Undo();
    void ToggleGrid();
    void ToggleGridAll();

    // ---- pictures ----
    // The file is read on a worker while the tab shows the import's progress
    // and its cancel button; on the UI thread a picture then goes into the
    // current frame, an animation's first frames into frames 0, 1, ... (added
    // as needed), and a failure is told in a message. 0 when the import
    // started, -1 while another one runs.
    int ImportPicture(const std::wstring& path);
    int ImportAnimation(const std::wstring& path);
    bool IsImporting() const { return m_import != nullptr; }
    // The read ends at its next piece of the file; nothing changes.
    void CancelImport();
    // From the import progress bar's timer: the bar follows the file read.
    void UpdateImportProgress();
    // ScreenImageIo codes: 0, -1 failed, -2 no library.
    int ExportPicture(const std::wstring& path);
    int ExportAnimation(const std::wstring& path);

private:
    CControlUI* Find(const wchar_t* name) const;
    void UpdateCountLabel();
    void RenameThumbnails();
    CScreenViewControlUI* NewThumbnail(const ScreenFrames::SFrame& frame);
    void CopyWindowToThumbnail();
    void ShowSwatches();
    void EnableUndo(bool on);
    int StartUpload(std::vector<ScreenFrames::SFrame> frames);
    void UploadFinished(int result);
    void Message(const wchar_t* key, bool withCancel = false);
    struct SImport;
    int StartImport(const std::wstring& path, bool animation);
    void ImportFinished(const std::shared_ptr<SImport>& import);
    void ShowImport(bool on);
    // Picture pixels into frame i of the list, through the window when it is current.
    void PutPixels(int index, const std::vector<ScreenFrames::SPixel>& pixels);

    CPelluxKeyboardDevice& m_kb;
    CWindowWnd& m_owner;
    CScreenWnd* m_wnd = nullptr;
    int m_current = 0;
    bool m_loaded = false;
    bool m_uploading = false;
    std::shared_ptr<SImport> m_import;  // the import running, or null
    CWorkerThread m_importThread;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
