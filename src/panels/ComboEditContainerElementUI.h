/*
 * Declares the combo-edit row, which is also an INotifyUI so the paint manager can report
 * notifications to it. Its sub-controls and changed flag are filled in by DoInit and Notify.
 */
#pragma once
// A list row whose content is built from "ComboEditElementItem.xml": two
// texts and a delay edit. It notes when its content changed.
#include "panels/CloudShareListItemUI.h"
#include "ui/UiInterfaces.h"

class CComboEditContainerElementUI : public CCloudShareListItemUI, public INotifyUI {
public:
    static constexpr const wchar_t* kLayout = L"XML\\CustomControlXML\\ComboEditElementItem.xml";

    ~CComboEditContainerElementUI() override;
    std::wstring GetClass() const override { return L"ComboEditContainerElement"; }
    void* GetInterface(std::wstring_view name) override;

    // Set by Notify and never cleared there; callers reset it with SetChanged after reading.
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool on) { m_changed = on; }
    CControlUI* Text1() const { return m_text1; }
    CControlUI* Text2() const { return m_text2; }
    CControlUI* DelayEdit() const { return m_delayEdit; }

    void DoInit() override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void DoEvent(TEventUI& event) override;
    void Notify(TNotifyUI& msg) override;

private:
    // These stay null until DoInit has run with a paint manager, or when the layout lacks a name.
    CControlUI* m_text1 = nullptr;
    CControlUI* m_text2 = nullptr;
    CControlUI* m_delayEdit = nullptr;
    bool m_changed = false;
    // True once the row is registered as a notifier, so the destructor knows to remove it.
    bool m_listening = false;
};
