/*
 * Handles the main window's recoil panel. Register installs OnNotify as the Shooting feature
 * handler. OnNotify takes a notification only when the selected device is a mouse, the sender lies
 * in its page and a recoil panel encloses the sender. The save button writes the data to the mouse
 * and reports the status in the panel's "shoot_write_result" label; any other notification goes to
 * the panel.
 */
#include "app/ShootRoutes.h"

#include "app/MainWnd.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "panels/ShootControlUI.h"
#include "settings/MsgWnd.h"
#include "devicelink/CommandChannel.h"
#include "ui/Label.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"

namespace {

constexpr UiColor kWrittenColour = 0xFF36D399;
constexpr UiColor kNotWrittenColour = 0xFFFF6A6A;

// Nearest control, starting with control itself and walking up through its parents, that answers
// the "ShootControl" interface; null when none does.
CShootControlUI* PanelOf(CControlUI* control)
{
    for (CControlUI* c = control; c; c = c->GetParent())
        if (auto* panel = static_cast<CShootControlUI*>(c->GetInterface(L"ShootControl")))
            return panel;
    return nullptr;
}

// True when ancestor is control itself or any of its parents.
bool Inside(const CControlUI* control, const CControlUI* ancestor)
{
    for (const CControlUI* c = control; c; c = c->GetParent())
        if (c == ancestor)
            return true;
    return false;
}

}  // namespace

void CShootRoutes::Register()
{
    m_wnd.SetFeatureHandler(EFeature::Shooting, [this](TNotifyUI& msg) { OnNotify(msg); });
}

bool CShootRoutes::OnNotify(TNotifyUI& msg)
{
    CPelluxUSBDevice* device = m_wnd.FindSelectedDevice();
    auto* mouse = device ? static_cast<CPelluxMouseDevice*>(device->GetInterface(L"PelluxMouseDevice")) : nullptr;
    // Not this handler's: no sender, no selected mouse, or a sender outside the mouse's page.
    if (!msg.pSender || !mouse || !Inside(msg.pSender, mouse))
        return false;
    CShootControlUI* panel = PanelOf(msg.pSender);
    if (!panel)
        return false;
    CControlUI* found = m_wnd.GetPaintManager()->FindSubControlByName(panel, L"shoot_write_result");
    auto* result = found ? static_cast<CLabelUI*>(found->GetInterface(L"Label")) : nullptr;
    if (msg.sType == L"click" && NameEquals(msg.pSender->GetName(), L"shootdate_save_btn")) {
        // The data stays in the files either way, and the next write sends it
        // whole again; the user is told which it was.
        const int r = mouse->DownloadShootData();
        if (result) {
            const bool ok = r == CCommandChannel::kStatusSuccess;
            const std::wstring done = CResourceManager::Instance().GetText(ok ? L"shoot_write_done" : L"shoot_write_failed");
            // A failed write shows the failure text with the returned status number filled in.
            result->SetText(ok ? done : FormatMessageNumber(done, r));
            result->SetTextColor(ok ? kWrittenColour : kNotWrittenColour);
        }
        return true;
    }
    // After an edit the word on the last write no longer holds.
    if (result && msg.sType != L"setfocus")
        result->SetText(L"");
    return panel->HandleNotify(msg);
}
