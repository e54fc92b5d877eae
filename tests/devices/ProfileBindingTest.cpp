// Profile binding as every device kind does it through the device base:
// without a page the list file names the bound profile, the next bind
// follows the list's selection, and a change is saved into the bound
// document only.
#include "TestSupport.h"
#include "devices/headset/PelluxAV7420Device.h"
#include "devices/keyboard/KeyMap.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "devices/mousepad/PelluxMousePadDevice.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One row per device kind: its factory, folder, model number, the profile-list kind that reads its
// list file, and its light count.
struct KindCase {
    const char* name;
    std::function<std::unique_ptr<CPelluxUSBDevice>()> make;
    const wchar_t* folder;
    int modelNumber;
    int listKind;
    int lights;
};

template <class T>
std::unique_ptr<CPelluxUSBDevice> Make()
{
    return std::make_unique<T>();
}

// Returns the "LightInfo" member of the first "Device" entry in the profile file at that path.
Json::Value LightInfoOf(const std::wstring& path)
{
    return CJsonFile().ReadJsonValue(path)["Device"][0]["LightInfo"];
}

}  // namespace

TEST(ProfileBinding, EveryKindBindsTheListsSelectionAndSavesIntoItOnly)
{
    const KindCase cases[] = {
        {"keyboard", Make<CPelluxKeyboardDevice>, L"keyboard", 0, CProfileList::kKeyboard,
         CPelluxKeyboardDevice::DefaultLightCount()},
        {"mouse", Make<CPelluxMouseDevice>, L"mouse", 1, CProfileList::kMouse, CPelluxMouseDevice::DefaultLightCount()},
        {"mousepad", Make<CPelluxMousePadDevice>, L"MousePad", 2, CProfileList::kMousePad,
         CPelluxMousePadDevice::DefaultLightCount()},
        {"headset", Make<CPelluxAV7420Device>, L"HD", 3, CProfileList::kHeadset, CPelluxAV7420Device::DefaultLightCount()},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempHome home;
        std::unique_ptr<CPelluxUSBDevice> dev = c.make();
        dev->SetDeviceFolderName(c.folder);
        dev->SetLightConfigName(L"halvo_light");
        dev->SetModelNumber(c.modelNumber);
        dev->SetLightCount(c.lights);
        // A new device has no profile file name until LoadProfile is called.
        EXPECT_TRUE(dev->GetProfileFileName().empty()) << "nothing is bound before the first load";

        // No page: the list file is made and its first profile bound.
        dev->LoadProfile();
        // A separate list object is pointed at the same folder and default profile, so it reads
        // the list file that LoadProfile just made.
        CProfileList list;
        list.SetDeviceKind(c.listKind);
        list.SetPaths(dev->UserFolder(), dev->DefaultProfilePath());
        ASSERT_EQ(list.InitProfiles(), 1);
        const std::wstring first = list.GetCurrentProfilePath();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(dev->GetProfileFileName(), first);
        EXPECT_EQ(dev->ProfileUUID(), list.GetCurrentUUID());
        // A profile's file is the user folder plus its UUID plus ".Json".
        EXPECT_EQ(first, dev->UserFolder() + list.GetCurrentUUID() + L".Json");
        const Json::Value defaults = CJsonFile().ReadJsonValue(dev->DefaultProfilePath())["Device"][0]["LightInfo"];
        ASSERT_TRUE(defaults.isObject());
        // The newly made profile starts with the default profile's light settings.
        EXPECT_EQ(LightInfoOf(first), defaults);

        // A second profile selected in the list is bound at the next load.
        ASSERT_EQ(list.AddProfile(), 1);
        // The profiles are read again after the add, so the current path is the new, selected
        // profile. The device finds that selection at its next LoadProfile.
        ASSERT_EQ(list.InitProfiles(), 1);
        const std::wstring second = list.GetCurrentProfilePath();
        ASSERT_NE(second, first);
        dev->LoadProfile();
        EXPECT_EQ(dev->GetProfileFileName(), second);

        // A light change goes into the bound document, not the other one.
        ::LightRecord r = dev->LightRecord();
        // (Light + 1) % 5 never equals the old Light, and XOR with 0x5A always changes Red. Both
        // saved values therefore differ from the defaults.
        r.Light = static_cast<uint8_t>((r.Light + 1) % 5);
        r.Red = static_cast<uint8_t>(r.Red ^ 0x5A);
        const auto w = r.ToWords();
        dev->SetLightInfo(w[0], w[1], w[2], w[3]);
        dev->SaveProfile();
        EXPECT_EQ(LightInfoOf(second)["Light"].asInt(), r.Light);
        EXPECT_EQ(LightInfoOf(second)["Red"].asInt(), r.Red);
        // The first profile's file still holds the defaults, so the save reached the bound
        // document only.
        EXPECT_EQ(LightInfoOf(first), defaults);

        // Back to the first: its own light comes back with it.
        ASSERT_EQ(list.SelectProfile(0), 1);
        // After the list selects entry 0 again, loading binds the first file and reads its light
        // values back into the device.
        dev->LoadProfile();
        EXPECT_EQ(dev->GetProfileFileName(), first);
        EXPECT_EQ(dev->LightRecord().Light, defaults["Light"].asInt());
        EXPECT_EQ(dev->LightRecord().Red, defaults["Red"].asInt());
        dev->StopThreads();
    }
}

TEST(ProfileBinding, OnlyTheKindsWithKeysKeepAndSaveAKeyList)
{
    struct SCase {
        const char* name;
        std::function<std::unique_ptr<CPelluxUSBDevice>()> make;
        const wchar_t* folder;
        bool keys;
    };
    const SCase cases[] = {
        {"keyboard", Make<CPelluxKeyboardDevice>, L"keyboard", true},
        {"mouse", Make<CPelluxMouseDevice>, L"mouse", true},
        {"mousepad", Make<CPelluxMousePadDevice>, L"MousePad", false},
        {"headset", Make<CPelluxAV7420Device>, L"HD", false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempHome home;
        // Each call builds a new device and loads its profile. A second call therefore shows what
        // the first device saved to disk.
        auto bind = [&c] {
            std::unique_ptr<CPelluxUSBDevice> dev = c.make();
            dev->SetDeviceFolderName(c.folder);
            dev->SetLightConfigName(L"halvo_light");
            dev->LoadProfile();
            return dev;
        };
        std::unique_ptr<CPelluxUSBDevice> dev = bind();
        const Json::Value before = CJsonFile().ReadJsonValue(dev->GetProfileFileName());
        // The kinds with keys must have at least two records, so that index 1 exists to edit.
        ASSERT_EQ(dev->KeyRecords().size() > 1, c.keys);
        // Kinds without keys start from an empty record, so the same words can still be built for
        // them.
        KeyRecord changed = c.keys ? dev->KeyRecords()[1] : KeyRecord{};
        changed.Type = 2;
        changed.Value1 = 0x11;
        changed.Value2 = 0x22;
        const auto w = KeyMap::ToWords(changed);

        dev->EditKey(1);
        dev->SetSelectedKeyRecord(w[0], w[1], w[2]);
        dev->SaveProfile();
        if (c.keys) {
            EXPECT_EQ(dev->SelectedKeyRecord(), KeyMap::FromWords(w[0], w[1], w[2]));
            // Assignment packs Type, Value1 and Value2 into 0x021122, checked here on a freshly
            // bound device.
            EXPECT_EQ(bind()->KeyRecords().at(1).Assignment(), 0x021122) << "saved into the bound profile";
        } else {
            EXPECT_EQ(dev->SelectedKeyRecord(), KeyRecord{});
            // Setting a list on a kind without keys leaves KeyRecords empty, and saving leaves the
            // file as it was before any change.
            dev->SetKeyList({changed, changed});
            dev->SaveProfile();
            EXPECT_TRUE(dev->KeyRecords().empty());
            EXPECT_EQ(CJsonFile().ReadJsonValue(dev->GetProfileFileName()), before) << "the profile has no keys to change";
        }
        dev->StopThreads();
    }
}
