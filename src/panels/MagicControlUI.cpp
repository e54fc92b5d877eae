/*
 * Builds the voice changer panel's children from its layout file once a paint manager is attached,
 * then drives the switch and the four voice options found by name beneath it. Child controls are
 * looked up on first use and cached; a failed lookup leaves the cache empty, so a later call tries
 * again. SelectVoice clears every voice before selecting one and remembers the choice in m_voice,
 * which GetVoice returns.
 */
#include "panels/MagicControlUI.h"

#include "platform/DebugTrace.h"
#include "ui/DialogBuilder.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"

namespace {

constexpr const wchar_t* kMagicLayout = L"XML\\CustomControlXML\\MagicControl.xml";

}  // namespace

void* CMagicControlUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"MagicControl"))
        return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CMagicControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    CHorizontalLayoutUI::SetManager(manager, parent, init);
    // m_built is set before the build, so the layout is loaded at most once, even when the file is
    // missing or the manager is attached again.
    if (manager && !m_built) {
        m_built = true;
        CDialogBuilder builder;
        if (CControlUI* root = builder.Create(kMagicLayout))
            Add(root);
        else
            DebugTrace("voice changer panel: layout missing");
    }
}

CControlUI* CMagicControlUI::Child(const std::wstring& name)
{
    // Before a manager is attached no child can be found, and every lookup returns null.
    return m_pManager ? m_pManager->FindSubControlByName(this, name) : nullptr;
}

COptionUI* CMagicControlUI::Voice(int k)
{
    if (k < 1 || k > kVoices)
        return nullptr;
    // Slots are indexed 1..kVoices directly, so slot 0 of the array is never used.
    COptionUI*& slot = m_voices[static_cast<size_t>(k)];
    if (!slot)
        if (CControlUI* c = Child(L"magic_option_" + std::to_wstring(k)))
            slot = static_cast<COptionUI*>(c->GetInterface(L"Option"));
    return slot;
}

void CMagicControlUI::SetMagicEnabled(bool on)
{
    if (!m_enable)
        if (CControlUI* c = Child(L"magic_enable_option"))
            m_enable = static_cast<COptionUI*>(c->GetInterface(L"Option"));
    if (m_enable)
        m_enable->Selected(on, false);
    if (!m_layout)
        m_layout = Child(L"magic_option_layout");
    if (m_layout)
        m_layout->SetEnabled(on);
}

bool CMagicControlUI::IsMagicEnabled()
{
    if (!m_enable)
        if (CControlUI* c = Child(L"magic_enable_option"))
            m_enable = static_cast<COptionUI*>(c->GetInterface(L"Option"));
    return m_enable && m_enable->IsSelected();
}

void CMagicControlUI::SelectVoice(int k)
{
    for (int i = 1; i <= kVoices; ++i)
        if (COptionUI* o = Voice(i))
            o->Selected(false, false);
    // A k above kVoices leaves every voice cleared and stores 0. A k of 0 also leaves all cleared,
    // because Voice(0) returns null.
    if (k > kVoices) {
        m_voice = 0;
        return;
    }
    m_voice = k;
    if (COptionUI* o = Voice(k))
        o->Selected(true, false);
}
