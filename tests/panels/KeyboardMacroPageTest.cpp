// The macro panel on the keyboard page of an offscreen main window with a
// simulated keyboard: recording started and stopped by control name with
// keys and mouse buttons from the real capture, the menu commands (0x479),
// deleting a macro with its confirmations and the renumbering of every
// profile, import, export and renaming, and a recorded macro assigned to a
// key reaching the keyboard and surviving a restart.
#include "../app/DemoWindowFixture.h"
#include "../app/ShellTestSupport.h"
#include "TestSupport.h"
#include "app/AppMessages.h"
#include "app/DeviceHook.h"
#include "app/MacroRoutes.h"
#include "app/MainWnd.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "macros/MacroDocuments.h"
#include "macros/MacroEvent.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/MacroControlUI.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "settings/MsgWnd.h"
#include "sim/SimDevice.h"
#include "ui/Combo.h"
#include "ui/FileDialog.h"
#include "ui/List.h"
#include "ui/PaintManager.h"

#include "FileDialogLabels.h"
#include "ui/ResourceManager.h"
#include <gtest/gtest.h>

#include <QTimer>

namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

// Linux key codes handed to CDeviceHook::DeliverKey; the saved events show them as type 10 with
// buttons 4 and 5.
constexpr uint16_t kMacroKeyA = 30, kMacroKeyB = 48;
// Indices into the keyboard's KeyRecords and into a profile's KeyList, used both by SetCode and by
// Code.
constexpr int kMacroF1 = 1, kMacroF2 = 2, kMacroF3 = 3;

// Each test opens the main window through Connect; m_sim and m_kb are filled there, and a restart
// resets only m_wnd, so both carry over to the second Connect.
class KeyboardMacroPage : public CDemoWindowTest<CMainWnd> {
protected:
    // The window with the keyboard on its cable (the same keyboard again
    // after a restart), connected, its macro page shown.
    CPelluxKeyboardDevice& Connect()
    {
        CMainWnd& wnd = Open();
        // The simulated keyboard is added and plugged only the first time, so a Connect after
        // m_wnd.reset() finds the same device with its firmware memory.
        if (!m_sim) {
            m_sim = &Add(ESimKind::Keyboard);
            EXPECT_TRUE(m_sim->PlugCable());
        }
        // Waits for a shown device, then for a bound profile file and at least one command 0x06 in
        // the firmware log, then pumps another 100 ms before switching to the macro page.
        EXPECT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
        m_kb = static_cast<CPelluxKeyboardDevice*>(wnd.Devices(DeviceTables::kKindKeyboard).at(0));
        EXPECT_TRUE(PumpUntil([&] { return !m_kb->GetProfileFileName().empty() && m_sim->Firmware().CommandCount(0x06) > 0; }, 5000));
        Pump(100);
        m_kb->SelectFunctionPage(3);  // the macro page
        Pump(50);
        // The panel's clock returns m_now, so recorded delays come from the timestamps passed to
        // Key and Mouse, not from the wall clock.
        Panel()->SetClock([this] { return m_now; });
        return *m_kb;
    }
    void TearDown() override
    {
        // The capture hook is removed before the base teardown, so a test that stops while
        // recording does not leave CDeviceHook installed for the next one.
        m_wnd->Hook().Uninstall();
        CDemoWindowTest<CMainWnd>::TearDown();
    }
    CPaintManagerUI& Pm() { return *m_wnd->GetPaintManager(); }
    // Searches only below the keyboard device's control.
    CControlUI* Find(const wchar_t* name) { return Pm().FindSubControlByName(m_kb, name); }
    CMacroControlUI* Panel() { return CMacroRoutes::PanelOf(m_kb); }
    bool Click(const wchar_t* name)
    {
        CControlUI* c = Find(name);
        // A missing or hidden control counts as not clicked, so ASSERT_TRUE(Click(...)) also
        // checks that the button shows; the stop button, for one, shows only while recording.
        if (!c || !c->IsVisible())
            return false;
        // Layout runs first so GetPos reflects the current arrangement; the pointer moves to the
        // centre before the press and release.
        Pm().DoLayout();
        const UiRect& rc = c->GetPos();
        const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        Pm().OnMouseMove(pt);
        Pm().OnButtonDown(pt);
        Pm().OnButtonUp(pt);
        Pump();
        return true;
    }
    void Key(uint16_t linuxCode, bool down, uint64_t at)
    {
        // m_now is set before delivery, so the panel stamps the event with at; the third argument
        // to DeliverKey is always false here.
        m_now = at;
        EXPECT_TRUE(CDeviceHook::DeliverKey(linuxCode, down, false));
        Pump();
    }
    // A mouse edge at a point of the window, as the capture reports it.
    void Mouse(uint32_t message, uint32_t xButton, UiPoint inWindow, uint64_t at)
    {
        m_now = at;
        // The point is window-relative; adding the window rect's top-left gives screen
        // coordinates, and the X button number goes in the high word, as in the Win32 XBUTTON
        // wParam.
        const UiRect win = m_wnd->GetWindowRect();
        CDeviceHook::DeliverMouse(message, xButton << 16, {win.left + inWindow.x, win.top + inWindow.y});
        Pump();
    }
    void Menu(const std::wstring& item)
    {
        // The item text travels as the address of the caller's string in WPARAM.
        m_wnd->SendMessage(kMsgMenuCommand, reinterpret_cast<WPARAM>(&item), 0);
        Pump();
    }
    // "down 10:4 250" per saved event: action, type:button, delay.
    Strings Saved()
    {
        Strings out;
        // Events are read back from the selected macro's document, so this reports what was
        // written, not what the list shows; Delay is kept as a string.
        for (const Json::Value& e : Panel()->Documents().LoadEvents(Panel()->SelectedMacroIndex()))
            out.push_back((MacroEvent::IsPress(e) ? "down " : "up ") + std::to_string(e["Type"].asInt()) + ":" +
                          std::to_string(e["Button"].asInt()) + " " + e["Delay"].asString());
        return out;
    }
    void SelectRow(int row)
    {
        auto* list = static_cast<CListUI*>(Find(L"macro_action_list")->GetInterface(L"List"));
        // The row must exist, or the test stops here.
        ASSERT_TRUE(list->SelectItem(row, true));
        Pump();
    }
    // Answers the coming message boxes in turn: true OK, false Cancel.
    void Answer(std::vector<bool> answers)
    {
        // Replaces any pending answers and clears the recorded texts, so m_asked holds only the
        // boxes met after this call.
        m_answers = std::move(answers);
        m_asked.clear();
        AnswerNext();
    }
    void AnswerNext()
    {
        // Polls every 30 ms: with no box open it tries again; with one open it records the text,
        // clicks confirm or cancel by the front answer and rearms; once the answers run out
        // polling stops.
        QTimer::singleShot(30, [this] {
            if (m_answers.empty())
                return;
            CMsgWnd* box = CMsgWnd::Current();
            if (!box)
                return AnswerNext();
            m_asked.push_back(box->FindControl(L"MessageText")->GetText());
            const bool ok = m_answers.front();
            m_answers.erase(m_answers.begin());
            ClickControl(*box->GetPaintManager(), ok ? L"confirm_btn" : L"cancel_btn");
            AnswerNext();
        });
    }
    void SetCode(std::vector<KeyRecord>& keys, int id, int code)
    {
        // Splits a 24-bit code into its three bytes: 0x710203 gives Type 0x71, Value1 0x02, Value2
        // 0x03.
        keys[static_cast<size_t>(id)].Type = static_cast<uint8_t>(code >> 16);
        keys[static_cast<size_t>(id)].Value1 = static_cast<uint8_t>(code >> 8);
        keys[static_cast<size_t>(id)].Value2 = static_cast<uint8_t>(code);
    }
    // Reads the Assignment of key id from the first device of a parsed profile document.
    static int Code(const Json::Value& doc, int id) { return doc["Device"][0]["KeyList"][id]["Assignment"].asInt(); }

    CSimDevice* m_sim = nullptr;
    CPelluxKeyboardDevice* m_kb = nullptr;
    // Starts at 1000, the same time as the first key press in the recording test.
    uint64_t m_now = 1000;
    std::vector<bool> m_answers;
    std::vector<std::wstring> m_asked;
};

}  // namespace

TEST_F(KeyboardMacroPage, RecordingKeysAndMouseButtonsFromTheMainWindow)
{
    Connect();
    ASSERT_NE(Panel(), nullptr);
    ASSERT_TRUE(Click(L"macro_btn_name_add"));
    ASSERT_EQ(Panel()->SelectedMacroIndex(), 0);
    // Starting a recording installs the capture hook in keyboard-macro mode and swaps the start
    // button for the stop button.
    ASSERT_TRUE(Click(L"macro_btn_starredio"));
    ASSERT_TRUE(CDeviceHook::IsInstalled());
    EXPECT_EQ(CDeviceHook::Mode(), CDeviceHook::kModeKbMacro);
    EXPECT_TRUE(Find(L"macro_btn_stopredio")->IsVisible());

    // A held key (repeats), then the left button, the wheel (not recorded)
    // and the forward button; real time between them.
    Key(kMacroKeyA, true, 1000);
    Key(kMacroKeyA, true, 1100);
    Key(kMacroKeyA, false, 1250);
    Mouse(WM_LBUTTONDOWN, 0, {5, 5}, 1300);
    Mouse(WM_LBUTTONUP, 0, {5, 5}, 1340);
    Mouse(WM_MOUSEWHEEL, 0, {5, 5}, 1400);
    Mouse(WM_XBUTTONDOWN, XBUTTON2, {5, 5}, 1500);
    Mouse(WM_XBUTTONUP, XBUTTON2, {5, 5}, 1520);
    // The click on the stop button is not recorded.
    Pm().DoLayout();
    const UiRect stop = Find(L"macro_btn_stopredio")->GetPos();
    const UiPoint onStop{(stop.left + stop.right) / 2, (stop.top + stop.bottom) / 2};
    // The press and release over the stop button go through the capture first; the expectations
    // end with the forward button, so they leave no events.
    Mouse(WM_LBUTTONDOWN, 0, onStop, 1600);
    Mouse(WM_LBUTTONUP, 0, onStop, 1650);
    // The real click on the stop button then ends the recording and removes the hook.
    ASSERT_TRUE(Click(L"macro_btn_stopredio"));
    EXPECT_FALSE(CDeviceHook::IsInstalled());
    EXPECT_TRUE(Find(L"macro_btn_starredio")->IsVisible());

    // Each delay is the time to the next recorded event and the last gets 0: the A down at 1000
    // waits 250 until its up at 1250, the repeat at 1100 adding nothing, and the left up at 1340
    // waits 160 until the forward down at 1500, the wheel at 1400 being skipped.
    EXPECT_EQ(Saved(), (Strings{"down 10:4 250", "up 10:4 50", "down 1:1 40", "up 1:1 160", "down 1:16 20", "up 1:16 0"}));
}

TEST_F(KeyboardMacroPage, RecordingAboveTheSelectedRowAtTheFixedTime)
{
    Connect();
    ASSERT_TRUE(Click(L"macro_btn_name_add"));
    ASSERT_TRUE(Click(L"macro_btn_starredio"));
    // Two presses of A, each 50 ms long with 50 ms between: four events.
    for (int i = 0; i < 2; ++i) {
        Key(kMacroKeyA, true, 2000 + 100 * i);
        Key(kMacroKeyA, false, 2050 + 100 * i);
    }
    ASSERT_TRUE(Click(L"macro_btn_stopredio"));
    ASSERT_EQ(Saved().size(), 4u);

    // With row 2 selected this mode inserts before it and gives each inserted event the fixed 50,
    // ignoring the 4000 ms between the B edges.
    SelectRow(2);
    ASSERT_TRUE(Click(L"redio_previous_constant_time"));
    EXPECT_EQ(CDeviceHook::Mode(), CDeviceHook::kModeKbMacroPrevious);
    Key(kMacroKeyB, true, 5000);
    Key(kMacroKeyB, false, 9000);
    ASSERT_TRUE(Click(L"macro_btn_stopredio"));
    EXPECT_EQ(Panel()->Events().Selected(), 4) << "the old row 3 stays selected";
    // The B pair lands at rows 2 and 3, the selection moves from 2 to 4 with its row, and the last
    // row keeps delay 0.
    EXPECT_EQ(Saved(), (Strings{"down 10:4 50", "up 10:4 50", "down 10:5 50", "up 10:5 50", "down 10:4 50", "up 10:4 0"}));
}

TEST_F(KeyboardMacroPage, MenuCommandsInsertMouseEventsAndStartRecording)
{
    Connect();
    // Without a macro the menu changes nothing.
    Menu(L"left_click");
    EXPECT_EQ(Panel()->Events().Count(), 0u);

    ASSERT_TRUE(Click(L"macro_btn_name_add"));
    Menu(L"left_click");
    Menu(L"back_down");
    // left_click adds a press and a release, back_down only a press, each with delay 50.
    EXPECT_EQ(Saved(), (Strings{"down 1:1 50", "up 1:1 50", "down 1:8 50"}));

    SelectRow(0);
    // From row 0 this mode puts the recorded pair right after the selected row with delay 0, as
    // the later expectation shows.
    Menu(L"redio_later_ignore_time");
    EXPECT_EQ(CDeviceHook::Mode(), CDeviceHook::kModeKbMacroLater);
    Key(kMacroKeyB, true, 3000);
    Key(kMacroKeyB, false, 3500);
    Menu(L"macro_btn_stopredio");  // not a menu item: nothing happens
    EXPECT_TRUE(CDeviceHook::IsInstalled());
    ASSERT_TRUE(Click(L"macro_btn_stopredio"));
    EXPECT_EQ(Saved(), (Strings{"down 1:1 50", "down 10:5 0", "up 10:5 0", "up 1:1 50", "down 1:8 50"}));

    // The key of the selected row, replaced.
    SelectRow(1);
    // The edit command turns row 1 into the next key pressed; one down is enough before stopping,
    // and the row's delay stays 0.
    Menu(L"macro_action_edit");
    EXPECT_EQ(CDeviceHook::Mode(), CDeviceHook::kModeKbMacroSingle);
    Key(kMacroKeyA, true, 4000);
    ASSERT_TRUE(Click(L"macro_btn_stopredio"));
    EXPECT_EQ(Saved()[1], "down 10:4 0");
}

// Three macros; keys on each in the bound profile and in a second one. The
// middle macro goes only after both questions are answered with OK.
TEST_F(KeyboardMacroPage, DeletingTheMiddleMacroRenumbersEveryProfile)
{
    CPelluxKeyboardDevice& kb = Connect();
    // Three macros, named macro_1 to macro_3, at indices 0 to 2.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Click(L"macro_btn_name_add"));
    std::vector<KeyRecord> keys = kb.KeyRecords();
    // The middle byte of these codes holds the macro index, as the renumbered values below bear
    // out: F1 on index 0, F2 on index 1, F3 on index 2.
    SetCode(keys, kMacroF1, 0x700000);
    SetCode(keys, kMacroF2, 0x700100);
    SetCode(keys, kMacroF3, 0x710203);
    kb.SetKeyList(keys);
    kb.SaveProfile();
    CDeviceProfileUI* profiles = kb.ProfilePanel();
    // The new profile is index 1 and a different file from the bound one; its keys are edited on
    // disk only.
    ASSERT_EQ(profiles->AddProfile(), 1);
    const std::wstring other = profiles->GetProfileFilePath(1);
    ASSERT_NE(other, kb.GetProfileFileName());
    {
        Json::Value doc = CJsonFile().ReadJsonValue(other);
        doc["Device"][0]["KeyList"][kMacroF1]["Assignment"] = 0x710201;
        doc["Device"][0]["KeyList"][kMacroF3]["Assignment"] = 0x700100;
        CJsonFile().WriteJsonValue(other, doc);
    }
    auto selectMiddle = [&] {
        auto* list = static_cast<CListUI*>(Find(L"macro_name_list")->GetInterface(L"List"));
        ASSERT_TRUE(list->SelectItem(1, true));
        Pump();
        ASSERT_EQ(Panel()->SelectedMacroIndex(), 1);
    };

    // Cancelled at either question: nothing changes.
    for (const std::vector<bool>& answers : {std::vector<bool>{false}, std::vector<bool>{true, false}}) {
        selectMiddle();
        Answer(answers);
        ASSERT_TRUE(Click(L"macro_btn_name_sub"));
        EXPECT_EQ(m_asked.size(), answers.size());
        EXPECT_EQ(Panel()->Documents().Count(), 3);
        EXPECT_EQ(kb.KeyRecords()[kMacroF2].Assignment(), 0x700100);
    }

    selectMiddle();
    // The log is cleared so the 0x09 count afterwards reflects only what the deletion sent.
    m_sim->Firmware().ClearLog();
    Answer({true, true});
    ASSERT_TRUE(Click(L"macro_btn_name_sub"));
    EXPECT_EQ(m_asked.size(), 2u);
    EXPECT_EQ(Panel()->Documents().Count(), 2);
    EXPECT_EQ(Panel()->Documents().Names(), (std::vector<std::wstring>{L"macro_1", L"macro_3"}));

    // The bound profile: in memory, on disk and on the keyboard.
    const Json::Value bound = CJsonFile().ReadJsonValue(kb.GetProfileFileName());
    // Deleting index 1: codes on index 0 stay, codes on index 1 return to the key's default, and
    // higher ones drop by one, so 0x710203 becomes 0x710103; in the other profile 0x710201 becomes
    // 0x710101 and F3's 0x700100 becomes 0x20003C.
    EXPECT_EQ(kb.KeyRecords()[kMacroF1].Assignment(), 0x700000);
    EXPECT_EQ(kb.KeyRecords()[kMacroF2].Assignment(), 0x20003B) << "the key on the deleted macro is back on its default";
    EXPECT_EQ(kb.KeyRecords()[kMacroF3].Assignment(), 0x710103);
    EXPECT_EQ(Code(bound, kMacroF2), 0x20003B);
    EXPECT_EQ(Code(bound, kMacroF3), 0x710103);
    EXPECT_GT(m_sim->Firmware().CommandCount(0x09), 0u) << "the renumbered key map is written";
    // The other profile.
    const Json::Value doc = CJsonFile().ReadJsonValue(other);
    EXPECT_EQ(Code(doc, kMacroF1), 0x710101);
    EXPECT_EQ(Code(doc, kMacroF3), 0x20003C);
    // The key panel offers the two macros left.
    kb.EditKey(kMacroF1);
    Pump();
    auto* combo = static_cast<CComboUI*>(Pm().FindSubControlByName(&kb, L"keyset_macro_combo")->GetInterface(L"Combo"));
    EXPECT_EQ(combo->GetCount(), 2);
}

TEST_F(KeyboardMacroPage, ARecordedMacroOnAKeyReachesTheKeyboardAndSurvivesARestart)
{
    Connect();
    ASSERT_TRUE(Click(L"macro_btn_name_add"));
    ASSERT_TRUE(Click(L"macro_btn_starredio"));
    // A then B, each tapped once: four events saved.
    Key(kMacroKeyA, true, 1000);
    Key(kMacroKeyA, false, 1100);
    Key(kMacroKeyB, true, 1200);
    Key(kMacroKeyB, false, 1300);
    ASSERT_TRUE(Click(L"macro_btn_stopredio"));

    // F1 plays it once: chosen in the key panel and downloaded.
    ASSERT_TRUE(Click(L"key_1"));
    auto combo = [&](const wchar_t* name) {
        return static_cast<CComboUI*>(Pm().FindSubControlByName(m_kb, name)->GetInterface(L"Combo"));
    };
    CComboUI* functions = combo(L"keyset_function_combo");
    // Picks the function whose item user data is "9"; the macro and its playback option are then
    // item 0 of their combos before the key is saved.
    for (int i = 0; i < functions->GetCount(); ++i) {
        if (functions->GetItemAt(i)->GetUserData() == L"9") {
            ASSERT_TRUE(functions->SelectItem(i, true));
        }
    }
    ASSERT_TRUE(combo(L"keyset_macro_combo")->SelectItem(0, true));
    ASSERT_TRUE(combo(L"keyset_macro_over_combo")->SelectItem(0, true));
    ASSERT_TRUE(Click(L"key_butt_prosave"));

    // The expected start of the keyboard's macro memory after the download, compared byte for
    // byte.
    const Bytes image{0xAA, 0x55, 38, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 18, 0, 4, 0, 0, 0,
                      100, 0, 0x8A, 0x04, 100, 0, 0x0A, 0x04, 100, 0, 0x8A, 0x05, 0, 0, 0x0A, 0x05};
    // F1's place in the keyboard's table, as the first connection found it.
    const size_t p = m_kb->KeyMaps().position[kMacroF1];
    ASSERT_LT(p, 255u);
    // Each key takes three bytes in the simulated key table, so F1's code starts at 3 * p.
    auto keyCode = [&] {
        const Bytes table = m_sim->Firmware().ReadMemory(ESimMemory::KeyTable);
        return Bytes(table.begin() + 3 * p, table.begin() + 3 * p + 3);
    };
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Macros, 0, image.size()), image);
    // F1's three table bytes are its assignment 0x700000 split the way SetCode splits a code.
    EXPECT_EQ(keyCode(), (Bytes{0x70, 0, 0}));

    // The program again, with the same keyboard.
    m_wnd.reset();
    Pump(50);
    m_sim->Firmware().ClearLog();
    Connect();
    // After the restart the assignment, the macro with its four events and the key panel's choice
    // come back from disk, and the keyboard memory still holds the same image.
    EXPECT_EQ(m_kb->KeyRecords()[kMacroF1].Assignment(), 0x700000);
    EXPECT_EQ(Panel()->Documents().Names(), (std::vector<std::wstring>{L"macro_1"}));
    EXPECT_EQ(Panel()->Documents().LoadEvents(0).size(), 4u);
    ASSERT_TRUE(Click(L"key_1"));
    EXPECT_EQ(combo(L"keyset_macro_combo")->GetCurSel(), 0);
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Macros, 0, image.size()), image);
    EXPECT_EQ(keyCode(), (Bytes{0x70, 0, 0}));
}

TEST_F(KeyboardMacroPage, ImportAndExportGoThroughTheFileDialogAndReachTheKeyPanel)
{
    CPelluxKeyboardDevice& kb = Connect();
    std::vector<TFileDialogRequest> asked;
    std::wstring answer;
    // Each request is recorded and answered with the current value of answer; an empty answer
    // reports the dialog as cancelled. The previous function is restored once the dialogs are
    // done.
    const FileDialogFunction previous = SetFileDialogFunction([&](const TFileDialogRequest& r, std::wstring& path) {
        asked.push_back(r);
        path = answer;
        return !answer.empty();
    });
    // Export needs a macro; a cancelled import adds none.
    ASSERT_TRUE(Click(L"macro_btn_import"));
    EXPECT_EQ(Panel()->Documents().Count(), 0);
    ASSERT_EQ(asked.size(), 1u);
    // Import asks with an open dialog for .mac files, starting in Documents.
    EXPECT_FALSE(asked[0].save);
    EXPECT_EQ(FilterLabels(asked[0].filter), std::vector<std::wstring>{CResourceManager::Instance().GetText(L"file_filter_macros") + L" (*.mac)"});
    EXPECT_EQ(asked[0].folder, EFileFolder::Documents);

    const std::string bytes = "{\n   \"Events\" : [ { \"Action\" : \"down\", \"Button\" : 4, \"Delay\" : \"7\", \"Type\" : 10 } ],\n"
                              "   \"Guid\" : \"../../elsewhere\",\n   \"MacroName\" : \"theirs\",\n   \"Version\" : 64\n}\n";
    const std::string source = m_home.Path() + "/shared.mac";
    WriteFileBytes(source, bytes);
    answer = FromUtf8(source);
    ASSERT_TRUE(Click(L"macro_btn_import"));
    // The file's own MacroName and Guid are not taken over; the macro gets the next generated
    // name.
    ASSERT_EQ(Panel()->Documents().Names(), (std::vector<std::wstring>{L"macro_1"})) << "the import takes a new name";
    EXPECT_EQ(Saved(), (Strings{"down 10:4 7"}));

    const std::string target = m_home.Path() + "/out.mac";
    answer = FromUtf8(target);
    ASSERT_TRUE(Click(L"macro_btn_export"));
    // Three requests so far: the cancelled import, the import and this export, the only save
    // dialog.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_TRUE(asked[2].save);
    EXPECT_EQ(ReadFileBytes(target), bytes) << "exported byte for byte";

    // The key panel offers the imported macro.
    kb.EditKey(kMacroF1);
    Pump();
    auto* combo = static_cast<CComboUI*>(Pm().FindSubControlByName(&kb, L"keyset_macro_combo")->GetInterface(L"Combo"));
    ASSERT_EQ(combo->GetCount(), 1);
    EXPECT_EQ(combo->GetItemAt(0)->GetText(), L"macro_1");
    SetFileDialogFunction(previous);

    // Renamed: the key panel's row follows; a name taken by another macro
    // is refused with a message.
    kb.SelectFunctionPage(3);
    Pump();
    // The text is set directly; the rename button applies it and the key panel's combo row for
    // this macro follows.
    Find(L"macro_edit_macroname")->SetText(L"Fire");
    ASSERT_TRUE(Click(L"macro_btn_name_edit"));
    EXPECT_EQ(combo->GetItemAt(0)->GetText(), L"Fire");
    ASSERT_TRUE(Click(L"macro_btn_name_add"));
    // "FIRE" differs from "Fire" only in case yet is refused as taken; the single message box is
    // confirmed and both names stay as they were.
    Find(L"macro_edit_macroname")->SetText(L"FIRE");
    Answer({true});
    ASSERT_TRUE(Click(L"macro_btn_name_edit"));
    EXPECT_EQ(m_asked.size(), 1u);
    EXPECT_EQ(Panel()->Documents().Names(), (std::vector<std::wstring>{L"Fire", L"macro_1"}));
}
