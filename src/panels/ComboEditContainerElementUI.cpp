/*
 * A list row that replaces its children with a layout built from kLayout and finds its two texts
 * and delay edit inside it. It registers with the paint manager as a notifier so that it can set
 * its changed flag, and removes itself again when destroyed. Its event handling selects, activates
 * and notifies for its own clicks and keys and passes other events up to the owning list.
 */
#include "panels/ComboEditContainerElementUI.h"

#include "ui/DialogBuilder.h"
#include "ui/PaintManager.h"
#include "ui/WindowWnd.h"

CComboEditContainerElementUI::~CComboEditContainerElementUI()
{
    // Removal happens only if DoInit registered, and needs the manager still set.
    if (m_listening && m_pManager)
        m_pManager->RemoveNotifier(this);
}

void* CComboEditContainerElementUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"ComboEditContainerElement"))
        return this;
    return CCloudShareListItemUI::GetInterface(name);
}

void CComboEditContainerElementUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // These state images are ignored, so the row draws none of them.
    if (NameEquals(name, L"normalimage") || NameEquals(name, L"hotimage") || NameEquals(name, L"selectedimage"))
        return;
    CCloudShareListItemUI::SetAttribute(name, value);
}

void CComboEditContainerElementUI::DoInit()
{
    CCloudShareListItemUI::DoInit();
    CDialogBuilder builder;
    IDialogBuilderCallback* callback = nullptr;
    // The window supplies the builder callback only when it implements IDialogBuilderCallback;
    // otherwise the layout is built without one.
    if (m_pManager && m_pManager->GetWindow())
        callback = dynamic_cast<IDialogBuilderCallback*>(m_pManager->GetWindow());
    CControlUI* content = builder.Create(kLayout, callback);
    // Any children are replaced by the built layout; if building fails the row is left empty.
    RemoveAll();
    if (content)
        Add(content);
    if (m_pManager) {
        m_text1 = m_pManager->FindSubControlByName(this, L"text1");
        m_text2 = m_pManager->FindSubControlByName(this, L"text2");
        m_delayEdit = m_pManager->FindSubControlByName(this, L"delay_edit");
        // DoInit can run more than once, and the flag keeps the row registered only once.
        if (!m_listening) {
            m_pManager->AddNotifier(this);
            m_listening = true;
        }
    }
}

void CComboEditContainerElementUI::Notify(TNotifyUI& msg)
{
    // Any "selectchanged" the manager sends counts, from any control; "return" counts only from
    // this row's delay edit.
    if (msg.sType == L"selectchanged" || (msg.sType == L"return" && msg.pSender && msg.pSender == m_delayEdit))
        m_changed = true;
}

void CComboEditContainerElementUI::DoEvent(TEventUI& event)
{
    const bool mouse = event.Type == EUiEvent::MouseMove || event.Type == EUiEvent::ButtonDown ||
                       event.Type == EUiEvent::ButtonUp || event.Type == EUiEvent::DblClick ||
                       event.Type == EUiEvent::MouseEnter || event.Type == EUiEvent::MouseLeave ||
                       event.Type == EUiEvent::ScrollWheel || event.Type == EUiEvent::RButtonDown ||
                       event.Type == EUiEvent::RButtonUp;
    // With mouse input off, mouse events go to the owning list when it is a control, else to the
    // container handler.
    if (!IsMouseEnabled() && mouse) {
        if (auto* list = m_owner ? dynamic_cast<CControlUI*>(m_owner) : nullptr)
            list->DoEvent(event);
        else
            CContainerUI::DoEvent(event);
        return;
    }
    if (IsEnabled()) {
        switch (event.Type) {
        case EUiEvent::KeyDown:
            if (event.chKey == kVkReturn) {
                Activate();
                Invalidate();
                if (m_pManager)
                    m_pManager->SendNotify(this, L"return");
                return;
            }
            break;
        case EUiEvent::ButtonDown:
            // Holding Ctrl while pressing is passed on to the owner's selection.
            if (m_owner)
                m_owner->SelectItem(m_index, true, event.wKeyState & kKeyStateCtrl);
            return;
        case EUiEvent::ButtonUp:
            if (m_pManager)
                m_pManager->SendNotify(this, L"itemclick");
            return;
        case EUiEvent::DblClick:
            Activate();
            Invalidate();
            return;
        case EUiEvent::MouseEnter:
        case EUiEvent::MouseLeave:
        case EUiEvent::ContextMenu:
            HandleHotAndMenu(event);
            return;
        case EUiEvent::Timer:
            if (m_pManager)
                m_pManager->SendNotify(this, L"timer", event.wParam, event.lParam);
            return;
        case EUiEvent::MouseMove:
            return;
        default:
            break;
        }
    }
    // Events not handled above go to the owning list when it is a control, else to the base
    // control.
    if (auto* list = m_owner ? dynamic_cast<CControlUI*>(m_owner) : nullptr)
        list->DoEvent(event);
    else
        CControlUI::DoEvent(event);
}
