/*
 * Builds the headset sound panel from its layout file the first time it gets a paint manager.
 * Every accessor then finds its named child control, caches the pointer in a member slot and
 * forwards to it. Lookups need the manager, so before SetManager each operation does nothing or
 * returns its empty value. Each level slider echoes its value into a matching label whenever the
 * level is set or read. The dB labels take the driver's text with the unit added.
 */
#include "panels/Voice7420ControlUI.h"

#include "platform/DebugTrace.h"
#include "ui/Combo.h"
#include "ui/DialogBuilder.h"
#include "ui/Edit.h"
#include "ui/ListLabelElement.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"

namespace {

constexpr const wchar_t* kVoice7420Layout = L"XML\\CustomControlXML\\Voice7420Control.xml";

}  // namespace

void* CVoice7420ControlUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Voice7420Control"))
        return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CVoice7420ControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    // The base call comes first so the panel is attached before its content is added. m_built is
    // set before the build, so the layout is loaded at most once, even when loading fails and
    // SetManager is called again.
    CHorizontalLayoutUI::SetManager(manager, parent, init);
    if (manager && !m_built) {
        m_built = true;
        CDialogBuilder builder;
        if (CControlUI* root = builder.Create(kVoice7420Layout))
            Add(root);
        else
            DebugTrace("headset sound panel: layout missing");
    }
}

CControlUI* CVoice7420ControlUI::Child(const std::wstring& name)
{
    // Searches only beneath this panel, so a control with the same name in another panel of the
    // window is never matched.
    return m_pManager ? m_pManager->FindSubControlByName(this, name) : nullptr;
}

COptionUI* CVoice7420ControlUI::EqOption(int n)
{
    // Options are numbered from 1, so slot 0 of m_eqOptions stays unused and the array has
    // kEqOptions + 1 entries. For example, n = 13 uses slot 13, the last.
    if (n < 1 || n > kEqOptions)
        return nullptr;
    COptionUI*& slot = m_eqOptions[static_cast<size_t>(n)];
    // A failed lookup leaves the slot null, so the next call searches again; only a control that
    // was found is kept.
    if (!slot)
        if (CControlUI* c = Child(L"7420_eq_option_" + std::to_wstring(n)))
            slot = static_cast<COptionUI*>(c->GetInterface(L"Option"));
    return slot;
}

CProgressUI* CVoice7420ControlUI::BandSlider(int b)
{
    if (b < 0 || b >= kBands)
        return nullptr;
    CProgressUI*& slot = m_bands[static_cast<size_t>(b)];
    if (!slot)
        if (CControlUI* c = Child(L"7420_eq_hz_slider_" + std::to_wstring(b)))
            slot = static_cast<CProgressUI*>(c->GetInterface(L"Progress"));
    return slot;
}

COptionUI* CVoice7420ControlUI::OptionNamed(COptionUI*& slot, const wchar_t* name)
{
    if (!slot)
        if (CControlUI* c = Child(name))
            slot = static_cast<COptionUI*>(c->GetInterface(L"Option"));
    return slot;
}

CProgressUI* CVoice7420ControlUI::SliderNamed(CProgressUI*& slot, const wchar_t* name)
{
    if (!slot)
        if (CControlUI* c = Child(name))
            slot = static_cast<CProgressUI*>(c->GetInterface(L"Progress"));
    return slot;
}

CComboUI* CVoice7420ControlUI::Combo()
{
    if (!m_combo)
        if (CControlUI* c = Child(L"custom_eq_name_combo"))
            m_combo = static_cast<CComboUI*>(c->GetInterface(L"Combo"));
    return m_combo;
}

CEditUI* CVoice7420ControlUI::NameEdit()
{
    if (!m_nameEdit)
        if (CControlUI* c = Child(L"custom_eq_name_edit"))
            m_nameEdit = static_cast<CEditUI*>(c->GetInterface(L"Edit"));
    return m_nameEdit;
}

void CVoice7420ControlUI::SelectEqOption(int n)
{
    // Every option is cleared first, so at most one stays selected. The false second argument
    // keeps these changes from sending notifications.
    for (int i = 1; i <= kEqOptions; ++i)
        if (COptionUI* o = EqOption(i))
            o->Selected(false, false);
    // For example, n = 14 clears all and records 0. n = 0 goes on below, finds no option 0 and so
    // records 0 with nothing selected.
    if (n > kEqOptions) {
        m_eqOption = 0;
        return;
    }
    m_eqOption = n;
    if (COptionUI* o = EqOption(n))
        o->Selected(true, false);
}

void CVoice7420ControlUI::SetCustomEqEnabled(bool on)
{
    // The layout is looked up and cached the same way as the other controls, so a missing one is
    // searched for again on each call.
    if (!m_customLayout)
        m_customLayout = Child(L"custom_eq_option_layout");
    if (m_customLayout)
        m_customLayout->SetEnabled(on);
}

bool CVoice7420ControlUI::IsCustomEqEnabled()
{
    if (!m_customLayout)
        m_customLayout = Child(L"custom_eq_option_layout");
    // A layout that cannot be found reads as disabled.
    return m_customLayout && m_customLayout->IsEnabled();
}

void CVoice7420ControlUI::SetBandSlider(int b, int gain)
{
    if (CProgressUI* s = BandSlider(b))
        s->SetValue(gain);
}

int CVoice7420ControlUI::GetBandSlider(int b)
{
    CProgressUI* s = BandSlider(b);
    // Returns -1 when the slider is missing, so a caller can tell that apart from a real gain.
    return s ? s->GetValue() : -1;
}

bool CVoice7420ControlUI::HasBandSlider(int b)
{
    return BandSlider(b) != nullptr;
}

void CVoice7420ControlUI::SetMicInChecked(bool on)
{
    if (COptionUI* o = OptionNamed(m_micOption, L"7420_MicIn_option"))
        o->Selected(on, false);
}

bool CVoice7420ControlUI::IsMicInChecked()
{
    COptionUI* o = OptionNamed(m_micOption, L"7420_MicIn_option");
    return o && o->IsSelected();
}

void CVoice7420ControlUI::SetMonitorChecked(bool on)
{
    if (COptionUI* o = OptionNamed(m_monitorOption, L"7420_MicMoniter_option"))
        o->Selected(on, false);
}

bool CVoice7420ControlUI::IsMonitorChecked()
{
    COptionUI* o = OptionNamed(m_monitorOption, L"7420_MicMoniter_option");
    return o && o->IsSelected();
}

void CVoice7420ControlUI::ShowLevel(const wchar_t* label, int v)
{
    if (CControlUI* c = Child(label))
        c->SetText(std::to_wstring(v));
}

void CVoice7420ControlUI::SetMicInLevel(int v)
{
    if (CProgressUI* s = SliderNamed(m_micSlider, L"7420_MicIn_slider")) {
        s->SetValue(v);
        // The label shows the slider's value after the set, not v, so it matches what the slider
        // holds even if that differs from v.
        ShowLevel(L"7420_MicIn_value", s->GetValue());
    }
}

int CVoice7420ControlUI::GetMicInLevel()
{
    CProgressUI* s = SliderNamed(m_micSlider, L"7420_MicIn_slider");
    if (!s)
        return -1;
    // Reading the level also refreshes its label, so the label catches up with the slider whenever
    // the device reads the level.
    ShowLevel(L"7420_MicIn_value", s->GetValue());
    return s->GetValue();
}

void CVoice7420ControlUI::SetMonitorLevel(int v)
{
    if (CProgressUI* s = SliderNamed(m_monitorSlider, L"7420_MicMoniter_slider")) {
        s->SetValue(v);
        ShowLevel(L"7420_MicMoniter_value", s->GetValue());
    }
}

int CVoice7420ControlUI::GetMonitorLevel()
{
    CProgressUI* s = SliderNamed(m_monitorSlider, L"7420_MicMoniter_slider");
    if (!s)
        return -1;
    ShowLevel(L"7420_MicMoniter_value", s->GetValue());
    return s->GetValue();
}

void CVoice7420ControlUI::SetMicLevelText(const std::wstring& dB)
{
    if (CControlUI* c = Child(L"7420_MicIn_db"))
        c->SetText(dB.empty() ? std::wstring() : dB + L" dB");
}

void CVoice7420ControlUI::SetMonitorLevelText(const std::wstring& dB)
{
    if (CControlUI* c = Child(L"7420_MicMoniter_db"))
        c->SetText(dB.empty() ? std::wstring() : dB + L" dB");
}

void CVoice7420ControlUI::AddCustomEqName(const std::wstring& name)
{
    CComboUI* combo = Combo();
    if (!combo)
        return;
    // Text and user data both carry the name, and every item gets the fixed kItemHeight row
    // height.
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(kItemHeight);
    item->SetText(name);
    item->SetUserData(name);
    combo->Add(item);
}

void CVoice7420ControlUI::RemoveCustomEqName(int i)
{
    CComboUI* combo = Combo();
    // An index outside 0..count-1 is ignored, as is a missing combo.
    if (combo && i >= 0 && i < combo->GetCount())
        combo->RemoveAt(i);
}

void CVoice7420ControlUI::ClearCustomEqNames()
{
    if (CComboUI* combo = Combo())
        combo->RemoveAll();
}

int CVoice7420ControlUI::GetCustomEqCount()
{
    CComboUI* combo = Combo();
    return combo ? combo->GetCount() : 0;
}

int CVoice7420ControlUI::GetCustomEqSelection()
{
    CComboUI* combo = Combo();
    return combo ? combo->GetCurSel() : -1;
}

std::wstring CVoice7420ControlUI::GetCustomEqName(int i)
{
    CComboUI* combo = Combo();
    if (!combo || i < 0 || i >= combo->GetCount())
        return {};
    // Returns the item's displayed text, not its user data.
    return combo->GetItemAt(i)->GetText();
}

void CVoice7420ControlUI::SelectCustomEq(int i)
{
    if (CComboUI* combo = Combo())
        combo->SelectItem(i < combo->GetCount() ? i : -1, false);
    SetNewEqName(L"");
}

std::wstring CVoice7420ControlUI::GetNewEqName()
{
    CEditUI* edit = NameEdit();
    return edit ? edit->GetText() : std::wstring();
}

void CVoice7420ControlUI::SetNewEqName(const std::wstring& text)
{
    if (CEditUI* edit = NameEdit())
        edit->SetText(text);
}
