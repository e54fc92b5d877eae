// The main window's routes to the settings and about windows.
#include "app/MainWnd.h"

#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "platform/Registry.h"
#include "settings/AboutWnd.h"
#include "settings/SetWnd.h"
#include "ui/Label.h"

static_assert(DeviceTables::kKindMouse == 0 && DeviceTables::kKindKeyboard == 1 && DeviceTables::kKindMousePad == 2
        && kUpdateDeviceEntryCount == 3,
    "the update table's device entries are indexed by device kind");

namespace {
// The firmware version of a listed, connected device; 0 otherwise.
uint32_t FirmwareVersionOf(CDeviceOptionUI* item)
{
    CPelluxUSBDevice* device = item->GetDevice();
    if (!item->IsShown() || !device || !device->Channel().IsOpen())
        return 0;
    CCommandChannel& channel = device->Channel();
    const CHidDevice& hid = channel.IsReceiverMode() ? channel.ReceiverInterface() : channel.WiredInterface();
    return hid.Attributes().versionNumber;
}
}  // namespace

std::array<uint32_t, 3> CMainWnd::DeviceFirmwareVersions()
{
    // The update entries are the mouse, the keyboard and the mousepad, in
    // the order of the device kinds; the list holds devices in the order they
    // arrived, so each entry takes the first connected device of its kind.
    std::array<uint32_t, 3> versions{};
    for (CDeviceOptionUI* item : DeviceItems()) {
        const int kind = item->GetDevice() ? item->GetDevice()->KindIndex() : -1;
        if (kind >= 0 && kind < static_cast<int>(versions.size()) && versions[static_cast<size_t>(kind)] == 0)
            versions[static_cast<size_t>(kind)] = FirmwareVersionOf(item);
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
        for (CDeviceOptionUI* item : items) {
            const int kind = item->GetDevice() ? item->GetDevice()->KindIndex() : -1;
            CLabelUI* label = item->NameLabel();
            if (kind >= 0 && kind < static_cast<int>(nameKeys.size()) && nameKeys[static_cast<size_t>(kind)].empty()
                && FirmwareVersionOf(item) != 0 && label && label->IsResourceText())
                nameKeys[static_cast<size_t>(kind)] = label->GetRawText();
        }
        auto entries = MakeUpdateEntries(DeviceFirmwareVersions(), GetInstalledVersion(CRegistry()), nameKeys);
        // The headset is listed too, though the update service has nothing for it.
        for (CDeviceOptionUI* item : items) {
            CLabelUI* label = item->NameLabel();
            const uint32_t version = FirmwareVersionOf(item);
            if (item->GetDevice() && item->GetDevice()->KindIndex() == DeviceTables::kKindHeadset && version && label) {
                AddUnofferedEntry(entries, label->GetRawText(), version);
                break;
            }
        }
        // Beside the window from its button, centred from the menu.
        CSetWnd::Open(this, m_pm.GetDPI(), GetLanguageIndex(), std::move(entries), !fromMenu);
    } else if (NameEquals(name, L"about_menu")) {
        CAboutWnd::Open(this);
    }
}
