// The recoil panel on the mouse page of an offscreen main window, with a
// simulated mouse behind its receiver: the mouse binds the panel to its data
// folder, the panel is driven by control name, and "write to mouse" puts
// the image of the four guns into the simulated mouse's memory through the
// real command channel.
#include "../../app/DemoWindowFixture.h"
#include "../../app/ShellTestSupport.h"
#include "TestSupport.h"
#include "app/MainWnd.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "devices/mouse/ShootData.h"
#include "panels/ShootControlUI.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "sim/SimDevice.h"
#include "ui/Edit.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;
using ShootData::SBullet;

class ShootPage : public CDemoWindowTest<CMainWnd> {
protected:
    // The window with the mouse behind its receiver, shown, its recoil page open.
    void Connect()
    {
        CMainWnd& wnd = Open();
        m_sim = &Add(ESimKind::Mouse);
        ASSERT_TRUE(m_sim->PlugReceiver());
        ASSERT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
        m_mouse = static_cast<CPelluxMouseDevice*>(wnd.Devices(DeviceTables::kKindMouse).at(0));
        ASSERT_TRUE(PumpUntil([&] { return !m_mouse->GetProfileFileName().empty(); }, 5000));
        Pump(50);
        ASSERT_TRUE(Click(L"mouse_device_seting_option_2"));
        m_panel = static_cast<CShootControlUI*>(Find(L"ShootControlItem")->GetInterface(L"ShootControl"));
        ASSERT_NE(m_panel, nullptr);
    }
    CControlUI* Find(const std::wstring& name) { return m_wnd->GetPaintManager()->FindSubControlByName(m_mouse, name); }
    bool Click(const std::wstring& name)
    {
        CControlUI* c = Find(name);
        if (!c || !c->IsVisible())
            return false;
        CPaintManagerUI& pm = *m_wnd->GetPaintManager();
        pm.DoLayout();
        const UiRect& rc = c->GetPos();
        const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        pm.OnMouseMove(pt);
        pm.OnButtonDown(pt);
        pm.OnButtonUp(pt);
        Pump();
        return true;
    }
    // Typed into an edit, replacing its text.
    void Type(const std::wstring& name, const std::wstring& text)
    {
        ASSERT_TRUE(Click(name));
        static_cast<CEditUI*>(Find(name)->GetInterface(L"Edit"))->SetSelAll();
        for (wchar_t c : text)
            m_wnd->GetPaintManager()->OnChar(c);
        Pump();
    }
    std::wstring Folder() { return GetDeviceDataPath(L"mouse"); }

    CSimDevice* m_sim = nullptr;
    CPelluxMouseDevice* m_mouse = nullptr;
    CShootControlUI* m_panel = nullptr;
};

}  // namespace

TEST_F(ShootPage, TheMouseBindsThePanelAndWritingPutsTheFourGunsIntoItsMemory)
{
    Connect();
    EXPECT_EQ(m_panel->DataFolder(), Folder());
    for (int g = 0; g < 4; ++g)
        EXPECT_EQ(ReadFileBytes(ToUtf8(ShootData::FilePath(Folder(), g))),
                  ReadFileBytes(ToUtf8(ShootData::FilePath(GetDefaultDataPath(), g))));
    EXPECT_EQ(Find(L"bullet_select_index")->GetText(), L"1");

    ASSERT_TRUE(Click(L"shoot_gun_op_3"));
    ASSERT_TRUE(Click(L"bullet_op_29"));
    Type(L"bullet_delay_eidt", L"250");
    const SBullet edited = ShootData::ReadBullet(CJsonFile().ReadJsonValue(ShootData::FilePath(Folder(), 3)), 29);
    EXPECT_EQ(edited.delay, 250);

    m_sim->Firmware().ClearLog();
    ASSERT_TRUE(Click(L"shootdate_save_btn"));
    const Bytes image = m_sim->Firmware().ReadMemory(ESimMemory::Shooting, 0, ShootData::kFullImageSize);
    EXPECT_EQ(image, ShootData::BuildImage(ShootData::LoadGuns(Folder())));
    // Gun 3's last bullet, its vertical move: 250 ms.
    EXPECT_EQ(Bytes(image.begin() + 2196 + 4 + 4 * 177, image.begin() + 2196 + 4 + 4 * 177 + 2), (Bytes{0xFA, 0x00}));
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x17), (ShootData::kFullImageSize + 55) / 56);
}

// The write to the mouse says how it went: written, or refused with its
// error; an edit after it clears the word.
TEST_F(ShootPage, WritingToTheMouseSaysWhetherItWasWritten)
{
    Connect();
    CControlUI* result = Find(L"shoot_write_result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetText(), L"");

    ASSERT_TRUE(Click(L"shootdate_save_btn"));
    EXPECT_EQ(result->GetText(), CResourceManager::Instance().GetText(L"shoot_write_done"));

    SSimFault refuse;
    refuse.kind = ESimFault::Refuse;
    refuse.reports = 0;
    refuse.onlyCommand = 0x17;
    m_sim->Firmware().ArmFault(refuse);
    ASSERT_TRUE(Click(L"shootdate_save_btn"));
    const std::wstring failed = CResourceManager::Instance().GetText(L"shoot_write_failed");
    const std::wstring head = failed.substr(0, failed.find(L"%d"));
    EXPECT_FALSE(head.empty());
    EXPECT_EQ(result->GetText().rfind(head, 0), 0u) << ToUtf8(result->GetText());
    EXPECT_EQ(result->GetText().find(L"%d"), std::wstring::npos) << "the error number is filled in";
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    if (dir && *dir)
        EXPECT_TRUE(CQtPlatform::SaveWindowToPng(m_wnd.get(), FromUtf8(std::string(dir) + "/shoot_not_written.png")));

    m_sim->Firmware().ClearFault();
    ASSERT_TRUE(Click(L"bullet_op_3"));
    EXPECT_EQ(result->GetText(), L"");
}
