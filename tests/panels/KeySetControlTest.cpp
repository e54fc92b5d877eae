// The key-assignment panel on the keyboard page of an offscreen main window
// with a simulated keyboard: keys opened from the picture, functions chosen
// and saved by control name down to the profile file, key capture into the
// key text, and the download to the keyboard.
#include "../app/DemoWindowFixture.h"
#include "../app/ShellTestSupport.h"
#include "TestSupport.h"
#include "app/DeviceHook.h"
#include "app/MainWnd.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "macros/MacroDocuments.h"
#include "macros/MacroEvent.h"
#include "macros/MacroImage.h"
#include "panels/KeySetControlUI.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "settings/MsgWnd.h"
#include "sim/SimDevice.h"
#include "ui/Combo.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/TabLayout.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

using Bytes = std::vector<uint8_t>;

// Linux key codes.
constexpr uint16_t kLinuxB = 48, kLinuxLeftShift = 42, kLinuxRightCtrl = 97;
constexpr int kF1 = 1, kF2 = 2;

// Fixture around the offscreen main window; Connect must run first, because every helper below
// reads m_kb or m_sim, which only Connect sets.
class KeySetPanel : public CDemoWindowTest<CMainWnd> {
protected:
    // Plugs in a simulated keyboard and waits up to 5000 ms for the window to show a device. It
    // then waits for the device to have a profile file name and for the firmware to have logged at
    // least one command 0x06, so that each test starts after the profile and the first exchange
    // are in place.
    CPelluxKeyboardDevice& Connect()
    {
        CMainWnd& wnd = Open();
        m_sim = &Add(ESimKind::Keyboard);
        EXPECT_TRUE(m_sim->PlugCable());
        EXPECT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
        // Takes the first device of the keyboard kind and treats it as the Pellux keyboard that
        // the simulator just added.
        m_kb = static_cast<CPelluxKeyboardDevice*>(wnd.Devices(DeviceTables::kKindKeyboard).at(0));
        EXPECT_TRUE(PumpUntil([&] { return !m_kb->GetProfileFileName().empty() && m_sim->Firmware().CommandCount(0x06) > 0; }, 5000));
        Pump(100);
        return *m_kb;
    }
    CPaintManagerUI& Pm() { return *m_wnd->GetPaintManager(); }
    CControlUI* Find(const wchar_t* name) { return Pm().FindSubControlByName(m_kb, name); }
    CKeySetControlUI* Panel() { return m_kb->KeySetPanel(); }
    CComboUI* Combo(const wchar_t* name) { return static_cast<CComboUI*>(Find(name)->GetInterface(L"Combo")); }
    bool Ticked(int check)
    {
        // Modifier checks are named key_ComBox_check_0 to key_ComBox_check_4. The capture test
        // expects index 2 for Shift and index 1 for Ctrl.
        auto* o = static_cast<COptionUI*>(Find((L"key_ComBox_check_" + std::to_wstring(check)).c_str())->GetInterface(L"Option"));
        return o->IsSelected();
    }
    // A click by the pointer on a control of the keyboard's page.
    bool Click(const wchar_t* name)
    {
        CControlUI* c = Find(name);
        // Returns false rather than clicking when the control is missing or hidden, so callers can
        // assert that the click took place.
        if (!c || !c->IsVisible())
            return false;
        // Lays the page out first so that GetPos gives the control's current rectangle. The move,
        // press and release then all go to its centre, as a real pointer would.
        Pm().DoLayout();
        const UiRect& rc = c->GetPos();
        const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        Pm().OnMouseMove(pt);
        Pm().OnButtonDown(pt);
        Pm().OnButtonUp(pt);
        Pump();
        return true;
    }
    // Opens a key of the picture, as a click on it does.
    void OpenKey(int id)
    {
        ASSERT_TRUE(Click((L"key_" + std::to_wstring(id)).c_str())) << id;
        ASSERT_EQ(m_kb->SelectedKey(), id);
    }
    // Chooses an item of a combo as the user does (the selection notifies).
    void Choose(const wchar_t* combo, int index) { ASSERT_TRUE(Combo(combo)->SelectItem(index, true)); Pump(); }
    // Items are matched by their user data, not their index, because the offered functions skip
    // numbers. In the list the first test expects, function 5 sits at index 4.
    void ChooseFunction(int function)
    {
        CComboUI* c = Combo(L"keyset_function_combo");
        for (int i = 0; i < c->GetCount(); ++i)
            if (c->GetItemAt(i)->GetUserData() == std::to_wstring(function))
                return Choose(L"keyset_function_combo", i);
        FAIL() << "no function " << function;
    }
    int ShownFunction()
    {
        CComboUI* c = Combo(L"keyset_function_combo");
        // Gives -1 when the combo has no selection. Otherwise it returns the function number held
        // in the item's user data.
        return c->GetCurSel() < 0 ? -1 : std::stoi(c->GetItemAt(c->GetCurSel())->GetUserData());
    }
    int ShownPage() { return static_cast<CTabLayoutUI*>(Find(L"function_switch_tablayout")->GetInterface(L"TabLayout"))->GetCurSel(); }
    void SetText(const wchar_t* edit, const std::wstring& text) { Find(edit)->SetText(text); }
    std::wstring Text(const wchar_t* edit) { return Find(edit)->GetText(); }
    // The key's assignment as the profile file holds it.
    int StoredCode(int id)
    {
        // Reads the profile file from disk on every call, so the value reflects only what was
        // actually saved.
        const Json::Value doc = CJsonFile().ReadJsonValue(m_kb->GetProfileFileName());
        return doc["Device"][0]["KeyList"][id]["Assignment"].asInt();
    }
    void SetCode(int id, int code)
    {
        // Splits a 24-bit code into the record's three bytes. For example, 0x700702 gives Type
        // 0x70, Value1 0x07 and Value2 0x02. The profile is then saved, so StoredCode and the
        // panel read the new value.
        std::vector<KeyRecord> keys = m_kb->KeyList();
        keys[static_cast<size_t>(id)].Type = static_cast<uint8_t>(code >> 16);
        keys[static_cast<size_t>(id)].Value1 = static_cast<uint8_t>(code >> 8);
        keys[static_cast<size_t>(id)].Value2 = static_cast<uint8_t>(code);
        m_kb->SetKeyList(keys);
        m_kb->SaveProfile();
    }
    // n macros in the user data folder, macro i with counts[i] key events.
    void MakeMacros(const std::vector<size_t>& counts)
    {
        CMacroDocuments docs(GetUserDataPath());
        docs.Load();
        // Adds one document per entry in counts and saves its events into the newest document
        // (Count() - 1). Macro n uses key 0x04 + n, and the first argument alternates from true on
        // even events.
        for (size_t n = 0; n < counts.size(); ++n) {
            ASSERT_FALSE(docs.Add().empty());
            std::vector<Json::Value> events;
            for (size_t i = 0; i < counts[n]; ++i)
                events.push_back(MacroEvent::Make(i % 2 == 0, 0x04 + int(n), MacroEvent::kTypeKey, 300));
            ASSERT_TRUE(docs.SaveEvents(docs.Count() - 1, events));
        }
    }
    Bytes KeyTableCode(int id)
    {
        // Each key-table entry is three bytes. The key's slot p comes from the device's position
        // map, so the key's bytes are 3p to 3p + 2.
        const Bytes table = m_sim->Firmware().ReadMemory(ESimMemory::KeyTable);
        const size_t p = m_kb->KeyMaps().position[static_cast<size_t>(id)];
        return Bytes(table.begin() + 3 * p, table.begin() + 3 * p + 3);
    }

    CSimDevice* m_sim = nullptr;
    CPelluxKeyboardDevice* m_kb = nullptr;
};

}  // namespace

TEST_F(KeySetPanel, TheKeyboardPageHoldsThePanelWithoutDpiAndGunKeyFunctions)
{
    Connect();
    ASSERT_NE(Panel(), nullptr);
    OpenKey(kF1);
    EXPECT_EQ(Panel()->Kind(), DeviceTables::kKindKeyboard);
    auto* keysTab = static_cast<COptionUI*>(Find(L"key_Op_tab")->GetInterface(L"Option"));
    EXPECT_TRUE(keysTab->IsSelected()) << "the tabs show the key page the key opened";
    CComboUI* functions = Combo(L"keyset_function_combo");
    std::vector<std::wstring> offered;
    for (int i = 0; i < functions->GetCount(); ++i)
        offered.push_back(functions->GetItemAt(i)->GetUserData());
    // Function numbers 4 and 10 are absent from the offered list.
    EXPECT_EQ(offered, (std::vector<std::wstring>{L"0", L"1", L"2", L"3", L"5", L"6", L"7", L"8", L"9", L"11"}));
    // Names on the picture that are not keys open nothing.
    EXPECT_TRUE(Click(L"key_butt_keycancel"));
    // The click on key_butt_keycancel lands (Click returned true), yet the selected key stays on
    // F1.
    EXPECT_EQ(m_kb->SelectedKey(), kF1);
}

TEST_F(KeySetPanel, AKeyOnItsDefaultShowsPageZero)
{
    Connect();
    OpenKey(kF2);
    EXPECT_EQ(ShownFunction(), 0);
    EXPECT_EQ(ShownPage(), 0);
    EXPECT_TRUE(Find(L"keyset_layout")->IsVisible());
    // Chosen as its default again, the key keeps its factory code.
    ChooseFunction(0);
    // F2's factory code is 0x20003B; F1's is 0x20003A, as the last test expects.
    EXPECT_EQ(StoredCode(kF2), 0x20003B);
}

// Each function chosen and filled in by control name, then saved: the code
// in the profile, and the same controls when the key is opened again.
TEST_F(KeySetPanel, EachFunctionIsStoredAndShownAgain)
{
    Connect();
    struct SCase {
        const char* what;
        int function;
        std::vector<std::pair<const wchar_t*, const wchar_t*>> edits;
        std::vector<std::pair<const wchar_t*, int>> combos;
        int code;
    };
    const std::vector<SCase> cases = {
        {"wheel roll 3 in direction 1", 3,
         {{L"keyset_mousewheel_num_edit", L"3"}, {L"keyset_mousewheel_delay_edit", L"2"}, {L"keyset_mousewheel_speed_edit", L"7"}},
         {{L"keyset_mousewheel_combo", 1}}, 0x1227FD},
        {"wheel roll 5 in direction 0", 3,
         {{L"keyset_mousewheel_num_edit", L"5"}, {L"keyset_mousewheel_delay_edit", L"0"}, {L"keyset_mousewheel_speed_edit", L"1"}},
         {{L"keyset_mousewheel_combo", 0}}, 0x120105},
        {"swing 3 steps in direction 1", 2,
         {{L"keyset_mouseswing_num_edit", L"3"}, {L"keyset_mouseswing_delay_edit", L"4"}, {L"keyset_mouseswing_speed_edit", L"5"}},
         {{L"keyset_mouseswing_combo", 1}}, 0x114583},
        {"rapid fire", 5, {{L"keyset_mousefire_interval_edit", L"30"}, {L"keyset_mousefire_num_edit", L"6"}}, {}, 0x141E06},
        {"right mouse button", 1, {}, {{L"keyset_mousekey_combo", 2}}, 0x100200},
        {"mute", 7, {}, {{L"keyset_media_combo", 7}}, 0x30E200},
        {"browser home (a 16-bit usage)", 7, {}, {{L"keyset_media_combo", 8}}, 0x302302},
        {"sleep", 8, {}, {{L"keyset_system_combo", 1}}, 0x400200},
        {"Ctrl+V", 11, {}, {{L"keyset_combokey_combo", 6}}, 0x201019},
    };
    // Every case reuses F1 and overwrites the previous case's assignment.
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        OpenKey(kF1);
        ChooseFunction(c.function);
        for (const auto& [edit, text] : c.edits)
            SetText(edit, text);
        for (const auto& [combo, index] : c.combos)
            Choose(combo, index);
        ASSERT_TRUE(Click(L"key_butt_keysave"));
        EXPECT_EQ(StoredCode(kF1), c.code) << std::hex << StoredCode(kF1);
        EXPECT_EQ(m_kb->KeyList()[kF1].Assignment(), c.code);

        // Another key in between, then this one again: the same controls.
        OpenKey(kF2);
        for (const auto& [edit, text] : c.edits)
            SetText(edit, L"");
        OpenKey(kF1);
        EXPECT_EQ(ShownFunction(), c.function);
        // The tab page index is expected to equal the function number.
        EXPECT_EQ(ShownPage(), c.function);
        for (const auto& [edit, text] : c.edits)
            EXPECT_EQ(Text(edit), text) << ToUtf8(edit);
        for (const auto& [combo, index] : c.combos)
            EXPECT_EQ(Combo(combo)->GetCurSel(), index) << ToUtf8(combo);
    }
}

// A delay of 20 (0x14) keeps only its low four bits, 4, which is stored as 4 << 4 = 0x40 in
// Value1. That gives 0x114001: Type 0x11, Value1 0x40, Value2 0x01 for one step in direction 0.
// Reopening the key shows the delay as 4, not 20.
TEST_F(KeySetPanel, SwingDelayKeepsItsLowFourBits)
{
    Connect();
    OpenKey(kF1);
    ChooseFunction(2);
    SetText(L"keyset_mouseswing_delay_edit", L"20");
    SetText(L"keyset_mouseswing_speed_edit", L"0");
    SetText(L"keyset_mouseswing_num_edit", L"1");
    Choose(L"keyset_mouseswing_combo", 0);
    ASSERT_TRUE(Click(L"key_butt_keysave"));
    EXPECT_EQ(m_kb->KeyList()[kF1].Value1, 4 << 4);
    EXPECT_EQ(StoredCode(kF1), 0x114001);
    OpenKey(kF1);
    EXPECT_EQ(Text(L"keyset_mouseswing_delay_edit"), L"4");
}

TEST_F(KeySetPanel, AKeyFunctionWithAnEmptyKeyTextStoresNoUsage)
{
    Connect();
    OpenKey(kF1);
    ChooseFunction(6);
    EXPECT_EQ(Text(L"keyset_keyboard_text_edit"), L"");
    for (int i = 0; i <= 4; ++i)
        EXPECT_FALSE(Ticked(i)) << i;
    ASSERT_TRUE(Click(L"key_butt_keysave"));
    // With no key and no ticked modifier, only the type byte 0x20 is set and both value bytes stay
    // zero.
    EXPECT_EQ(StoredCode(kF1), 0x200000);
}

TEST_F(KeySetPanel, KeysAndModifiersComeFromKeyCapture)
{
    Connect();
    OpenKey(kF1);
    ChooseFunction(6);
    CControlUI* text = Find(L"keyset_keyboard_text_edit");
    Pm().SetFocus(text);
    Pump();
    // Focusing the key text is enough to install the hook; no save click is involved.
    ASSERT_TRUE(CDeviceHook::IsInstalled()) << "focusing the key text turns capture on";
    EXPECT_EQ(CDeviceHook::Mode(), CDeviceHook::kModeSingleKey);

    // B alone, then left Shift (ticks Shift, clears the key), then B with
    // Shift ticked, then right Ctrl (right and left count alike).
    struct SStep {
        uint16_t key;
        int check;
        const wchar_t* text;
        int code;
    };
    for (const SStep& s : {SStep{kLinuxB, 0, L"B", 0x200005}, SStep{kLinuxLeftShift, 2, L"", 0x200200},
                           SStep{kLinuxB, 2, L"B", 0x200205}, SStep{kLinuxRightCtrl, 1, L"", 0x200100}}) {
        // A press must return true from DeliverKey; the release result is not checked.
        EXPECT_TRUE(CDeviceHook::DeliverKey(s.key, true, false)) << "the key is swallowed";
        CDeviceHook::DeliverKey(s.key, false, false);
        Pump();
        EXPECT_TRUE(Ticked(s.check)) << s.key;
        EXPECT_EQ(Text(L"keyset_keyboard_text_edit"), s.text) << s.key;
        // Each captured key is written to the profile at once, without the save button. Shift
        // gives Value1 0x02 and clears the key. B then adds 0x05 (0x200205), and right Ctrl
        // replaces Shift with 0x01 and clears the key again (0x200100).
        EXPECT_EQ(StoredCode(kF1), s.code) << s.key;
    }

    Pm().SetFocus(nullptr);
    Pump();
    EXPECT_FALSE(CDeviceHook::IsInstalled()) << "leaving the key text ends capture";
    // Losing focus stores nothing new, so the last captured code remains.
    EXPECT_EQ(StoredCode(kF1), 0x200100);
    OpenKey(kF2);
    OpenKey(kF1);
    EXPECT_TRUE(Ticked(1));
    EXPECT_EQ(Text(L"keyset_keyboard_text_edit"), L"");
}

TEST_F(KeySetPanel, AMacroBeyondTheListShowsNoneAndSavingLeavesTheRecord)
{
    Connect();
    MakeMacros({1, 1, 1, 1, 1});
    // Value1 0x07 names a macro past the five in the list, so the macro combo shows no selection.
    // Value2 0x02 still selects item 2 of the second combo, and saving writes the record back
    // unchanged.
    SetCode(kF1, 0x700702);
    OpenKey(kF1);
    EXPECT_EQ(ShownFunction(), 9);
    EXPECT_EQ(Combo(L"keyset_macro_combo")->GetCount(), 5);
    EXPECT_EQ(Combo(L"keyset_macro_combo")->GetCurSel(), -1);
    EXPECT_EQ(Combo(L"keyset_macro_over_combo")->GetCurSel(), 2);
    ASSERT_TRUE(Click(L"key_butt_keysave"));
    EXPECT_EQ(StoredCode(kF1), 0x700702);

    // A macro repeated a number of times shows its count.
    SetCode(kF2, 0x710203);
    OpenKey(kF2);
    EXPECT_EQ(Combo(L"keyset_macro_combo")->GetCurSel(), 2);
    EXPECT_EQ(Combo(L"keyset_macro_over_combo")->GetCurSel(), CKeySetControlUI::kRepeatItem);
    EXPECT_TRUE(Find(L"keyset_macro_cycle_layout")->IsVisible());
    EXPECT_EQ(Text(L"keyset_macro_cycle_edit"), L"3");
}

TEST_F(KeySetPanel, DefaultShowsTheDefaultHalfAndCancelTheCurrentOne)
{
    Connect();
    OpenKey(kF1);
    ChooseFunction(7);
    Choose(L"keyset_media_combo", 1);
    // Choosing a media item stores the code immediately, with no save click.
    ASSERT_EQ(StoredCode(kF1), 0x30CD00);
    // The default button shows function 0 without writing it. Cancel then restores the view from
    // the stored code.
    ASSERT_TRUE(Click(L"key_butt_keydefalut"));
    EXPECT_EQ(ShownFunction(), 0);
    EXPECT_EQ(StoredCode(kF1), 0x30CD00) << "showing the default stores nothing";
    ASSERT_TRUE(Click(L"key_butt_keycancel"));
    EXPECT_EQ(ShownFunction(), 7);
    EXPECT_EQ(Combo(L"keyset_media_combo")->GetCurSel(), 1);
}

TEST_F(KeySetPanel, DownloadWritesTheMacrosThenTheKeyMap)
{
    Connect();
    MakeMacros({3, 5});
    OpenKey(kF1);
    ChooseFunction(9);
    Choose(L"keyset_macro_combo", 1);
    Choose(L"keyset_macro_over_combo", 0);
    // 0x700100 is macro index 1 in the list, with item 0 of the second combo.
    ASSERT_EQ(StoredCode(kF1), 0x700100);
    m_sim->Firmware().ClearLog();

    ASSERT_TRUE(Click(L"key_butt_prosave"));

    std::vector<uint8_t> order;
    // Consecutive log entries with the same command collapse into one, so the check requires a
    // single run of 0x15 followed by a single run of 0x09.
    for (const SSimLogEntry& e : m_sim->Firmware().Log())
        if ((e.request[3] == 0x15 || e.request[3] == 0x09) && (order.empty() || order.back() != e.request[3]))
            order.push_back(e.request[3]);
    EXPECT_EQ(order, (std::vector<uint8_t>{0x15, 0x09}));
    // One used macro (the second of the list, 5 events) at position 0.
    const Bytes image = m_sim->Firmware().ReadMemory(ESimMemory::Macros, 0, 22);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 8), (Bytes{0xAA, 0x55, 42, 0, 1, 0, 0, 0}));
    EXPECT_EQ(Bytes(image.begin() + 18, image.begin() + 22), (Bytes{5, 0, 0, 0}));
    // The key table holds 0x70 with zero value bytes: the downloaded position 0, not list index 1
    // from the profile.
    EXPECT_EQ(KeyTableCode(kF1), (Bytes{0x70, 0, 0}));
}

TEST_F(KeySetPanel, AnImageTooBigIsReportedAndTheKeyFallsBackToItsDefault)
{
    Connect();
    // 16 + 2 * 6 + 4 * (38 + 30) = 300 bytes against 2 units of 128.
    MakeMacros({38, 30});
    // F2 is set to macro 0 while F1 takes macro 1, so both macros go into the image.
    SetCode(kF2, 0x700000);
    OpenKey(kF1);
    ChooseFunction(9);
    Choose(L"keyset_macro_combo", 1);
    // Sets the device's capacity byte to two units before the download.
    ASSERT_TRUE(m_sim->Firmware().PresetMemory(ESimMemory::DeviceInfo, MacroImage::kInfoCapacityByte, {2}));
    m_sim->Firmware().ClearLog();

    std::wstring shown;
    // The timer is armed before the click because the message box appears during the click. The
    // timer records the box's text and presses its confirm button.
    QTimer::singleShot(50, [&] {
        if (CMsgWnd* box = CMsgWnd::Current()) {
            shown = box->FindControl(L"MessageText")->GetText();
            ClickControl(*box->GetPaintManager(), L"confirm_btn");
        }
    });
    ASSERT_TRUE(Click(L"key_butt_prosave"));
    EXPECT_NE(shown.find(L"12"), std::wstring::npos) << ToUtf8(shown);
    // Neither command 0x15 nor command 0x09 reaches the firmware after the box is confirmed.
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x15), 0u);
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x09), 0u) << "no key map either";
    EXPECT_EQ(ShownFunction(), 0);
    EXPECT_EQ(StoredCode(kF1), 0x20003A) << "the key is saved on its default";
}
