// The recoil panel driven by control name in an offscreen window, on the
// shipped layout, defaults and language files, with its files in a
// temporary user folder.
#include "panels/ShootControlUI.h"

#include "devices/mouse/ShootData.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "ui/Edit.h"
#include "ui/FileDialog.h"
#include "ui/Label.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"
#include "ui/qt/QtPlatform.h"
#include "UiTestWindow.h"

#include "FileDialogLabels.h"
#include <gtest/gtest.h>

#include <filesystem>

#include <cstdlib>
#include <memory>

namespace {

using ShootData::SBullet;

class CShootFactory : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const std::wstring& className) override
    {
        // Any class name other than ShootControl yields nullptr, so this factory makes only the
        // panel.
        return className == L"ShootControl" ? new CShootControlUI : nullptr;
    }
};

// The panel as the mouse page holds it: the page's background, the main
// window's fonts.
const wchar_t* const kShootHostLayout =
    L"<Window size=\"600,460\">"
    L"<Font id=\"4\" name=\"Noto Sans CJK SC\" size=\"16\"/><Font id=\"7\" name=\"Noto Sans CJK SC\" size=\"14\"/>"
    L"<Font id=\"9\" name=\"Noto Sans CJK SC\" size=\"11\"/>"
    L"<Font id=\"20\" name=\"Noto Sans CJK SC\" size=\"13\" default=\"true\"/>"
    L"<VerticalLayout bkcolor=\"#FF14161C\" inset=\"8,8,8,8\">"
    L"<VerticalLayout inset=\"14,12,14,8\" bkcolor=\"#FF181B22\" borderround=\"8,8\">"
    L"<ShootControl name=\"ShootControlItem\"/></VerticalLayout></VerticalLayout></Window>";

// Stands in for the main window: the panel's notifications go to the panel.
class CShootHostWindow : public CUiTestWindow {
public:
    using CUiTestWindow::CUiTestWindow;
    // Looked up by name on every call, so the result is null until the layout has built the panel.
    CShootControlUI* Panel() { return static_cast<CShootControlUI*>(Find(L"ShootControlItem")); }
    // The base window handles the message first, and the panel sees it afterwards. This is how
    // clicks reach the panel's own handlers.
    void Notify(TNotifyUI& msg) override
    {
        CUiTestWindow::Notify(msg);
        if (Panel())
            Panel()->HandleNotify(msg);
    }
};

class ShootPanel : public ::testing::Test {
protected:
    // The skin and the English texts are loaded before the window opens, so the layout is built
    // with them. DoLayout gives every control a position before any test clicks it.
    void SetUp() override
    {
        LoadShippedSkin();
        CResourceManager::Instance().LoadLanguage(L"lan_en.xml");
        m_wnd = std::make_unique<CShootHostWindow>(kShootHostLayout, &m_factory);
        ASSERT_TRUE(m_wnd->Open());
        m_panel = m_wnd->Panel();
        ASSERT_NE(m_panel, nullptr);
        m_wnd->GetPaintManager()->DoLayout();
        // The mouse data folder inside the temporary home, which m_home set up before the window
        // existed, as it is the first member.
        m_folder = GetDeviceDataPath(L"mouse");
    }
    void TearDown() override
    {
        // The dialog hook is put back only if AnswerDialog replaced it, so later tests see the
        // original function.
        if (m_dialogSet)
            SetFileDialogFunction(m_previousDialog);
        if (m_wnd)
            m_wnd->Close();
        // Events left after closing are processed while the window object still exists. The
        // resource manager is then cleared so the next test loads its own skin and language.
        PumpEvents(0);
        m_wnd.reset();
        CResourceManager::Instance().Reset();
    }
    void Bind()
    {
        // Binding reads the working gun files and restores them from the default folder when
        // needed. The layout is redone afterwards because binding changes the controls' contents.
        m_panel->Bind(m_folder, GetDefaultDataPath());
        m_wnd->GetPaintManager()->DoLayout();
    }
    // Raw bytes, so tests can check that files are copied byte for byte and not just equal as
    // JSON.
    std::string Working(int gun) { return ReadFileBytes(ToUtf8(ShootData::FilePath(m_folder, gun))); }
    std::string Shipped(int gun) { return ReadFileBytes(ToUtf8(ShootData::FilePath(GetDefaultDataPath(), gun))); }
    SBullet Stored(int gun, int bullet)
    {
        return ShootData::ReadBullet(CJsonFile::ParseJson(Working(gun)), bullet);
    }
    SBullet ShippedBullet(int gun, int bullet)
    {
        return ShootData::ReadBullet(CJsonFile::ParseJson(Shipped(gun)), bullet);
    }
    COptionUI* Option(const std::wstring& name) { return static_cast<COptionUI*>(m_wnd->Find(name)->GetInterface(L"Option")); }
    std::wstring Text(const std::wstring& name) { return m_wnd->Find(name)->GetText(); }
    std::wstring RawText(const std::wstring& name) { return m_wnd->Find(name)->GetRawText(); }
    // What the editor shows, as a bullet.
    SBullet Shown()
    {
        // std::stoi throws on empty or non-numeric text, so any of these edits showing no number
        // fails the test.
        auto number = [&](const wchar_t* name) { return std::stoi(RawText(name)); };
        return SBullet{Option(L"bullet_x_check")->IsSelected(), number(L"bullet_x_eidt"),
                       Option(L"bullet_y_check")->IsSelected(), number(L"bullet_y_eidt"), number(L"bullet_delay_eidt")};
    }
    int SelectedBulletOption()
    {
        // Checks the 30 bullet options, returning -1 when none is selected and flagging any second
        // selection.
        int selected = -1;
        for (int b = 0; b < 30; ++b)
            if (Option(L"bullet_op_" + std::to_wstring(b))->IsSelected()) {
                EXPECT_EQ(selected, -1) << "two bullets selected";
                selected = b;
            }
        return selected;
    }
    void ReplaceEdit(const wchar_t* name, const std::wstring& text)
    {
        auto* edit = static_cast<CEditUI*>(m_wnd->Find(name)->GetInterface(L"Edit"));
        // The click focuses the edit and select-all makes the typed text replace the old value.
        // For empty text, a backspace deletes the selection instead.
        ASSERT_TRUE(m_wnd->Click(name));
        edit->SetSelAll();
        if (text.empty())
            m_wnd->PressKey(kVkBack);
        for (wchar_t c : text)
            m_wnd->GetPaintManager()->OnChar(c);
        // Lets the panel handle the typed characters before the test reads the stored file.
        PumpEvents();
    }
    // The next file dialog answers with this path (empty: cancelled).
    void AnswerDialog(const std::wstring& path, bool expectSave)
    {
        // The lambda copies path and expectSave, so it stays valid after this call. An empty path
        // returns false, which the panel sees as a cancelled dialog. Each call raises m_dialogs.
        FileDialogFunction previous = SetFileDialogFunction([=, this](const TFileDialogRequest& r, std::wstring& out) {
            ++m_dialogs;
            EXPECT_EQ(r.save, expectSave);
            EXPECT_EQ(FilterLabels(r.filter), std::vector<std::wstring>{CResourceManager::Instance().GetText(L"file_filter_shoot") + L" (*.shoot)"});
            EXPECT_EQ(r.folder, EFileFolder::Documents);
            out = path;
            return !path.empty();
        });
        // Only the first replacement saves the previous function, so TearDown restores the
        // original hook and not an earlier test lambda.
        if (!m_dialogSet) {
            m_previousDialog = previous;
            m_dialogSet = true;
        }
    }

    CTempHome m_home;
    CQtPlatform m_platform;
    CShootFactory m_factory;
    std::unique_ptr<CShootHostWindow> m_wnd;
    CShootControlUI* m_panel = nullptr;
    std::wstring m_folder;
    FileDialogFunction m_previousDialog;
    bool m_dialogSet = false;
    int m_dialogs = 0;
};

}  // namespace

TEST_F(ShootPanel, BindingRestoresMissingAndBrokenGunsAndShowsBulletOneOfGunZero)
{
    // Gun 1 is not JSON, gun 3 is valid JSON but an array, and gun 2 is a valid object with no
    // bullets. Gun 0 has no file at all.
    WriteFileBytes(ToUtf8(ShootData::FilePath(m_folder, 1)), "{ not json");
    const std::string own = "{\"Events\":[],\"Name\":\"mine\"}";
    WriteFileBytes(ToUtf8(ShootData::FilePath(m_folder, 2)), own);
    WriteFileBytes(ToUtf8(ShootData::FilePath(m_folder, 3)), "[{\"Events\": []}]");

    Bind();

    for (int g : {0, 1, 3})
        EXPECT_EQ(Working(g), Shipped(g)) << g;
    // A readable object is kept even with an empty event list.
    EXPECT_EQ(Working(2), own);
    // The damaged ones are kept beside the restored guns.
    EXPECT_EQ(ReadFileBytes(ToUtf8(ShootData::FilePath(m_folder, 1)) + ".corrupt"), "{ not json");
    EXPECT_EQ(ReadFileBytes(ToUtf8(ShootData::FilePath(m_folder, 3)) + ".corrupt"), "[{\"Events\": []}]");
    // A missing gun is just restored, with no ".corrupt" copy.
    EXPECT_FALSE(std::filesystem::exists(ToUtf8(ShootData::FilePath(m_folder, 0)) + ".corrupt"));
    EXPECT_EQ(m_panel->CurrentGun(), 0);
    EXPECT_EQ(m_panel->CurrentBullet(), 0);
    EXPECT_TRUE(Option(L"shoot_gun_op_0")->IsSelected());
    EXPECT_EQ(static_cast<CTabLayoutUI*>(m_wnd->Find(L"shoot_image_display_switch")->GetInterface(L"TabLayout"))->GetCurSel(), 0);
    EXPECT_EQ(SelectedBulletOption(), 0);
    EXPECT_EQ(Text(L"bullet_select_index"), L"1");
    EXPECT_EQ(Shown(), ShippedBullet(0, 0));
    // The shipped guns pull down against the climb.
    EXPECT_EQ(RawText(L"bullet_y_check"), L"mouse_move_to_down_text");
    EXPECT_EQ(Text(L"bullet_y_check"), L"Move down");
}

TEST_F(ShootPanel, BulletNavigationStopsAtTheFirstAndTheLastBullet)
{
    Bind();
    struct Step {
        const wchar_t* control;
        int times;
        int bullet;
    };
    // The steps run in order from bullet 0, so the targets add up. One next gives 1, 28 more give
    // 29, two more stay at 29, and three prev give 26.
    const Step steps[] = {
        {L"bullet_selected_prev", 1, 0},   // on bullet 1 already
        {L"bullet_selected_next", 1, 1},
        {L"bullet_selected_next", 28, 29},
        {L"bullet_selected_next", 2, 29},  // bullet 30 stays
        {L"bullet_selected_prev", 3, 26},
    };
    for (const Step& s : steps) {
        for (int i = 0; i < s.times; ++i)
            ASSERT_TRUE(m_wnd->Click(s.control));
        EXPECT_EQ(m_panel->CurrentBullet(), s.bullet) << ToUtf8(s.control);
        EXPECT_EQ(SelectedBulletOption(), s.bullet);
        EXPECT_EQ(Text(L"bullet_select_index"), std::to_wstring(s.bullet + 1));
        EXPECT_EQ(Shown(), ShippedBullet(0, s.bullet));
    }
    // Out-of-range requests are clamped to bullets 0 and 29.
    m_panel->SelectBullet(-4);
    EXPECT_EQ(m_panel->CurrentBullet(), 0);
    m_panel->SelectBullet(300);
    EXPECT_EQ(m_panel->CurrentBullet(), 29);
}

TEST_F(ShootPanel, AnotherGunKeepsTheBulletNumberAndShowsThatBulletOfTheNewGun)
{
    Bind();
    // Bullet option 11 is shown as "12", since the index label counts from 1.
    ASSERT_TRUE(m_wnd->Click(L"bullet_op_11"));
    EXPECT_EQ(Text(L"bullet_select_index"), L"12");
    for (int g : {2, 3, 0}) {
        ASSERT_TRUE(m_wnd->Click(L"shoot_gun_op_" + std::to_wstring(g)));
        EXPECT_EQ(m_panel->CurrentGun(), g);
        EXPECT_EQ(m_panel->CurrentBullet(), 11);
        EXPECT_EQ(Text(L"bullet_select_index"), L"12");
        EXPECT_EQ(SelectedBulletOption(), 11);
        EXPECT_EQ(Shown(), ShippedBullet(g, 11)) << g;
        // The image tab page index equals the gun number.
        EXPECT_EQ(static_cast<CTabLayoutUI*>(m_wnd->Find(L"shoot_image_display_switch")->GetInterface(L"TabLayout"))->GetCurSel(), g);
        for (int other = 0; other < 4; ++other)
            EXPECT_EQ(Option(L"shoot_gun_op_" + std::to_wstring(other))->IsSelected(), other == g);
    }
    // The guns' bullets differ, so the editor really followed.
    EXPECT_NE(ShippedBullet(2, 11), ShippedBullet(3, 11));
}

TEST_F(ShootPanel, EditsAreStoredAsTypedAndADirectionAloneStoresNothing)
{
    Bind();
    const std::string before = Working(0);

    // The direction checks only change their text.
    ASSERT_TRUE(m_wnd->Click(L"bullet_x_check"));
    ASSERT_TRUE(Option(L"bullet_x_check")->IsSelected());
    EXPECT_EQ(RawText(L"bullet_x_check"), L"mouse_move_to_left_text");
    EXPECT_EQ(Text(L"bullet_x_check"), L"Move left");
    EXPECT_EQ(Working(0), before);

    ReplaceEdit(L"bullet_x_eidt", L"3");
    ReplaceEdit(L"bullet_y_eidt", L"7");
    ReplaceEdit(L"bullet_delay_eidt", L"90");
    const Json::Value doc = CJsonFile::ParseJson(Working(0));
    // As the expected objects show, bullet 0's x value lands in event 2 and its y value together
    // with the delay in event 3. Bullet 1 stays as shipped.
    EXPECT_EQ(doc["Events"][2], CJsonFile::ParseJson(R"({"Action":"down","Button":3,"Delay":5,"Type":4})"));
    EXPECT_EQ(doc["Events"][3], CJsonFile::ParseJson(R"({"Action":"up","Button":7,"Delay":90,"Type":5})"));
    EXPECT_EQ(Stored(0, 1), ShippedBullet(0, 1));

    // Clearing the y check, shown as a move down, waits for the next edit.
    ASSERT_TRUE(m_wnd->Click(L"bullet_y_check"));
    ASSERT_TRUE(m_wnd->Click(L"bullet_y_check"));
    EXPECT_EQ(RawText(L"bullet_y_check"), L"mouse_move_to_down_text");
    ASSERT_TRUE(m_wnd->Click(L"bullet_y_check"));
    EXPECT_EQ(RawText(L"bullet_y_check"), L"mouse_move_to_up_text");
    EXPECT_EQ(Stored(0, 0), (SBullet{true, 3, false, 7, 90}));
    // Emptying the y edit writes the pending direction together with a value of 0.
    ReplaceEdit(L"bullet_y_eidt", L"");
    EXPECT_EQ(Stored(0, 0), (SBullet{true, 3, true, 0, 90}));

    // A value beyond its field is held at the largest when the edit is left.
    ReplaceEdit(L"bullet_x_eidt", L"999");
    EXPECT_EQ(Stored(0, 0).x, 255);
    ASSERT_TRUE(m_wnd->Click(L"bullet_delay_eidt"));
    EXPECT_EQ(RawText(L"bullet_x_eidt"), L"255");

    // Another bullet and back: the editor shows what was stored.
    ASSERT_TRUE(m_wnd->Click(L"bullet_selected_next"));
    ASSERT_TRUE(m_wnd->Click(L"bullet_selected_prev"));
    EXPECT_EQ(Shown(), (SBullet{true, 255, true, 0, 90}));
}

TEST_F(ShootPanel, ImportExportAndResetCopyWholeFilesAndRefuseWhatIsNotJson)
{
    // Edits bullet 5 of gun 1 so the export has content that differs from the shipped file.
    Bind();
    ASSERT_TRUE(m_wnd->Click(L"shoot_gun_op_1"));
    ASSERT_TRUE(m_wnd->Click(L"bullet_op_4"));
    ReplaceEdit(L"bullet_delay_eidt", L"123");
    const std::string edited = Working(1);

    const std::string exported = m_home.Path() + "/gun one.shoot";
    AnswerDialog(FromUtf8(exported), true);
    ASSERT_TRUE(m_wnd->Click(L"shootdate_export_btn"));
    EXPECT_EQ(ReadFileBytes(exported), edited);

    // A file from elsewhere, with a key of its own and only five bullets.
    Json::Value other(Json::objectValue);
    other["Note"] = "friend's settings";
    for (int b = 0; b < 5; ++b)
        ShootData::WriteBullet(other, b, SBullet{false, 1, false, 9, 40});
    const std::string incoming = m_home.Path() + "/incoming.shoot";
    WriteFileBytes(incoming, CJsonFile::FormatJson(other));
    struct Case {
        std::string path;
        std::string working;  // afterwards
        SBullet shown;        // bullet 5 afterwards
    };
    // Only the PNG signature bytes, which cannot parse as JSON.
    WriteFileBytes(m_home.Path() + "/picture.png", "\x89PNG\r\n\x1a\n");
    const Case cases[] = {
        {"", edited, Stored(1, 4)},                                           // cancelled
        {m_home.Path() + "/picture.png", edited, Stored(1, 4)},               // not JSON
        {m_home.Path() + "/missing.shoot", edited, Stored(1, 4)},             // gone
        {incoming, CJsonFile::FormatJson(other), SBullet{false, 1, false, 9, 40}},
    };
    for (const Case& c : cases) {
        AnswerDialog(FromUtf8(c.path), false);
        ASSERT_TRUE(m_wnd->Click(L"shootdate_import_btn"));
        EXPECT_EQ(Working(1), c.working) << c.path;
        EXPECT_EQ(Shown(), c.shown) << c.path;
        EXPECT_EQ(m_panel->CurrentBullet(), 4);
    }
    // One export dialog and four import dialogs.
    EXPECT_EQ(m_dialogs, 5);
    // Beyond the imported bullets the editor shows nothing, and an edit there
    // keeps the file's own keys.
    ASSERT_TRUE(m_wnd->Click(L"bullet_op_20"));
    EXPECT_EQ(Shown(), SBullet{});
    ReplaceEdit(L"bullet_x_eidt", L"2");
    EXPECT_EQ(CJsonFile::ParseJson(Working(1))["Note"].asString(), "friend's settings");

    // Reset restores only the current gun from the shipped file. Gun 0 was never edited, so it
    // still matches.
    ASSERT_TRUE(m_wnd->Click(L"shootdate_reset_btn"));
    EXPECT_EQ(Working(1), Shipped(1));
    EXPECT_EQ(Shown(), ShippedBullet(1, 20));
    EXPECT_EQ(Working(0), Shipped(0));
}

TEST_F(ShootPanel, EveryNamedControlIsInTheLayout)
{
    Bind();
    std::vector<std::wstring> names = {L"shoot_image_display_switch", L"bullet_select_index", L"bullet_selected_prev",
                                       L"bullet_selected_next", L"bullet_x_check", L"bullet_y_check", L"bullet_x_eidt",
                                       L"bullet_y_eidt", L"bullet_delay_eidt", L"bullet_edit_layout",
                                       L"shootdate_import_btn", L"shootdate_export_btn", L"shootdate_save_btn",
                                       L"shootdate_reset_btn"};
    for (int g = 0; g < 4; ++g)
        names.push_back(L"shoot_gun_op_" + std::to_wstring(g));
    for (int b = 0; b < 30; ++b)
        names.push_back(L"bullet_op_" + std::to_wstring(b));
    for (const std::wstring& name : names) {
        CControlUI* c = m_wnd->Find(name);
        ASSERT_NE(c, nullptr) << ToUtf8(name);
        // Each control must be found, belong to the panel, be visible and have a non-empty area
        // after layout.
        EXPECT_TRUE(m_panel->Contains(c)) << ToUtf8(name);
        EXPECT_TRUE(c->IsVisible()) << ToUtf8(name);
        const UiRect& rc = c->GetPos();
        EXPECT_GT(rc.right - rc.left, 0) << ToUtf8(name);
        EXPECT_GT(rc.bottom - rc.top, 0) << ToUtf8(name);
    }
}

TEST_F(ShootPanel, ScreenshotsInBothLanguagesWithEveryTextTranslated)
{
    Bind();
    ASSERT_TRUE(m_wnd->Click(L"shoot_gun_op_2"));
    ASSERT_TRUE(m_wnd->Click(L"bullet_op_6"));
    // The environment variable chooses where the screenshots go. When it is unset or empty they go
    // to the temporary home.
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    for (const wchar_t* language : {L"lan_cn.xml", L"lan_en.xml"}) {
        ASSERT_TRUE(CResourceManager::Instance().LoadLanguage(language));
        CResourceManager::Instance().ReloadText();
        m_wnd->GetPaintManager()->NeedUpdate();
        // A control whose text still equals its resource key has no translation in the loaded
        // language.
        for (const auto& [control, key] : ResourceTextControls(m_panel))
            EXPECT_NE(control->GetText(), key) << ToUtf8(key) << " has no text in " << ToUtf8(language);
        // Characters 4 and 5 of the file name give the language tag, so "lan_cn.xml" yields
        // "shoot_panel_cn.png".
        const std::string path = folder + "/shoot_panel_" + ToUtf8(std::wstring(language).substr(4, 2)) + ".png";
        ASSERT_TRUE(m_wnd->SavePng(FromUtf8(path)));
    }
}
