/*
 * Shows a device's power status in a horizontal layout. SetStatus first runs FindChildren, which
 * looks up the named child controls and caches each pointer once found. It then writes the battery
 * text and bar, the charge picture and the wireless logo and, for type 3, the phone label and
 * picture. SetType should come first, because the wireless logo and the phone parts depend on
 * m_type. SetPowerVisible only shows or hides the inner layout.
 */
#include "devices/MpDevicePowerUI.h"

#include "ui/Label.h"
#include "ui/Progress.h"

#include <cstdio>

void* CMpDevicePowerUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"MpDevicePower"))
        return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CMpDevicePowerUI::SetType(int type, int parameter)
{
    m_type = type;
    m_parameter = parameter;
}

// Searches all descendants by name and fills only the slots that are still null, so once
// everything is found later calls search nothing. The phone label is left out of the returned
// readiness, so a page without it still gets its other updates.
bool CMpDevicePowerUI::FindChildren()
{
    auto child = [this](const wchar_t* name) {
        return FindControl([name](CControlUI* c) -> CControlUI* { return NameEquals(c->GetName(), name) ? c : nullptr; },
                           UIFIND_ALL);
    };
    if (!m_layout)
        m_layout = child(L"device_power_Layout");
    if (!m_value)
        if (CControlUI* c = child(L"device_power_value"))
            m_value = static_cast<CLabelUI*>(c->GetInterface(L"Label"));
    if (!m_wireless)
        m_wireless = child(L"device_wuxian_logo");
    if (!m_progress)
        if (CControlUI* c = child(L"device_Power_progress"))
            m_progress = static_cast<CProgressUI*>(c->GetInterface(L"Progress"));
    if (!m_chargeState)
        m_chargeState = child(L"device_power_status");
    if (!m_phoneType)
        if (CControlUI* c = child(L"device_phone_type"))
            m_phoneType = static_cast<CLabelUI*>(c->GetInterface(L"Label"));
    return m_layout && m_value && m_wireless && m_progress && m_chargeState;
}

void CMpDevicePowerUI::SetPowerVisible(bool visible)
{
    if (FindChildren())
        m_layout->SetVisible(visible);
}

void CMpDevicePowerUI::SetStatus(const uint8_t* status, size_t length)
{
    // A null block, a block shorter than six bytes, or a page missing any of its five required
    // children leaves every control as it was.
    if (!status || length < kStatusSize || !FindChildren())
        return;
    const int battery = status[0];
    const uint8_t charge = status[1];
    const bool wireless = status[3] != 0;
    wchar_t text[16];
    // The percent sign goes in as a %ls argument rather than as a literal in the format, so a
    // battery of 85 gives "85%".
    std::swprintf(text, 16, L"%d%ls", battery, L"%");
    m_value->SetText(text);
    // The bar takes the complement of the battery level: 85 percent sets it to 15.
    m_progress->SetValue(100 - battery);
    static const wchar_t* const kChargeImages[] = {
        L"file='power/powered.png'", L"file='power/powering.png'", L"file='power/power.png'"};
    // Charge codes of 3 and above leave the charge picture as it was.
    if (charge < 3)
        m_chargeState->SetBkImage(kChargeImages[charge]);
    // The logo is touched only for types 1 and 2; other types keep whatever visibility it already
    // has.
    if (m_type == 1 || m_type == 2)
        m_wireless->SetVisible(wireless);
    // The bar is hidden only when charge code 1 and the wireless byte are both set.
    m_progress->SetVisible(!(charge == 1 && wireless));
    if (m_type == 3 && m_phoneType) {
        struct SPhone {
            const wchar_t* key;
            const wchar_t* image;
        };
        static const SPhone kPhones[] = {
            // The phone picture stands at the start of the label, beside its text.
            {L"Phone_type_no_device", L"file='power/Phone_type_no_device.png' dest='0,0,12,20'"},
            {L"Phone_type_iphone", L"file='power/Phone_type_iphone.png' dest='0,0,12,20'"},
            {L"Phone_type_samsung", L"file='power/Phone_type_samsung.png' dest='0,0,12,20'"},
            {L"Phone_type_other", L"file='power/Phone_type_other.png' dest='0,0,12,20'"},
        };
        // Phone codes above 3 fall back to the first entry.
        const SPhone& p = kPhones[status[5] <= 3 ? status[5] : 0];
        m_phoneType->SetResourceText(true);
        m_phoneType->SetText(p.key);
        m_phoneType->SetBkImage(p.image);
    }
}
