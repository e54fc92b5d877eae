// The headset's sound and voice changer panels, routed by control name to the
// selected device; nothing happens unless that device is the headset.
#include "app/HeadsetRoutes.h"

#include "app/MainWnd.h"
#include "devices/headset/PelluxAV7420Device.h"
#include "ui/Option.h"

#include <cwctype>

namespace {

bool IsSelectedOption(CControlUI* c)
{
    // A control that is not an option yields no "Option" interface, and a null sender counts as
    // not selected.
    auto* o = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
    return o && o->IsSelected();
}

}  // namespace

namespace HeadsetRoutes {

void Register(CMainWnd& wnd)
{
    // The lambda keeps a reference to the window it is registered on and drops OnNotify's result.
    wnd.SetFeatureHandler(EFeature::Headset, [&wnd](TNotifyUI& msg) { OnNotify(wnd, msg); });
}

bool OnNotify(CMainWnd& wnd, TNotifyUI& msg)
{
    CPelluxUSBDevice* selected = wnd.FindSelectedDevice();
    auto* hs = selected ? static_cast<CPelluxAV7420Device*>(selected->GetInterface(L"PelluxAV7420Device")) : nullptr;
    // If the selected device does not expose the headset interface, nothing is handled and false
    // is returned.
    if (!hs || !msg.pSender)
        return false;
    const std::wstring name = msg.pSender->GetName();
    const std::wstring& type = msg.sType;
    // Clicks handle only the custom EQ save and delete buttons. Any other click name returns
    // false.
    if (type == L"click") {
        if (NameEquals(name, L"hs_EQ_btn_save"))
            hs->OnSaveCustomEq();
        else if (NameEquals(name, L"hs_EQ_btn_delete"))
            hs->OnDeleteCustomEq();
        else
            return false;
        return true;
    }
    if (type == L"selectchanged") {
        if (NameEquals(name, L"7420_MicIn_option"))
            hs->OnMicOptionChanged();
        else if (NameEquals(name, L"7420_MicMoniter_option"))
            hs->OnMonitorOptionChanged();
        else if (NameEquals(name, L"magic_enable_option"))
            hs->OnMagicEnableChanged();
        else if (const int n = NumberAfter(name, L"7420_eq_option_"); n >= 0) {
            // The option a group deselects says so too: only the chosen one counts.
            if (IsSelectedOption(msg.pSender))
                hs->OnEqOptionSelected(n);
        } else if (const int k = NumberAfter(name, L"magic_option_"); k >= 0) {
            if (IsSelectedOption(msg.pSender))
                hs->OnVoiceSelected(k);
        } else {
            return false;
        }
        return true;
    }
    // Slider moves reach the headset here. An EQ band slider's number goes to OnBandSliderChanged.
    if (type == L"valuechanged") {
        if (NameEquals(name, L"7420_MicIn_slider"))
            hs->OnMicSliderChanged();
        else if (NameEquals(name, L"7420_MicMoniter_slider"))
            hs->OnMonitorSliderChanged();
        else if (const int b = NumberAfter(name, L"7420_eq_hz_slider_"); b >= 0)
            hs->OnBandSliderChanged(b);
        else
            return false;
        return true;
    }
    // Only the custom EQ name combo's selection is taken. Any other notification type returns
    // false.
    if (type == L"itemselect" && NameEquals(name, L"custom_eq_name_combo")) {
        hs->OnCustomEqSelected();
        return true;
    }
    return false;
}

}  // namespace HeadsetRoutes
