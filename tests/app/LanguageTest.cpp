// The UI language: switching, the font set, translation through "str_test",
// the stored choice, and the screenshots of both languages.
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "app/AppMessages.h"
#include "platform/Registry.h"
#include "platform/StringConv.h"
#include "settings/MsgWnd.h"
#include "ui/ResourceManager.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

class Language : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadShippedSkin();
        ASSERT_TRUE(CRegistry().EnsureProgramKey());
    }
    void TearDown() override { CResourceManager::Instance().Reset(); }
    CTempHome home;
    CQtPlatform platform;
};

std::optional<uint32_t> StoredLanguage()
{
    return CRegistry().QueryDword(L"SOFTWARE\\Vantoli", L"LANGUAGE");
}

// Where screenshots go: VANTOLI_SCREENSHOT_DIR when set, else the temp home.
std::wstring ShotPath(const CTempHome& home, const std::string& name)
{
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    return FromUtf8((dir && *dir ? std::string(dir) : home.Path()) + "/" + name);
}

void ExpectPng(const std::wstring& path)
{
    const std::string bytes = ReadFileBytes(ToUtf8(path));
    ASSERT_GT(bytes.size(), 1000u) << ToUtf8(path);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

}  // namespace

TEST_F(Language, SwitchingRetranslatesEveryTextAndSurvivesARestart)
{
    {
        CRecordingShellWnd wnd(NoBusOptions());
        ASSERT_TRUE(wnd.CreateMainWindow());
        Pump();
        // Nothing stored: the first language, Simplified Chinese.
        EXPECT_EQ(wnd.GetLanguageIndex(), 0);
        EXPECT_EQ(wnd.FindControl(L"title_text")->GetText(), L"VANTOLI 驱动中心");
        const auto controls = ResourceTextControls(wnd.GetPaintManager()->GetRoot());
        // The version label is filled from code (words and the build's version).
        ASSERT_GT(controls.size(), 7u);
        const std::wstring chineseVersion = wnd.FindControl(L"version_text")->GetText();
        EXPECT_EQ(chineseVersion, L"版本 " + FromUtf8(VANTOLI_VERSION));
        std::map<CControlUI*, std::wstring> chinese;
        for (const auto& [c, key] : controls) {
            EXPECT_NE(c->GetText(), key) << "no Chinese text for " << ToUtf8(key);
            chinese[c] = c->GetText();
        }

        // The current language again: nothing happens, not even a registry write.
        EXPECT_EQ(StoredLanguage(), 2052u);
        ASSERT_TRUE(CRegistry().SetDword(L"SOFTWARE\\Vantoli", L"LANGUAGE", 4242));
        EXPECT_FALSE(wnd.SwitchLanguage(0));
        EXPECT_EQ(StoredLanguage(), 4242u);

        // English through the language message of the settings window.
        wnd.PostMessage(kMsgLanguage, 1);
        Pump();
        EXPECT_EQ(wnd.GetLanguageIndex(), 1);
        for (const auto& [c, key] : controls) {
            EXPECT_NE(c->GetText(), key) << "no English text for " << ToUtf8(key);
            if (chinese[c] != L"English" && chinese[c] != L"简体中文")
                EXPECT_NE(c->GetText(), chinese[c]) << "not retranslated: " << ToUtf8(key);
        }
        EXPECT_EQ(wnd.FindControl(L"control_light_status")->GetText(), L"Lighting: by Vantoli");
        EXPECT_EQ(wnd.FindControl(L"version_text")->GetText(), L"Version " + FromUtf8(VANTOLI_VERSION));
        EXPECT_EQ(StoredLanguage(), 1033u);

        // The font set of one face.
        const TFontInfo big = wnd.GetPaintManager()->GetFont(3);
        EXPECT_EQ(big.size, 30);
        EXPECT_EQ(big.family, CShellWnd::PickUiFontFamily());
        EXPECT_TRUE(wnd.GetPaintManager()->GetFont(50).bold);
        EXPECT_TRUE(wnd.GetPaintManager()->GetFont(1).underline);
        EXPECT_EQ(wnd.GetPaintManager()->GetDefaultFont().size, 13);

        // A language that does not exist keeps the current one.
        EXPECT_FALSE(wnd.SwitchLanguage(57));
        EXPECT_EQ(wnd.GetLanguageIndex(), 1);
    }
    // Restart: the stored id brings English back.
    LoadShippedSkin();
    CRecordingShellWnd again(NoBusOptions());
    ASSERT_TRUE(again.CreateMainWindow());
    Pump();
    EXPECT_EQ(again.GetLanguageIndex(), 1);
    EXPECT_EQ(again.FindControl(L"title_text")->GetText(), L"VANTOLI Control Center");
}

TEST_F(Language, TranslatingAKeyInCodeAndTheNumberedMessage)
{
    CRecordingShellWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump();
    EXPECT_EQ(wnd.TranslateKey(L"message_text_22"), L"确定要恢复默认设置吗？");
    EXPECT_EQ(FormatMessageNumber(wnd.TranslateKey(L"message_text_16"), -3), L"写入设备失败，错误代码：-3");
    // A format from a file is no printf format: only the first %d is the number.
    EXPECT_EQ(FormatMessageNumber(L"%s %n %d %d", 12), L"%s %n 12 %d");
    EXPECT_EQ(FormatMessageNumber(L"no number", 12), L"no number");
    // An unknown key reads as itself.
    EXPECT_EQ(wnd.TranslateKey(L"no_such_key"), L"no_such_key");
}

TEST_F(Language, ScreenshotsOfTheMainWindowAndTheMessageBoxInBothLanguages)
{
    CRecordingShellWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump(150);
    for (int index : {0, 1}) {
        wnd.SwitchLanguage(index);
        Pump(50);
        const std::string lang = index == 0 ? "cn" : "en";
        const std::wstring mainShot = ShotPath(home, "main_nodevice_" + lang + ".png");
        ASSERT_TRUE(CQtPlatform::SaveWindowToPng(&wnd, mainShot));
        ExpectPng(mainShot);

        const std::wstring boxShot = ShotPath(home, "msgbox_" + lang + ".png");
        bool saved = false;
        QTimer::singleShot(50, [&] {
            CMsgWnd* box = CMsgWnd::Current();
            if (!box)
                return;
            Pump(20);
            saved = CQtPlatform::SaveWindowToPng(box, boxShot);
            ClickControl(*box->GetPaintManager(), L"cancel_btn");
        });
        EXPECT_EQ(ShowMessageBox(&wnd, L"", L"message_text_22", 96, 1, 1), 0);
        EXPECT_TRUE(saved);
        ExpectPng(boxShot);
    }
    // At 144 DPI (a 150 % desktop) the same window, scaled.
    wnd.SendMessage(0x02E0 /* WM_DPICHANGED */, 144, 0);
    Pump(50);
    EXPECT_EQ(wnd.GetPaintManager()->GetDPI(), 144);
    const std::wstring hiDpi = ShotPath(home, "main_nodevice_en_144.png");
    ASSERT_TRUE(CQtPlatform::SaveWindowToPng(&wnd, hiDpi));
    ExpectPng(hiDpi);
}
