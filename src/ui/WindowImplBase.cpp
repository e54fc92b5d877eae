/*
 * A ready-made toolkit window. On WM_CREATE it builds the control tree from the skin layout into
 * its paint manager, then registers itself as that manager's notifier and message filter.
 * HandleMessage routes each message through the window's own hooks, then every registered filter,
 * then HandleCustomMessage, and finally CWindowWnd's default handling. A subclass can stop a
 * message at any stage by setting handled.
 */
#include "ui/WindowImplBase.h"

#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "ui/DialogBuilder.h"
#include "ui/ResourceManager.h"

WindowImplBase::WindowImplBase() = default;

WindowImplBase::~WindowImplBase()
{
    // The paint manager is a member and outlives this body, so it must stop calling this object
    // before the bases and members go away.
    m_pm.RemoveNotifier(this);
    m_pm.RemoveMessageFilter(this);
}

void WindowImplBase::Notify(TNotifyUI& msg)
{
    if (msg.sType != L"click" || !msg.pSender)
        return;
    const std::wstring& name = msg.pSender->GetName();
    // Close posts WM_CLOSE, so the window is destroyed after this notification returns. The size
    // commands run at once through SendMessage.
    if (NameEquals(name, L"closebtn"))
        Close(0);
    else if (NameEquals(name, L"minbtn"))
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    else if (NameEquals(name, L"maxbtn"))
        SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    else if (NameEquals(name, L"restorebtn"))
        SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
}

void WindowImplBase::SetTitleKey(const std::wstring& key)
{
    m_titleFromKey = true;
    m_titleKey = key;
    ApplyTitle();
}

void WindowImplBase::ApplyTitle()
{
    std::wstring title = kProductName;
    if (!m_titleKey.empty())
        title += L" - " + CResourceManager::Instance().GetText(m_titleKey);
    SetWindowTitle(title);
}

void WindowImplBase::ShowMaximiseButtons(bool maximised)
{
    CControlUI* maxBtn = FindControl(L"maxbtn");
    CControlUI* restoreBtn = FindControl(L"restorebtn");
    // Not maximised with no visible restore button means the layout's own choice is still showing,
    // so it is left alone.
    if (!maximised && !(restoreBtn && restoreBtn->IsVisible()))
        return;
    if (maxBtn)
        maxBtn->SetVisible(!maximised);
    if (restoreBtn)
        restoreBtn->SetVisible(maximised);
}

CControlUI* WindowImplBase::CreateControl(const std::wstring& className)
{
    (void)className;
    // By default no custom classes are created.
    return nullptr;
}

LRESULT WindowImplBase::MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    (void)msg;
    (void)wParam;
    (void)lParam;
    // The defaults report unhandled, so the message moves on to the next stage.
    handled = false;
    return 0;
}

LRESULT WindowImplBase::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    (void)msg;
    (void)wParam;
    (void)lParam;
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnCreate()
{
    // The manager is initialised before the builder gets it. The notifier and filter are added
    // only once a root is attached.
    m_pm.Init(this, this);
    CDialogBuilder builder;
    CControlUI* root = builder.Create(GetSkinFile(), this, &m_pm);
    if (!root) {
        // A broken layout still gives a usable (empty) window.
        DebugTraceF("ui: window %s has no layout", ToUtf8(GetWindowClassName()).c_str());
        root = new CControlUI;
    }
    m_pm.AttachDialog(root);
    m_pm.AddNotifier(this);
    m_pm.AddMessageFilter(this);
    InitWindow();
    m_pm.SendNotify(m_pm.GetRoot(), L"windowinit", 0, 0, true);
    return 0;
}

LRESULT WindowImplBase::OnClose(WPARAM code, bool& handled)
{
    (void)code;
    handled = false;
    return 0;
}

LRESULT WindowImplBase::OnDestroy(bool& handled)
{
    handled = false;
    return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    bool handled = false;
    switch (msg) {
    case WM_CREATE:
        // Returns at once, so neither the filters nor the base class see WM_CREATE.
        return OnCreate();
    case WM_CLOSE: {
        LRESULT r = OnClose(wParam, handled);
        // A subclass that handles WM_CLOSE keeps the window open, because the base class would
        // destroy it.
        if (handled)
            return r;
        break;
    }
    case WM_DESTROY: {
        OnDestroy(handled);
        break;
    }
    case kMsgLanguageChanged:
        if (m_titleFromKey)
            ApplyTitle();
        break;
    default:
        break;
    }
    // The filter list is copied, so a filter may add or remove filters while handling. This window
    // is a filter too, so its MessageHandler runs here.
    for (auto* filter : std::vector<IMessageFilterUI*>(m_pm.MessageFilters())) {
        bool h = false;
        LRESULT r = filter->MessageHandler(msg, wParam, lParam, h);
        if (h)
            return r;
    }
    LRESULT r = HandleCustomMessage(msg, wParam, lParam, handled);
    if (handled)
        return r;
    return CWindowWnd::HandleMessage(msg, wParam, lParam);
}
