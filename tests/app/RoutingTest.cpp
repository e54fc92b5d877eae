// One way to route notifications: every layout of the shipped skin is built,
// and each control name a routing row takes must reach exactly one handler.
#include "DemoWindowFixture.h"
#include "app/MainWnd.h"
#include "app/ShellRoutes.h"
#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "panels/DeviceProfileUI.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "ui/Container.h"
#include "ui/DialogBuilder.h"
#include "ui/MenuWnd.h"
#include "ui/PaintManager.h"
#include "ui/TabLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

// Names that code gives to controls it builds, which no layout file holds;
// a feature that names controls in code lists them here.
const std::vector<std::wstring> kCodeMadeNames = {
    L"frame_option_0",  // the screen tab's thumbnails, one per frame
    L"macro_delay",     // the delay field of each macro event row
};

// Every named control of every layout file below the skin folder, by file.
std::map<std::wstring, std::vector<std::wstring>> BuildEveryLayout(IDialogBuilderCallback* callback)
{
    namespace fs = std::filesystem;
    const fs::path skin = NativePath(CResourceManager::Instance().GetResourcePath());
    std::map<std::wstring, std::vector<std::wstring>> names;
    for (const auto& entry : fs::recursive_directory_iterator(skin)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".xml" || entry.path().filename() == "res.xml")
            continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("<Language") != std::string::npos)
            continue;  // language texts, not a layout
        const std::wstring relative = FromUtf8(fs::relative(entry.path(), skin).generic_string());
        CDialogBuilder builder;
        std::unique_ptr<CControlUI> root(builder.Create(relative, callback));
        EXPECT_NE(root, nullptr) << "layout does not build: " << ToUtf8(relative);
        if (!root)
            continue;
        std::vector<std::wstring>& list = names[relative];
        root->FindControl(
            [&list](CControlUI* c) -> CControlUI* {
                if (!c->GetName().empty())
                    list.push_back(c->GetName());
                return nullptr;
            },
            UIFIND_ALL);
    }
    return names;
}

// The classes of the main window, then those of the tray menu.
class CShippedClasses : public IDialogBuilderCallback {
public:
    explicit CShippedClasses(CMainWnd& wnd) : m_wnd(wnd) {}
    CControlUI* CreateControl(const std::wstring& className) override
    {
        if (CControlUI* c = m_wnd.CreateControl(className))
            return c;
        return m_menu.CreateControl(className);
    }

private:
    CMainWnd& m_wnd;
    CMenuWnd m_menu;
};

class Routing : public CDemoWindowTest<CMainWnd> {};

}  // namespace

TEST_F(Routing, EveryRoutedNameOfTheSkinReachesOneRowAndEveryLiveRowAControl)
{
    CMainWnd wnd(NoBusOptions());
    CShippedClasses classes(wnd);
    const auto layouts = BuildEveryLayout(&classes);
    ASSERT_GE(layouts.size(), 8u) << "the skin folder was not found";
    ASSERT_TRUE(layouts.count(L"main.xml"));

    std::set<std::wstring_view> types;
    for (const SRoute& r : ShellRoutes::All())
        types.insert(r.type);

    // A name takes at most one row per notification type.
    std::set<const SRoute*> matched;
    for (const auto& [file, names] : layouts)
        for (const std::wstring& name : names)
            for (std::wstring_view type : types) {
                std::vector<const SRoute*> rows;
                for (const SRoute& r : ShellRoutes::All())
                    if (r.type == type && ShellRoutes::Matches(r, name))
                        rows.push_back(&r);
                EXPECT_LE(rows.size(), 1u) << ToUtf8(file) << ": " << ToUtf8(name) << " takes several "
                                           << ToUtf8(std::wstring(type)) << " rows";
                matched.insert(rows.begin(), rows.end());
            }

    // A row of the shell or of a feature that has a handler names a control
    // of some layout (or one made in code); rows of features not built yet wait.
    int live = 0;
    for (const SRoute& r : ShellRoutes::All()) {
        if (r.feature != EFeature::Shell && !wnd.HasFeatureHandler(r.feature))
            continue;
        ++live;
        bool found = matched.count(&r) > 0;
        for (const std::wstring& made : kCodeMadeNames)
            found = found || ShellRoutes::Matches(r, made);
        EXPECT_TRUE(found) << ToUtf8(std::wstring(r.type)) << " row " << ToUtf8(std::wstring(r.name)) << " of "
                           << ShellRoutes::FeatureName(r.feature) << " names no control";
    }
    EXPECT_GE(live, 20) << "the shell, device list, tab and profile rows are live";
}

namespace {

// The main window with every feature handler replaced by a counter.
class CCountingMainWnd : public CMainWnd {
public:
    using CMainWnd::CMainWnd;
    std::map<EFeature, int> calls;
    void CountEveryFeature()
    {
        for (int f = 0; f < static_cast<int>(EFeature::Count); ++f)
            SetFeatureHandler(static_cast<EFeature>(f), [this, f](TNotifyUI&) { ++calls[static_cast<EFeature>(f)]; });
    }
};

}  // namespace

TEST_F(Routing, EachRoutedControlOfTheRunningWindowReachesOnlyItsFeatureHandler)
{
    auto wnd = std::make_unique<CCountingMainWnd>(NoBusOptions());
    wnd->SetUseUdev(false);
    ASSERT_TRUE(wnd->CreateMainWindow());
    ASSERT_TRUE(Add(ESimKind::Keyboard).PlugCable());
    ASSERT_TRUE(Add(ESimKind::Mouse).PlugCable());
    auto shown = [&] {
        int n = 0;
        for (CDeviceOptionUI* item : wnd->DeviceItems())
            n += item->IsShown() ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return shown() >= 2; }, 5000));
    // A device view with its profile panel, as the device objects build them.
    CPelluxUSBDevice* device = wnd->FindSelectedDevice();
    ASSERT_NE(device, nullptr);
    auto* panel = new CDeviceProfileUI;
    panel->SetName(L"DeviceProfileItem");
    device->Add(panel);
    panel->SetDeviceKind(CProfileList::kKeyboard);
    panel->SetPaths(m_home.WPath() + L"kb/", m_home.WPath() + L"none.Json");
    std::filesystem::create_directories(m_home.Path() + "/kb");
    panel->InitProfiles();
    ASSERT_EQ(panel->GetProfileCount(), 1);
    wnd->CountEveryFeature();

    CPaintManagerUI& pm = *wnd->GetPaintManager();
    std::vector<CControlUI*> controls;
    pm.GetRoot()->FindControl(
        [&controls](CControlUI* c) -> CControlUI* {
            if (!c->GetName().empty())
                controls.push_back(c);
            return nullptr;
        },
        UIFIND_ALL);
    int routed = 0;
    for (CControlUI* c : controls) {
        const std::wstring name = c->GetName();
        for (const SRoute& r : ShellRoutes::All()) {
            if (r.feature == EFeature::Shell || !ShellRoutes::Matches(r, name))
                continue;
            ++routed;
            wnd->calls.clear();
            pm.SendNotify(c, std::wstring(r.type), 1, 0);
            EXPECT_EQ(wnd->calls[r.feature], 1) << ToUtf8(std::wstring(r.type)) << " " << ToUtf8(name);
            EXPECT_EQ(wnd->calls.size(), 1u) << ToUtf8(std::wstring(r.type)) << " " << ToUtf8(name)
                                             << " reached another feature too";
        }
    }
    EXPECT_GT(routed, 100) << "picture keys, tabs and panel commands of the running window";

    // The panel acts only through the main window: with its handler replaced,
    // its own buttons change nothing.
    for (const wchar_t* button : {L"device_add_btn", L"device_copy_btn"})
        pm.SendNotify(pm.FindSubControlByName(panel, button), L"click");
    EXPECT_EQ(panel->GetProfileCount(), 1);
    wnd.reset();
}
