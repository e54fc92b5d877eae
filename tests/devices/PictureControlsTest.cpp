// The device picture controls in an offscreen window: rubber-band selection,
// key button painting, double-click, the record button's fade, the status
// display and the list item's icons.
#include "../ui/UiTestWindow.h"
#include "devices/DeviceOptionUI.h"
#include "devices/MpDevicePowerUI.h"
#include "panels/AudioRecordUI.h"
#include "panels/CircleProgressUI.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/HandImgButtonUI.h"
#include "panels/RedioMacroButtonUI.h"
#include "panels/SelectPanelUI.h"
#include "platform/StringConv.h"
#include "ui/Label.h"
#include "ui/Option.h"
#include "ui/Progress.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Maps the six custom tag names used by these layouts to new controls of the classes under test.
// Any other tag, such as Button in kPanelLayout, gets nullptr here.
class CFactory : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const std::wstring& name) override
    {
        if (NameEquals(name, L"SelectPanel"))
            return new CSelectPanelUI;
        if (NameEquals(name, L"DeviceKeyButton"))
            return new CDeviceKeyButtonUI;
        if (NameEquals(name, L"RedioMacroButton"))
            return new CRedioMacroButtonUI;
        if (NameEquals(name, L"HandImgButton"))
            return new CHandImgButtonUI;
        if (NameEquals(name, L"DeviceOption"))
            return new CDeviceOptionUI;
        if (NameEquals(name, L"MpDevicePower"))
            return new CMpDevicePowerUI;
        return nullptr;
    }
};

// Records what a paint asked to draw.
class CRecordingContext : public IRenderContext {
public:
    // Only three kinds of call are kept: each DrawImage's parameters, each DrawLine's end points,
    // and each FillPie's start and sweep angles. Every other call is dropped.
    std::vector<TDrawImageParams> images;
    std::vector<std::pair<UiPoint, UiPoint>> lines;
    std::vector<std::pair<double, double>> pies;
    void PushClip(const UiRect&) override {}
    void PopClip() override {}
    void FillRect(const UiRect&, UiColor) override {}
    void FillGradient(const UiRect&, UiColor, UiColor, bool) override {}
    void DrawRect(const UiRect&, int, UiColor) override {}
    void FillRoundRect(const UiRect&, int, int, UiColor) override {}
    void DrawRoundRect(const UiRect&, int, int, int, UiColor) override {}
    void DrawLine(UiPoint a, UiPoint b, int, UiColor) override { lines.push_back({a, b}); }
    void FillEllipse(const UiRect&, UiColor) override {}
    void DrawEllipse(const UiRect&, int, UiColor) override {}
    void FillPie(const UiRect&, double start, double sweep, UiColor) override { pies.push_back({start, sweep}); }
    void DrawText(const UiRect&, const std::wstring&, UiColor, const TFontInfo&, uint32_t) override {}
    // Always reports a zero size, so any layout that depends on measured text sees empty text.
    UiSize MeasureText(const std::wstring&, const TFontInfo&) override { return {}; }
    void DrawImage(const TImageData&, const TDrawImageParams& p) override { images.push_back(p); }
};

// Before each test the resource path is set to the skin folder, so relative images such as
// "DeviceImg/key_light.png" can be found. The platform and the factory live as long as the test.
class PictureControls : public ::testing::Test {
protected:
    void SetUp() override { CResourceManager::Instance().SetResourcePath(FromUtf8(VANTOLI_SKIN_DIR)); }
    CQtPlatform m_platform;
    CFactory m_factory;
};

// Three key buttons and one plain Button float in a 300x200 select panel. key_2 sits at the bottom
// right, so a band can reach it without touching the two keys at the top.
const wchar_t* const kPanelLayout = LR"(<Window size="300,200"><VerticalLayout>
  <SelectPanel name="panel" width="300" height="200">
    <DeviceKeyButton name="key_0" float="true" pos="10,10,40,40"/>
    <DeviceKeyButton name="key_1" float="true" pos="50,10,80,40"/>
    <DeviceKeyButton name="key_2" float="true" pos="200,150,230,180"/>
    <Button name="plain" float="true" pos="90,10,120,40"/>
  </SelectPanel></VerticalLayout></Window>)";

TEST_F(PictureControls, RubberBandSelectsTheKeyButtonsItTouches)
{
    CUiTestWindow wnd(kPanelLayout, &m_factory);
    ASSERT_TRUE(wnd.Open(300, 200));
    CPaintManagerUI& pm = *wnd.GetPaintManager();
    auto key = [&](int i) { return static_cast<CDeviceKeyButtonUI*>(wnd.Find(L"key_" + std::to_wstring(i))); };
    // A click without dragging ends no selection.
    pm.OnButtonDown({150, 100});
    // Down and up at the same point with no move in between.
    pm.OnButtonUp({150, 100});
    PumpEvents();
    EXPECT_EQ(wnd.Count(L"click_select_end"), 0);
    // From empty space across parts of key 0, key 1 and the plain button.
    pm.OnButtonDown({150, 60});
    // The band runs from (150,60) to (35,30), covering x 35 to 150 and y 30 to 60. It overlaps
    // key_0 (x 10 to 40) in x 35 to 40, key_1 in x 50 to 80, and the plain button, but not key_2
    // at y 150.
    pm.OnMouseMove({130, 50});
    pm.OnMouseMove({35, 30});
    pm.OnButtonUp({35, 30});
    PumpEvents();
    // Only the panel sends the end event, and it sends it once, even though the band also crossed
    // the plain button.
    EXPECT_EQ(wnd.Count(L"click_select_end", L"panel"), 1);
    EXPECT_TRUE(key(0)->IsSelectedBySelectPanel());
    EXPECT_TRUE(key(1)->IsSelectedBySelectPanel());
    EXPECT_FALSE(key(2)->IsSelectedBySelectPanel());
    // A second band elsewhere clears what it does not touch.
    pm.OnButtonDown({190, 140});
    // This band covers x 190 to 250 and y 140 to 190. That holds key_2 (200 to 230, 150 to 180)
    // and none of the other buttons.
    pm.OnMouseMove({250, 190});
    pm.OnButtonUp({250, 190});
    PumpEvents();
    // The count covers the whole test, so 2 means one event for each band.
    EXPECT_EQ(wnd.Count(L"click_select_end"), 2);
    EXPECT_FALSE(key(0)->IsSelectedBySelectPanel());
    EXPECT_TRUE(key(2)->IsSelectedBySelectPanel());
}

TEST_F(PictureControls, KeyButtonDrawsItsLightTintedAndNothingWhenNeverLitOrAtLevelZero)
{
    CUiTestWindow wnd(LR"(<Window size="100,100"><VerticalLayout>
        <DeviceKeyButton name="key_0" width="32" height="32" lightimage="DeviceImg/key_light.png"
          keysetimage="DeviceImg/key_set.png" gmnametextcolor="#FF00FF"/></VerticalLayout></Window>)", &m_factory);
    ASSERT_TRUE(wnd.Open(100, 100));
    auto* key = static_cast<CDeviceKeyButtonUI*>(wnd.Find(L"key_0"));
    // The attribute "#FF00FF" is read as 0xFFFF00FF, with an opaque alpha byte added in front of
    // red FF, green 00, blue FF.
    EXPECT_EQ(key->GetNameTextColour(), 0xFFFF00FFu);
    auto paint = [&] {
        CRecordingContext ctx;
        key->DoPaint(ctx, key->GetPos());
        return ctx.images;
    };
    // A key that was never lit asks for no image at all.
    EXPECT_TRUE(paint().empty());  // constructed, never lit
    key->SetLightColour(255u | 0u << 8 | 128u << 16, 255, true);  // red 255, green 128, blue 0
    auto images = paint();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(images[0].tintOn);
    // The tint comes out as ARGB 0xFFFF8000: alpha FF, red FF, green 80, blue 00. The level below
    // is the second argument, 255.
    EXPECT_EQ(images[0].tintColor, 0xFFFF8000u);
    EXPECT_EQ(images[0].tintLevel, 255);
    // Showing the key-set image adds a second DrawImage call after the light.
    key->SetKeySetImageHidden(false);
    EXPECT_EQ(paint().size(), 2u);
    // Level 0 shows no light: the saved picture has no red where the light is.
    key->SetKeySetImageHidden(true);
    key->SetLightColour(255, 0, true);
    // Pictures are saved to the test temp folder and read back with QImage to check real pixels.
    const std::string file = ::testing::TempDir() + "key_level0.png";
    ASSERT_TRUE(wnd.SavePng(FromUtf8(file)));
    QImage shot(QString::fromStdString(file));
    ASSERT_FALSE(shot.isNull());
    const UiRect rc = key->GetPos();
    // Compares the pixel 3 in from the left edge with the key's centre on the same row. At level 0
    // their red values are equal, so no light was drawn.
    EXPECT_EQ(qRed(shot.pixel(rc.left + 3, rc.top + 16)), qRed(shot.pixel(rc.left + 16, rc.top + 16)));
    key->SetLightColour(255, 255, true);
    ASSERT_TRUE(wnd.SavePng(FromUtf8(file)));
    QImage lit(QString::fromStdString(file));
    // At full level the same pixel is strongly red and low in green.
    EXPECT_GT(qRed(lit.pixel(rc.left + 3, rc.top + 16)), 200);
    EXPECT_LT(qGreen(lit.pixel(rc.left + 3, rc.top + 16)), 80);
}

TEST_F(PictureControls, DoubleClickOnAnEnabledKeySendsDbclick)
{
    CUiTestWindow wnd(kPanelLayout, &m_factory);
    ASSERT_TRUE(wnd.Open(300, 200));
    CPaintManagerUI& pm = *wnd.GetPaintManager();
    // (20,20) lies inside key_0, which is enabled.
    pm.OnDblClick({20, 20});
    PumpEvents();
    EXPECT_EQ(wnd.Count(L"dbclick", L"key_0"), 1);
    pm.OnButtonUp({20, 20});
    // key_1, at (50,10) to (80,40), is disabled before a double-click at (60,20), so it must send
    // no dbclick.
    wnd.Find(L"key_1")->SetEnabled(false);
    pm.OnDblClick({60, 20});
    PumpEvents();
    EXPECT_EQ(wnd.Count(L"dbclick", L"key_1"), 0);
}

TEST_F(PictureControls, RecordButtonFadesDownToEightyAndBack)
{
    CRedioMacroButtonUI button;
    button.SetAttribute(L"redioimage", L"DeviceImg/record.png");
    std::vector<int> fades;
    // Each step moves the fade by 20. It goes down from 255 to 95, is clamped at 80, then rises by
    // 20 to 240 and is clamped at 255. The nineteenth step starts down again at 235.
    for (int i = 0; i < 18; ++i) {
        button.BlinkStep();
        fades.push_back(button.Fade());
    }
    EXPECT_EQ(fades, (std::vector<int>{235, 215, 195, 175, 155, 135, 115, 95, 80, 100, 120, 140, 160, 180, 200, 220, 240, 255}));
    button.BlinkStep();
    EXPECT_EQ(button.Fade(), 235);
    // The fore image string carries the current fade value next to the record image.
    EXPECT_EQ(button.GetForeImage(), L"res='DeviceImg/record.png' fade='235'");
}

TEST_F(PictureControls, RecordButtonBlinksOnItsTimer)
{
    CUiTestWindow wnd(LR"(<Window size="100,100"><VerticalLayout>
        <RedioMacroButton name="rec" width="24" height="24" redioimage="DeviceImg/record.png"/></VerticalLayout></Window>)", &m_factory);
    ASSERT_TRUE(wnd.Open(100, 100));
    auto* rec = static_cast<CRedioMacroButtonUI*>(wnd.Find(L"rec"));
    rec->SetBlinking(true);
    // Events are pumped while blinking is on, so the timer steps the fade below 255 at least once.
    PumpEvents(200);
    EXPECT_LT(rec->Fade(), 255);
    rec->SetBlinking(false);
    // Once blinking is off, further pumping must leave the fade exactly where it stopped.
    const int stopped = rec->Fade();
    PumpEvents(120);
    EXPECT_EQ(rec->Fade(), stopped);
}

TEST_F(PictureControls, HandImageButtonDeletesOnlyFromItsDeleteArea)
{
    CUiTestWindow wnd(LR"(<Window size="200,200"><VerticalLayout>
        <HandImgButton name="hand" float="true" pos="0,0,100,100"/></VerticalLayout></Window>)", &m_factory);
    ASSERT_TRUE(wnd.Open(200, 200));
    auto* hand = static_cast<CHandImgButtonUI*>(wnd.Find(L"hand"));
    // For a 100x100 button at the origin, the delete area is x 70 to 90 and y 71 to 91, so the
    // clicks at (80,80) fall inside it.
    EXPECT_EQ(hand->DeleteArea(), (UiRect{70, 71, 90, 91}));
    CPaintManagerUI& pm = *wnd.GetPaintManager();
    // The mouse moves to the point first, so the button gets msenter before it is pressed and
    // released there.
    auto click = [&](UiPoint p) {
        pm.OnMouseMove(p);
        pm.OnButtonDown(p);
        pm.OnButtonUp(p);
        PumpEvents();
    };
    click({80, 80});  // not allowed yet: a plain click
    EXPECT_EQ(wnd.Count(L"click_handdelete"), 0);
    EXPECT_EQ(wnd.Count(L"click", L"hand"), 1);
    EXPECT_GE(wnd.Count(L"msenter", L"hand"), 1);
    hand->SetDeleteAllowed(true);
    click({80, 80});
    EXPECT_EQ(wnd.Count(L"click_handdelete", L"hand"), 1);
    // Once delete is allowed, the same click sends click_handdelete instead of click, so the click
    // count stays at 1.
    EXPECT_EQ(wnd.Count(L"click", L"hand"), 1);
}

TEST_F(PictureControls, CircleAndLevelGraphPaintTheirValues)
{
    CCircleProgressUI circle;
    circle.SetAttribute(L"value", L"25");
    circle.SetPos({0, 0, 100, 100}, false);
    CRecordingContext ctx;
    circle.PaintStatusImage(ctx);
    ASSERT_EQ(ctx.pies.size(), 1u);
    // A value of 25 becomes a single pie with a sweep of -90 degrees, a quarter turn drawn in the
    // negative direction.
    EXPECT_DOUBLE_EQ(ctx.pies[0].second, -90.0);

    CAudioRecordUI graph;
    graph.SetPos({10, 0, 16, 80}, false);  // room for samples 0, 1, 2
    graph.SetSamples({8192, 4096, 0, 100});
    CRecordingContext g;
    graph.PaintStatusImage(g);
    ASSERT_EQ(g.lines.size(), 3u);
    // Lines are spaced 2 pixels apart from the left edge: samples 0 to 2 land at x 10, 12 and 14,
    // and the fourth sample is dropped. Sample 8192 starts its line at the top (y 0). Sample 4096
    // starts halfway down (y 40) and runs to y 79, the last row of the 80-pixel height.
    EXPECT_EQ(g.lines[0].first, (UiPoint{10, 0}));
    EXPECT_EQ(g.lines[1].first, (UiPoint{12, 40}));
    EXPECT_EQ(g.lines[1].second, (UiPoint{12, 79}));
    std::vector<int> many(600, 1);
    graph.SetSamples(many);
    // 600 samples are cut down to kMaxSamples.
    EXPECT_EQ(graph.Samples().size(), CAudioRecordUI::kMaxSamples);
}

TEST_F(PictureControls, StatusDisplayShowsBatteryChargeWirelessAndPhone)
{
    // The status control comes from the included layout file, so it is found by class name rather
    // than by a name set here.
    CUiTestWindow wnd(LR"(<Window size="300,40"><VerticalLayout><Include source="XML\CustomControlXML\MpDevicePower.xml"/></VerticalLayout></Window>)", &m_factory);
    ASSERT_TRUE(wnd.Open(300, 40));
    auto* power = static_cast<CMpDevicePowerUI*>(wnd.GetPaintManager()->FindSubControlByClass(nullptr, L"MpDevicePower"));
    ASSERT_NE(power, nullptr);
    auto* bar = static_cast<CProgressUI*>(wnd.Find(L"device_Power_progress"));
    struct SCase {
        int type;
        std::vector<uint8_t> status;
        std::wstring value, chargeImage;
        int bar;
        bool barShown, wirelessShown;
    };
    // In these rows the bar shows 100 minus the percent: 75 gives 25, 40 gives 60, 90 gives 10. A
    // second byte of 0, 1 or 2 picks the powered, powering or plain image. Only the type-2 rows
    // show the wireless logo, and the bar is hidden only in the type-2 row whose second byte is 1.
    for (const SCase& c : {
             SCase{2, {75, 0, 0, 1, 0, 0}, L"75%", L"file='power/powered.png'", 25, true, true},
             SCase{2, {40, 1, 0, 1, 0, 0}, L"40%", L"file='power/powering.png'", 60, false, true},
             SCase{1, {40, 1, 0, 0, 0, 0}, L"40%", L"file='power/powering.png'", 60, true, false},
             SCase{3, {90, 2, 0, 0, 0, 2}, L"90%", L"file='power/power.png'", 10, true, false},
         }) {
        // The logo is hidden before each row, so its visibility afterwards comes only from this
        // row's SetType and SetStatus.
        wnd.Find(L"device_wuxian_logo")->SetVisible(false);
        power->SetType(c.type, 0);
        power->SetStatus(c.status.data(), c.status.size());
        EXPECT_EQ(wnd.Find(L"device_power_value")->GetRawText(), c.value);
        EXPECT_EQ(wnd.Find(L"device_power_status")->GetBkImage(), c.chargeImage);
        EXPECT_EQ(bar->GetValue(), c.bar);
        EXPECT_EQ(bar->IsVisible(), c.barShown) << c.value;
        EXPECT_EQ(wnd.Find(L"device_wuxian_logo")->IsVisible(), c.wirelessShown) << c.type;
    }
    // The phone text reflects the last status row applied.
    EXPECT_EQ(wnd.Find(L"device_phone_type")->GetRawText(), L"Phone_type_samsung");
    // A short block changes nothing.
    const uint8_t shortBlock[3] = {5, 0, 0};
    // A 3-byte block is too short to apply, so the percent stays at the last row's 90%.
    power->SetStatus(shortBlock, 3);
    EXPECT_EQ(wnd.Find(L"device_power_value")->GetRawText(), L"90%");
}

TEST_F(PictureControls, ListItemIconsFollowTypeAndSynchronisation)
{
    CUiTestWindow wnd(LR"(<Window size="200,80"><VerticalLayout><Include source="XML\CustomControlXML\DeviceOption.xml"/></VerticalLayout></Window>)", &m_factory);
    ASSERT_TRUE(wnd.Open(200, 80));
    auto* item = static_cast<CDeviceOptionUI*>(wnd.GetPaintManager()->FindSubControlByClass(nullptr, L"DeviceOption"));
    ASSERT_NE(item, nullptr);
    // Before any type is set, image 3 is the unknown-device icon.
    EXPECT_EQ(item->Image(3), L"common/device_ico/unknow_device_normal.png");
    item->SetDeviceType(1, 0);
    EXPECT_EQ(item->Image(0), L"common/device_ico/kb_device_synchro_selected.png");
    // The name label holds the text key for a keyboard, not a display name.
    EXPECT_EQ(item->NameLabel()->GetRawText(), L"kb_device_name_text");
    struct SCase {
        int type, variant;
        const wchar_t* normal;
    };
    // Type 3 with variant 7 keeps the image set by variant 1. Type 42 falls back to the
    // unknown-device icon.
    for (const SCase& c : {SCase{3, 1, L"common/device_ico/soft_mp_device_normal.png"},
                           SCase{3, 7, L"common/device_ico/soft_mp_device_normal.png"},  // unchanged
                           SCase{7, 0, L"common/device_ico/hd_device_normal.png"},
                           SCase{5, 0, L"common/device_ico/hub_device_normal.png"},
                           SCase{42, 0, L"common/device_ico/unknow_device_normal.png"}}) {
        item->SetDeviceType(c.type, c.variant);
        EXPECT_EQ(item->Image(3), c.normal) << c.type << "/" << c.variant;
    }
    item->SetDeviceType(2, 0);
    item->SetSynchronised(true);
    EXPECT_TRUE(item->IsSynchronised());
    item->SetVisible(false);
    // Hiding the item makes IsShown report false.
    EXPECT_FALSE(item->IsShown());
}

} // namespace
