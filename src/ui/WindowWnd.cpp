/*
 * Wraps a platform window host behind a message-style interface and carries messages, tasks and
 * timers to the UI thread. Each window owns a TWindowShared that queued tasks reach only through
 * weak_ptr. The destructor clears the window pointer in it, so a task for a dead window does
 * nothing. SendMessage from another thread blocks on a TPendingSend until the UI thread handles it
 * or the window goes away, in which case the waiter gets 0. DestroyWindow tears the host down and
 * posts OnFinalMessage, which CHandlingScope holds back until no handling of this window is under
 * way.
 */
#include "ui/WindowWnd.h"

#include "platform/DebugTrace.h"
#include "ui/PaintManager.h"

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>

namespace {
IUiPlatform* g_platform = nullptr;

struct TPendingSend {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    LRESULT result = 0;
    void Finish(LRESULT r)
    {
        std::lock_guard lock(m);
        if (done)
            return;
        result = r;
        done = true;
        cv.notify_all();
    }
};
}

void SetUiPlatform(IUiPlatform* platform) { g_platform = platform; }
IUiPlatform* GetUiPlatform() { return g_platform; }

// Shared between the window and the tasks queued for it, so that a task of a
// window that died finds out instead of touching freed memory.
struct TWindowShared {
    std::mutex m;
    CWindowWnd* wnd = nullptr;  // null once the window is destroyed
    std::list<std::shared_ptr<TPendingSend>> pending;
    // The WM_CLOSE code, handed to the modal loop when the window is destroyed.
    int modalCode = 0;
    // UI thread only: handlings under way, and a final message held back by them.
    int handling = 0;
    bool finalHeld = false;
};

namespace {
void PostFinalMessage(const std::weak_ptr<TWindowShared>& weak)
{
    if (!g_platform)
        return;
    g_platform->PostToUiThread([weak] {
        auto shared = weak.lock();
        if (!shared || !shared->wnd)
            return;
        // A destroy from inside a handler would otherwise run OnFinalMessage while that handler's
        // frame still uses the window. Instead, the last CHandlingScope to close posts it again.
        if (shared->handling > 0) {
            shared->finalHeld = true;
            return;
        }
        shared->wnd->OnFinalMessage();
    });
}
}  // namespace

CWindowWnd::CHandlingScope::CHandlingScope(CWindowWnd& wnd) : m_shared(wnd.m_shared)
{
    ++m_shared->handling;
}

CWindowWnd::CHandlingScope::~CHandlingScope()
{
    if (--m_shared->handling > 0 || !m_shared->finalHeld)
        return;
    m_shared->finalHeld = false;
    // Reposted rather than called, so OnFinalMessage runs after the handler that held it has
    // returned.
    PostFinalMessage(m_shared);
}

CWindowWnd::CWindowWnd() : m_shared(std::make_shared<TWindowShared>())
{
    m_shared->wnd = this;
}

CWindowWnd::~CWindowWnd()
{
    std::list<std::shared_ptr<TPendingSend>> pending;
    {
        std::lock_guard lock(m_shared->m);
        // Cleared under the lock first, so tasks still queued see no window. Then any thread
        // blocked in SendMessage is woken with 0.
        m_shared->wnd = nullptr;
        pending.swap(m_shared->pending);
    }
    for (auto& p : pending)
        p->Finish(0);
    if (m_host)
        m_host->Destroy();
}

bool CWindowWnd::Create(CWindowWnd* parent, const std::wstring& title, uint32_t style, uint32_t exStyle, int x, int y, int cx, int cy)
{
    if (!g_platform) {
        DebugTrace("ui: no window platform; window not created");
        return false;
    }
    // A second Create on a live window changes nothing and reports success.
    if (m_host)
        return true;
    m_parent = parent;
    m_style = style;
    m_exStyle = exStyle;
    m_title = title;
    {
        std::lock_guard lock(m_shared->m);
        m_shared->wnd = this;
    }
    m_host = g_platform->CreateWindowHost(this, parent, style, exStyle);
    if (!m_host)
        return false;
    m_host->SetTitle(title);
    // The host gets at least 1x1 before WM_CREATE builds the layout. The real size is chosen
    // afterwards, when the layout's init size is known.
    m_host->SetGeometry({x, y, x + (cx > 0 ? cx : 1), y + (cy > 0 ? cy : 1)});
    HandleMessage(WM_CREATE, 0, 0);
    // A WM_CREATE handler can destroy the window, which empties m_host.
    if (!m_host)
        return false;
    if (cx <= 0 || cy <= 0) {
        UiSize init = GetPaintManager() ? GetPaintManager()->GetInitSize() : UiSize{};
        if (cx <= 0)
            cx = init.cx > 0 ? GetPaintManager()->ScaleInt(init.cx) : 400;
        if (cy <= 0)
            cy = init.cy > 0 ? GetPaintManager()->ScaleInt(init.cy) : 300;
        m_host->SetGeometry({x, y, x + cx, y + cy});
    }
    if (auto* pm = GetPaintManager())
        pm->SetClientSize({cx, cy});
    if (style & UI_WNDSTYLE_VISIBLE)
        ShowWindow(true, true);
    return true;
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus)
{
    if (m_host)
        m_host->Show(show, takeFocus);
}

bool CWindowWnd::IsVisible() const
{
    return m_host && m_host->IsVisible();
}

int CWindowWnd::ShowModal()
{
    if (!m_host)
        return -1;
    // Only locals after the loop: the window may delete itself on close.
    std::shared_ptr<TWindowShared> shared = m_shared;
    CWindowWnd* parent = m_parent;
    std::shared_ptr<TWindowShared> parentShared = parent ? parent->m_shared : nullptr;
    IWindowHost* host = m_host.get();
    m_modal = true;
    if (parent && parent->m_host)
        parent->m_host->SetEnabled(false);
    host->SetModal(true);
    host->Show(true, true);
    // Blocks until ExitModalLoop, which DestroyWindow calls with the code that WM_CLOSE stored.
    int code = host->RunModalLoop();
    if (parentShared) {
        // The parent is re-enabled only if it still exists, as seen through its shared state under
        // its lock.
        std::lock_guard lock(parentShared->m);
        if (parentShared->wnd && parentShared->wnd->m_host) {
            parentShared->wnd->m_host->SetEnabled(true);
            parentShared->wnd->m_host->BringToFront();
        }
    }
    return code;
}

void CWindowWnd::Close(int code)
{
    // Posted, so a close asked for inside a handler happens after that handler returns.
    PostMessage(WM_CLOSE, static_cast<WPARAM>(code), 0);
}

void CWindowWnd::DestroyWindow()
{
    // m_destroying stops a WM_DESTROY handler that closes again from re-entering.
    if (!m_host || m_destroying)
        return;
    m_destroying = true;
    if (m_modal) {
        m_modal = false;
        m_host->ExitModalLoop(m_shared->modalCode);
    }
    HandleMessage(WM_DESTROY, 0, 0);
    // m_host is emptied before Destroy. During and after teardown, the member functions that need
    // a host do nothing, and queued messages are skipped.
    std::unique_ptr<IWindowHost> host = std::move(m_host);
    host->Destroy();
    host.reset();
    std::list<std::shared_ptr<TPendingSend>> pending;
    {
        std::lock_guard lock(m_shared->m);
        pending.swap(m_shared->pending);
    }
    for (auto& p : pending)
        p->Finish(0);
    PostFinalMessage(m_shared);
}

void CWindowWnd::CenterWindow()
{
    if (!m_host || !g_platform)
        return;
    UiRect rc = m_host->GetGeometry();
    UiRect area = g_platform->GetWorkArea();
    if (m_parent && m_parent->m_host) {
        area = m_parent->m_host->GetGeometry();
        // A child window's geometry is inside its parent's client area.
        if (m_style & UI_WNDSTYLE_CHILD)
            area = {0, 0, area.Width(), area.Height()};
    }
    // With a 1920x1040 work area at the origin and a 400x300 window, x = 760 and y = 370.
    int x = area.left + (area.Width() - rc.Width()) / 2;
    int y = area.top + (area.Height() - rc.Height()) / 2;
    m_host->SetGeometry({x, y, x + rc.Width(), y + rc.Height()});
}

void CWindowWnd::MoveWindow(const UiRect& rc)
{
    if (!m_host)
        return;
    m_host->SetGeometry(rc);
    // The rect's size is taken as the paint manager's client size.
    if (auto* pm = GetPaintManager())
        pm->SetClientSize({rc.Width(), rc.Height()});
}

UiRect CWindowWnd::GetWindowRect() const
{
    return m_host ? m_host->GetGeometry() : UiRect{};
}

void CWindowWnd::ResizeClient(int cx, int cy)
{
    UiRect rc = GetWindowRect();
    // Keeps the top-left corner and applies the new size.
    MoveWindow({rc.left, rc.top, rc.left + cx, rc.top + cy});
}

void CWindowWnd::SetWindowTitle(const std::wstring& title)
{
    m_title = title;
    if (m_host)
        m_host->SetTitle(title);
}

bool CWindowWnd::PostMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!g_platform)
        return false;
    {
        std::lock_guard lock(m_shared->m);
        // A destroyed window accepts no messages and reports false.
        if (!m_shared->wnd)
            return false;
    }
    std::weak_ptr<TWindowShared> weak = m_shared;
    g_platform->PostToUiThread([weak, msg, wParam, lParam] {
        auto shared = weak.lock();
        if (shared && shared->wnd && shared->wnd->m_host) {
            // The scope holds back a final message that this handling posts.
            const CHandlingScope scope(*shared->wnd);
            shared->wnd->HandleMessage(msg, wParam, lParam);
        }
    });
    return true;
}

LRESULT CWindowWnd::SendMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    // On the UI thread, or with no platform, the message is handled directly, since waiting there
    // for a queued task would never end.
    if (!g_platform || g_platform->IsUiThread())
        return m_host ? HandleMessage(msg, wParam, lParam) : 0;
    auto pending = std::make_shared<TPendingSend>();
    {
        std::lock_guard lock(m_shared->m);
        if (!m_shared->wnd)
            return 0;
        // Listed so that DestroyWindow or the destructor can release this caller if the task never
        // runs its handler.
        m_shared->pending.push_back(pending);
    }
    std::weak_ptr<TWindowShared> weak = m_shared;
    g_platform->PostToUiThread([weak, pending, msg, wParam, lParam] {
        auto shared = weak.lock();
        LRESULT r = 0;
        CWindowWnd* wnd = nullptr;
        if (shared) {
            std::lock_guard lock(shared->m);
            wnd = shared->wnd;
        }
        // The UI thread is the only one that destroys windows, so wnd stays valid here.
        if (wnd && wnd->m_host) {
            const CHandlingScope scope(*wnd);
            r = wnd->HandleMessage(msg, wParam, lParam);
        }
        pending->Finish(r);
        if (shared) {
            std::lock_guard lock(shared->m);
            shared->pending.remove(pending);
        }
    });
    std::unique_lock lock(pending->m);
    // Waits without a timeout; the predicate guards against spurious wakeups.
    pending->cv.wait(lock, [&] { return pending->done; });
    return pending->result;
}

bool CWindowWnd::SetTimer(uint32_t id, uint32_t elapseMs)
{
    // Ids above kMaxWindowTimerId belong to the paint manager's own host timers, which OnHostTimer
    // sends to it.
    if (!m_host || id > kMaxWindowTimerId)
        return false;
    // Stopping first makes SetTimer on a running id restart its interval.
    m_host->StopTimer(id);
    m_host->StartTimer(id, elapseMs);
    return true;
}

void CWindowWnd::KillTimer(uint32_t id)
{
    if (m_host && id <= kMaxWindowTimerId)
        m_host->StopTimer(id);
}

int CWindowWnd::MessageLoop()
{
    return g_platform ? g_platform->RunMessageLoop() : 0;
}

void CWindowWnd::PostQuitMessage(int code)
{
    if (g_platform)
        g_platform->QuitMessageLoop(code);
}

UINT CWindowWnd::RegisterWindowMessage(const std::wstring& name)
{
    static std::mutex m;
    static std::map<std::wstring, UINT> ids;
    std::lock_guard lock(m);
    auto it = ids.find(name);
    if (it != ids.end())
        return it->second;
    // Ids are handed out from 0xC000 in order of first use and last for the process. The first
    // name gets 0xC000 and the second 0xC001, and asking again for a name returns its id. Name
    // lookup is case-sensitive.
    UINT id = 0xC000 + static_cast<UINT>(ids.size());
    ids.emplace(name, id);
    return id;
}

LRESULT CWindowWnd::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (msg) {
    case WM_CLOSE:
        // The code is kept before destroying, so that a modal loop ends with it.
        m_shared->modalCode = static_cast<int>(wParam);
        DestroyWindow();
        return 0;
    case WM_SYSCOMMAND:
        if (!m_host)
            return 0;
        if (wParam == SC_MINIMIZE)
            m_host->Minimize();
        else if (wParam == SC_MAXIMIZE)
            m_host->Maximize();
        else if (wParam == SC_RESTORE)
            m_host->Restore();
        else if (wParam == SC_CLOSE)
            Close(0);
        return 0;
    case WM_DPICHANGED:
        // The window's new DPI (low word) and the desktop's suggested rectangle.
        if (auto* pm = GetPaintManager())
            pm->SetDPI(static_cast<int>(wParam & 0xFFFF));
        if (lParam)
            MoveWindow(*reinterpret_cast<const UiRect*>(lParam));
        return 0;
    default:
        return 0;
    }
}

void CWindowWnd::OnHostTimer(uint32_t id)
{
    const CHandlingScope scope(*this);
    // Ids above the window range are paint-manager timers and never reach HandleMessage as
    // WM_TIMER.
    if (id > kMaxWindowTimerId) {
        if (auto* pm = GetPaintManager())
            pm->OnHostTimer(id);
        return;
    }
    HandleMessage(WM_TIMER, id, 0);
}

void CWindowWnd::InvalidateRect(const UiRect& rc)
{
    if (m_host)
        m_host->InvalidateRect(rc);
}

uint32_t CWindowWnd::FrameIntervalMs() const
{
    return m_host ? m_host->FrameIntervalMs() : 0;
}

void CWindowWnd::StartTimer(uint32_t hostTimerId, uint32_t elapseMs)
{
    if (m_host)
        m_host->StartTimer(hostTimerId, elapseMs);
}

void CWindowWnd::StopTimer(uint32_t hostTimerId)
{
    if (m_host)
        m_host->StopTimer(hostTimerId);
}

void CWindowWnd::PostTask(std::function<void()> fn)
{
    if (!g_platform)
        return;
    std::weak_ptr<TWindowShared> weak = m_shared;
    g_platform->PostToUiThread([weak, fn = std::move(fn)] {
        auto shared = weak.lock();
        // Unlike posted messages, tasks run for as long as the window object lives, even after its
        // host is gone.
        if (shared && shared->wnd) {
            const CHandlingScope scope(*shared->wnd);
            fn();
        }
    });
}

void CWindowWnd::CaptureMouse(bool on)
{
    if (m_host)
        m_host->CaptureMouse(on);
}

void CWindowWnd::SetCursor(const TCursorInfo& cursor)
{
    if (!m_host)
        return;
    // The image stays alive through this local shared_ptr while the host's SetCursor runs.
    std::shared_ptr<const TImageData> image;
    if (!cursor.image.empty())
        if (auto* pm = GetPaintManager())
            image = pm->GetImage(cursor.image);
    m_host->SetCursor(cursor, image.get());
}

void CWindowWnd::SetInputMethodEnabled(bool on)
{
    if (m_host)
        m_host->SetInputMethodEnabled(on);
}

void CWindowWnd::UpdateInputMethod()
{
    if (m_host)
        m_host->UpdateInputMethod();
}
