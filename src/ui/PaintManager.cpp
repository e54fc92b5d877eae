/*
 * Runs one window's control tree: it owns the root, records which controls have focus, are hot,
 * hold the capture or are pressed, and turns host input into events for those controls. It sends
 * notifications to registered receivers, either at once or through a queue drained by a host task,
 * and maps per-control timers onto host timers. Layout runs lazily before input and painting,
 * either in full or only for the queued containers. Fonts, styles and default attributes are
 * looked up locally first and then in the shared CResourceManager. A control leaving the tree has
 * to pass through ForgetControl or ReapObjects so that none of the raw pointers kept here outlive
 * it.
 */
#include "ui/PaintManager.h"

#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "ui/UiPlatform.h"
#include "ui/WindowWnd.h"

#include <algorithm>

// Posted tasks keep a weak_ptr to m_alive and do nothing once the manager, and with it m_alive,
// has been destroyed.
CPaintManagerUI::CPaintManagerUI() : m_alive(std::make_shared<bool>(true))
{
    CResourceManager::Instance().RegisterManager(this);
}

CPaintManagerUI::~CPaintManagerUI()
{
    *m_alive = false;
    for (const auto& t : m_timers)
        if (m_host)
            m_host->StopTimer(t.hostId);
    m_timers.clear();
    // The root and the tracked pointers are cleared before the tree is deleted, so anything
    // reached during its destruction finds no root and no focus, hot, captured or pressed control.
    CControlUI* root = m_root;
    m_root = nullptr;
    m_focus = m_hot = m_capture = m_pressed = m_pressWatcher = nullptr;
    delete root;
    CResourceManager::Instance().UnregisterManager(this);
}

void CPaintManagerUI::Init(IPaintHost* host, CWindowWnd* window)
{
    m_host = host;
    m_window = window;
}

bool CPaintManagerUI::AttachDialog(CControlUI* root)
{
    if (!root)
        return false;
    // A different previous root is deleted. Attaching the same root again keeps it and only
    // schedules a full layout. m_firstLayout makes the next non-empty layout send "windowsize".
    if (m_root && m_root != root) {
        CControlUI* old = m_root;
        m_root = nullptr;
        m_focus = m_hot = m_capture = m_pressed = m_pressWatcher = nullptr;
        delete old;
    }
    m_root = root;
    m_updateNeeded = true;
    m_fullLayout = true;
    m_firstLayout = true;
    return InitControls(root, nullptr);
}

bool CPaintManagerUI::InitControls(CControlUI* control, CControlUI* parent)
{
    if (!control)
        return false;
    // The explicit parent wins over the control's own parent. Only the root triggers a full
    // layout.
    control->SetManager(this, parent ? parent : control->GetParent(), true);
    // The parent lays it out (CContainerUI::AddAt asks for that); the rest of the window stays.
    if (control == m_root)
        NeedUpdate();
    return true;
}

static bool IsInside(CControlUI* control, CControlUI* ancestor)
{
    // A control counts as inside itself.
    for (CControlUI* c = control; c; c = c->GetParent())
        if (c == ancestor)
            return true;
    return false;
}

// Used for a subtree that leaves the tree but may live on. Unlike ReapObjects, it sends KillFocus
// and, if asked, MouseLeave to the old focus or hot control. Each pointer is cleared before its
// event, so a handler sees no focus or hot control. Timers, the press watcher and queued layouts
// are left alone.
void CPaintManagerUI::ForgetControl(CControlUI* control, bool sendLeave)
{
    if (m_focus && IsInside(m_focus, control)) {
        CControlUI* old = m_focus;
        m_focus = nullptr;
        TEventUI e;
        e.Type = EUiEvent::KillFocus;
        e.dwTimestamp = UiTickCount();
        SendEvent(old, e);
        UpdateInputMethodHost();
    }
    if (m_hot && IsInside(m_hot, control)) {
        CControlUI* old = m_hot;
        m_hot = nullptr;
        if (sendLeave) {
            TEventUI e;
            e.Type = EUiEvent::MouseLeave;
            e.ptMouse = m_lastMouse;
            SendEvent(old, e);
        }
    }
    if (m_capture && IsInside(m_capture, control))
        ReleaseCapture();
    if (m_pressed && IsInside(m_pressed, control))
        m_pressed = nullptr;
}

// Used for a subtree about to be destroyed. It sends no events, but also stops the subtree's
// timers, drops its queued layouts and clears the press watcher.
void CPaintManagerUI::ReapObjects(CControlUI* control)
{
    if (!control)
        return;
    if (m_focus && IsInside(m_focus, control))
        m_focus = nullptr;
    if (m_hot && IsInside(m_hot, control))
        m_hot = nullptr;
    if (m_capture && IsInside(m_capture, control))
        ReleaseCapture();
    if (m_pressed && IsInside(m_pressed, control))
        m_pressed = nullptr;
    if (m_pressWatcher && IsInside(m_pressWatcher, control))
        m_pressWatcher = nullptr;
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (IsInside(it->control, control)) {
            if (m_host)
                m_host->StopTimer(it->hostId);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(m_layoutQueue, [&](CControlUI* c) { return IsInside(c, control); });
    // A notification queued by this control must not reach anyone.
    for (auto& n : m_asyncNotify)
        if (n.pSender && IsInside(n.pSender, control))
            n.pSender = nullptr;
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier)
{
    // Null and duplicate receivers are ignored; receivers are notified in the order they were
    // added.
    if (notifier && std::find(m_notifiers.begin(), m_notifiers.end(), notifier) == m_notifiers.end())
        m_notifiers.push_back(notifier);
}

void CPaintManagerUI::RemoveNotifier(INotifyUI* notifier)
{
    m_notifiers.erase(std::remove(m_notifiers.begin(), m_notifiers.end(), notifier), m_notifiers.end());
}

void CPaintManagerUI::AddMessageFilter(IMessageFilterUI* filter)
{
    if (filter && std::find(m_filters.begin(), m_filters.end(), filter) == m_filters.end())
        m_filters.push_back(filter);
}

void CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* filter)
{
    m_filters.erase(std::remove(m_filters.begin(), m_filters.end(), filter), m_filters.end());
}

void CPaintManagerUI::SendNotify(TNotifyUI& msg, bool async)
{
    if (msg.dwTimestamp == 0)
        msg.dwTimestamp = UiTickCount();
    // Only one drain task is pending at a time. Without a host no task is posted and the message
    // stays queued.
    if (async) {
        m_asyncNotify.push_back(msg);
        if (m_host && !m_drainPosted) {
            m_drainPosted = true;
            std::weak_ptr<bool> alive = m_alive;
            m_host->PostTask([this, alive] {
                if (alive.lock())
                    DrainAsyncNotify();
            });
        }
        return;
    }
    // A receiver may remove itself or others while it runs: iterate a copy
    // and skip the ones that left.
    auto receivers = m_notifiers;
    for (auto* r : receivers) {
        if (std::find(m_notifiers.begin(), m_notifiers.end(), r) == m_notifiers.end())
            continue;
        r->Notify(msg);
    }
}

void CPaintManagerUI::SendNotify(CControlUI* control, const std::wstring& type, WPARAM wParam, LPARAM lParam, bool async)
{
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = control;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.ptMouse = m_lastMouse;
    msg.dwTimestamp = UiTickCount();
    SendNotify(msg, async);
}

void CPaintManagerUI::DrainAsyncNotify()
{
    // Cleared first: messages that handlers queue during the drain are sent by this same loop, and
    // the extra task posted for them finds the queue empty.
    m_drainPosted = false;
    while (!m_asyncNotify.empty()) {
        TNotifyUI msg = m_asyncNotify.front();
        m_asyncNotify.pop_front();
        SendNotify(msg, false);
    }
}

CControlUI* CPaintManagerUI::TryFindControl(const std::wstring& name) const
{
    if (!m_root || name.empty())
        return nullptr;
    // The first control FindControl reaches whose name matches. An empty name finds nothing.
    return m_root->FindControl([&](CControlUI* c) { return NameEquals(c->GetName(), name) ? c : nullptr; }, UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindControl(const std::wstring& name) const
{
    // Unlike TryFindControl, logs a trace when nothing matches.
    CControlUI* c = TryFindControl(name);
    if (!c)
        DebugTraceF("ui: control not found: %s", ToUtf8(name).c_str());
    return c;
}

CControlUI* CPaintManagerUI::FindControl(UiPoint pt) const
{
    return m_root ? m_root->HitTest(pt) : nullptr;
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* parent, const std::wstring& name) const
{
    if (!parent)
        parent = m_root;
    if (!parent)
        return nullptr;
    CControlUI* c = parent->FindControl([&](CControlUI* x) { return NameEquals(x->GetName(), name) ? x : nullptr; }, UIFIND_ALL);
    if (!c)
        DebugTraceF("ui: control not found: %s", ToUtf8(name).c_str());
    return c;
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* parent, const std::wstring& className, int index) const
{
    // Builds the full match list on every call. An index outside it gives nullptr.
    auto all = FindSubControlsByClass(parent, className);
    return index >= 0 && index < static_cast<int>(all.size()) ? all[static_cast<size_t>(index)] : nullptr;
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* parent, const std::wstring& className) const
{
    std::vector<CControlUI*> out;
    if (!parent)
        parent = m_root;
    if (!parent)
        return out;
    parent->FindControl([&](CControlUI* c) -> CControlUI* {
        if (NameEquals(c->GetClass(), className))
            out.push_back(c);
        return nullptr;
    }, UIFIND_ALL);
    return out;
}

void CPaintManagerUI::SendEvent(CControlUI* control, TEventUI event)
{
    if (!control)
        return;
    // The event is a copy, so the sender and timestamp set here stay with this delivery.
    event.pSender = control;
    if (event.dwTimestamp == 0)
        event.dwTimestamp = UiTickCount();
    control->DoEvent(event);
}

void CPaintManagerUI::SetFocus(CControlUI* control)
{
    if (control == m_focus)
        return;
    // A control that cannot take focus (hidden, disabled or not keyboard-enabled) turns the call
    // into removing the focus.
    if (control && (!control->IsVisible() || !control->IsEnabled() || !control->IsKeyboardEnabled()))
        control = nullptr;
    CControlUI* old = m_focus;
    m_focus = nullptr;
    if (old) {
        TEventUI e;
        e.Type = EUiEvent::KillFocus;
        e.lParam = reinterpret_cast<LPARAM>(control);
        SendEvent(old, e);
    }
    // If the KillFocus handler already focused another control, that choice stands and this
    // control gets no SetFocus. Each event's lParam carries the other control.
    if (control && m_focus == nullptr) {
        m_focus = control;
        TEventUI e;
        e.Type = EUiEvent::SetFocus;
        e.lParam = reinterpret_cast<LPARAM>(old);
        SendEvent(control, e);
    }
    UpdateInputMethodHost();
}

void CPaintManagerUI::UpdateInputMethodHost()
{
    UiRect caret;
    bool on = GetInputMethodState(caret);
    // The host is told only when the state flips.
    if (on != m_imeEnabled) {
        m_imeEnabled = on;
        if (m_host)
            m_host->SetInputMethodEnabled(on);
    }
}

bool CPaintManagerUI::GetInputMethodState(UiRect& caret) const
{
    return m_focus && m_focus->IsVisible() && m_focus->IsEnabled() && m_focus->GetInputMethodState(caret);
}

void CPaintManagerUI::OnInputMethod(const std::wstring& commit, const std::wstring& preedit)
{
    if (!m_focus || !m_focus->IsEnabled())
        return;
    TEventUI e;
    e.Type = EUiEvent::ImeComposition;
    // The strings are passed by pointer and are valid only during SendEvent.
    e.pText = &commit;
    e.pPreedit = &preedit;
    SendEvent(m_focus, e);
    if (m_host)
        m_host->UpdateInputMethod();
}

TCursorInfo CPaintManagerUI::GetCursorAt(UiPoint pt) const
{
    // The captured control wins over the one under the pointer. A disabled control gives no cursor
    // at all, not its parent's; otherwise the nearest cursor set on the control or an ancestor is
    // used.
    CControlUI* c = m_capture ? m_capture : FindControl(pt);
    if (c && !c->IsEnabled())
        return {};
    for (; c; c = c->GetParent())
        if (c->GetCursor().IsSet())
            return c->GetCursor();
    return {};
}

void CPaintManagerUI::UpdateCursor(UiPoint pt)
{
    TCursorInfo cursor = GetCursorAt(pt);
    if (cursor == m_cursor)
        return;
    m_cursor = cursor;
    if (m_host)
        m_host->SetCursor(cursor);
}

// The nearest control from c upwards that is enabled (a wheel over a disabled
// row still scrolls its list), or nullptr.
static CControlUI* EnabledSelfOrAncestor(CControlUI* c)
{
    while (c && !c->IsEnabled())
        c = c->GetParent();
    return c;
}

void CPaintManagerUI::SetCapture(CControlUI* control)
{
    m_capture = control;
    if (m_host)
        m_host->CaptureMouse(control != nullptr);
}

void CPaintManagerUI::ReleaseCapture()
{
    m_capture = nullptr;
    if (m_host)
        m_host->CaptureMouse(false);
}

void CPaintManagerUI::SetHot(CControlUI* control, UiPoint pt)
{
    if (control == m_hot)
        return;
    TEventUI e;
    e.ptMouse = pt;
    if (m_hot) {
        e.Type = EUiEvent::MouseLeave;
        CControlUI* old = m_hot;
        // m_hot is cleared before MouseLeave and set before MouseEnter, so each handler sees the
        // state that follows it.
        m_hot = nullptr;
        SendEvent(old, e);
    }
    m_hot = control;
    if (control) {
        e.Type = EUiEvent::MouseEnter;
        SendEvent(control, e);
    }
}

void CPaintManagerUI::OnMouseMove(UiPoint pt, uint32_t keyState)
{
    // Layout first, so the hit test uses current positions.
    DoLayout();
    m_lastMouse = pt;
    CControlUI* hit = FindControl(pt);
    TEventUI e;
    e.Type = EUiEvent::MouseMove;
    e.ptMouse = pt;
    e.wKeyState = keyState;
    // While a control holds the capture, every move goes to it alone and the hot control does not
    // change.
    if (m_capture) {
        SendEvent(m_capture, e);
        UpdateCursor(pt);
        return;
    }
    SetHot(hit, pt);
    // A MouseLeave or MouseEnter handler may have moved the hot control; the move goes only to a
    // hit that is still hot.
    if (hit && hit == m_hot)
        SendEvent(hit, e);
    UpdateCursor(pt);
}

void CPaintManagerUI::OnMouseLeaveWindow()
{
    // During a capture the hot control is kept, as the drag continues outside the window.
    if (m_capture)
        return;
    SetHot(nullptr, m_lastMouse);
    // The pointer is elsewhere: a control's own pointer (the pen over the
    // drawing grid) must not stay on it.
    if (m_cursor.IsSet()) {
        m_cursor = {};
        if (m_host)
            m_host->SetCursor(m_cursor);
    }
}

void CPaintManagerUI::SetPressWatcher(CControlUI* watcher)
{
    m_pressWatcher = watcher;
}

void CPaintManagerUI::OnButtonDown(UiPoint pt, uint32_t keyState)
{
    DoLayout();
    m_lastMouse = pt;
    CControlUI* hit = FindControl(pt);
    if (m_pressWatcher) {
        TEventUI w;
        w.Type = EUiEvent::WindowPress;
        w.ptMouse = pt;
        w.wKeyState = keyState;
        // The watcher learns what the press would hit before that control sees it.
        w.lParam = reinterpret_cast<intptr_t>(hit);
        SendEvent(m_pressWatcher, w);
        // The watcher may have folded something away: the press goes on to
        // what is under the pointer now.
        DoLayout();
        hit = FindControl(pt);
    }
    if (!hit) {
        // A press on no control only removes the focus.
        SetFocus(nullptr);
        return;
    }
    SetHot(hit, pt);
    if (hit != m_hot)
        return;
    if (!hit->IsEnabled())
        return;  // a disabled control (or one in a disabled container) takes no press and no focus
    SetFocus(hit);
    if (hit != m_hot)  // focus handling may have changed the tree
        return;
    // m_pressed and the capture route the matching ButtonUp here even when it is released
    // elsewhere. The left-button bit is added to the key state.
    m_pressed = hit;
    SetCapture(hit);
    TEventUI e;
    e.Type = EUiEvent::ButtonDown;
    e.ptMouse = pt;
    e.wKeyState = keyState | kKeyStateLButton;
    SendEvent(hit, e);
}

void CPaintManagerUI::OnButtonUp(UiPoint pt, uint32_t keyState)
{
    m_lastMouse = pt;
    // Capture and press are cleared before the event, so the up handler sees neither. No layout
    // runs here.
    CControlUI* target = m_capture ? m_capture : m_pressed;
    ReleaseCapture();
    m_pressed = nullptr;
    if (!target)
        return;
    TEventUI e;
    e.Type = EUiEvent::ButtonUp;
    e.ptMouse = pt;
    e.wKeyState = keyState;
    SendEvent(target, e);
    // The hot control may have changed while the button was held.
    if (m_root) {
        SetHot(FindControl(pt), pt);
        UpdateCursor(pt);
    }
}

void CPaintManagerUI::OnDblClick(UiPoint pt, uint32_t keyState)
{
    DoLayout();
    m_lastMouse = pt;
    CControlUI* hit = FindControl(pt);
    // Double clicks go only to an enabled control under the pointer; unlike a left press, no
    // capture or hot change happens.
    if (!hit || !hit->IsEnabled())
        return;
    TEventUI e;
    e.Type = EUiEvent::DblClick;
    e.ptMouse = pt;
    e.wKeyState = keyState;
    SendEvent(hit, e);
}

void CPaintManagerUI::OnRButtonDown(UiPoint pt, uint32_t keyState)
{
    DoLayout();
    m_lastMouse = pt;
    CControlUI* hit = FindControl(pt);
    if (!hit || !hit->IsEnabled())
        return;
    // A right press moves the focus but takes no capture.
    SetFocus(hit);
    TEventUI e;
    e.Type = EUiEvent::RButtonDown;
    e.ptMouse = pt;
    e.wKeyState = keyState;
    SendEvent(hit, e);
}

void CPaintManagerUI::OnRButtonUp(UiPoint pt, uint32_t keyState)
{
    m_lastMouse = pt;
    CControlUI* hit = FindControl(pt);
    if (!hit || !hit->IsEnabled())
        return;
    TEventUI e;
    e.Type = EUiEvent::RButtonUp;
    e.ptMouse = pt;
    e.wKeyState = keyState;
    SendEvent(hit, e);
    // The same control then gets ContextMenu with the same point and keys.
    e.Type = EUiEvent::ContextMenu;
    SendEvent(hit, e);
}

void CPaintManagerUI::OnWheel(UiPoint pt, int delta, uint32_t keyState)
{
    DoLayout();
    m_lastMouse = pt;
    CControlUI* hit = EnabledSelfOrAncestor(FindControl(pt));
    if (!hit)
        return;
    TEventUI e;
    e.Type = EUiEvent::ScrollWheel;
    e.ptMouse = pt;
    e.wheelDelta = delta;
    e.wKeyState = keyState;
    SendEvent(hit, e);
}

void CPaintManagerUI::OnKeyDown(uint32_t vk, uint32_t keyState)
{
    // Escape closes a drop-down or a menu, whatever has the focus in it.
    if (vk == kVkEscape && m_window && (m_window->GetExStyle() & UI_WNDSTYLE_EX_DROPDOWN)) {
        m_window->Close(0);
        return;
    }
    TEventUI e;
    e.Type = EUiEvent::KeyDown;
    // chKey holds the virtual key code, truncated to wchar_t. Keys reach only an enabled focus
    // control and are dropped otherwise.
    e.chKey = static_cast<wchar_t>(vk);
    e.wKeyState = keyState;
    e.ptMouse = m_lastMouse;
    if (m_focus && m_focus->IsEnabled())
        SendEvent(m_focus, e);
}

void CPaintManagerUI::OnKeyUp(uint32_t vk, uint32_t keyState)
{
    TEventUI e;
    e.Type = EUiEvent::KeyUp;
    e.chKey = static_cast<wchar_t>(vk);
    e.wKeyState = keyState;
    if (m_focus && m_focus->IsEnabled())
        SendEvent(m_focus, e);
}

void CPaintManagerUI::OnChar(wchar_t ch, uint32_t keyState)
{
    TEventUI e;
    e.Type = EUiEvent::Char;
    e.chKey = ch;
    e.wKeyState = keyState;
    if (m_focus && m_focus->IsEnabled())
        SendEvent(m_focus, e);
}

std::wstring CPaintManagerUI::GetToolTipAt(UiPoint pt) const
{
    // A control without a tooltip shows its nearest ancestor's.
    for (CControlUI* c = FindControl(pt); c; c = c->GetParent()) {
        std::wstring tip = c->GetToolTip();
        if (!tip.empty())
            return tip;
    }
    return {};
}

bool CPaintManagerUI::SetTimer(CControlUI* control, uint32_t id, uint32_t elapseMs)
{
    // Without a control or a host nothing is recorded and false is returned.
    if (!control || !m_host)
        return false;
    for (auto& t : m_timers) {
        // The pair (control, id) is the key: setting it again restarts the same host timer with
        // the new interval.
        if (t.control == control && t.id == id) {
            m_host->StopTimer(t.hostId);
            m_host->StartTimer(t.hostId, elapseMs);
            return true;
        }
    }
    uint32_t hostId = m_nextHostTimer++;
    // When the counter wraps to 0 it restarts from 0x10000 rather than 0.
    if (m_nextHostTimer == 0)
        m_nextHostTimer = 0x10000;
    m_timers.push_back({control, id, hostId});
    m_host->StartTimer(hostId, elapseMs);
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* control, uint32_t id)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->control == control && it->id == id) {
            if (m_host)
                m_host->StopTimer(it->hostId);
            m_timers.erase(it);
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimers(CControlUI* control)
{
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->control == control) {
            if (m_host)
                m_host->StopTimer(it->hostId);
            it = m_timers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::OnHostTimer(uint32_t hostTimerId)
{
    // A tick for a host id no longer listed, such as one arriving after KillTimer, is ignored.
    // wParam carries the control's own timer id.
    for (const auto& t : m_timers) {
        if (t.hostId == hostTimerId) {
            TEventUI e;
            e.Type = EUiEvent::Timer;
            e.wParam = t.id;
            e.ptMouse = m_lastMouse;
            SendEvent(t.control, e);
            return;
        }
    }
}

void CPaintManagerUI::SetClientSize(UiSize size)
{
    if (size == m_clientSize)
        return;
    m_clientSize = size;
    NeedUpdate();
}

void CPaintManagerUI::NeedUpdateOf(CControlUI* control)
{
    if (!control)
        return;
    // The root always gets a full layout. Other containers are queued once each.
    if (control == m_root) {
        NeedUpdate();
        return;
    }
    if (std::find(m_layoutQueue.begin(), m_layoutQueue.end(), control) == m_layoutQueue.end())
        m_layoutQueue.push_back(control);
    m_updateNeeded = true;
    // The control repaints itself once laid out; a repaint is asked for now
    // so that the layout happens before the next frame.
    Invalidate(control->GetPos());
}

static int Depth(const CControlUI* c)
{
    // The root has depth 1.
    int d = 0;
    for (; c; c = c->GetParent())
        ++d;
    return d;
}

void CPaintManagerUI::DoLayout()
{
    if (!m_root || !m_updateNeeded)
        return;
    m_updateNeeded = false;
    m_layoutCounter = 0;
    UiRect rc{0, 0, m_clientSize.cx, m_clientSize.cy};
    // A full layout places the root over the client area and drops the queue, since every queued
    // container is placed within it. The root is not placed while the client size is still empty.
    if (m_fullLayout || m_root->IsUpdateNeeded()) {
        m_fullLayout = false;
        m_layoutQueue.clear();
        if (!rc.IsEmpty())
            m_root->SetPos(rc, false);
    } else {
        // Only the containers that asked: outer ones first, since their
        // layout places the inner ones too.
        auto queue = std::move(m_layoutQueue);
        m_layoutQueue.clear();
        std::vector<std::pair<int, CControlUI*>> order;
        order.reserve(queue.size());
        for (auto* c : queue)
            order.emplace_back(Depth(c), c);
        // Shallow containers are laid out first, and equal depths keep queue order: with C at
        // depth 4 queued before A at depth 2, A runs first, and C is skipped below if it no longer
        // needs an update.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& [depth, c] : order) {
            if (!c->IsUpdateNeeded() || !c->IsVisible())
                continue;
            c->SetPos(c->GetPos(), false);
            c->Invalidate();
        }
    }
    m_lastLayoutCount = m_layoutCounter;
    // "windowsize" is sent once, after the first layout with a non-empty client size.
    if (m_firstLayout && !rc.IsEmpty()) {
        m_firstLayout = false;
        SendNotify(m_root, L"windowsize");
    }
}

void CPaintManagerUI::Invalidate()
{
    Invalidate({0, 0, m_clientSize.cx, m_clientSize.cy});
}

void CPaintManagerUI::Invalidate(const UiRect& rc)
{
    // An empty rect is never passed to the host.
    if (m_host && !rc.IsEmpty())
        m_host->InvalidateRect(rc);
}

void CPaintManagerUI::Paint(IRenderContext& ctx, const UiRect& rcPaint)
{
    DoLayout();
    if (!m_root)
        return;
    m_root->DoPaint(ctx, rcPaint);
}

void CPaintManagerUI::SetDPI(int dpi)
{
    // The DPI is clamped to 48..192, so 240 becomes 192. A change forces a full layout.
    dpi = std::clamp(dpi, 48, 192);
    if (dpi == m_dpi)
        return;
    m_dpi = dpi;
    NeedUpdate();
}

void CPaintManagerUI::AddFont(int id, const TFontInfo& font, bool isDefault, bool shared)
{
    // Shared fonts are stored in CResourceManager; local ones are kept by id in this manager.
    if (shared) {
        CResourceManager::Instance().AddSharedFont(id, font, isDefault);
    } else {
        m_fonts[id] = font;
        if (isDefault) {
            m_defaultFont = font;
            m_hasDefaultFont = true;
        }
    }
    Invalidate();
}

static TFontInfo ScaleFont(const CPaintManagerUI& pm, TFontInfo f)
{
    // Sizes are scaled to the DPI, with at least 1.
    f.size = std::max(1, pm.ScaleInt(f.size));
    return f;
}

TFontInfo CPaintManagerUI::GetDefaultFont() const
{
    // The lookup order is the window's own default, then the shared default, then a size of 13.
    if (m_hasDefaultFont)
        return ScaleFont(*this, m_defaultFont);
    if (auto* f = CResourceManager::Instance().GetSharedDefaultFont())
        return ScaleFont(*this, *f);
    TFontInfo f;
    f.size = 13;
    return ScaleFont(*this, f);
}

TFontInfo CPaintManagerUI::GetFont(int id) const
{
    // A negative id goes straight to the default. Otherwise the window's own fonts come first,
    // then the shared fonts, then the default.
    if (id >= 0) {
        if (auto it = m_fonts.find(id); it != m_fonts.end())
            return ScaleFont(*this, it->second);
        if (auto* f = CResourceManager::Instance().GetSharedFont(id))
            return ScaleFont(*this, *f);
    }
    return GetDefaultFont();
}

void CPaintManagerUI::RemoveAllFonts()
{
    m_fonts.clear();
    m_hasDefaultFont = false;
    Invalidate();
}

UiSize CPaintManagerUI::MeasureText(const std::wstring& text, const TFontInfo& font) const
{
    if (IUiPlatform* platform = GetUiPlatform()) {
        UiSize sz = platform->MeasureText(text, font);
        // A negative width from the platform means it could not measure, and the estimate below is
        // used.
        if (sz.cx >= 0)
            return sz;
    }
    // No host: wide (CJK) characters take the font size, others 60 % of it.
    long long w = 0;
    for (wchar_t ch : text)
        w += ch >= 0x2E80 ? font.size * 10 : font.size * 6;
    // Widths are summed in tenths of the font size: size 13 with "ab" and one wide character gives
    // 78+78+130 = 286, so width 28 and height 13+3 = 16. The long long sum keeps long texts from
    // overflowing before SaturatePos.
    return {SaturatePos(w / 10), font.size + font.size / 4};
}

void CPaintManagerUI::AddStyle(const std::wstring& name, const std::wstring& attributes)
{
    m_styles[ToLowerName(name)] = attributes;
}

const std::wstring* CPaintManagerUI::FindStyle(const std::wstring& name) const
{
    // The window's own style wins over a shared one of the same name.
    auto it = m_styles.find(ToLowerName(name));
    if (it != m_styles.end())
        return &it->second;
    return CResourceManager::Instance().GetSharedStyle(name);
}

void CPaintManagerUI::AddDefaultAttributeList(const std::wstring& className, const std::wstring& list)
{
    m_defaultAttributes[ToLowerName(className)] = list;
}

std::wstring CPaintManagerUI::GetDefaultAttributeList(const std::wstring& className) const
{
    auto it = m_defaultAttributes.find(ToLowerName(className));
    // An unknown class gives an empty list.
    return it == m_defaultAttributes.end() ? std::wstring() : it->second;
}

void CPaintManagerUI::SetWindowAttribute(const std::wstring& name, const std::wstring& value)
{
    m_windowAttributes[ToLowerName(name)] = value;
    // "size" is also parsed into m_initSize, which CMenuWnd::Init reads through GetInitSize.
    if (NameEquals(name, L"size"))
        m_initSize = ParseSize(value);
}

std::wstring CPaintManagerUI::GetWindowAttribute(const std::wstring& name) const
{
    auto it = m_windowAttributes.find(ToLowerName(name));
    return it == m_windowAttributes.end() ? std::wstring() : it->second;
}

bool CPaintManagerUI::IsCaptionPoint(UiPoint pt) const
{
    std::wstring caption = GetWindowAttribute(L"caption");
    if (caption.empty())
        return false;
    UiRect c = ParseRect(caption);
    // Left, top and bottom are scaled offsets from the top-left; right is an inset from the
    // client's right edge. "0,0,0,30" on a client 800 wide gives {0,0,800,30}.
    UiRect band{ScaleInt(c.left), ScaleInt(c.top), m_clientSize.cx - ScaleInt(c.right), ScaleInt(c.bottom)};
    if (!band.Contains(pt))
        return false;
    // A point on an interactive control, or inside one, is not caption, so it keeps receiving
    // clicks.
    for (CControlUI* hit = FindControl(pt); hit; hit = hit->GetParent())
        for (const wchar_t* active : {L"Button", L"Edit", L"Combo", L"Slider", L"List", L"ListItem", L"ColorPalette", L"ScrollBar", L"Canvas"})
            if (hit->GetInterface(active))
                return false;
    return true;
}

std::shared_ptr<const TImageData> CPaintManagerUI::GetImage(const std::wstring& file, UiColor mask) const
{
    if (file.empty())
        return nullptr;
    auto& rm = CResourceManager::Instance();
    // The path is resolved through the resource manager and looked up together with the mask.
    return rm.Images().Get(rm.ResolvePath(file), mask);
}

void CPaintManagerUI::ReloadText()
{
    if (m_root)
        m_root->ReloadText();
    // The whole window is repainted, as new texts can change any control's content.
    Invalidate();
}
