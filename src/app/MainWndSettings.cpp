// The main window's routes to the settings and about windows.
#include "app/MainWnd.h"

#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "platform/Registry.h"
#include "settings/AboutWnd.h"
#include "settings/SetWnd.h"
#include "ui/Label.h"

std::array<uint32_t, 3> CMainWnd::DeviceFirmwareVersions()
{
    std::array<uint32_t, 3> versions{};
    const auto& items = DeviceItems();
    for (size_t k = 0; k < versions.size() && k < items.size(); ++k) {
        CPelluxUSBDevice* device = items[k]->GetDevice();
        if (!items[k]->IsShown() || !device || !device->Channel().IsOpen())
            continue;
        CCommandChannel& channel = device->Channel();
        const CHidDevice& hid = channel.IsReceiverMode() ? channel.ReceiverInterface() : channel.WiredInterface();
        versions[k] = hid.Attributes().versionNumber;
    }
    return versions;
}

void CMainWnd::OnSettingsNotify(TNotifyUI& msg)
{
    std::wstring name;
    if (msg.sType == L"click" && msg.pSender)
        name = msg.pSender->GetName();
    else if (msg.sType == L"menucommand" && msg.wParam)
        name = *reinterpret_cast<const std::wstring*>(msg.wParam);
    const bool fromMenu = NameEquals(name, L"setwnd_menu");
    if (fromMenu || NameEquals(name, L"setbtn")) {
        // Each row is named as the device list names the device.
        std::array<std::wstring, kUpdateDeviceEntryCount> nameKeys;
        const auto& items = DeviceItems();
        for (size_t k = 0; k < nameKeys.size() && k < items.size(); ++k)
            if (CLabelUI* label = items[k]->NameLabel(); label && label->IsResourceText())
                nameKeys[k] = label->GetRawText();
        auto entries = MakeUpdateEntries(DeviceFirmwareVersions(), GetInstalledVersion(CRegistry()), nameKeys);
        // Beside the window from its button, centred from the menu.
        CSetWnd::Open(this, m_pm.GetDPI(), GetLanguageIndex(), std::move(entries), !fromMenu);
    } else if (NameEquals(name, L"about_menu")) {
        CAboutWnd::Open(this);
    }
}
