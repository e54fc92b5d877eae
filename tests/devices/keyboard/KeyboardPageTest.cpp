// The keyboard page in an offscreen main window with a simulated keyboard:
// the picture's controls, the system settings driven by control name down to
// the keyboard's block and the profile file, the profile panel's actions, and
// screenshots in both languages.
#include "../../app/DemoWindowFixture.h"
#include "../../app/ShellTestSupport.h"
#include "TestSupport.h"
#include "app/MainWnd.h"
#include "devices/keyboard/KeyMap.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/DeviceProfileUI.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "settings/MsgWnd.h"
#include "ui/ResourceManager.h"
#include "sim/SimDemo.h"
#include "sim/SimDevice.h"
#include "ui/Edit.h"
#include "ui/Option.h"
#include "ui/Progress.h"
#include "ui/Slider.h"
#include "ui/TabLayout.h"
#include "ui/qt/QtPlatform.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <cstdlib>

namespace {

// A click in the middle of a control, as ClickControl makes it by name.
bool ClickAt(CPaintManagerUI& pm, CControlUI* control)
{
    // Returns false for a null or hidden control without sending any event, so an ASSERT_TRUE on a
    // click fails on a wrong or hidden name instead of clicking whatever lies there.
    if (!control || !control->IsVisible())
        return false;
    // The layout runs first so GetPos gives the control's current place; the point is the
    // rectangle's middle, so left 10 and right 30 give x 20.
    pm.DoLayout();
    const UiRect& rc = control->GetPos();
    const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    pm.OnMouseMove(pt);
    pm.OnButtonDown(pt);
    pm.OnButtonUp(pt);
    // Pump lets the handlers queued by the click run before the caller checks the page, the
    // keyboard's memory or the profile file.
    Pump();
    return true;
}

// Connect must run first in each test: m_sim stays null and no keyboard control exists until it
// has.
class KeyboardPage : public CDemoWindowTest<CMainWnd> {
protected:
    // The window with a keyboard on its cable, connected and shown, its
    // system settings page selected.
    CPelluxKeyboardDevice& Connect()
    {
        CMainWnd& wnd = Open();
        m_sim = &Add(ESimKind::Keyboard);
        EXPECT_TRUE(m_sim->PlugCable());
        EXPECT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
        auto* kb = static_cast<CPelluxKeyboardDevice*>(wnd.Devices(DeviceTables::kKindKeyboard).at(0));
        // The settings tests compare the page with both the profile file and the firmware's
        // memory, so Connect waits for a bound profile and at least one command 0x06 counted by
        // the firmware.
        EXPECT_TRUE(PumpUntil([&] { return !kb->GetProfileFileName().empty() && m_sim->Firmware().CommandCount(0x06) > 0; }, 5000));
        Pump(100);
        // Page 4 holds the system settings controls the tests click; the pumps before and after
        // let the window settle.
        kb->SelectFunctionPage(4);
        Pump(50);
        return *kb;
    }
    // The mouse page shares names with the keyboard's (the polling-rate
    // options): names are looked up on the keyboard's own page first.
    CControlUI* Find(const wchar_t* name)
    {
        CPaintManagerUI& pm = *m_wnd->GetPaintManager();
        const auto& keyboards = m_wnd->Devices(DeviceTables::kKindKeyboard);
        // The name is looked up under the first keyboard control first, and in the whole window
        // only if it is not found there or no keyboard exists.
        CControlUI* own = keyboards.empty() ? nullptr : pm.FindSubControlByName(keyboards[0], name);
        return own ? own : pm.FindControl(name);
    }
    COptionUI* Option(const wchar_t* name) { return static_cast<COptionUI*>(Find(name)->GetInterface(L"Option")); }
    bool Click(const wchar_t* name) { return ClickAt(*m_wnd->GetPaintManager(), Find(name)); }
    Json::Value Section(CPelluxKeyboardDevice& kb)
    {
        // The profile is read from disk on each call, so every check sees what was last written to
        // the file; the settings sit in the first element of the Device array.
        return CJsonFile().ReadJsonValue(kb.GetProfileFileName())["Device"][0];
    }
    // Edits the bound profile document and binds it again, as a pick in the
    // profile drop-down does.
    void EditAndRebind(CPelluxKeyboardDevice& kb, const std::function<void(Json::Value&)>& edit)
    {
        // The edit is written to the file before BindSelectedProfile runs, so the bind reads the
        // edited values; the pump lets the page redraw from them.
        Json::Value doc = CJsonFile().ReadJsonValue(kb.GetProfileFileName());
        edit(doc["Device"][0]);
        CJsonFile().WriteJsonValue(kb.GetProfileFileName(), doc);
        kb.BindSelectedProfile();
        Pump(50);
    }
    // Answers the next message box with its OK button, once it is up.
    void ConfirmNextMessageBox()
    {
        // The timer is armed before the click that opens the box and fires 50 ms later; if no box
        // is current by then it does nothing.
        QTimer::singleShot(50, [] {
            if (CMsgWnd* box = CMsgWnd::Current())
                ClickControl(*box->GetPaintManager(), L"confirm_btn");
        });
    }
    CSimDevice* m_sim = nullptr;
};

TEST_F(KeyboardPage, EveryKeyIdHasAKeyButtonAndALightDotOnThePicture)
{
    CPelluxKeyboardDevice& kb = Connect();
    int shown = 0;
    for (int id = 0; id < KeyboardKeys::kKeyIdCount; ++id) {
        ASSERT_NE(kb.KeyButton(id), nullptr) << id;
        ASSERT_NE(kb.LightButton(id), nullptr) << id;
        // Only drawn keys are counted; each must have a key-map position other than 255, and the
        // total must come to 104.
        if (kb.KeyButton(id)->IsVisible()) {
            ++shown;
            // The keys the keyboard has are the ones drawn.
            EXPECT_NE(kb.KeyMaps().position[static_cast<size_t>(id)], 255) << id;
        }
    }
    EXPECT_EQ(shown, 104);
    // No two caps overlap.
    std::vector<UiRect> caps;
    for (int id = 0; id < KeyboardKeys::kKeyIdCount; ++id)
        if (kb.KeyButton(id)->IsVisible())
            caps.push_back(kb.KeyButton(id)->GetPos());
    // Each pair of visible caps is compared once, 104 caps giving 5356 pairs; caps are apart when
    // one lies wholly beside, above or below the other, and a shared edge counts as apart because
    // of the <=.
    for (size_t i = 0; i < caps.size(); ++i)
        for (size_t j = i + 1; j < caps.size(); ++j) {
            const bool apart = caps[i].right <= caps[j].left || caps[j].right <= caps[i].left ||
                               caps[i].bottom <= caps[j].top || caps[j].bottom <= caps[i].top;
            EXPECT_TRUE(apart) << i << " " << j;
        }
}

TEST_F(KeyboardPage, WindowsKeyLockReachesTheKeyboardAndTheProfileFile)
{
    CPelluxKeyboardDevice& kb = Connect();
    // The shipped profile leaves the lock off; one click sets parameter byte 21 and WinFlag to 1,
    // and a second click clears both to 0.
    ASSERT_FALSE(Option(L"winlockflag_option")->IsSelected());
    ASSERT_TRUE(Click(L"winlockflag_option"));
    EXPECT_TRUE(Option(L"winlockflag_option")->IsSelected());
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 21, 1)[0], 1);
    EXPECT_EQ(Section(kb)["SystemStages"]["WinFlag"].asInt(), 1);

    ASSERT_TRUE(Click(L"winlockflag_option"));
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 21, 1)[0], 0);
    EXPECT_EQ(Section(kb)["SystemStages"]["WinFlag"].asInt(), 0);
}

TEST_F(KeyboardPage, FlagsAndPollingRateReachTheirBlockBytes)
{
    CPelluxKeyboardDevice& kb = Connect();
    struct Case {
        const wchar_t* control;
        size_t byte;
        uint8_t value;
        const char* key;
    };
    // Each case gives a control, the parameter byte it writes, the value and the profile key; the
    // polling-rate option's index is the value stored, so option 2 writes 2 to byte 22.
    for (const Case& c : std::initializer_list<Case>{{L"wflag_option", 19, 1, "WFlag"},
                                                     {L"6flag_option", 20, 1, "Key6Flag"},
                                                     {L"polling_rate_option_2", 22, 2, "PollingRate"}}) {
        ASSERT_TRUE(Click(c.control));
        EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, c.byte, 1)[0], c.value) << c.key;
        EXPECT_EQ(Section(kb)["SystemStages"][c.key].asInt(), c.value) << c.key;
    }
}

TEST_F(KeyboardPage, RepeatSettingsStayInTheProfile)
{
    CPelluxKeyboardDevice& kb = Connect();
    // The count of command 0x06 is taken before the click, as the repeat delay changes only the
    // profile and the label.
    const uint32_t writes = m_sim->Firmware().CommandCount(0x06);
    ASSERT_TRUE(Click(L"repeat_delay_check_2"));
    EXPECT_EQ(Section(kb)["SystemStages"]["RepeatDelay"].asInt(), 2);
    // The label is the translated prefix plus the delay for the chosen index in 250 ms steps:
    // index 0 shows 250ms, 1 (shipped) 500ms, 2 750ms.
    EXPECT_EQ(Find(L"repeat_delay_time_label1")->GetText(), kb.Translate(L"Repeat_Delay_Time") + L"750ms");
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x06), writes);  // nothing sent

    ASSERT_TRUE(Click(L"reset_repeat_btn"));
    EXPECT_EQ(Section(kb)["SystemStages"]["RepeatDelay"].asInt(), 1);  // the shipped value
    EXPECT_TRUE(Option(L"repeat_delay_check_1")->IsSelected());
}

TEST_F(KeyboardPage, StoredValuesOutOfRangeShowAtTheirDefaults)
{
    CPelluxKeyboardDevice& kb = Connect();
    // Neither 7 nor -1 names an option, so the page shows option 0 for both settings and the label
    // reads 250ms.
    EditAndRebind(kb, [](Json::Value& s) {
        s["SystemStages"]["RepeatDelay"] = 7;
        s["SystemStages"]["PollingRate"] = -1;
    });
    EXPECT_TRUE(Option(L"repeat_delay_check_0")->IsSelected());
    for (const wchar_t* n : {L"repeat_delay_check_1", L"repeat_delay_check_2", L"repeat_delay_check_3"})
        EXPECT_FALSE(Option(n)->IsSelected()) << ToUtf8(n);
    const std::wstring label = Find(L"repeat_delay_time_label1")->GetText();
    EXPECT_EQ(label, kb.Translate(L"Repeat_Delay_Time") + L"250ms");
    EXPECT_TRUE(Option(L"polling_rate_option_0")->IsSelected());
}

TEST_F(KeyboardPage, DebounceShowsMillisecondsAndTheEditRefusesMoreThanFour)
{
    CPelluxKeyboardDevice& kb = Connect();
    // The label shows 3 × value + 3 milliseconds, so the stored 4 reads as 15 ms while the slider
    // and edit show the raw 4.
    EditAndRebind(kb, [](Json::Value& s) { s["SystemStages"]["KeyShake"] = 4; });
    EXPECT_EQ(Find(L"key_shake_text")->GetText(), L"15 ms");
    EXPECT_EQ(static_cast<CProgressUI*>(Find(L"key_shake_slider")->GetInterface(L"Progress"))->GetValue(), 4);
    EXPECT_EQ(Find(L"key_shake_edit")->GetText(), L"4");

    // Typing 5 and leaving the field: the edit keeps 4 and so does the keyboard.
    auto* edit = static_cast<CEditUI*>(Find(L"key_shake_edit")->GetInterface(L"Edit"));
    // The edit gets focus first, so moving focus to the repeat field is what commits the typed
    // text; 5 is refused and nothing reaches profile or parameter byte 44.
    ASSERT_TRUE(Click(L"key_shake_edit"));
    edit->SetSelAll();
    edit->ReplaceSel(L"5");
    ASSERT_TRUE(Click(L"repeat_input_richedit"));  // the focus moves on
    EXPECT_EQ(edit->GetText(), L"4");
    EXPECT_EQ(Section(kb)["SystemStages"]["KeyShake"].asInt(), 4);
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 44, 1)[0], 4);

    edit->SetSelAll();
    // The whole field is selected again after the click so ReplaceSel replaces all of it; 2 is
    // accepted and the label reads 3 × 2 + 3 = 9 ms.
    ASSERT_TRUE(Click(L"key_shake_edit"));
    edit->SetSelAll();
    edit->ReplaceSel(L"2");
    ASSERT_TRUE(Click(L"repeat_input_richedit"));
    EXPECT_EQ(Find(L"key_shake_text")->GetText(), L"9 ms");
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 44, 1)[0], 2);
}

// The debounce setting as a user changes it: dragging or clicking the
// slider, the wheel and the arrow keys over it, and typing a digit into the
// field with Return. Each change reaches the label, the profile and the
// keyboard's byte.
TEST_F(KeyboardPage, DebounceChangesByDragWheelArrowsAndTypedReturn)
{
    CPelluxKeyboardDevice& kb = Connect();
    // Starting from 0 puts the thumb at xOf(0), where the drag begins.
    EditAndRebind(kb, [](Json::Value& s) { s["SystemStages"]["KeyShake"] = 0; });
    CPaintManagerUI& pm = *m_wnd->GetPaintManager();
    pm.DoLayout();
    auto* slider = static_cast<CSliderUI*>(Find(L"key_shake_slider")->GetInterface(L"Slider"));
    ASSERT_NE(slider, nullptr);
    const UiRect rc = slider->GetPos();
    const int y = (rc.top + rc.bottom) / 2;
    // xOf scans the slider's middle row from the left and returns the first x that ValueAt maps to
    // the value; if none does, the test records a failure and uses the left edge.
    auto xOf = [&](int value) {
        for (int x = rc.left; x < rc.right; ++x)
            if (slider->ValueAt({x, y}) == value)
                return x;
        ADD_FAILURE() << "no point of the track gives " << value;
        return rc.left;
    };
    // Each step is checked five ways: slider value, label, edit digit, profile KeyShake and
    // parameter byte 44; for example v = 3 gives a 12 ms label.
    auto expectShown = [&](int v, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(slider->GetValue(), v);
        EXPECT_EQ(Find(L"key_shake_text")->GetText(), std::to_wstring(3 * v + 3) + L" ms");
        EXPECT_EQ(Find(L"key_shake_edit")->GetText(), std::to_wstring(v));
        EXPECT_EQ(Section(kb)["SystemStages"]["KeyShake"].asInt(), v);
        EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 44, 1)[0], v);
    };

    // A drag from the thumb to the fourth mark.
    pm.OnMouseMove({xOf(0), y});
    pm.OnButtonDown({xOf(0), y});
    // The pointer passes 2 on its way to 3 while the button is held, so the slider is dragged
    // rather than clicked.
    pm.OnMouseMove({xOf(2), y});
    pm.OnMouseMove({xOf(3), y});
    pm.OnButtonUp({xOf(3), y});
    Pump();
    expectShown(3, "drag");

    // A click on a mark.
    pm.OnMouseMove({xOf(1), y});
    pm.OnButtonDown({xOf(1), y});
    pm.OnButtonUp({xOf(1), y});
    Pump();
    expectShown(1, "click");

    // A wheel delta of +120 moves one step up, from 1 to 2.
    pm.OnWheel({xOf(1), y}, 120);
    Pump();
    expectShown(2, "wheel up");

    // The clicked slider has the focus: the arrows and End move it.
    ASSERT_EQ(pm.GetFocus(), slider);
    // Left moves one step down from 2 to 1; End then jumps to 4, the top of the range here.
    pm.OnKeyDown(kVkLeft);
    Pump();
    expectShown(1, "left arrow");
    pm.OnKeyDown(kVkEnd);
    Pump();
    expectShown(4, "end");

    // A click into the field selects its digit: typing replaces it, Return sets it.
    ASSERT_TRUE(Click(L"key_shake_edit"));
    // The click selected the digit, so the typed character replaces it and Return commits it
    // without the focus leaving the field.
    pm.OnChar(L'2');
    pm.OnKeyDown(kVkReturn);
    Pump();
    expectShown(2, "typed 2 and Return");
}

TEST_F(KeyboardPage, FnKeyIsEnabledOnTheLightingPageAndDisabledOnTheKeysPage)
{
    CPelluxKeyboardDevice& kb = Connect();
    kb.SelectFunctionPage(2);
    EXPECT_FALSE(kb.KeyButton(KeyboardKeys::kFnKeyId)->IsEnabled());
    kb.SelectFunctionPage(1);
    EXPECT_TRUE(kb.KeyButton(KeyboardKeys::kFnKeyId)->IsEnabled());
}

TEST_F(KeyboardPage, KeyLabelsShowTheFunctionAndMarkChangedKeys)
{
    CPelluxKeyboardDevice& kb = Connect();
    CDeviceKeyButtonUI* f7 = kb.KeyButton(7);
    // Before any change the tooltip is the translated Key_Set prefix plus the key's own name, and
    // the changed-key image is hidden.
    EXPECT_EQ(f7->GetToolTip(), kb.Translate(L"Key_Set") + kb.Translate(L"keyboard_key_F7"));
    EXPECT_TRUE(f7->IsKeySetImageHidden());

    // What the key-assignment handler does for a click on "key_7".
    kb.EditKey(7);
    EXPECT_EQ(kb.SelectedKey(), 7);
    KeyRecord r = kb.SelectedKeyRecord();
    r.Type = 0x30;
    r.Value1 = 0xE2;  // mute
    r.Value2 = 0;
    const auto w = KeyMap::ToWords(r);
    // KeyMap::ToWords packs the edited record into the three words SetSelectedKeyRecord takes;
    // UpdateKeyLabels must run afterwards for the tooltip and the mark to follow.
    kb.SetSelectedKeyRecord(w[0], w[1], w[2]);
    kb.UpdateKeyLabels();
    EXPECT_EQ(f7->GetToolTip(), kb.Translate(L"Key_Set") + kb.Translate(L"keyboard_key_Mute"));
    EXPECT_FALSE(f7->IsKeySetImageHidden());
}

// What the picture shows of key assignment, as the window draws it: a dot on
// a key that does something else than its own function, and a frame around
// the key being assigned, on the keys page only.
TEST_F(KeyboardPage, AChangedKeyCarriesADotAndTheKeyBeingAssignedAFrame)
{
    CPelluxKeyboardDevice& kb = Connect();
    kb.SelectFunctionPage(2);
    // Function page 2 with profile tab 2 is where the key being assigned is framed; F7 is changed,
    // then key 9 selected, leaving F7 with only its dot.
    kb.ProfilePanel()->SelectTab(2);
    Pump(50);
    kb.EditKey(7);
    KeyRecord r = kb.SelectedKeyRecord();
    r.Type = 0x30;
    r.Value1 = 0xE2;  // mute
    r.Value2 = 0;
    const auto w = KeyMap::ToWords(r);
    kb.SetSelectedKeyRecord(w[0], w[1], w[2]);
    kb.UpdateKeyLabels();
    kb.EditKey(9);
    Pump(50);

    auto shot = [&] {
        const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
        // The PNG goes to the folder in VANTOLI_SCREENSHOT_DIR when set and non-empty, otherwise
        // into the temporary home.
        const std::string path = (dir && *dir ? std::string(dir) : m_home.Path()) + "/keyboard_keys_marked.png";
        EXPECT_TRUE(CQtPlatform::SaveWindowToPng(m_wnd.get(), FromUtf8(path)));
        // The saved PNG is read back as ARGB32 so pixel() returns one layout whatever format the
        // file loaded in.
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
    };
    // Pixels of a colour in a part of a key.
    auto count = [](const QImage& img, const UiRect& rc, UiColor colour) {
        int n = 0;
        for (int y = rc.top; y < rc.bottom; ++y)
            for (int x = rc.left; x < rc.right; ++x) {
                const QRgb p = img.pixel(x, y);
                // A pixel counts when each channel is within 23 of the colour's, taking red from
                // bits 16 to 23, green from 8 to 15 and blue from 0 to 7.
                n += std::abs(qRed(p) - int(colour >> 16 & 0xFF)) < 24 && std::abs(qGreen(p) - int(colour >> 8 & 0xFF)) < 24 &&
                     std::abs(qBlue(p) - int(colour & 0xFF)) < 24;
            }
        return n;
    };
    // corner is the 10 by 10 square at a key's top right, where the dot is sought; edge is the
    // key's top two rows, where the frame is sought.
    auto corner = [](const UiRect& k) { return UiRect{k.right - 10, k.top, k.right, k.top + 10}; };
    auto edge = [](const UiRect& k) { return UiRect{k.left, k.top, k.right, k.top + 2}; };
    const QImage keys = shot();
    const UiRect f7 = kb.KeyButton(7)->GetPos(), f6 = kb.KeyButton(6)->GetPos(), f9 = kb.KeyButton(9)->GetPos();
    // At least 12 of F7's 100 corner pixels must carry the mark colour, and F6's none.
    EXPECT_GE(count(keys, corner(f7), CDeviceKeyButtonUI::kChangedMarkColour), 12) << "the changed key's dot";
    EXPECT_EQ(count(keys, corner(f6), CDeviceKeyButtonUI::kChangedMarkColour), 0) << "an unchanged key has none";
    EXPECT_TRUE(kb.KeyButton(9)->IsKeySelected());
    EXPECT_FALSE(kb.KeyButton(7)->IsKeySelected()) << "one key at a time";
    // Across the two top rows the frame must give matching pixels for at least half the key's
    // width.
    EXPECT_GE(count(keys, edge(f9), CDeviceKeyButtonUI::kSelectedColour), f9.Width() / 2) << "the frame";
    EXPECT_EQ(count(keys, edge(f6), CDeviceKeyButtonUI::kSelectedColour), 0);

    // Another page: no frame; back on the keys page it is there again.
    kb.SelectFunctionPage(1);
    // Away from page 2 the frame is off, and returning restores it on the same key 9.
    EXPECT_FALSE(kb.KeyButton(9)->IsKeySelected());
    kb.SelectFunctionPage(2);
    EXPECT_TRUE(kb.KeyButton(9)->IsKeySelected());
}

TEST_F(KeyboardPage, PickingAnotherProfileWritesItsSettingsToTheKeyboard)
{
    CPelluxKeyboardDevice& kb = Connect();
    CDeviceProfileUI* panel = kb.ProfilePanel();
    ASSERT_NE(panel, nullptr);
    // The new profile is index 1 beside profile 0; its file is edited on disk before it is picked,
    // so picking it writes WinFlag 1.
    ASSERT_EQ(panel->AddProfile(), 1);
    // The new profile locks the Windows key.
    Json::Value doc = CJsonFile().ReadJsonValue(panel->GetProfileFilePath(1));
    doc["Device"][0]["SystemStages"]["WinFlag"] = 1;
    CJsonFile().WriteJsonValue(panel->GetProfileFilePath(1), doc);

    panel->SelectProfile(1, true);
    // The write is polled for up to 3 s rather than checked at once.
    ASSERT_TRUE(PumpUntil([&] { return m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 21, 1)[0] == 1; }, 3000));
    EXPECT_TRUE(Option(L"winlockflag_option")->IsSelected());
    EXPECT_EQ(kb.GetProfileFileName(), panel->GetProfileFilePath(1));

    // Deleting it binds its neighbour, which does not lock the key.
    ASSERT_EQ(panel->DeleteProfile(), 1);
    ASSERT_TRUE(PumpUntil([&] { return m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 21, 1)[0] == 0; }, 3000));
    EXPECT_EQ(kb.GetProfileFileName(), panel->GetProfileFilePath(0));
    EXPECT_FALSE(Option(L"winlockflag_option")->IsSelected());
}

TEST_F(KeyboardPage, RestoreDefaultsPutsTheShippedSettingsOnTheKeyboard)
{
    CPelluxKeyboardDevice& kb = Connect();
    ASSERT_TRUE(Click(L"winlockflag_option"));
    ASSERT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 21, 1)[0], 1);
    // The name is kept to show that the restore resets WinFlag but leaves the profile's name.
    const std::string name = CJsonFile().ReadJsonValue(kb.GetProfileFileName())["profilename"].asString();

    ConfirmNextMessageBox();
    ASSERT_TRUE(Click(L"default_btn"));
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 21, 1)[0], 0);
    EXPECT_EQ(Section(kb)["SystemStages"]["WinFlag"].asInt(), 0);
    EXPECT_EQ(CJsonFile().ReadJsonValue(kb.GetProfileFileName())["profilename"].asString(), name);
    EXPECT_FALSE(Option(L"winlockflag_option")->IsSelected());
}

TEST_F(KeyboardPage, ScreenshotsOfThePageInBothLanguages)
{
    CPelluxKeyboardDevice& kb = Connect();
    CMainWnd& wnd = *m_wnd;
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    // Pages 4 and 1 are each shot in two languages, with the profile tab set to the same index as
    // the page.
    for (int page : {4, 1}) {
        kb.SelectFunctionPage(page);
        kb.ProfilePanel()->SelectTab(page);
        for (int index : {0, 1}) {
            // Message 0xC11 with index 0 or 1 switches the language, named cn and en in the file
            // names; 500ms is the shipped repeat delay.
            wnd.SendMessage(0xC11, static_cast<WPARAM>(index), 0);
            Pump(100);
            // Texts made from language keys follow the switch.
            EXPECT_EQ(Find(L"repeat_delay_time_label1")->GetText(), kb.Translate(L"Repeat_Delay_Time") + L"500ms");
            EXPECT_EQ(kb.KeyButton(0)->GetToolTip(), kb.Translate(L"Key_Set") + kb.Translate(L"keyboard_key_Esc"));
            const std::string path = folder + "/keyboard_page" + std::to_string(page) + "_" + (index == 0 ? "cn" : "en") + ".png";
            ASSERT_TRUE(CQtPlatform::SaveWindowToPng(&wnd, FromUtf8(path)));
        }
    }
}

}  // namespace

namespace {

// The program twice in demo mode on one user folder: a setting changed on the
// page survives the restart in the simulated keyboard's memory and in the profile.
TEST(KeyboardDemo, ASettingMadeOnThePageSurvivesARestart)
{
    CTempHome home;
    CQtPlatform platform;
    LoadShippedSkin();
    // The hidraw backend is swapped for null here and put back at the end, together with a reset
    // of the resource manager, so later tests start as before.
    IHidBackend* hidraw = InstallHidrawBackend(nullptr);
    const std::wstring states = GetUserDataPath() + L"Simulator/";

    // Each run starts a demo on the same state folder, waits for the keyboard and a first 0x06
    // command, runs the body on page 4 and waits up to 3 s for the demo to save while the window
    // is still open.
    auto run = [&](const std::function<void(CMainWnd&, CPelluxKeyboardDevice&, CSimDevice&)>& body) {
        CSimDemo demo;
        ASSERT_EQ(demo.Start("keyboard", states), 1);
        {
            CMainWnd wnd(NoBusOptions());
            wnd.SetUseUdev(false);
            ASSERT_TRUE(wnd.CreateMainWindow());
            CSimDevice& sim = *demo.Device(ESimKind::Keyboard);
            ASSERT_TRUE(PumpUntil([&] { return wnd.HasShownDevice() && sim.Firmware().CommandCount(0x06) > 0; }, 5000));
            auto* kb = static_cast<CPelluxKeyboardDevice*>(wnd.Devices(DeviceTables::kKindKeyboard).at(0));
            Pump(100);
            kb->SelectFunctionPage(4);
            Pump(50);
            body(wnd, *kb, sim);
            ASSERT_TRUE(demo.WaitForSave(3000));
        }
    };
    run([](CMainWnd& wnd, CPelluxKeyboardDevice& kb, CSimDevice&) {
        ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"winlockflag_option"));
        ASSERT_TRUE(ClickAt(*wnd.GetPaintManager(), wnd.GetPaintManager()->FindSubControlByName(&kb, L"polling_rate_option_3")));
    });
    // Between the runs the saved keyboard.json must exist and read as a JSON object.
    ASSERT_TRUE(CJsonFile().ReadJsonValue(states + L"keyboard.json").isObject());
    run([](CMainWnd& wnd, CPelluxKeyboardDevice& kb, CSimDevice& sim) {
        auto selected = [&](const wchar_t* name) {
            return static_cast<COptionUI*>(wnd.GetPaintManager()->FindSubControlByName(&kb, name)->GetInterface(L"Option"))->IsSelected();
        };
        EXPECT_TRUE(selected(L"winlockflag_option"));
        EXPECT_TRUE(selected(L"polling_rate_option_3"));
        // Bytes 21 and 22 read together hold the lock 1 and polling rate 3 set in the first run.
        EXPECT_EQ(sim.Firmware().ReadMemory(ESimMemory::Parameters, 21, 2), (std::vector<uint8_t>{1, 3}));
        const Json::Value stages = CJsonFile().ReadJsonValue(kb.GetProfileFileName())["Device"][0]["SystemStages"];
        EXPECT_EQ(stages["WinFlag"].asInt(), 1);
        EXPECT_EQ(stages["PollingRate"].asInt(), 3);
    });
    InstallHidrawBackend(hidraw);
    CResourceManager::Instance().Reset();
}

}  // namespace

namespace {

// A keyboard whose macro download reports a result, and the window that builds it.
class CMacroResultKeyboard : public CPelluxKeyboardDevice {
public:
    // result is what WriteMacros returns, so each case chooses the outcome before binding without
    // any macro being written.
    int result = 0;
    int WriteMacros(const std::vector<std::wstring>&) override { return result; }
};

class CMacroResultWnd : public CMainWnd {
public:
    using CMainWnd::CMainWnd;
    // The window builds this keyboard wherever its layout names PelluxKeyboardDevice; other names
    // go to CMainWnd.
    CControlUI* CreateControl(const std::wstring& name) override
    {
        if (NameEquals(name, L"PelluxKeyboardDevice"))
            return new CMacroResultKeyboard;
        return CMainWnd::CreateControl(name);
    }
};

using KeyboardMacroResult = CDemoWindowTest<CMacroResultWnd>;

TEST_F(KeyboardMacroResult, AProfileBindReportsMacroResultsAndWritesTheKeyMapOnlyWhenTheyFit)
{
    CMainWnd& wnd = Open();
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.HasShownDevice() && sim.Firmware().CommandCount(0x06) > 0; }, 5000));
    auto* kb = static_cast<CMacroResultKeyboard*>(wnd.Devices(DeviceTables::kKindKeyboard).at(0));
    Pump(100);

    struct Case {
        int result;
        std::wstring text;  // of the box; empty: no box
        bool keyMapWritten;
    };
    const std::wstring tooBig = FormatMessageNumber(CResourceManager::Instance().GetText(L"message_text_16"), 5);
    // Result 0 shows no box and writes the key map; 5 shows message_text_16 with 5 inserted and
    // skips it; -1 shows message_text_7 and still writes it.
    for (const Case& c : {Case{0, L"", true}, Case{5, tooBig, false},
                          Case{-1, CResourceManager::Instance().GetText(L"message_text_7"), true}}) {
        kb->result = c.result;
        std::wstring seen;
        // The timer copies the box's text into seen and confirms it; seen stays empty when no box
        // appears.
        QTimer::singleShot(50, [&seen] {
            if (CMsgWnd* box = CMsgWnd::Current()) {
                seen = box->FindControl(L"MessageText")->GetText();
                ClickControl(*box->GetPaintManager(), L"confirm_btn");
            }
        });
        // The log is cleared before each bind so CommandCount(0x09) counts that bind's writes
        // only.
        sim.Firmware().ClearLog();
        kb->BindSelectedProfile();
        Pump(100);
        EXPECT_EQ(seen, c.text) << c.result;
        EXPECT_EQ(sim.Firmware().CommandCount(0x09) > 0, c.keyMapWritten) << c.result;
    }
}

}  // namespace
