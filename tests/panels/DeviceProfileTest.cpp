// The profile panel driven by control name in an offscreen window: the
// buttons, the message boxes they raise, the file dialogs and the delayed
// binding of a picked profile.
#include "panels/DeviceProfileUI.h"

#include "platform/StringConv.h"
#include "profiles/JsonFile.h"
#include "settings/MsgWnd.h"
#include "TestSupport.h"
#include "ShellTestSupport.h"
#include "ui/Combo.h"
#include "ui/FileDialog.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"
#include "UiTestWindow.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Lets the dialog builder create the panel for a DeviceProfile element in the host layout. Any
// other class name yields nullptr.
class CPanelFactory : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const std::wstring& className) override
    {
        return className == L"DeviceProfile" ? new CDeviceProfileUI : nullptr;
    }
};

// One panel in a 1100 by 60 window, named DeviceProfileItem so the tests and the host window can
// find it.
const wchar_t* const kDeviceProfileHostLayout =
    L"<Window size=\"1100,60\"><VerticalLayout><DeviceProfile name=\"DeviceProfileItem\"/></VerticalLayout></Window>";

// Stands in for the main window, which routes the panel's notifications to it.
class CPanelHostWindow : public CUiTestWindow {
public:
    using CUiTestWindow::CUiTestWindow;
    // Each notification goes to the base window first and then to the panel's HandleNotify, which
    // is how clicks in the panel reach its handlers.
    void Notify(TNotifyUI& msg) override
    {
        CUiTestWindow::Notify(msg);
        if (auto* panel = static_cast<CDeviceProfileUI*>(Find(L"DeviceProfileItem")))
            panel->HandleNotify(msg);
    }
};

// Answers the next message box with button and records its text key.
void AnswerNextBox(const std::wstring& button, std::wstring* seenText)
{
    // Must be armed before the click that raises a box, because the box is answered from the event
    // loop while that click is still running, so the outcome is known when Click returns. If no
    // box is open when the 20 ms timer fires, nothing happens and seenText keeps its value, which
    // lets callers see that no box appeared.
    QTimer::singleShot(20, [button, seenText] {
        CMsgWnd* box = CMsgWnd::Current();
        if (!box)
            return;
        if (seenText)
            *seenText = box->FindControl(L"MessageText")->GetText();
        ClickControl(*box->GetPaintManager(), button);
    });
}

class DeviceProfilePanel : public ::testing::Test {
protected:
    // Builds an empty profile folder and a default document whose Light value 7 marks every
    // profile made from it. It then opens the panel for a keyboard, points it at both paths and
    // loads its profiles, recording each bind's UUID and counting resets through the callbacks.
    void SetUp() override
    {
        LoadShippedSkin();
        m_folder = m_home.WPath() + L"kb/";
        std::filesystem::create_directories(m_home.Path() + "/kb");
        Json::Value def;
        def["profilename"] = "default";
        def["profileUUID"] = "0";
        def["Device"][0]["Light"] = 7;
        m_defaultPath = m_home.WPath() + L"default.Json";
        m_json.WriteJsonValue(m_defaultPath, def);
        m_wnd = std::make_unique<CPanelHostWindow>(kDeviceProfileHostLayout, &m_factory);
        ASSERT_TRUE(m_wnd->Open());
        m_panel = static_cast<CDeviceProfileUI*>(m_wnd->Find(L"DeviceProfileItem"));
        ASSERT_NE(m_panel, nullptr);
        m_panel->SetDeviceKind(CProfileList::kKeyboard);
        m_panel->SetPaths(m_folder, m_defaultPath);
        m_panel->InitProfiles();
        m_panel->onProfileBound = [this] { m_bound.push_back(m_panel->GetCurrentUUID()); };
        m_panel->onProfileReset = [this] { ++m_resets; };
        // The fold-out row starts open, which hides the name controls. Tests that need those
        // controls click the spread button.
        m_panel->ShowProfileMenu(true);
        m_wnd->GetPaintManager()->DoLayout();
        // File dialogs are replaced: each request is recorded and answered with m_dialogAnswer,
        // and an empty answer returns false as a cancelled dialog would.
        m_oldDialog = SetFileDialogFunction([this](const TFileDialogRequest& r, std::wstring& path) {
            m_requests.push_back(r);
            path = m_dialogAnswer;
            return !m_dialogAnswer.empty();
        });
    }
    // The earlier dialog function is restored first. The pump lets the close finish before the
    // window object is freed.
    void TearDown() override
    {
        SetFileDialogFunction(m_oldDialog);
        if (m_wnd)
            m_wnd->Close();
        PumpEvents(0);
        m_wnd.reset();
    }

    // The names shown in the profile drop-down, in order.
    std::vector<std::wstring> ComboTexts()
    {
        auto* combo = static_cast<CComboUI*>(m_wnd->Find(L"device_profile_combo")->GetInterface(L"Combo"));
        std::vector<std::wstring> texts;
        for (int i = 0; i < combo->GetCount(); ++i)
            texts.push_back(combo->GetItemAt(i)->GetText());
        return texts;
    }
    // The list file on disk, so each test can check it against the drop-down.
    Json::Value ReadList() { return m_json.ReadJsonValue(m_folder + L"ProfileList.ini"); }

    CQtPlatform m_platform;
    CTempHome m_home;
    CJsonFile m_json;
    CPanelFactory m_factory;
    std::wstring m_folder, m_defaultPath, m_dialogAnswer;
    std::vector<TFileDialogRequest> m_requests;
    FileDialogFunction m_oldDialog;
    std::unique_ptr<CPanelHostWindow> m_wnd;
    CDeviceProfileUI* m_panel = nullptr;
    std::vector<std::wstring> m_bound;
    int m_resets = 0;
};

using Names = std::vector<std::wstring>;

} // namespace

TEST_F(DeviceProfilePanel, AddCopyDeleteThroughButtonsKeepListAndFileInStep)
{
    // A fresh folder starts with a single profile named profile1, and its name fills the edit.
    EXPECT_EQ(ComboTexts(), Names{L"profile1"});
    EXPECT_EQ(m_panel->GetNameEditText(), L"profile1");
    ASSERT_TRUE(m_wnd->Click(L"device_add_btn"));
    // Copy duplicates the selected profile, still profile1, and appends the duplicate after
    // profile2 with a copy suffix. The list file follows the drop-down.
    ASSERT_TRUE(m_wnd->Click(L"device_copy_btn"));
    EXPECT_EQ(ComboTexts(), (Names{L"profile1", L"profile2", L"profile1 copy"}));
    Json::Value list = ReadList();
    ASSERT_EQ(list["profilelist"].size(), 3u);
    EXPECT_EQ(list["profilelist"][2]["profilename"].asString(), "profile1 copy");
    // The new profile's document is the default one under its own name.
    Json::Value doc = m_json.ReadJsonValue(m_panel->GetProfileFilePath(1));
    EXPECT_EQ(doc["profilename"].asString(), "profile2");
    EXPECT_EQ(doc["Device"][0]["Light"].asInt(), 7);

    // Deleting the selected first profile: the next one is bound after the delay.
    const std::wstring deletedDoc = m_panel->GetProfileFilePath(0);
    // After confirmation the file goes and the list shrinks at once. The next profile is bound
    // only after kSwitchDelayMs, so the pump waits past it and expects exactly one bind.
    AnswerNextBox(L"confirm_btn", nullptr);
    ASSERT_TRUE(m_wnd->Click(L"device_sub_btn"));
    EXPECT_EQ(ComboTexts(), (Names{L"profile2", L"profile1 copy"}));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(deletedDoc)));
    EXPECT_EQ(ReadList()["profilelist"].size(), 2u);
    PumpEvents(CDeviceProfileUI::kSwitchDelayMs + 150);
    ASSERT_EQ(m_bound.size(), 1u);
    EXPECT_EQ(m_bound[0], m_panel->GetCurrentUUID());
    EXPECT_EQ(m_panel->GetNameEditText(), L"profile2");

    // The last profile cannot be deleted; the click says so.
    AnswerNextBox(L"confirm_btn", nullptr);
    // This confirmed delete removes profile2 and leaves one profile. The next click hits the
    // last-profile refusal, whose box text is caught.
    ASSERT_TRUE(m_wnd->Click(L"device_sub_btn"));
    std::wstring asked;
    AnswerNextBox(L"confirm_btn", &asked);
    ASSERT_TRUE(m_wnd->Click(L"device_sub_btn"));
    PumpEvents(60);
    EXPECT_FALSE(asked.empty());
    EXPECT_EQ(ComboTexts().size(), 1u);
    EXPECT_EQ(ReadList()["profilelist"].size(), 1u);
}

TEST_F(DeviceProfilePanel, RenameShowsTheMessageOfEachRefusal)
{
    ASSERT_TRUE(m_wnd->Click(L"device_add_btn"));
    ASSERT_TRUE(m_wnd->Click(L"profile_fun_spread_btn"));  // the name controls come back
    // PROFILE2 differs from profile2 only in case, yet it is refused as a taken name. A name of
    // only spaces is refused with its own message. Game succeeds and renames profile1 in the
    // drop-down, the list file and its document.
    struct SCase {
        std::wstring typed;
        std::wstring box;       // empty: no box expected
        Names after;
    } const cases[] = {
        {L"PROFILE2", L"message_text_5", {L"profile1", L"profile2"}},
        {L"   ", L"message_text_25", {L"profile1", L"profile2"}},
        {L"Game", L"", {L"Game", L"profile2"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.typed.begin(), c.typed.end()));
        m_panel->SetNameEditText(c.typed);
        std::wstring seen;
        bool boxShown = false;
        // The answerer is armed only when a box is expected. Otherwise seen stays empty, which
        // shows that no box appeared.
        if (!c.box.empty())
            AnswerNextBox(L"confirm_btn", &seen);
        ASSERT_TRUE(m_wnd->Click(L"device_profile_edit_save_btn"));
        boxShown = !seen.empty();
        EXPECT_EQ(boxShown, !c.box.empty());
        if (!c.box.empty())
            EXPECT_EQ(seen, CResourceManager::Instance().GetText(c.box));
        EXPECT_EQ(ComboTexts(), c.after);
        // The edit keeps what was typed, even when the rename is refused.
        EXPECT_EQ(m_panel->GetNameEditText(), c.typed);
        EXPECT_EQ(ReadList()["profilelist"][0]["profilename"].asString(), std::string(c.after[0].begin(), c.after[0].end()));
    }
    EXPECT_EQ(m_json.ReadJsonValue(m_panel->GetProfileFilePath(0))["profilename"].asString(), "Game");
}

TEST_F(DeviceProfilePanel, ResetOnlyAfterConfirmation)
{
    // Light 99 marks the document so that a reset can be told apart from no change.
    const std::wstring path = m_panel->GetProfileFilePath(0);
    Json::Value doc = m_json.ReadJsonValue(path);
    doc["Device"][0]["Light"] = 99;
    m_json.WriteJsonValue(path, doc);

    // Cancelling leaves the document as it was, binds nothing and fires no reset callback.
    AnswerNextBox(L"cancel_btn", nullptr);
    ASSERT_TRUE(m_wnd->Click(L"device_reset_btn"));
    EXPECT_EQ(m_json.ReadJsonValue(path)["Device"][0]["Light"].asInt(), 99);
    EXPECT_TRUE(m_bound.empty());
    EXPECT_EQ(m_resets, 0);

    std::wstring seen;
    // Confirming rewrites the document from the default, so Light is back to 7, but keeps the
    // profile's own name. It binds once and fires onProfileReset once.
    AnswerNextBox(L"confirm_btn", &seen);
    ASSERT_TRUE(m_wnd->Click(L"device_reset_btn"));
    EXPECT_EQ(seen, CResourceManager::Instance().GetText(L"message_text_22"));
    Json::Value after = m_json.ReadJsonValue(path);
    EXPECT_EQ(after["Device"][0]["Light"].asInt(), 7);
    EXPECT_EQ(after["profilename"].asString(), "profile1");
    EXPECT_EQ(m_bound.size(), 1u);
    EXPECT_EQ(m_resets, 1);
}

// Deleting asks first, naming the profile; a cancel keeps it and its file.
TEST_F(DeviceProfilePanel, DeleteOnlyAfterConfirmationNamingTheProfile)
{
    // English strings are loaded so the box text can be searched for the profile's name.
    ASSERT_TRUE(CResourceManager::Instance().LoadLanguage(L"lan_en.xml"));
    ASSERT_TRUE(m_wnd->Click(L"device_add_btn"));
    const std::wstring doc = m_panel->GetProfileFilePath(0);
    std::wstring seen;
    AnswerNextBox(L"cancel_btn", &seen);
    ASSERT_TRUE(m_wnd->Click(L"device_sub_btn"));
    EXPECT_NE(seen.find(L"profile1"), std::wstring::npos) << ToUtf8(seen);
    EXPECT_EQ(ComboTexts(), (Names{L"profile1", L"profile2"}));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(doc)));
    // After a cancel, nothing is bound even once the switch delay has passed.
    PumpEvents(CDeviceProfileUI::kSwitchDelayMs + 100);
    EXPECT_TRUE(m_bound.empty());

    seen.clear();
    AnswerNextBox(L"confirm_btn", &seen);
    ASSERT_TRUE(m_wnd->Click(L"device_sub_btn"));
    EXPECT_FALSE(seen.empty());
    EXPECT_EQ(ComboTexts(), Names{L"profile2"});
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(doc)));

    // The last profile stays, and the click says why instead of doing nothing.
    seen.clear();
    AnswerNextBox(L"confirm_btn", &seen);
    ASSERT_TRUE(m_wnd->Click(L"device_sub_btn"));
    EXPECT_EQ(seen, L"The last profile cannot be deleted.");
    EXPECT_EQ(ComboTexts(), Names{L"profile2"});
    // The resource manager is a single shared instance, so its language is switched away from
    // English before later tests run.
    CResourceManager::Instance().LoadLanguage(L"no-language.xml");
}

// The open row sits where the name controls were; a press anywhere outside
// it folds it back and still reaches what it hit; a press on the row does not.
TEST_F(DeviceProfilePanel, TheOpenRowFoldsBackOnAPressOutsideIt)
{
    // The positions of the tab and the spread button are taken while the row is open, to check
    // later that folding does not shift them.
    CPaintManagerUI& pm = *m_wnd->GetPaintManager();
    pm.DoLayout();
    const UiRect tab = m_wnd->Find(L"key_Op_tab")->GetPos();
    const UiRect more = m_wnd->Find(L"profile_fun_spread_btn")->GetPos();
    ASSERT_TRUE(m_panel->IsProfileMenuVisible());
    EXPECT_FALSE(m_wnd->Find(L"profile_name_layout")->IsVisible());

    // A command in the row runs and leaves the row open.
    ASSERT_TRUE(m_wnd->Click(L"device_copy_btn"));
    EXPECT_TRUE(m_panel->IsProfileMenuVisible()) << "a command keeps the row open";
    EXPECT_EQ(ComboTexts().size(), 2u);

    // A press outside the row folds it and shows the name controls again, and it still selects the
    // tab it landed on.
    ASSERT_TRUE(m_wnd->Click(L"key_Op_tab"));
    EXPECT_FALSE(m_panel->IsProfileMenuVisible());
    EXPECT_TRUE(m_wnd->Find(L"profile_name_layout")->IsVisible());
    EXPECT_TRUE(static_cast<COptionUI*>(m_wnd->Find(L"key_Op_tab"))->IsSelected()) << "the press went on to the tab";
    EXPECT_EQ(ComboTexts().size(), 2u);
    pm.DoLayout();
    EXPECT_EQ(m_wnd->Find(L"key_Op_tab")->GetPos(), tab) << "the tabs did not move";
    EXPECT_EQ(m_wnd->Find(L"profile_fun_spread_btn")->GetPos(), more);

    // "…" opens and folds it; the opening click does not fold it at once.
    ASSERT_TRUE(m_wnd->Click(L"profile_fun_spread_btn"));
    EXPECT_TRUE(m_panel->IsProfileMenuVisible());
    ASSERT_TRUE(m_wnd->Click(L"profile_fun_spread_btn"));
    EXPECT_FALSE(m_panel->IsProfileMenuVisible());
    // Once the row is folded, the panel leaves no press watcher on the paint manager.
    EXPECT_EQ(pm.GetPressWatcher(), nullptr);
}

TEST_F(DeviceProfilePanel, ImportAndExportThroughTheFileDialog)
{
    // Export writes the selected profile's document to the chosen path as it is.
    m_dialogAnswer = m_home.WPath() + L"out.json";
    // Export asks for a save dialog with a *.json filter and writes the selected document
    // unchanged.
    ASSERT_TRUE(m_wnd->Click(L"device_export_btn"));
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_TRUE(m_requests[0].save);
    EXPECT_NE(m_requests[0].filter.find(L"*.json"), std::wstring::npos);
    Json::Value exported = m_json.ReadJsonValue(m_dialogAnswer);
    EXPECT_EQ(exported["profilename"].asString(), "profile1");
    EXPECT_EQ(exported["Device"][0]["Light"].asInt(), 7);

    // Import takes the file's title as the name, made unique.
    std::filesystem::create_directories(m_home.Path() + "/in");
    m_dialogAnswer = m_home.WPath() + L"in/profile1.json";
    m_json.WriteJsonValue(m_dialogAnswer, exported);
    // The imported profile is named after the file title. profile1 is taken, so it becomes
    // profile1(1), and that name is also written into its document.
    ASSERT_TRUE(m_wnd->Click(L"device_import_btn"));
    EXPECT_FALSE(m_requests.back().save);
    EXPECT_EQ(ComboTexts(), (Names{L"profile1", L"profile1(1)"}));
    Json::Value imported = m_json.ReadJsonValue(m_panel->GetProfileFilePath(1));
    EXPECT_EQ(imported["profilename"].asString(), "profile1(1)");
    EXPECT_EQ(imported["Device"][0]["Light"].asInt(), 7);

    // A file that is not a profile changes nothing and says so; so does a
    // JSON document that is no profile. A cancelled dialog changes nothing.
    std::ofstream(m_home.Path() + "/in/junk.json") << "not json {";
    std::ofstream(m_home.Path() + "/in/other.json") << R"({"name":"something else","version":"1"})";
    // Chinese strings are loaded so the check can tell a translated message from the bare key.
    CResourceManager::Instance().LoadLanguage(L"lan_cn.xml");
    for (const wchar_t* file : {L"in/junk.json", L"in/other.json"}) {
        m_dialogAnswer = m_home.WPath() + file;
        std::wstring seen;
        AnswerNextBox(L"confirm_btn", &seen);
        ASSERT_TRUE(m_wnd->Click(L"device_import_btn"));
        EXPECT_EQ(seen, CResourceManager::Instance().GetText(L"profile_import_bad")) << ToUtf8(file);
        EXPECT_NE(seen, L"profile_import_bad") << "translated";
    }
    // An empty answer counts as a cancelled dialog, and neither import nor export then changes the
    // list or the list file.
    m_dialogAnswer.clear();
    ASSERT_TRUE(m_wnd->Click(L"device_import_btn"));
    ASSERT_TRUE(m_wnd->Click(L"device_export_btn"));
    EXPECT_EQ(ComboTexts().size(), 2u);
    EXPECT_EQ(ReadList()["profilelist"].size(), 2u);
}

TEST_F(DeviceProfilePanel, CommandsRightAfterAPickActOnThePickedProfile)
{
    // profile1 is bound; profile2 is picked and each command follows at once,
    // before the switch delay has bound it.
    struct SCase {
        const wchar_t* button;
        Names after;
    } const cases[] = {
        {L"device_sub_btn", {L"profile1", L"profile3"}},
        {L"device_copy_btn", {L"profile1", L"profile2", L"profile3", L"profile2 copy"}},
        {L"device_profile_edit_save_btn", {L"profile1", L"renamed", L"profile3"}},
        {L"device_export_btn", {L"profile1", L"profile2", L"profile3"}},
        {L"device_reset_btn", {L"profile1", L"profile2", L"profile3"}},
    };
    // Each case rebuilds the fixture on an emptied profile folder, so cases do not see each
    // other's files or binds.
    for (const SCase& c : cases) {
        SCOPED_TRACE(ToUtf8(c.button));
        TearDown();
        std::filesystem::remove_all(m_home.Path() + "/kb");
        m_bound.clear();
        SetUp();
        // Two adds give profile1 to profile3 with the selection still on profile1.
        ASSERT_TRUE(m_wnd->Click(L"device_add_btn"));
        ASSERT_TRUE(m_wnd->Click(L"device_add_btn"));
        ASSERT_EQ(m_panel->List().GetCurSel(), 0);
        for (int i : {0, 1}) {  // both documents carry a mark a reset removes
            Json::Value doc = m_json.ReadJsonValue(m_panel->GetProfileFilePath(i));
            doc["Device"][0]["Light"] = 90 + i;
            m_json.WriteJsonValue(m_panel->GetProfileFilePath(i), doc);
        }
        const std::wstring pickedDoc = m_panel->GetProfileFilePath(1);
        ASSERT_TRUE(m_wnd->Click(L"profile_fun_spread_btn"));  // the drop-down is behind the open row
        // Picking index 1 starts the switch delay. The command below runs before the delay ends,
        // so it must act on the pick rather than on the bound profile1.
        ASSERT_TRUE(m_wnd->PickItem(L"device_profile_combo", 1));
        m_panel->SetNameEditText(L"renamed");
        // Every button except save sits in the fold-out row, so the row is opened again. Save sits
        // with the name controls, which are showing.
        if (std::wstring(c.button) != L"device_profile_edit_save_btn") {
            ASSERT_TRUE(m_wnd->Click(L"profile_fun_spread_btn"));
        }
        // Export writes to this path. The answerer confirms a delete or reset box, and does
        // nothing when no box opens.
        m_dialogAnswer = m_home.WPath() + L"exported";
        AnswerNextBox(L"confirm_btn", nullptr);
        ASSERT_TRUE(m_wnd->Click(c.button));
        EXPECT_TRUE(m_bound.empty()) << "the command ran before the delay";

        EXPECT_EQ(ComboTexts(), c.after);
        Json::Value list = ReadList();
        ASSERT_EQ(list["profilelist"].size(), c.after.size());
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(FromUtf8(list["profilelist"][static_cast<Json::ArrayIndex>(i)]["profilename"].asString()), c.after[i]);
        // The bound profile's document is untouched.
        EXPECT_EQ(m_json.ReadJsonValue(m_panel->GetProfileFilePath(0))["Device"][0]["Light"].asInt(), 90);
        EXPECT_EQ(m_json.ReadJsonValue(m_panel->GetProfileFilePath(0))["profilename"].asString(), "profile1");
        const std::wstring button = c.button;
        // The export carries the pick's name and its mark 91. A reset brings only the pick's Light
        // back to the default 7, and a delete removes the pick's file.
        if (button == L"device_export_btn") {
            const Json::Value exported = m_json.ReadJsonValue(m_dialogAnswer);
            EXPECT_EQ(exported["profilename"].asString(), "profile2");
            EXPECT_EQ(exported["Device"][0]["Light"].asInt(), 91);
        } else if (button == L"device_reset_btn") {
            EXPECT_EQ(m_json.ReadJsonValue(pickedDoc)["Device"][0]["Light"].asInt(), 7);
        } else if (button == L"device_sub_btn") {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(pickedDoc)));
        }
        // The pick (or, after a delete, its neighbour) is bound after the delay, once.
        PumpEvents(CDeviceProfileUI::kSwitchDelayMs + 150);
        EXPECT_EQ(m_bound.size(), 1u);
    }
}

TEST_F(DeviceProfilePanel, DialogsAreTranslatedOpenInDocumentsAndExportProposesTheProfilesName)
{
    CResourceManager::Instance().LoadLanguage(L"lan_en.xml");
    // The name holds a slash, which a file name cannot carry. The proposed export name turns it
    // into an underscore.
    ASSERT_TRUE(m_panel->RenameProfile(L"FPS night/day") == CProfileList::kRenameDone);
    m_dialogAnswer.clear();
    ASSERT_TRUE(m_wnd->Click(L"device_export_btn"));
    ASSERT_TRUE(m_wnd->Click(L"device_import_btn"));
    ASSERT_EQ(m_requests.size(), 2u);
    const TFileDialogRequest& out = m_requests[0];
    const TFileDialogRequest& in = m_requests[1];
    // The name proposed is the profile's, made a file name.
    EXPECT_EQ(out.initialName, L"FPS night_day.json");
    EXPECT_TRUE(in.initialName.empty());
    CResourceManager& rm = CResourceManager::Instance();
    EXPECT_EQ(out.title, rm.GetText(L"file_title_profile_save"));
    EXPECT_EQ(in.title, rm.GetText(L"file_title_profile_open"));
    EXPECT_NE(out.title, L"file_title_profile_save");
    // Both dialogs open in Documents and offer one filter, labelled with the translated profiles
    // text followed by (*.json).
    for (const TFileDialogRequest* r : {&out, &in}) {
        EXPECT_EQ(r->folder, EFileFolder::Documents);
        const auto filters = ParseFileFilter(r->filter);
        ASSERT_EQ(filters.size(), 1u);
        EXPECT_EQ(FileFilterLabel(filters[0]), rm.GetText(L"file_filter_profiles") + L" (*.json)");
    }
}

TEST_F(DeviceProfilePanel, ExportWritesToTheChosenNameWithoutAddingAnExtension)
{
    for (const wchar_t* chosen : {L"plain", L"dotted.name", L"with.json"}) {
        m_dialogAnswer = m_home.WPath() + chosen;
        ASSERT_TRUE(m_wnd->Click(L"device_export_btn"));
        ASSERT_FALSE(m_requests.empty());
        EXPECT_TRUE(m_requests.back().defaultExtension.empty()) << "the dialog must not add a suffix";
        EXPECT_EQ(m_json.ReadJsonValue(m_dialogAnswer)["profilename"].asString(), "profile1") << ToUtf8(chosen);
    }
    // Nothing else was written beside them.
    int files = 0;
    // Only regular files in the home folder are counted, so the kb profile folder is left out.
    for (const auto& e : std::filesystem::directory_iterator(m_home.Path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 4) << "the default document and the three exports";
}

TEST_F(DeviceProfilePanel, TwoQuickPicksBindOnce)
{
    // Two picks inside the switch delay bind once, to the later pick. Its index 2 is saved as
    // profileselect, and its name fills the edit.
    ASSERT_TRUE(m_wnd->Click(L"device_add_btn"));
    ASSERT_TRUE(m_wnd->Click(L"device_add_btn"));
    ASSERT_TRUE(m_wnd->Click(L"profile_fun_spread_btn"));
    ASSERT_TRUE(m_wnd->PickItem(L"device_profile_combo", 1));
    ASSERT_TRUE(m_wnd->PickItem(L"device_profile_combo", 2));
    EXPECT_TRUE(m_bound.empty()) << "nothing binds before the delay";
    PumpEvents(CDeviceProfileUI::kSwitchDelayMs + 200);
    ASSERT_EQ(m_bound.size(), 1u);
    EXPECT_EQ(m_panel->GetCurSel(), 2);
    EXPECT_EQ(ReadList()["profileselect"].asInt(), 2);
    EXPECT_EQ(m_bound[0], m_panel->GetCurrentUUID());
    EXPECT_EQ(m_panel->GetNameEditText(), L"profile3");
}

TEST_F(DeviceProfilePanel, TabsFollowTheDeviceKind)
{
    struct SCase {
        int kind;
        bool cursor, key, voice, screen;
    } const cases[] = {
        {CProfileList::kKeyboard, false, true, false, true},
        {CProfileList::kMouse, true, true, false, false},
        {CProfileList::kMousePad, false, false, false, false},
        {CProfileList::kHeadset, false, false, true, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.kind);
        TearDown();
        // TearDown has closed the old window. The new panel gets no bind callbacks, since this
        // test counts none.
        m_wnd = std::make_unique<CPanelHostWindow>(kDeviceProfileHostLayout, &m_factory);
        ASSERT_TRUE(m_wnd->Open());
        auto* panel = static_cast<CDeviceProfileUI*>(m_wnd->Find(L"DeviceProfileItem"));
        panel->SetDeviceKind(c.kind);
        panel->SetPaths(m_folder, m_defaultPath);
        panel->InitProfiles();
        EXPECT_EQ(m_wnd->Find(L"cursor_Op_tab")->IsVisible(), c.cursor);
        EXPECT_EQ(m_wnd->Find(L"key_Op_tab")->IsVisible(), c.key);
        EXPECT_EQ(m_wnd->Find(L"7420_voice_Op_tab")->IsVisible(), c.voice);
        EXPECT_EQ(m_wnd->Find(L"screen_Op_tab")->IsVisible(), c.screen);
        // SelectTab(3) selects the macro tab for every kind, even where other tabs are hidden.
        panel->SelectTab(3);
        EXPECT_TRUE(static_cast<COptionUI*>(m_wnd->Find(L"macro_Op_tab"))->IsSelected());
        EXPECT_FALSE(static_cast<COptionUI*>(m_wnd->Find(L"deng_Op_tab"))->IsSelected());
        // The fold-out row toggles.
        const bool shown = panel->IsProfileMenuVisible();
        ASSERT_TRUE(m_wnd->Click(L"profile_fun_spread_btn"));
        EXPECT_NE(panel->IsProfileMenuVisible(), shown);
    }
}
