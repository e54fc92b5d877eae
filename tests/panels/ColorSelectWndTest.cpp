// The colour picker offscreen, driven by control name: component edits,
// preset and collected swatches, the presets file and the close codes.
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "panels/ColorSelectWnd.h"
#include "profiles/JsonFile.h"
#include "ui/Option.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"
#include "platform/StringConv.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Each test opens a picker window from the shipped skin with English strings. The colour is set to
// 0xFF102030, so the component edits start at 16, 32 and 48.
class ColorSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadShippedSkin();
        CResourceManager::Instance().LoadLanguage(L"lan_en.xml");
        w = new CColorSelectWnd;
        ASSERT_TRUE(w->Create(nullptr, L"ColorSelectWnd", UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0,
                              CColorSelectWnd::kWidth, CColorSelectWnd::kHeight));
        w->ShowWindow(true);
        w->SetColour(0xFF102030);
    }
    void TearDown() override
    {
        // A test that closed the window itself sets w to null. The short pump lets a close finish
        // before the resource manager is reset.
        if (w)
            w->Close(0);
        PumpUntil([] { return false; }, 30);
        CResourceManager::Instance().Reset();
    }
    CControlUI* Find(const wchar_t* name) { return w->GetPaintManager()->FindControl(name); }
    // The text is set and then a killfocus notification is sent, as leaving the field would,
    // because that notification is where the window takes up the edit.
    void Type(const wchar_t* edit, const std::wstring& text)
    {
        CControlUI* e = Find(edit);
        ASSERT_NE(e, nullptr) << edit;
        e->SetText(text);
        w->GetPaintManager()->SendNotify(e, L"killfocus");
    }
    void Select(const std::wstring& name)
    {
        auto* o = static_cast<COptionUI*>(w->GetPaintManager()->FindControl(name)->GetInterface(L"Option"));
        ASSERT_NE(o, nullptr);
        o->Selected(true);  // sends "selectchanged"
    }

    CTempHome home;
    CQtPlatform platform;
    CColorSelectWnd* w = nullptr;
};

TEST_F(ColorSelect, ComponentEditsClipToByteAndAnEmptyEditIsZero)
{
    // 300 is clipped to 255 and written back to the edit, and the swatch and CurrentColour follow
    // with red at 0xFF.
    Type(L"color_edit_r", L"300");
    EXPECT_EQ(Find(L"color_edit_r")->GetText(), L"255");
    EXPECT_EQ(w->CurrentColour(), 0xFFFF2030u);
    EXPECT_EQ(Find(L"color_show_btn")->GetBkColor(), 0xFFFF2030u);
    // An emptied edit counts as 0 and shows 0, while blue stays at 48 (0x30).
    Type(L"color_edit_g", L"");
    EXPECT_EQ(Find(L"color_edit_g")->GetText(), L"0");
    EXPECT_EQ(w->CurrentColour(), 0xFFFF0030u);
    EXPECT_EQ(Find(L"color_edit_b")->GetText(), L"48");
}

TEST_F(ColorSelect, CollectedSwatchChangesTheColourOnlyWhenFilled)
{
    // UserData "0" marks swatch 3 as empty, and selecting it must leave the current colour as it
    // was.
    CControlUI* empty = Find(L"collect_color_option_3");
    ASSERT_NE(empty, nullptr);
    empty->SetBkColor(0xFF00FF00);
    empty->SetUserData(L"0");
    Select(L"collect_color_option_3");
    EXPECT_EQ(w->SelectedCollected(), 3);
    EXPECT_EQ(w->CurrentColour(), 0xFF102030u);
    // Typing a colour while it is selected fills it and saves it.
    Type(L"color_edit_b", L"255");
    EXPECT_EQ(empty->GetUserData(), L"1");
    EXPECT_EQ(empty->GetBkColor(), 0xFF1020FFu);
    // The change is saved to the user file at once, with the colour as eight hex digits and the
    // fill flag as text.
    const Json::Value doc = CJsonFile().ReadJsonValue(CColorSelectWnd::UserFile());
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcollectcoloroption"][3]["color"].asString(), "FF1020FF");
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcollectcoloroption"][3]["UserData"].asString(), "1");
    // A filled swatch gives its colour.
    w->SetColour(0xFF000000);
    // Selecting option 4 first makes option 3 a fresh pick rather than one that stays selected.
    Select(L"collect_color_option_4");
    Select(L"collect_color_option_3");
    EXPECT_EQ(w->CurrentColour(), 0xFF1020FFu);
    EXPECT_EQ(Find(L"color_edit_r")->GetText(), L"16");
}

TEST_F(ColorSelect, PresetsComeFromTheShippedFileAndRedIsStoredAsFFFF0000)
{
    // The preset swatch colour comes from the shipped presets file. Picking it sets the colour and
    // records index 0 as the selected preset in the user file.
    EXPECT_EQ(Find(L"color_option_0")->GetBkColor(), 0xFFFF0000u);
    Select(L"color_option_0");
    EXPECT_EQ(w->CurrentColour(), 0xFFFF0000u);
    EXPECT_EQ(Find(L"color_edit_r")->GetText(), L"255");
    const Json::Value doc = CJsonFile().ReadJsonValue(CColorSelectWnd::UserFile());
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcoloroption"][0]["color"].asString(), "FFFF0000");
    EXPECT_EQ(doc["coloroptioninfo"]["palletDialogcoloroption_selectitem"].asInt(), 0);
    uint32_t c = 0;
    // ParseColour reads eight hex digits, with alpha first, and returns false when a non-hex digit
    // appears.
    ASSERT_TRUE(CColorSelectWnd::ParseColour("FFFF0000", c));
    EXPECT_EQ(c, 0xFFFF0000u);
    EXPECT_FALSE(CColorSelectWnd::ParseColour("FFZZ0000", c));
}

TEST_F(ColorSelect, SevenColourOptionIsHiddenAndOffUnlessOffered)
{
    // Hidden means both invisible and disabled, so the option cannot be turned on while it is
    // hidden.
    w->ShowSevenColourOption(false);
    EXPECT_FALSE(Find(L"7color_layout")->IsVisible());
    EXPECT_FALSE(Find(L"7color")->IsEnabled());
    w->ShowSevenColourOption(true);
    EXPECT_TRUE(Find(L"7color_layout")->IsVisible());
    Select(L"7color");
    w->GetPaintManager()->SendNotify(Find(L"7color"), L"checkclick");
    EXPECT_TRUE(w->IsSevenColour());
    // A colour typed afterwards clears it.
    Type(L"color_edit_r", L"1");
    EXPECT_FALSE(w->IsSevenColour());
}

TEST_F(ColorSelect, OkStoresTheSwatchColourAndClosesWithOne)
{
    // Green 128 is 0x80, so the result is 0xFF108030.
    Type(L"color_edit_g", L"128");
    w->GetPaintManager()->SendNotify(Find(L"okbtn"), L"click");
    EXPECT_EQ(w->GetResultColour(), 0xFF108030u);
    w = nullptr;  // closed: it deletes itself
}

TEST_F(ColorSelect, ScreenshotsInEnglishAndChinese)
{
    // Each language is drawn after its strings are loaded and a relayout is forced, and a PNG over
    // 1000 bytes counts as a real image. When the screenshot directory variable is set, a copy is
    // kept there.
    for (const wchar_t* language : {L"lan_en.xml", L"lan_cn.xml"}) {
        CResourceManager::Instance().LoadLanguage(language);
        w->ShowSevenColourOption(true);
        w->GetPaintManager()->NeedUpdate();
        const std::string path = home.Path() + "/pallet_" + ToUtf8(language) + ".png";
        ASSERT_TRUE(CQtPlatform::SaveWindowToPng(w, FromUtf8(path)));
        EXPECT_GT(ReadFileBytes(path).size(), 1000u);
        if (const char* keep = std::getenv("VANTOLI_SCREENSHOT_DIR"))
            WriteFileBytes(std::string(keep) + "/pallet_" + ToUtf8(language) + ".png", ReadFileBytes(path));
    }
}

}  // namespace
