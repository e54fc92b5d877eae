// The mousepad page in an offscreen main window with a simulated mousepad:
// the picture's fifteen lights showing the preview, the status and the
// re-read reaching the main window, screenshots in both languages, and the
// program twice in demo mode: the lighting set on the page reaches the pad
// and survives a restart.
#include "../../app/DemoWindowFixture.h"
#include "../../app/ShellTestSupport.h"
#include "TestSupport.h"
#include "app/MainWnd.h"
#include "devices/DeviceOptionUI.h"
#include "devices/MpDevicePowerUI.h"
#include "devices/mousepad/PelluxMousePadDevice.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/DeviceProfileUI.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "sim/SimDemo.h"
#include "sim/SimDevice.h"
#include "ui/Combo.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

// The main window, noting the messages the mousepad sends it.
class CPadWnd : public CMainWnd {
public:
    using CMainWnd::CMainWnd;
    // Each 0xD00 and 0xD01 message the window handles, as a (message, wParam) pair in arrival
    // order; repeats are kept so that Count can tell one report from two.
    std::vector<std::pair<UINT, WPARAM>> padMessages;
    // Records the pair, then passes every message, recorded or not, to
    // CMainWnd::HandleCustomMessage, so the window's own handling, return value and handled flag
    // are the same as without the recording.
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        if (msg == 0xD00 || msg == 0xD01)
            padMessages.push_back({msg, wParam});
        return CMainWnd::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    // Counts the records that match both the message and the wParam; after one 0xD01 with wParam
    // 0x21, Count(0xD01, 0x21) is 1 while Count(0xD01, 0) stays 0.
    size_t Count(UINT msg, WPARAM wParam) const
    {
        size_t n = 0;
        for (const auto& [m, w] : padMessages)
            n += m == msg && w == wParam ? 1 : 0;
        return n;
    }
};

class MousePadPage : public CDemoWindowTest<CPadWnd> {
protected:
    // Opens the window, adds and plugs in a simulated mousepad, then pumps for up to 5000 ms until
    // the first mousepad device exists and its preview runs.
    CPelluxMousePadDevice& Connect()
    {
        CPadWnd& wnd = Open();
        m_sim = &Add(ESimKind::MousePad);
        EXPECT_TRUE(m_sim->PlugCable());
        EXPECT_TRUE(PumpUntil([&] {
            const auto& pads = wnd.Devices(DeviceTables::kKindMousePad);
            // The cast takes the first device of the mousepad kind to be a CPelluxMousePadDevice.
            return !pads.empty() && static_cast<CPelluxMousePadDevice*>(pads[0])->IsPreviewRunning();
        }, 5000));
        auto* pad = static_cast<CPelluxMousePadDevice*>(wnd.Devices(DeviceTables::kKindMousePad).at(0));
        // A further 100 ms of pumping comes before the test starts reading or driving the page.
        Pump(100);
        return *pad;
    }
    CControlUI* Find(const wchar_t* name) { return m_wnd->GetPaintManager()->FindControl(name); }

    // The simulated pad added by Connect or by the test itself; null until then.
    CSimDevice* m_sim = nullptr;
};

// The lighting panel of the pad's page, driven by control name as the user
// drives it (the keyboard's page has controls of the same names).
class CPadPanel {
public:
    // Only references are kept, so a panel must not outlive the window or the device it was made
    // for.
    CPadPanel(CMainWnd& wnd, CPelluxMousePadDevice& pad) : m_pm(*wnd.GetPaintManager()), m_pad(pad) {}
    // Searches only under the pad's own page, so a keyboard control of the same name is never
    // returned; a missing control is logged as a failure with its name in UTF-8, and null is
    // returned.
    CControlUI* C(const wchar_t* name)
    {
        CControlUI* c = m_pm.FindSubControlByName(&m_pad, name);
        EXPECT_NE(c, nullptr) << ToUtf8(name);
        return c;
    }
    // Chooses a mode through the combo as a click would, then pumps so the change can be acted on.
    void Pick(int mode)
    {
        static_cast<CComboUI*>(C(L"light_combo_modeSelect")->GetInterface(L"Combo"))->SelectItem(mode);
        Pump();
    }
    // Setting the progress value alone raises no notification, so the "valuechanged" that a drag
    // would produce is sent by hand, with the value as WPARAM.
    void Slide(const wchar_t* slider, int value)
    {
        static_cast<CProgressUI*>(C(slider)->GetInterface(L"Progress"))->SetValue(value);
        m_pm.SendNotify(C(slider), L"valuechanged", static_cast<WPARAM>(value));
        Pump();
    }
    // The new text takes effect through the killfocus notification, as when the user leaves the
    // field.
    void Type(const wchar_t* edit, const std::wstring& text)
    {
        C(edit)->SetText(text);
        m_pm.SendNotify(C(edit), L"killfocus");
        Pump();
    }
    // R, G and B are typed one at a time, each with its own killfocus and pump, so the page sees
    // two mixed colours before the final one.
    void Colour(int red, int green, int blue)
    {
        Type(L"deng_edit_R", std::to_wstring(red));
        Type(L"deng_edit_G", std::to_wstring(green));
        Type(L"deng_edit_B", std::to_wstring(blue));
    }

private:
    CPaintManagerUI& m_pm;
    CPelluxMousePadDevice& m_pad;
};

// Fifteen buttons named light_0 to light_14 must sit on the picture panel; the mode combo must
// list as many items as the pad has mode names and select the record's mode.
TEST_F(MousePadPage, ThePictureBindsItsFifteenLightsAndShowsTheEffect)
{
    CPelluxMousePadDevice& pad = Connect();
    ASSERT_NE(pad.SelectPanel(), nullptr);
    EXPECT_EQ(pad.SelectPanel()->GetName(), CPelluxMousePadDevice::kPictureName);
    ASSERT_EQ(pad.LightCount(), 15);
    for (int i = 0; i < 15; ++i) {
        ASSERT_NE(pad.LightButton(i), nullptr) << i;
        EXPECT_EQ(pad.LightButton(i)->GetName(), L"light_" + std::to_wstring(i));
    }
    ASSERT_NE(pad.ProfilePanel(), nullptr);
    EXPECT_FALSE(pad.GetProfileFileName().empty());

    // The panel shows the pad's modes and its light.
    CPadPanel panel(*m_wnd, pad);
    auto* modes = static_cast<CComboUI*>(panel.C(L"light_combo_modeSelect")->GetInterface(L"Combo"));
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->GetCount(), static_cast<int>(pad.LightModeNames().size()));
    EXPECT_EQ(modes->GetCurSel(), pad.LightRecord().SelectItem);

    // A steady colour reaches every dot (red | blue << 8 | green << 16), the pad's page and the pad.
    panel.Colour(250, 10, 60);
    panel.Pick(CMousePadPreview::kSteady);
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 0, 9),
              (std::vector<uint8_t>{0, 3, 4, static_cast<uint8_t>(4 - pad.LightRecord().Speed), 0, 0, 250, 10, 60}));
    // The light buttons change only as the preview runs, so the test pumps until all fifteen show
    // 250 | 60 << 8 | 10 << 16 = 0x0A3CFA.
    ASSERT_TRUE(PumpUntil([&] {
        for (int i = 0; i < 15; ++i)
            if (pad.LightButton(i)->GetLightColour() != (250u | 60u << 8 | 10u << 16))
                return false;
        return true;
    }));
    // Each channel of the streamed frame arrives one lower than typed: 250, 10 and 60 read back as
    // 249, 9 and 59.
    EXPECT_TRUE(PumpUntil([&] {
        return m_sim->Firmware().ReadMemory(ESimMemory::StreamFrame, 42, 3) == std::vector<uint8_t>{249, 9, 59};
    }));
}

TEST_F(MousePadPage, StatusFillsThePowerPageAndASyncRequestEndsInARereadReport)
{
    Open();
    m_sim = &Add(ESimKind::MousePad);
    m_sim->SetBattery(55);
    m_sim->Firmware().SetPhoneType(2);
    // The status is preset before the cable goes in, so the first read on connecting already finds
    // it.
    ASSERT_TRUE(m_sim->Firmware().PresetMemory(ESimMemory::Status, 4, {0x21}));
    ASSERT_TRUE(m_sim->PlugCable());
    CPadWnd& wnd = *m_wnd;
    // The byte 0x21 preset at offset 4 of the status memory arrives as the wParam of exactly one
    // 0xD01.
    ASSERT_TRUE(PumpUntil([&] { return wnd.Count(0xD01, 0x21) == 1; }, 5000));
    auto* pad = static_cast<CPelluxMousePadDevice*>(wnd.Devices(DeviceTables::kKindMousePad).at(0));
    ASSERT_NE(pad->PowerControl(), nullptr);
    CControlUI* value = wnd.GetPaintManager()->FindSubControlByName(pad->PowerControl(), L"device_power_value");
    ASSERT_NE(value, nullptr);
    // A battery level of 55 shows as "55%", and phone type 2 shows as the resource text the test
    // names.
    EXPECT_EQ(value->GetText(), L"55%");
    CControlUI* phone = wnd.GetPaintManager()->FindSubControlByName(pad->PowerControl(), L"device_phone_type");
    ASSERT_NE(phone, nullptr);
    EXPECT_EQ(phone->GetText(), CResourceManager::Instance().GetText(L"Phone_type_samsung"));

    // The pad asks to be synchronised: half a second later the page is read
    // again and its number reported.
    ASSERT_TRUE(PumpUntil([&] { return pad->ListeningChannel().WiredInterface().IsOpen(); }, 3000));
    // Commands 0x05 are counted from here, so the three expected at the end are the ones the
    // notification caused.
    const uint32_t reads = m_sim->Firmware().CommandCount(0x05);
    ASSERT_TRUE(m_sim->SendNotification(0x0401));
    ASSERT_TRUE(PumpUntil([&] { return wnd.Count(0xD00, 0) == 1; }, 3000));
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x05), reads + 3);
}

TEST_F(MousePadPage, ScreenshotsOfThePageInBothLanguages)
{
    CPelluxMousePadDevice& pad = Connect();
    CMainWnd& wnd = *m_wnd;
    CPadPanel panel(wnd, pad);
    panel.Pick(CMousePadPreview::kWave);
    panel.Slide(L"deng_speed_slider", 2);
    // If VANTOLI_SCREENSHOT_DIR is unset or empty, the pictures go to the temporary home folder
    // instead.
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    for (int index : {0, 1}) {
        // Indexes 0 and 1 are sent as the wParam of 0xC11, and the files are named cn and en after
        // them; 150 ms of pumping lets the page repaint before it is captured.
        wnd.SendMessage(0xC11, static_cast<WPARAM>(index), 0);
        Pump(150);
        const std::string path = folder + "/mousepad_page_" + (index == 0 ? "cn" : "en") + ".png";
        ASSERT_TRUE(CQtPlatform::SaveWindowToPng(&wnd, FromUtf8(path)));
        // More than 1000 bytes shows that a real picture was written rather than an empty file.
        EXPECT_GT(ReadFileBytes(path).size(), 1000u);
    }
}

// The program twice in demo mode on one user folder.
TEST(MousePadDemo, TheLightingSetOnThePageReachesThePadAndSurvivesARestart)
{
    CTempHome home;
    CQtPlatform platform;
    LoadShippedSkin();
    // The current hidraw backend is removed here and put back at the end; an ASSERT that fails
    // inside run returns only from the lambda, so the restore still runs.
    IHidBackend* hidraw = InstallHidrawBackend(nullptr);
    // Both runs give CSimDemo the same folder, so the second run's simulated pad starts from the
    // state the first run stored.
    const std::wstring states = GetUserDataPath() + L"Simulator/";

    // A run that wrote to the pad waits until the simulator has stored it.
    auto run = [&](bool writes, const std::function<void(CMainWnd&, CPelluxMousePadDevice&, CSimDevice&)>& body) {
        CSimDemo demo;
        ASSERT_EQ(demo.Start("mousepad", states), 1);
        {
            CMainWnd wnd(NoBusOptions());
            wnd.SetUseUdev(false);
            ASSERT_TRUE(wnd.CreateMainWindow());
            ASSERT_TRUE(PumpUntil([&] {
                const auto& pads = wnd.Devices(DeviceTables::kKindMousePad);
                return !pads.empty() && static_cast<CPelluxMousePadDevice*>(pads[0])->IsPreviewRunning();
            }, 5000));
            auto* pad = static_cast<CPelluxMousePadDevice*>(wnd.Devices(DeviceTables::kKindMousePad).at(0));
            Pump(100);
            body(wnd, *pad, *demo.Device(ESimKind::MousePad));
            if (writes)
                ASSERT_TRUE(demo.WaitForSave(3000));
        }
    };
    // The speed slider at 1 gives byte 3 the value 4 - 1 = 3, the brightness slider at 3 gives the
    // byte before it, and 12, 34, 56 fill the last three bytes.
    run(true, [](CMainWnd& wnd, CPelluxMousePadDevice& pad, CSimDevice& sim) {
        // Brightness, speed and colour in the wave, where every control is
        // open; then the flow by pair.
        CPadPanel panel(wnd, pad);
        panel.Pick(CMousePadPreview::kWave);
        panel.Slide(L"deng_light_slider", 3);
        panel.Slide(L"deng_speed_slider", 1);
        panel.Colour(12, 34, 56);
        panel.Pick(CMousePadPreview::kFlowByPair);
        EXPECT_EQ(sim.Firmware().ReadMemory(ESimMemory::Parameters, 0, 9),
                  (std::vector<uint8_t>{0, 7, 3, 3, 0, 0, 12, 34, 56}));
    });
    // Connecting reads the pad and binds the profile; it writes nothing.
    run(false, [](CMainWnd& wnd, CPelluxMousePadDevice& pad, CSimDevice& sim) {
        // No 0x06 command reached the pad in this second run.
        EXPECT_EQ(sim.Firmware().CommandCount(0x06), 0u);
        CPadPanel panel(wnd, pad);
        EXPECT_EQ(static_cast<CComboUI*>(panel.C(L"light_combo_modeSelect")->GetInterface(L"Combo"))->GetCurSel(),
                  CMousePadPreview::kFlowByPair);
        EXPECT_EQ(panel.C(L"deng_edit_G")->GetText(), L"34");
        EXPECT_EQ(sim.Firmware().ReadMemory(ESimMemory::Parameters, 0, 9),
                  (std::vector<uint8_t>{0, 7, 3, 3, 0, 0, 12, 34, 56}));
        const LightRecord& r = pad.LightRecord();
        EXPECT_EQ(r.SelectItem, CMousePadPreview::kFlowByPair);
        EXPECT_EQ(r.Speed, 1);
        EXPECT_EQ(r.Blue, 56);
        EXPECT_EQ(pad.Preview().Mode(), CMousePadPreview::kFlowByPair);
        // The profile file on disk holds the same lighting, under Device[0].LightInfo.
        const Json::Value light = CJsonFile().ReadJsonValue(pad.GetProfileFileName())["Device"][0]["LightInfo"];
        EXPECT_EQ(light["SelectItem"].asInt(), 7);
        EXPECT_EQ(light["Green"].asInt(), 34);
    });
    InstallHidrawBackend(hidraw);
    // Leaves the shared resource manager reset for the tests that run after this one.
    CResourceManager::Instance().Reset();
}

}  // namespace
