// The macro panel driven by control name in an offscreen window, with keys
// arriving through the real key capture.
#include "panels/MacroControlUI.h"
#include "panels/RedioMacroButtonUI.h"

#include "app/DeviceHook.h"
#include "macros/MacroEvent.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "profiles/JsonFile.h"
#include "TestSupport.h"
#include "ShellTestSupport.h"
#include "ui/Edit.h"
#include "ui/List.h"
#include "ui/ListContainerElement.h"
#include "ui/PaintManager.h"
#include "ui/qt/QtPlatform.h"
#include "UiTestWindow.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The dialog builder asks this factory for element names it does not know; the two panel names in
// the layout each get a new panel object, and any other name gets nullptr.
class CMacroFactory : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const std::wstring& className) override
    {
        if (className == L"MacroControl")
            return new CMacroControlUI;
        if (className == L"RedioMacroButton")
            return new CRedioMacroButtonUI;
        return nullptr;
    }
};

// Minimal host layout: one MacroControl element whose name is the one Panel() looks up.
const wchar_t* const kMacroHostLayout =
    L"<Window size=\"900,420\"><VerticalLayout><MacroControl name=\"MacroControlItem\"/></VerticalLayout></Window>";

// Linux input key codes handed to CDeviceHook::DeliverKey; the panel's rows show them as
// keyboard_key_A and keyboard_key_B.
constexpr uint16_t kLinuxA = 30, kLinuxB = 48;

// Stands in for the main window: routes the panel's notifications and hands
// the capture's messages to it in their form.
class CMacroHostWindow : public CUiTestWindow {
public:
    using CUiTestWindow::CUiTestWindow;
    // Looked up by name on every call, so Notify can skip forwarding when no control of that name
    // is found.
    CMacroControlUI* Panel() { return static_cast<CMacroControlUI*>(Find(L"MacroControlItem")); }
    void Notify(TNotifyUI& msg) override
    {
        // The base window handles the notification first; the panel then gets the same message, as
        // the main window would route it.
        CUiTestWindow::Notify(msg);
        if (Panel())
            Panel()->HandleNotify(msg);
    }
    // Each capture mode posts its own message id, and the table pairs it with the form that tells
    // RecordKey where the key goes: appended, above or below the selected row, or in its place.
    // wParam is passed on unchanged, and lParam points at the captured key.
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        // The table is static, so it is built once on first use.
        static const std::pair<uint32_t, CMacroControlUI::EForm> kForms[] = {
            {CDeviceHook::kModeKbMacro, CMacroControlUI::EForm::Append},
            {CDeviceHook::kModeKbMacroPrevious, CMacroControlUI::EForm::Above},
            {CDeviceHook::kModeKbMacroLater, CMacroControlUI::EForm::Below},
            {CDeviceHook::kModeKbMacroSingle, CMacroControlUI::EForm::Replace}};
        for (const auto& [mode, form] : kForms) {
            // A mode message whose lParam is null carries no key; it falls through to the base
            // handler like any other message.
            if (msg == CDeviceHook::MessageForMode(mode) && lParam) {
                const auto* key = reinterpret_cast<const SHookKey*>(lParam);
                // Of the key's flags, only the extended bit is passed on, as a bool.
                Panel()->RecordKey(form, static_cast<uint32_t>(wParam), key->vkCode, key->flags & kHookFlagExtended);
                handled = true;
                return 0;
            }
        }
        return CUiTestWindow::HandleCustomMessage(msg, wParam, lParam, handled);
    }
};

// Each test gets a fresh offscreen host window, a temporary home folder and a clock it sets, so
// recorded delays follow m_now and not real time.
class MacroPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadShippedSkin();
        m_wnd = std::make_unique<CMacroHostWindow>(kMacroHostLayout, &m_factory);
        // ASSERT in SetUp ends the test when the window does not open, before the panel pointer is
        // used.
        ASSERT_TRUE(m_wnd->Open());
        m_panel = m_wnd->Panel();
        ASSERT_NE(m_panel, nullptr);
        // The panel reads time only through this clock; Key() moves m_now before each delivery, so
        // a delay is the difference between two of the times the test passes.
        m_panel->SetClock([this] { return m_now; });
        // A first layout gives the controls positions before any click.
        m_wnd->GetPaintManager()->DoLayout();
    }
    void TearDown() override
    {
        // The capture is removed before the window it sends to is closed; PumpEvents then lets the
        // close run before the window object is destroyed.
        m_hook.Uninstall();
        if (m_wnd)
            m_wnd->Close();
        PumpEvents(0);
        m_wnd.reset();
    }
    // The macro list file is written only when text is given; in both cases SetFolder points the
    // panel at the temporary home, where it reads macro.config and each macro's own file.
    void Open(const std::string& macroConfig = {})
    {
        if (!macroConfig.empty())
            WriteFileBytes(m_home.Path() + "/macro.config", macroConfig);
        m_panel->SetFolder(m_home.WPath());
    }
    CListUI* List(const wchar_t* name) { return static_cast<CListUI*>(m_wnd->Find(name)->GetInterface(L"List")); }
    std::vector<std::wstring> MacroNames()
    {
        std::vector<std::wstring> names;
        CListUI* list = List(L"macro_name_list");
        for (int i = 0; i < list->GetCount(); ++i)
            names.push_back(list->GetItemAt(i)->GetText());
        return names;
    }
    // "down A 250" per event row as the panel shows it: action, name, delay.
    std::vector<std::string> Rows()
    {
        // Each row's user data holds its event as JSON text, and only the press flag is read from
        // it; the name comes from the row's second child as raw text and the delay from its third.
        std::vector<std::string> rows;
        CListUI* list = List(L"macro_action_list");
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = static_cast<CContainerUI*>(list->GetItemAt(i));
            const Json::Value e = CJsonFile::ParseJson(ToUtf8(row->GetUserData()));
            rows.push_back((MacroEvent::IsPress(e) ? "down " : "up ") + ToUtf8(row->GetItemAt(1)->GetRawText()) + " " +
                           ToUtf8(row->GetItemAt(2)->GetText()));
        }
        return rows;
    }
    // The events saved in the selected macro's file, in the same form.
    std::vector<std::string> SavedDelays()
    {
        // Reads back through the panel's documents, not the row list, so it shows what reached the
        // file for the selected macro; only each event's Delay string is kept.
        std::vector<std::string> out;
        for (const Json::Value& e : m_panel->Documents().LoadEvents(m_panel->SelectedMacroIndex()))
            out.push_back(e["Delay"].asString());
        return out;
    }
    void Key(uint16_t linuxCode, bool down, uint64_t at)
    {
        // The clock is set before the key is delivered, so the panel stamps the event with at.
        m_now = at;
        EXPECT_TRUE(CDeviceHook::DeliverKey(linuxCode, down, false));
    }
    void Record(const std::wstring& command, uint32_t mode)
    {
        CMacroControlUI::EForm form;
        // A return of 0 means the name is not a record command. The form written here goes unused:
        // the form RecordKey receives comes from mode, through the host window's table.
        const int timeMode = m_panel->RecordCommand(command, &form);
        ASSERT_NE(timeMode, 0);
        m_panel->StartRecording(static_cast<CMacroControlUI::ETimeMode>(timeMode));
        // The capture is installed last, so no key can arrive before recording has started.
        ASSERT_TRUE(m_hook.Install(mode, m_wnd.get(), true, false));
    }
    void Stop()
    {
        // This reverses Record: the capture goes first, so no key lands after StopRecording, and
        // the save comes last so SavedDelays sees the new events.
        m_hook.Uninstall();
        m_panel->StopRecording();
        m_panel->SaveCurrentMacro();
    }

    // Declared first, so the platform is destroyed after every member below it, since members are
    // destroyed in reverse order.
    CQtPlatform m_platform;
    CTempHome m_home;
    CMacroFactory m_factory;
    CDeviceHook m_hook;
    std::unique_ptr<CMacroHostWindow> m_wnd;
    CMacroControlUI* m_panel = nullptr;
    // Start time of the panel's clock; the tests pass absolute times to Key().
    uint64_t m_now = 1000;
};

using Names = std::vector<std::wstring>;
using Strings = std::vector<std::string>;

}  // namespace

TEST_F(MacroPanel, MacroListNamesAndRenames)
{
    // Two macros exist, the second named Macro_3 with a capital letter.
    Open(R"({"MacroInfo":[{"MacroName":"macro_1","Guid":"2024_03_05_14_07_09_042"},)"
         R"({"MacroName":"Macro_3","Guid":"2024_03_05_14_07_09_043"}]})");
    EXPECT_EQ(MacroNames(), (Names{L"macro_1", L"Macro_3"}));
    EXPECT_EQ(m_panel->SelectedMacroIndex(), -1);
    EXPECT_FALSE(m_wnd->Find(L"macro_action_layout")->IsEnabled());
    ASSERT_TRUE(m_wnd->Click(L"macro_btn_name_add"));
    ASSERT_TRUE(m_wnd->Click(L"macro_btn_name_add"));
    // New names take the lowest free number, comparing without case: macro_1 and Macro_3 are
    // taken, so the two adds give macro_2 and then macro_4. The last one added is selected.
    EXPECT_EQ(MacroNames(), (Names{L"macro_1", L"Macro_3", L"macro_2", L"macro_4"}));
    EXPECT_EQ(m_panel->SelectedMacroIndex(), 3);
    EXPECT_TRUE(m_wnd->Find(L"macro_action_layout")->IsEnabled());

    auto* edit = m_wnd->Find(L"macro_edit_macroname");
    edit->SetText(L"   ");
    // A name of spaces only is refused with index -1. MACRO_1 clashes with macro_1 when case is
    // ignored, so it returns the index with an empty name and the list keeps macro_4.
    EXPECT_EQ(m_panel->RenameMacro(), (std::pair<int, std::wstring>{-1, L""}));
    edit->SetText(L"MACRO_1");
    EXPECT_EQ(m_panel->RenameMacro(), (std::pair<int, std::wstring>{3, L""}));
    EXPECT_EQ(MacroNames()[3], L"macro_4");
    edit->SetText(L"Reload");
    EXPECT_EQ(m_panel->RenameMacro(), (std::pair<int, std::wstring>{3, L"Reload"}));
    EXPECT_EQ(MacroNames()[3], L"Reload");
    // An accepted rename empties the edit box.
    EXPECT_EQ(edit->GetText(), L"");

    // DeleteMacro returns the index it removed; with no macro selected afterwards, the action area
    // is disabled again.
    EXPECT_EQ(m_panel->DeleteMacro(), 3);
    EXPECT_EQ(MacroNames(), (Names{L"macro_1", L"Macro_3", L"macro_2"}));
    EXPECT_FALSE(m_wnd->Find(L"macro_action_layout")->IsEnabled());
}

TEST_F(MacroPanel, AStoredDelayOverTheFieldShowsItsLargestValue)
{
    Open(R"({"MacroInfo":[{"MacroName":"macro_1","Guid":"2024_03_05_14_07_09_042"}]})");
    // The first event's delay, 70000, is above what the delay field holds.
    WriteFileBytes(m_home.Path() + "/2024_03_05_14_07_09_042.mac",
                   R"({"Events":[{"Action":"down","Button":4,"Delay":"70000","Type":10},)"
                   R"({"Action":"up","Button":1,"Delay":"12","Type":1}]})");
    List(L"macro_name_list")->SelectItem(0);
    // The row shows 65535 in place of 70000, while the short delay of 12 is shown as stored.
    EXPECT_EQ(Rows(), (Strings{"down keyboard_key_A 65535", "up mouse_key_left 12"}));
}

// In real time, a row's delay is the time until the next recorded event, and the last event gets
// 0. Traced: B down at 1100 to B up at 1200 is 100, B up to A down at 1300 is 100, and A down to A
// up at 1550 is 250. The repeated downs of B at 1130 and 1160 add no rows.
TEST_F(MacroPanel, RecordingThroughKeyCaptureInRealTime)
{
    Open();
    m_panel->AddMacro();
    Record(L"macro_btn_starredio", CDeviceHook::kModeKbMacro);
    EXPECT_FALSE(m_wnd->Find(L"macro_btn_starredio")->IsVisible());
    EXPECT_TRUE(m_wnd->Find(L"macro_btn_stopredio")->IsVisible());
    Key(kLinuxB, true, 1100);
    Key(kLinuxB, true, 1130);  // auto-repeat
    Key(kLinuxB, true, 1160);
    Key(kLinuxB, false, 1200);
    Key(kLinuxA, true, 1300);
    Key(kLinuxA, false, 1550);
    Stop();
    EXPECT_EQ(Rows(), (Strings{"down keyboard_key_B 100", "up keyboard_key_B 100", "down keyboard_key_A 250",
                               "up keyboard_key_A 0"}));
    EXPECT_EQ(SavedDelays(), (Strings{"100", "100", "250", "0"}));
    EXPECT_TRUE(m_wnd->Find(L"macro_btn_starredio")->IsVisible());
}

TEST_F(MacroPanel, FixedTimeAndInsertingAboveTheSelectedRow)
{
    Open();
    m_panel->AddMacro();
    m_wnd->Find(L"macro_fixed_time_edit")->SetText(L"99999");
    // Form Below with the 99999 already in the field.
    Record(L"redio_later_ignore_time", CDeviceHook::kModeKbMacroLater);
    Key(kLinuxA, true, 0);  // no row selected: nothing recorded
    Key(kLinuxA, false, 0);
    Stop();
    EXPECT_TRUE(Rows().empty());

    m_wnd->Find(L"macro_fixed_time_edit")->SetText(L"50");
    // The checkbox makes the fixed field's value the delay of every row, whatever the timestamps.
    m_wnd->Click(L"macro_check_time");
    Record(L"macro_btn_starredio", CDeviceHook::kModeKbMacro);
    // Three press and release pairs give six rows: a press after a release is new, unlike the
    // repeated presses of the real-time test.
    for (uint16_t code : {kLinuxA, kLinuxA, kLinuxA})
        Key(code, true, 5), Key(code, false, 9);
    Stop();
    EXPECT_EQ(Rows(), (Strings{"down keyboard_key_A 50", "up keyboard_key_A 50", "down keyboard_key_A 50",
                               "up keyboard_key_A 50", "down keyboard_key_A 50", "up keyboard_key_A 50"}));

    // Row 3 selected: B goes in above it, in the order pressed.
    List(L"macro_action_list")->SelectItem(2);
    // Form Above, with row index 2 selected.
    Record(L"redio_previous_constant_time", CDeviceHook::kModeKbMacroPrevious);
    Key(kLinuxB, true, 0);
    Key(kLinuxB, false, 0);
    Stop();
    const Strings rows = Rows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[2], "down keyboard_key_B 50");
    EXPECT_EQ(rows[3], "up keyboard_key_B 50");
    EXPECT_EQ(rows[4], "down keyboard_key_A 50");
    // The selection stays on the row it was on, which moved from index 2 to 4 when two rows went
    // in above it.
    EXPECT_EQ(List(L"macro_action_list")->GetCurSel(), 4);
    EXPECT_EQ(SavedDelays().size(), 8u);
}

TEST_F(MacroPanel, TheFixedDelayFieldIsHeldToItsRange)
{
    Open();
    m_wnd->Find(L"macro_fixed_time_edit")->SetText(L"99999");
    // 99999 is clamped to 65535, and the field is rewritten to show the clamped value.
    EXPECT_EQ(m_panel->ReadFixedDelay(), 65535u);
    EXPECT_EQ(m_wnd->Find(L"macro_fixed_time_edit")->GetText(), L"65535");
}

TEST_F(MacroPanel, MenuItemsMovesAndReorderingSaveTheMacro)
{
    Open();
    m_panel->AddMacro();
    // One menu item adds a press and release pair with the default delay of 50 and saves the macro
    // at once.
    EXPECT_TRUE(m_panel->AddMenuItem(L"left_click"));
    EXPECT_EQ(Rows(), (Strings{"down mouse_key_left 50", "up mouse_key_left 50"}));
    EXPECT_EQ(SavedDelays().size(), 2u);
    m_wnd->Find(L"mouse_x_left_edit")->SetText(L"300");
    ASSERT_TRUE(m_wnd->Click(L"macro_inset_moveleftkey_btn"));
    EXPECT_EQ(Rows()[2], "down mouse_move_to_left_text 50");
    // Only the low byte of X lands in Button: 300 & 0xFF is 44.
    EXPECT_EQ(m_panel->Events().Rows()[2].event["Button"].asInt(), 300 & 0xFF);
    ASSERT_TRUE(m_wnd->Click(L"macro_btn_uptop"));
    EXPECT_EQ(Rows()[0], "down mouse_move_to_left_text 50");
    // Delete removes the selected row, which is still the moved one now at the top.
    ASSERT_TRUE(m_wnd->Click(L"macro_btn_delete"));
    EXPECT_EQ(Rows(), (Strings{"down mouse_key_left 50", "up mouse_key_left 50"}));
    EXPECT_EQ(SavedDelays().size(), 2u);
    ASSERT_TRUE(m_wnd->Click(L"macro_btn_deleteall"));
    EXPECT_TRUE(SavedDelays().empty());
}
