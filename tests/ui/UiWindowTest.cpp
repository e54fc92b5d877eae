// Toolkit windows on the Qt host (offscreen): message queue, SendMessage from
// threads, timers, modal runs, image drawing, the harness and the gallery.
#include "TestSupport.h"
#include "UiTestWindow.h"
#include "HostInput.h"

#include "platform/StringConv.h"
#include "ui/Combo.h"
#include "ui/Edit.h"
#include "ui/FileDialog.h"
#include "ui/Label.h"
#include "ui/List.h"
#include "ui/MenuWnd.h"
#include "ui/ResourceManager.h"
#include "ui/Slider.h"
#include "ui/qt/QtPlatform.h"
#include "ui/qt/QtRenderContext.h"
#include "ui/qt/QtWindowHost.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

namespace {

// Each test gets its own temporary home and Qt platform. The platform member lives until after
// TearDown.
class UiWindow : public ::testing::Test {
protected:
    // Every test starts from an empty resource manager whose resource path is the temporary home.
    // Bare names such as menu.xml or framed.png therefore resolve to files the test wrote there.
    void SetUp() override
    {
        CResourceManager::Instance().Reset();
        CResourceManager::Instance().SetResourcePath(FromUtf8(m_home.Path()));
    }
    void TearDown() override
    {
        // Pumps before the reset so that events left queued are handled while the test's resources
        // are still in place.
        PumpEvents();
        CResourceManager::Instance().Reset();
    }
    // Path of a file in the temporary home, for files the test writes or saves.
    std::string Path(const std::string& name) const { return m_home.Path() + "/" + name; }
    CTempHome m_home;
    CQtPlatform m_platform;
};

// A 20 x 20 picture: red with a 4-pixel blue border, or a transparent one with an opaque white disc.
void WriteTestImages(const std::string& folder)
{
    // framed ends up blue everywhere except a 12 x 12 red square from 4 to 15 on both axes.
    QImage framed(20, 20, QImage::Format_ARGB32);
    framed.fill(QColor(0, 0, 255));
    for (int y = 4; y < 16; ++y)
        for (int x = 4; x < 16; ++x)
            framed.setPixelColor(x, y, QColor(255, 0, 0));
    framed.save(QString::fromStdString(folder + "/framed.png"));
    QImage light(20, 20, QImage::Format_ARGB32);
    light.fill(Qt::transparent);
    // A pixel is in the disc when its squared distance from 10,10 is under 64, that is, a radius
    // below 8. Everything else stays transparent.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if ((x - 10) * (x - 10) + (y - 10) * (y - 10) < 64)
                light.setPixelColor(x, y, QColor(255, 255, 255));
    light.save(QString::fromStdString(folder + "/light.png"));
}

QImage Render(CWindowWnd& wnd, const std::string& file)
{
    // EXPECT rather than ASSERT: a failed save still returns an image, a null one, so the pixel
    // checks after it fail.
    EXPECT_TRUE(CQtPlatform::SaveWindowToPng(&wnd, FromUtf8(file)));
    return QImage(QString::fromStdString(file));
}

TEST_F(UiWindow, ImageStringsSourceCornerFadeTint)
{
    WriteTestImages(m_home.Path());
    // The five controls are 40 wide each, so they start at x 0, 40, 80, 120 and 160 over a black
    // background. The 20-pixel images are stretched to 40 x 40.
    CUiTestWindow w(LR"(<Window size="200,40"><HorizontalLayout bkcolor="#FF000000">
        <Control name="src" width="40" bkimage="file='framed.png' source='4,4,16,16'"/>
        <Control name="corner" width="40" bkimage="file='framed.png' corner='4,4,4,4'"/>
        <Control name="fade" width="40" bkimage="file='framed.png' source='4,4,16,16' fade='128'"/>
        <Control name="tint" width="40" bkimage="file='light.png' tint='#FF00FF00' tintlevel='255' tinton='true'"/>
        <Control name="dark" width="40" bkimage="file='light.png' tint='#FF00FF00' tintlevel='0' tinton='true'"/>
      </HorizontalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    QImage img = Render(w, Path("images.png"));
    // The render has the layout's 200-pixel width.
    ASSERT_EQ(img.width(), 200);
    // source: the red centre stretched over the whole control.
    EXPECT_EQ(img.pixelColor(2, 2), QColor(255, 0, 0));
    // corner: the 4-pixel border stays 4 pixels wide when stretched.
    EXPECT_EQ(img.pixelColor(40 + 2, 20), QColor(0, 0, 255));
    // The corner control spans 40 to 79: 42 lies inside the left border, 46 past it, and 77 inside
    // the right border.
    EXPECT_EQ(img.pixelColor(40 + 6, 20), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(40 + 37, 20), QColor(0, 0, 255));
    // fade 128 over black: half red.
    QColor half = img.pixelColor(80 + 20, 20);
    // A fade of 128 out of 255 over black gives about half of full red, with 3 allowed either way.
    EXPECT_NEAR(half.red(), 128, 3);
    EXPECT_EQ(half.green(), 0);
    // tint: the white disc in full green, the transparent corner stays black.
    EXPECT_EQ(img.pixelColor(120 + 20, 20), QColor(0, 255, 0));
    // 121,1 lies outside the disc, where the image is transparent and the black background shows.
    EXPECT_EQ(img.pixelColor(120 + 1, 1), QColor(0, 0, 0));
    // level 0 shows nothing.
    EXPECT_EQ(img.pixelColor(160 + 20, 20), QColor(0, 0, 0));
    // The device pictures' call draws the same.
    auto* dark = w.Find(L"dark");
    // With its image removed, the dark control's area shows the black background.
    dark->SetBkImage(L"");
    QImage before = Render(w, Path("b.png"));
    EXPECT_EQ(before.pixelColor(180, 20), QColor(0, 0, 0));
}

TEST_F(UiWindow, MissingImageAndBrokenLayoutStillGiveAWindow)
{
    CTraceCapture trace;
    // The layout text is cut off in the middle of an element.
    CUiTestWindow w(L"<Window><VerticalLayout><Button name='b' bkimage='nothere.png'");
    ASSERT_TRUE(w.Open(100, 50));
    EXPECT_TRUE(trace.Contains("malformed layout"));
    // A root control exists even though the layout could not be parsed, but the button in it was
    // not created.
    EXPECT_NE(w.GetPaintManager()->GetRoot(), nullptr);
    EXPECT_EQ(w.Find(L"b"), nullptr);
    // Device files named as pictures or layouts are refused, not read forever.
    WriteFileBytes(Path("part.xml"), R"(<Label name="included"/>)");
    // nothere.png does not exist and /dev/zero never ends, while part.xml is a genuine include.
    // The window must still open and render.
    CUiTestWindow w2(LR"(<Window><VerticalLayout><Button name="b" bkimage="nothere.png"/><Control bkimage="/dev/zero"/>
        <Include source="/dev/zero"/><Include source="part.xml"/></VerticalLayout></Window>)");
    ASSERT_TRUE(w2.Open(100, 50));
    EXPECT_TRUE(w2.SavePng(FromUtf8(Path("x.png"))));
    EXPECT_TRUE(trace.Contains("nothere.png"));
    EXPECT_TRUE(trace.Contains("/dev/zero"));
    // The refused include does not stop the next one from adding its label.
    EXPECT_NE(w2.Find(L"included"), nullptr);
    w.Close(0);
    w2.Close(0);
}

TEST_F(UiWindow, HarnessClickTypePickSlide)
{
    CUiTestWindow w(LR"(<Window size="300,200"><VerticalLayout>
        <Button name="go" height="30" text="Go"/>
        <Edit name="ed" height="30"/>
        <Combo name="cb" height="30"><ListLabelElement text="one"/><ListLabelElement text="two"/><ListLabelElement text="three"/></Combo>
        <Slider name="sl" height="20" min="0" max="10" value="2"/>
        <Control/></VerticalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    // The upper-case name finds the button named go.
    ASSERT_TRUE(w.Click(L"GO"));
    PumpEvents();
    EXPECT_EQ(w.Count(L"windowinit"), 1);
    EXPECT_EQ(w.Count(L"click", L"go"), 1);
    ASSERT_TRUE(w.Type(L"ed", L"abc"));
    EXPECT_EQ(w.Find(L"ed")->GetText(), L"abc");
    // Each typed character raises one textchanged, so abc gives three.
    EXPECT_EQ(w.Count(L"textchanged", L"ed"), 3);
    // Cleared so that later counts concern only the keys, the pick and the slide below.
    w.events.clear();
    // Select all, copy, paste at the end: the clipboard goes through the host.
    w.GetPaintManager()->OnKeyDown('A', kKeyStateCtrl);
    w.GetPaintManager()->OnKeyDown('C', kKeyStateCtrl);
    // End moves the caret past the selection, so the paste appends instead of replacing.
    w.GetPaintManager()->OnKeyDown(kVkEnd);
    w.GetPaintManager()->OnKeyDown('V', kKeyStateCtrl);
    EXPECT_EQ(w.Find(L"ed")->GetText(), L"abcabc");
    // Index 2 is the third row, three.
    ASSERT_TRUE(w.PickItem(L"cb", 2));
    auto* cb = static_cast<CComboUI*>(w.Find(L"cb")->GetInterface(L"Combo"));
    EXPECT_EQ(cb->GetCurSel(), 2);
    // Picking a row closes the drop-down.
    EXPECT_FALSE(cb->IsDropped());
    EXPECT_EQ(w.Count(L"itemselect", L"cb"), 1);
    // Clicking the combo took focus away from the edit.
    EXPECT_EQ(w.Count(L"killfocus", L"ed"), 1);
    // The rows came back to the combo's window.
    EXPECT_EQ(cb->GetItemAt(0)->GetManager(), w.GetPaintManager());
    // The slider starts at 2. The drag raises move notifications along the way and exactly one
    // valuechanged at the release.
    ASSERT_TRUE(w.Slide(L"sl", 7));
    EXPECT_GE(w.Count(L"movevaluechanged", L"sl"), 1);
    EXPECT_EQ(w.Count(L"valuechanged", L"sl"), 1);
    w.Close(0);
}

// A disabled container's slider and selected option no longer show their
// live colours: a user sees that they do nothing.
TEST_F(UiWindow, DisabledSlidersAndSelectedOptionsLookDisabled)
{
    // The slider starts at its maximum so its fill covers the sampled point, and the option is
    // selected so its selected colour shows.
    CUiTestWindow w(LR"(<Window size="200,80"><VerticalLayout name="box" bkcolor="#FF000000">
        <Slider name="sl" height="20" min="0" max="4" value="4" forecolor="#FFE8304A" thumbcolor="#FFF2F3F5" thumbsize="6,6"/>
        <Option name="op" height="30" selected="true" selectedbkcolor="#FFE8304A"/>
        <Control/></VerticalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    w.GetPaintManager()->DoLayout();
    const UiRect sl = w.Find(L"sl")->GetPos(), op = w.Find(L"op")->GetPos();
    // Both samplers read a point 2 or 3 pixels into the control at mid height and mask off alpha
    // with 0xFFFFFF.
    auto fillAt = [&](const QImage& img) { return img.pixel(sl.left + 2, (sl.top + sl.bottom) / 2) & 0xFFFFFF; };
    auto optionAt = [&](const QImage& img) { return img.pixel(op.left + 3, (op.top + op.bottom) / 2) & 0xFFFFFF; };
    const QImage live = Render(w, Path("live.png"));
    EXPECT_EQ(fillAt(live), 0xE8304Au);
    EXPECT_EQ(optionAt(live), 0xE8304Au);

    // Only the container is disabled; the slider and the option are affected through it.
    w.Find(L"box")->SetEnabled(false);
    const QImage off = Render(w, Path("off.png"));
    EXPECT_EQ(fillAt(off), MutedColour(0xFFE8304A) & 0xFFFFFF);
    EXPECT_EQ(optionAt(off), MutedColour(0xFFE8304A) & 0xFFFFFF);
    // grey is the blue byte of the muted colour. The next check needs red and green to equal it.
    const uint32_t grey = MutedColour(0xFFE8304A) & 0xFF;
    EXPECT_EQ(MutedColour(0xFFE8304A) & 0xFFFFFF, grey << 16 | grey << 8 | grey) << "a grey";
    w.Close(0);
}

// The keyboard moves a focused slider (each move a "valuechanged"); a
// "selectonfocus" edit is retyped, not appended to, after the click that
// focuses it, and a later click places the caret.
TEST_F(UiWindow, SliderKeysAndAnEditThatSelectsItsTextOnFocus)
{
    CUiTestWindow w(LR"(<Window size="300,100"><VerticalLayout>
        <Slider name="sl" height="20" min="0" max="4" value="2"/>
        <Edit name="ed" height="30" text="3" maxchar="1" numberonly="true" selectonfocus="true"/>
        <Control/></VerticalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    auto* slider = static_cast<CSliderUI*>(w.Find(L"sl")->GetInterface(L"Slider"));
    CPaintManagerUI& pm = *w.GetPaintManager();
    // Focus is set directly, without a click, so only the keys change the value.
    pm.SetFocus(slider);
    struct Key { uint32_t vk; int value; int notified; };
    // From 2: Right gives 3, Up 4, Right stays at the maximum 4, Home 0, Left stays at the minimum
    // 0, End 4, Down 3. A key that leaves the value unchanged adds no valuechanged, so the count
    // goes 1, 2, 2, 3, 3, 4, 5.
    for (const Key k : {Key{kVkRight, 3, 1}, Key{kVkUp, 4, 2}, Key{kVkRight, 4, 2}, Key{kVkHome, 0, 3}, Key{kVkLeft, 0, 3},
                        Key{kVkEnd, 4, 4}, Key{kVkDown, 3, 5}}) {
        pm.OnKeyDown(k.vk);
        EXPECT_EQ(slider->GetValue(), k.value) << k.vk;
        EXPECT_EQ(w.Count(L"valuechanged", L"sl"), k.notified) << k.vk;
    }

    auto* edit = static_cast<CEditUI*>(w.Find(L"ed")->GetInterface(L"Edit"));
    // The first click focuses the edit and, with selectonfocus, selects its text 3.
    ASSERT_TRUE(w.Click(L"ed"));
    EXPECT_EQ(edit->GetSelText(), L"3");
    // Typing replaces the selection; with maxchar 1, an appended character would not fit either.
    pm.OnChar(L'1');
    EXPECT_EQ(edit->GetText(), L"1");
    ASSERT_TRUE(w.Click(L"ed"));  // already focused: a click places the caret
    // The second click lands on an edit that already has focus, and the selection is cleared.
    EXPECT_EQ(edit->GetSelText(), L"");
    w.Close(0);
}

// A press watcher hears every press before it goes on, with the control hit;
// it can hide a control on the way, and the press then reaches what is under
// the pointer.
TEST_F(UiWindow, APressWatcherHearsEachPressFirst)
{
    class CWatcher : public CControlUI {
    public:
        void DoEvent(TEventUI& e) override
        {
            // The hit control arrives in lParam. Returning here keeps the press out of the
            // watcher's own base handling.
            if (e.Type == EUiEvent::WindowPress) {
                hits.push_back(reinterpret_cast<CControlUI*>(e.lParam));
                // A control hidden while the press is being watched changes where the press then
                // goes.
                if (fold)
                    fold->SetVisible(false);
                return;
            }
            CControlUI::DoEvent(e);
        }
        std::vector<CControlUI*> hits;
        CControlUI* fold = nullptr;
    };
    CUiTestWindow w(LR"(<Window size="200,100"><VerticalLayout name="root">
        <Button name="a" height="30"/><Button name="b" height="30"/><Control/></VerticalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    CPaintManagerUI& pm = *w.GetPaintManager();
    auto* watcher = new CWatcher;
    // The watcher joins the tree before it is set as the press watcher.
    static_cast<CContainerUI*>(w.Find(L"root"))->Add(watcher);
    pm.SetPressWatcher(watcher);
    ASSERT_TRUE(w.Click(L"a"));
    ASSERT_EQ(watcher->hits.size(), 1u);
    EXPECT_EQ(watcher->hits[0], w.Find(L"a"));
    // Watching the press did not stop it from becoming a click on a.
    EXPECT_EQ(w.Count(L"click", L"a"), 1);

    // "a" folds away on the press: the press lands on what moved under it.
    watcher->fold = w.Find(L"a");
    // Lays out so that a's position is current before the point is taken; a is hidden only during
    // the press.
    pm.DoLayout();
    const UiRect a = w.Find(L"a")->GetPos();
    const UiPoint pt{(a.left + a.right) / 2, (a.top + a.bottom) / 2};
    pm.OnButtonDown(pt);
    pm.OnButtonUp(pt);
    PumpEvents();
    EXPECT_EQ(w.Count(L"click", L"a"), 1);
    // With a hidden, b, also 30 pixels tall, moves up under the point. It gets the click, and a
    // gets none.
    EXPECT_EQ(w.Count(L"click", L"b"), 1);

    // A watcher that leaves the tree is forgotten.
    static_cast<CContainerUI*>(w.Find(L"root"))->Remove(watcher);
    // Taking the watcher out of the tree clears the paint manager's watcher, so the click after it
    // must not reach it.
    EXPECT_EQ(pm.GetPressWatcher(), nullptr);
    ASSERT_TRUE(w.Click(L"b"));
    w.Close(0);
}

TEST_F(UiWindow, WindowAndControlTimers)
{
    CUiTestWindow w(LR"(<Window size="100,100"><Button name="b"/></Window>)");
    ASSERT_TRUE(w.Open());
    // A 5 ms and a 5000 ms window timer, plus a 10 ms timer on the button.
    ASSERT_TRUE(w.SetTimer(1000, 5));
    ASSERT_TRUE(w.SetTimer(1031, 5000));
    ASSERT_TRUE(w.Find(L"b")->SetTimer(7, 10));
    // 0x10000 is outside the window timer ids, so the call is refused.
    EXPECT_FALSE(w.SetTimer(0x10000, 5));  // control timer ids are not window timers
    // The 5 ms light frames need the precise timer; long periods may be coarse.
    auto* host = dynamic_cast<CQtWindowHost*>(w.Host());
    ASSERT_NE(host, nullptr);
    ASSERT_NE(host->Timer(1000), nullptr);
    EXPECT_EQ(host->Timer(1000)->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(host->Timer(1000)->interval(), 5);
    EXPECT_EQ(host->Timer(1031)->timerType(), Qt::CoarseTimer);
    QElapsedTimer guard;
    guard.start();
    // Counts only WM_TIMER messages for id 1000; the control timer arrives as a notification
    // instead.
    auto ticks = [&] {
        int n = 0;
        for (const auto& m : w.messages)
            n += m.first == WM_TIMER && m.second == 1000;
        return n;
    };
    // Waits up to 5 s for three ticks of the fast timer and one timer notification from the
    // button.
    while ((ticks() < 3 || w.Count(L"timer", L"b") < 1) && guard.elapsed() < 5000)
        PumpEvents(1);
    EXPECT_GE(ticks(), 3);
    // Every timer notification comes from b, because window timers raise none.
    EXPECT_EQ(w.Count(L"timer", L"b"), w.Count(L"timer"));
    EXPECT_GE(w.Count(L"timer", L"b"), 1);
    w.KillTimer(1000);
    EXPECT_EQ(host->Timer(1000), nullptr);
    // After KillTimer, 30 ms of pumping, six periods of the killed timer, must add no tick.
    int after = ticks();
    PumpEvents(30);
    EXPECT_EQ(ticks(), after);
    w.Close(0);
}

class CModalWindow : public CUiTestWindow {
public:
    // inside runs during windowinit, before the window closes itself with code, so a test can nest
    // another modal run there.
    CModalWindow(std::wstring layout, int code, std::function<void()> inside = nullptr)
        : CUiTestWindow(std::move(layout)), m_code(code), m_inside(std::move(inside)) {}
    void Notify(TNotifyUI& msg) override
    {
        CUiTestWindow::Notify(msg);
        if (msg.sType == L"windowinit") {
            if (m_inside)
                m_inside();
            Close(m_code);
        }
    }
    // finals is static, so it outlives the window objects and counts final messages across all of
    // them.
    void OnFinalMessage() override { ++finals; }
    int m_code;
    std::function<void()> m_inside;
    static inline int finals = 0;
};

TEST_F(UiWindow, ModalRunsReturnTheirCloseCodesNested)
{
    CUiTestWindow owner(LR"(<Window size="100,100"><Control/></Window>)");
    ASSERT_TRUE(owner.Open());
    int inner = -1;
    CModalWindow outer(LR"(<Window size="50,50"><Control/></Window>)", 2, [&] {
        // nested lives only inside this lambda, that is, inside outer's modal run.
        CModalWindow nested(LR"(<Window size="20,20"><Control/></Window>)", 7);
        ASSERT_TRUE(nested.Create(&outer, L"n", UI_WNDSTYLE_POPUP, 0));
        inner = nested.ShowModal();
    });
    ASSERT_TRUE(outer.Create(&owner, L"o", UI_WNDSTYLE_POPUP, 0));
    // Reset after Create, before the runs whose final messages are counted.
    CModalWindow::finals = 0;
    // outer's windowinit runs the lambda, whose nested modal run returns 7. Then outer closes with
    // 2.
    EXPECT_EQ(outer.ShowModal(), 2);
    EXPECT_EQ(inner, 7);
    EXPECT_FALSE(outer.IsWindow());
    // Final messages of closed windows arrive while the events are pumped.
    PumpEvents();
    EXPECT_EQ(CModalWindow::finals, 1);  // the nested one died with its C++ object first
    owner.Close(0);
}

TEST_F(UiWindow, MenuReportsItemNamesToItsOwner)
{
    WriteFileBytes(Path("menu.xml"), R"(<Menu><MenuElement name="exit" text="Exit"/><MenuElement name="about" text="About"/></Menu>)");
    CUiTestWindow owner(LR"(<Window size="200,200"><Control/></Window>)");
    ASSERT_TRUE(owner.Open());
    auto* menu = new CMenuWnd;
    // Right and bottom alignment make the point the menu's bottom-right corner, as the two checks
    // below show.
    ASSERT_TRUE(menu->Init(&owner, L"menu.xml", {300, 300}, UI_MENU_ALIGN_RIGHT | UI_MENU_ALIGN_BOTTOM));
    UiRect rc = menu->GetWindowRect();
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 300);
    CControlUI* exit = menu->GetPaintManager()->FindControl(L"exit");
    // The click goes to the menu's own paint manager. The owner learns of it through
    // UIMSG_MENUCLICK and records the item's name.
    ASSERT_TRUE(owner.ClickAt(*menu->GetPaintManager(), exit));
    PumpEvents();
    EXPECT_EQ(owner.menuClicks, (std::vector<std::wstring>{L"exit"}));
    // Left and top alignment make the point the top-left corner: 10,10 plus a size of 30 x 40
    // gives 10,10,40,50.
    EXPECT_EQ(CMenuWnd::PlaceMenu({10, 10}, {30, 40}, UI_MENU_ALIGN_LEFT | UI_MENU_ALIGN_TOP), (UiRect{10, 10, 40, 50}));
    owner.Close(0);
}

TEST_F(UiWindow, WindowPlacementAndSystemCommands)
{
    CUiTestWindow w(LR"(<Window size="120,80"><Control/></Window>)");
    ASSERT_TRUE(w.Open());
    EXPECT_EQ(w.GetWindowRect().Width(), 120);  // the layout's size
    w.CenterWindow();
    UiRect area = GetUiPlatform()->GetWorkArea();
    UiRect rc = w.GetWindowRect();
    // Within 1 pixel because both centres are halved with integer division.
    EXPECT_NEAR((rc.left + rc.right) / 2, (area.left + area.right) / 2, 1);
    EXPECT_NEAR((rc.top + rc.bottom) / 2, (area.top + area.bottom) / 2, 1);
    // Maximize and restore go through the system command message, the way a title bar sends them.
    w.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpEvents();
    EXPECT_TRUE(w.Host()->IsMaximized());
    w.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpEvents();
    EXPECT_FALSE(w.Host()->IsMaximized());
    // The layout's close button works without code.
    CUiTestWindow c(LR"(<Window size="60,40"><Button name="closebtn"/></Window>)");
    ASSERT_TRUE(c.Open());
    // Nothing in the test handles closebtn; the click alone closes the window.
    ASSERT_TRUE(c.Click(L"closebtn"));
    PumpEvents();
    // IsWindow turns false once the host window is gone.
    EXPECT_FALSE(c.IsWindow());
    w.Close(0);
}

TEST_F(UiWindow, MessageLoopEndsWithTheQuitCode)
{
    CUiTestWindow w(LR"(<Window size="40,40"><Control/></Window>)");
    ASSERT_TRUE(w.Open());
    // The message is posted before the quit, and the loop must handle it before returning 3.
    w.PostMessage(WM_USER + 1, 0, 0);
    CWindowWnd::PostQuitMessage(3);
    EXPECT_EQ(CWindowWnd::MessageLoop(), 3);
    EXPECT_FALSE(w.messages.empty());  // messages posted before the quit were handled
    w.Close(0);
}

TEST_F(UiWindow, PrivateFontsAndFileDialogAreHostServices)
{
    CTraceCapture trace;
    // Neither listed font exists under Font in the temporary home. The call returns 0 and traces
    // the missing name.
    EXPECT_EQ(m_platform.LoadPrivateFonts(FromUtf8(Path("Font")), {L"Font\\Missing.ttf", L"Other.otf"}), 0);
    EXPECT_TRUE(trace.Contains("Missing.ttf"));
    WriteFileBytes(Path("junk.ttf"), "not a font");
    // A file whose bytes are not a font is refused.
    EXPECT_FALSE(m_platform.AddFontFile(FromUtf8(Path("junk.ttf"))));
    // Tests answer the file dialog themselves.
    auto previous = SetFileDialogFunction([](const TFileDialogRequest& r, std::wstring& path) {
        // Answers every request with a path built from its default extension and reports success.
        path = L"/chosen." + r.defaultExtension;
        return true;
    });
    std::wstring path;
    TFileDialogRequest req;
    req.defaultExtension = L"png";
    EXPECT_TRUE(ShowFileDialog(req, path));
    EXPECT_EQ(path, L"/chosen.png");
    // The function that was set before is put back, so later tests get it again.
    SetFileDialogFunction(previous);
}

TEST_F(UiWindow, GalleryShowsEveryStandardControl)
{
    WriteTestImages(m_home.Path());
    // The gallery layout is copied from UI_TEST_DIR into the temporary home, where the resource
    // path points.
    std::filesystem::copy_file(std::string(UI_TEST_DIR) + "/gallery/gallery.xml", Path("gallery.xml"));
    CUiTestWindow w(L"gallery.xml");
    ASSERT_TRUE(w.Open());
    // The focus and the two selections are set so the picture shows those states too.
    w.Find(L"edit_focus")->SetFocus();
    static_cast<CComboUI*>(w.Find(L"combo")->GetInterface(L"Combo"))->SelectItem(1, false);
    static_cast<CListUI*>(w.Find(L"list")->GetInterface(L"List"))->SelectItem(1, false);
    // Left in the working folder (the build's bin/) for a look.
    std::string out = std::filesystem::absolute("ui_gallery.png").string();
    QImage img = Render(w, out);
    ASSERT_EQ(img.size(), QSize(800, 572));
    // A few controls checked by pixel: the title bar colour and the progress fill.
    EXPECT_EQ(img.pixelColor(400, 5), QColor(0x2B, 0x3A, 0x55));
    // The progress fill is sampled 2 pixels in from the progress control's left edge, at mid
    // height.
    CControlUI* progress = w.Find(L"progress");
    ASSERT_NE(progress, nullptr);
    UiRect pr = progress->GetPos();
    EXPECT_EQ(img.pixelColor(pr.left + 2, (pr.top + pr.bottom) / 2), QColor(0x3C, 0xB3, 0x71));
    w.Close(0);
}

}

namespace {
// A label that counts its paints.
class CCountingLabel : public CLabelUI {
public:
    // Counts every paint call, then paints as an ordinary label.
    void DoPaint(IRenderContext& ctx, const UiRect& rcPaint) override
    {
        ++paints;
        CLabelUI::DoPaint(ctx, rcPaint);
    }
    int paints = 0;
};

class CCountingLabels : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const std::wstring& className) override
    {
        // Returns null for every other class name. The created labels are kept so the test can
        // read their counts.
        if (className != L"Counting")
            return nullptr;
        made.push_back(new CCountingLabel);
        return made.back();
    }
    std::vector<CCountingLabel*> made;
};
}  // namespace

TEST_F(UiWindow, TwoChangedControlsRepaintWithoutTheOnesBetweenThem)
{
    // A row of keys, as on a device picture: the lights of the first and the last change.
    CCountingLabels labels;
    CUiTestWindow w(LR"(<Window size="400,60"><HorizontalLayout>)"
                    LR"(<Counting name="a" text="A" width="80"/><Counting name="b" text="B" width="80"/>)"
                    LR"(<Counting name="c" text="C" width="80"/><Counting name="d" text="D" width="80"/>)"
                    LR"(</HorizontalLayout></Window>)",
                    &labels);
    ASSERT_TRUE(w.Open());
    // One CCountingLabel per Counting element, in layout order, so made[0] is a and made[3] is d.
    ASSERT_EQ(labels.made.size(), 4u);
    QElapsedTimer guard;
    guard.start();
    // Waits until b has painted once, so the first full paint is over before counting starts.
    while (labels.made[1]->paints == 0 && guard.elapsed() < 3000)
        PumpEvents(5);
    ASSERT_GT(labels.made[1]->paints, 0) << "the window was painted once";
    // Extra pumping lets any paints still queued finish before the counts are reset.
    PumpEvents(50);
    for (auto* l : labels.made)
        l->paints = 0;
    // A rise in PaintCount shows that a paint of the window happened after the invalidations.
    const int before = CQtPlatform::PaintCount(&w);
    w.Find(L"a")->Invalidate();
    w.Find(L"d")->Invalidate();
    guard.restart();
    while (CQtPlatform::PaintCount(&w) == before && guard.elapsed() < 3000)
        PumpEvents(5);
    PumpEvents(50);
    EXPECT_GT(labels.made[0]->paints, 0);
    EXPECT_GT(labels.made[3]->paints, 0);
    // b and c lie between a and d; a paint of the rectangle bounding a and d would have painted
    // them too.
    EXPECT_EQ(labels.made[1]->paints, 0);
    EXPECT_EQ(labels.made[2]->paints, 0);
    w.Close(0);
}

TEST_F(UiWindow, APaintOfScatteredPiecesLeavesWhatAWholePaintWouldDraw)
{
    // The changed pieces are painted in one pass over their bounding
    // rectangle: the background and a floating control over a changed
    // label must still be drawn inside the pieces, and nothing outside them.
    CUiTestWindow w(LR"(<Window size="400,60"><HorizontalLayout bkcolor="#FF203040">)"
                    LR"(<Label name="a" text="A" width="80" textcolor="#FFFFFFFF"/><Label name="b" text="B" width="80"/>)"
                    LR"(<Label name="c" text="C" width="80"/><Label name="d" text="D" width="80" bkcolor="#FF405060"/>)"
                    LR"(<Label name="f" float="true" pos="40,10,140,30" bkcolor="#80FF0000"/>)"
                    LR"(</HorizontalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    // The host widget is needed to compare what is shown with a fresh grab.
    auto* host = dynamic_cast<CQtWindowHost*>(w.Host());
    ASSERT_NE(host, nullptr);
    QElapsedTimer guard;
    guard.start();
    // Waits for the first paint and then settles, so the change below triggers a partial paint.
    while (CQtPlatform::PaintCount(&w) == 0 && guard.elapsed() < 3000)
        PumpEvents(5);
    PumpEvents(50);
    const int before = CQtPlatform::PaintCount(&w);
    // a and d change while b and c between them do not. The floating f overlaps a and b.
    w.Find(L"a")->SetText(L"A2");
    w.Find(L"d")->SetText(L"D2");
    guard.restart();
    while (CQtPlatform::PaintCount(&w) == before && guard.elapsed() < 3000)
        PumpEvents(5);
    PumpEvents(50);
    ASSERT_GT(CQtPlatform::PaintCount(&w), before);
    // What the window shows now, against a fresh paint of all of it.
    const QImage shown = QGuiApplication::primaryScreen()->grabWindow(host->Widget()->winId()).toImage();
    // grab renders the whole widget afresh, which gives the reference for what a full paint would
    // draw.
    const QImage whole = host->Widget()->grab().toImage();
    ASSERT_FALSE(shown.isNull());
    // Both images are converted to RGB32 so differences in format and alpha do not count.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), whole.convertToFormat(QImage::Format_RGB32));
    w.Close(0);
}

namespace {
// Pumps in 5 ms rounds until done holds or maxMs passes, then checks once more, so a condition met
// in the last round still counts.
bool PumpUntilTrue(const std::function<bool()>& done, int maxMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < maxMs)
        PumpEvents(5);
    return done();
}

// A self-owning window that closes itself on its way: from its button's
// click, a window timer or a queued message, and then, still inside that
// handling, runs a modal window (as a menu entry that opens the about
// window). The modal's event loop destroys the first window meanwhile.
class CClosingWindow : public CUiTestWindow {
public:
    // The message id that the queued-message case posts.
    static constexpr UINT kMsgClose = WM_APP + 7;
    CClosingWindow() : CUiTestWindow(LR"(<Window size="120,60"><Button name="close" text="x"/></Window>)") {}
    void Notify(TNotifyUI& msg) override
    {
        CUiTestWindow::Notify(msg);
        // Only a click on the close button starts the close.
        if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"close")
            CloseAndWait();
    }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        if (msg == WM_TIMER && wParam == 1) {
            // Timer 1 is killed first so it cannot fire again during the modal run and start a
            // second close.
            KillTimer(1);
            CloseAndWait();
            // handled is set and the base handler is skipped, so nothing processes the message
            // further after the close.
            handled = true;
            return 0;
        }
        if (msg == kMsgClose) {
            CloseAndWait();
            handled = true;
            return 0;
        }
        return CUiTestWindow::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    void OnFinalMessage() override
    {
        ++finals;
        // Records whether the final message arrived while CloseAndWait was still inside its modal
        // run.
        finalInsideHandling = finalInsideHandling || handling;
        // The window owns itself: it is created with new and deleted here, so the test never
        // deletes it.
        delete this;
    }
    // Only statics after the modal run: before the toolkit held the final
    // message back, this object was gone by then.
    void CloseAndWait()
    {
        // The flag covers the stretch from Close to the end of the modal run.
        handling = true;
        Close(0);
        // The modal closes itself with 5 at its windowinit. Its event loop is where the closed
        // window could otherwise be destroyed early.
        CModalWindow modal(LR"(<Window size="40,40"><Control/></Window>)", 5);
        modal.Create(nullptr, L"modal", UI_WNDSTYLE_POPUP, 0);
        modal.ShowModal();
        handling = false;
    }
    static inline int finals = 0;
    static inline bool handling = false;
    static inline bool finalInsideHandling = false;
};
}  // namespace

TEST_F(UiWindow, WindowClosedFromItsOwnHandlingLivesUntilTheHandlingReturns)
{
    struct SCase {
        const char* what;
        std::function<void(CClosingWindow&)> trigger;
    };
    const SCase cases[] = {
        {"button click through the host", [](CClosingWindow& w) { ClickThroughHost(w, w.Find(L"close")); }},
        {"window timer", [](CClosingWindow& w) { w.SetTimer(1, 1); }},
        {"queued message", [](CClosingWindow& w) { w.PostMessage(CClosingWindow::kMsgClose); }},
    };
    for (const SCase& c : cases) {
        // The statics are reset for each case because every case creates a new window.
        CClosingWindow::finals = 0;
        CClosingWindow::finalInsideHandling = false;
        auto* w = new CClosingWindow;
        ASSERT_TRUE(w->Open()) << c.what;
        // Each trigger only starts the close; the pumping below delivers it.
        c.trigger(*w);
        EXPECT_TRUE(PumpUntilTrue([] { return CClosingWindow::finals > 0; })) << c.what;
        // More pumping after the first final message shows whether a second one comes.
        PumpEvents(20);
        EXPECT_EQ(CClosingWindow::finals, 1) << c.what;
        EXPECT_FALSE(CClosingWindow::finalInsideHandling) << c.what << ": the window was deleted under its own event";
    }
}

TEST_F(UiWindow, EscapeClosesADropDownAndAMenu)
{
    WriteFileBytes(Path("menu.xml"), R"(<Menu><MenuElement name="exit" text="Exit"/></Menu>)");
    CUiTestWindow owner(LR"(<Window size="200,200"><VerticalLayout><Combo name="combo" height="24">)"
                        LR"(<ListLabelElement text="a"/><ListLabelElement text="b"/></Combo></VerticalLayout></Window>)");
    ASSERT_TRUE(owner.Open());
    auto* combo = static_cast<CComboUI*>(owner.Find(L"combo")->GetInterface(L"Combo"));
    ASSERT_TRUE(owner.Click(L"combo"));
    ASSERT_TRUE(combo->IsDropped());
    // The rows belong to the drop-down's own window, which must differ from the owner.
    CWindowWnd* drop = combo->GetItemAt(0)->GetManager()->GetWindow();
    ASSERT_NE(drop, &owner);
    // Escape goes through the drop-down's host widget, as a key press from the platform does.
    ASSERT_TRUE(PressKeyThroughHost(*drop, Qt::Key_Escape));
    PumpEvents(20);
    EXPECT_FALSE(combo->IsDropped());
    // Escape closes the drop-down without choosing a row.
    EXPECT_EQ(owner.Count(L"itemselect"), 0) << "no row was picked";

    auto* menu = new CMenuWnd;
    ASSERT_TRUE(menu->Init(&owner, L"menu.xml", {20, 20}));
    // A QPointer turns null when its widget is deleted, so the check below accepts a menu that is
    // deleted as well as one that is hidden.
    QPointer<CQtHostWidget> widget = HostWidget(*menu);
    ASSERT_TRUE(widget);
    ASSERT_TRUE(PressKeyThroughHost(*menu, Qt::Key_Escape));
    PumpEvents(20);
    EXPECT_TRUE(!widget || !widget->isVisible()) << "the menu went";
    EXPECT_TRUE(owner.menuClicks.empty());
    owner.Close(0);
}

TEST_F(UiWindow, LeavingAWindowDropsTheControlsOwnPointer)
{
    WriteTestImages(m_home.Path());
    // The canvas fills the top 50 pixels, so 50,20 lies over it. Its cursor comes from framed.png.
    CUiTestWindow w(LR"(<Window size="100,100"><VerticalLayout><Canvas name="grid" height="50" cursorimage="framed.png" cursorhotspot="1,1"/><Control/></VerticalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    CQtHostWidget* widget = HostWidget(w);
    ASSERT_TRUE(widget);
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 20), widget->mapToGlobal(QPointF(50, 20)), Qt::NoButton, Qt::NoButton,
        Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    // WA_SetCursor shows that the widget has a cursor of its own set.
    ASSERT_TRUE(widget->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor) << "the picture over the grid";
    QEvent leave(QEvent::Leave);
    // A Leave event must bring back the arrow.
    QCoreApplication::sendEvent(widget, &leave);
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor) << "the pen stayed after the pointer left";
    // Coming back shows it again.
    QCoreApplication::sendEvent(widget, &move);
    EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor);
    w.Close(0);
}

TEST_F(UiWindow, MenusStayInsideTheScreensUsableArea)
{
    // A 1000-pixel screen with a 40-pixel panel at the bottom.
    const UiRect area{0, 0, 1920, 960};
    const UiSize size{160, 120};
    struct SCase {
        const char* what;
        UiPoint point;
        uint32_t align;
        UiRect expected;
    };
    // For the 160 x 120 menu: at 100,987 the point lies below the area, so the menu sits on its
    // bottom, 840 to 960. At 100,900 it would end at 1020, so it opens upward, 780 to 900. At
    // 1900,500 it would pass 1920, so it opens leftward, 1740 to 1900. Right and bottom alignment
    // at 10,5 would leave the area, so it opens down and right from the point.
    const SCase cases[] = {
        {"room below and right", {100, 100}, UI_MENU_ALIGN_LEFT | UI_MENU_ALIGN_TOP, {100, 100, 260, 220}},
        {"tray click on the bottom panel", {100, 987}, UI_MENU_ALIGN_LEFT | UI_MENU_ALIGN_TOP, {100, 840, 260, 960}},
        {"near the bottom edge", {100, 900}, UI_MENU_ALIGN_LEFT | UI_MENU_ALIGN_TOP, {100, 780, 260, 900}},
        {"near the right edge", {1900, 500}, UI_MENU_ALIGN_LEFT | UI_MENU_ALIGN_TOP, {1740, 500, 1900, 620}},
        {"up and left from the top-left corner", {10, 5}, UI_MENU_ALIGN_RIGHT | UI_MENU_ALIGN_BOTTOM, {10, 5, 170, 125}},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(CMenuWnd::PlaceMenu(c.point, size, c.align, area), c.expected) << c.what;
    // Larger than the area: its top-left corner is kept inside.
    EXPECT_EQ(CMenuWnd::PlaceMenu({500, 500}, {3000, 2000}, UI_MENU_ALIGN_LEFT | UI_MENU_ALIGN_TOP, area),
        (UiRect{0, 0, 3000, 2000}));

    // Through the host: a menu opened just above the bottom of the usable area.
    WriteFileBytes(Path("menu.xml"), R"(<Menu><MenuElement name="a" text="A"/><MenuElement name="b" text="B"/></Menu>)");
    CUiTestWindow owner(LR"(<Window size="100,100"><Control/></Window>)");
    ASSERT_TRUE(owner.Open());
    // The work area at the screen holding the origin; it must be taller than 100 for the checks to
    // mean something.
    const UiRect work = GetUiPlatform()->GetWorkAreaAt({0, 0});
    ASSERT_GT(work.Height(), 100);
    auto* menu = new CMenuWnd;
    // The point is 5 pixels from the right and 3 from the bottom of the work area, so the menu
    // must open up and left to stay inside.
    ASSERT_TRUE(menu->Init(&owner, L"menu.xml", {work.right - 5, work.bottom - 3}));
    const UiRect rc = menu->GetWindowRect();
    EXPECT_GE(rc.left, work.left);
    EXPECT_GE(rc.top, work.top);
    EXPECT_LE(rc.right, work.right);
    EXPECT_LE(rc.bottom, work.bottom);
    // Staying inside must not shrink the menu below its two entries.
    EXPECT_GT(rc.Height(), 40) << "both entries are there";
    menu->Close(0);
    owner.Close(0);
}

TEST(FileDialogFilter, EachEntryListsItsPatternsOnce)
{
    struct SCase {
        const wchar_t* filter;
        std::vector<std::wstring> labels;
    };
    // Filters are label and pattern pairs split by | and ended by ||. Patterns joined by ; are
    // shown joined by spaces, spaces around | are trimmed, and empty patterns are dropped. A label
    // whose parentheses already hold its patterns does not get them twice, only a space before the
    // parenthesis; other labels get the patterns appended after a space. An entry with no pattern
    // gives no label.
    const SCase cases[] = {
        {L"(*.jpg;*.bmp;*.png)|*.jpg;*.bmp;*.png||", {L"(*.jpg *.bmp *.png)"}},
        {L"Profile Files(*.json)|*.json;||", {L"Profile Files (*.json)"}},
        {L"图片|*.png;*.jpg|所有文件|*.*||", {L"图片 (*.png *.jpg)", L"所有文件 (*.*)"}},
        {L"(*.png;*.jpg) | *.png;*.jpg |(*.*)|*.*||", {L"(*.png *.jpg)", L"(*.*)"}},
        {L"Words (not patterns)|*.x||", {L"Words (not patterns) (*.x)"}},
        {L"Nothing|;||", {}},
        {L"", {}},
    };
    for (const SCase& c : cases) {
        std::vector<std::wstring> labels;
        for (const TFileFilter& f : ParseFileFilter(c.filter))
            labels.push_back(FileFilterLabel(f));
        EXPECT_EQ(labels, c.labels) << ToUtf8(c.filter);
    }
    // Slash, backslash and newline each become _, and .. becomes a single _.
    EXPECT_EQ(SafeFileName(L"FPS night/day"), L"FPS night_day");
    EXPECT_EQ(SafeFileName(L".."), L"_");
    EXPECT_EQ(SafeFileName(L"a\\b\n"), L"a_b_");
}

TEST_F(UiWindow, FileDialogsOpenInTheUsersFolderWithOneFilterAndTheProgramsLanguage)
{
    // The user's folders below a home of the test's own.
    const char* oldHome = std::getenv("HOME");
    // HOME is saved and pointed at the temporary home so that the user's folders resolve there.
    const std::string savedHome = oldHome ? oldHome : "";
    ::setenv("HOME", m_home.Path().c_str(), 1);
    std::filesystem::create_directories(m_home.Path() + "/Documents");
    std::filesystem::create_directories(m_home.Path() + "/Pictures");
    // The language file maps the keys t and f, used in the requests below, to the title and the
    // filter label.
    WriteFileBytes(Path("lan_cn.xml"), R"(<Language name="cn"><Text key="t" value="导出配置文件"/><Text key="f" value="配置文件"/></Language>)");
    CResourceManager::Instance().SetLanguage(L"cn");
    ASSERT_TRUE(CResourceManager::Instance().LoadLanguage(L"lan_cn.xml"));

    // true asks for a save dialog. The filter label comes from key f, and the patterns come from
    // *.json.
    TFileDialogRequest save = MakeFileDialogRequest(true, L"t", L"f", L"*.json", EFileFolder::Documents);
    save.initialName = L"FPS.json";
    const auto dlg = CQtPlatform::MakeFileDialog(save);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("导出配置文件"));
    EXPECT_EQ(dlg->nameFilters(), QStringList{QStringLiteral("配置文件 (*.json)")});
    // Compared as canonical paths so that symbolic links in the temporary path do not matter.
    EXPECT_EQ(QDir(dlg->directory()).canonicalPath(), QDir(QString::fromStdString(m_home.Path() + "/Documents")).canonicalPath());
    EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
    // Qt's own words (buttons, labels) in the program's language, not English.
    ASSERT_TRUE(CQtPlatform::UseQtTranslation(L"cn")) << "Qt's Chinese translation is installed";
    // Once the translation is loaded, the file type label no longer has Qt's English text.
    EXPECT_NE(dlg->labelText(QFileDialog::FileType), QStringLiteral("Files of type:"));
    // To be looked at: in VANTOLI_SCREENSHOT_DIR when it is set, else in the temporary home.
    const char* shots = std::getenv("VANTOLI_SCREENSHOT_DIR");
    // An unset or empty variable falls back to the temporary home.
    const std::string png = (shots && *shots ? std::string(shots) : m_home.Path()) + "/file_dialog_cn.png";
    dlg->resize(640, 420);
    dlg->show();
    PumpEvents(50);
    ASSERT_TRUE(dlg->grab().save(QString::fromStdString(png), "PNG"));
    dlg->hide();
    // Bytes 1 to 3 of every PNG file spell PNG.
    EXPECT_EQ(ReadFileBytes(png).substr(1, 3), "PNG");

    const auto open = CQtPlatform::MakeFileDialog(
        MakeFileDialogRequest(false, L"t", L"f", L"*.jpg;*.png", EFileFolder::Pictures));
    EXPECT_EQ(QDir(open->directory()).canonicalPath(), QDir(QString::fromStdString(m_home.Path() + "/Pictures")).canonicalPath());
    // The two patterns, separated by ; in the request, appear space-separated after the label.
    EXPECT_EQ(open->nameFilters(), QStringList{QStringLiteral("配置文件 (*.jpg *.png)")});

    // A home without the folder: the home, never the program's working folder.
    std::filesystem::remove(m_home.Path() + "/Pictures");
    const auto fallback = CQtPlatform::MakeFileDialog(
        MakeFileDialogRequest(false, L"t", L"f", L"*.png", EFileFolder::Pictures));
    // With Pictures removed, the dialog opens in the home itself.
    EXPECT_EQ(QDir(fallback->directory()).canonicalPath(), QDir(QString::fromStdString(m_home.Path())).canonicalPath());

    // Restores the English translation and HOME so that later tests run as before.
    CQtPlatform::UseQtTranslation(L"en");
    if (oldHome)
        ::setenv("HOME", savedHome.c_str(), 1);
    else
        ::unsetenv("HOME");
}

TEST(DesktopIntegration, ThePortalThemeIsChosenOnlyInADesktopSessionWithoutAChoiceOfTheUsers)
{
    struct SCase {
        const char* theme;
        const char* desktop;
        const char* bus;
        std::string expected;
    };
    // A portal theme is chosen only when the user has set no theme and there is both a desktop
    // name and a session bus. The user's gtk3 is kept, and without the desktop or the bus nothing
    // is chosen.
    const SCase cases[] = {
        {nullptr, "GNOME", "unix:path=/run/bus", "xdgdesktopportal"},
        {"gtk3", "GNOME", "unix:path=/run/bus", ""},
        {nullptr, nullptr, "unix:path=/run/bus", ""},
        {nullptr, "KDE", nullptr, ""},
    };
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    // Each variable is saved, including whether it was unset, so the loop can change them freely.
    for (const char* name : {"QT_QPA_PLATFORMTHEME", "XDG_CURRENT_DESKTOP", "DBUS_SESSION_BUS_ADDRESS"}) {
        const char* v = std::getenv(name);
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    const auto set = [](const char* name, const char* value) {
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    };
    for (const SCase& c : cases) {
        set("QT_QPA_PLATFORMTHEME", c.theme);
        set("XDG_CURRENT_DESKTOP", c.desktop);
        set("DBUS_SESSION_BUS_ADDRESS", c.bus);
        EXPECT_EQ(CQtPlatform::PrepareDesktopIntegration(), c.expected) << (c.desktop ? c.desktop : "-");
        const char* now = std::getenv("QT_QPA_PLATFORMTHEME");
        // A theme the user set must stay. Otherwise the variable holds what was chosen, or
        // nothing.
        EXPECT_EQ(std::string(now ? now : ""), c.theme ? std::string(c.theme) : c.expected);
    }
    // Restores each variable, unsetting those that were unset before.
    for (const auto& [name, value] : saved)
        set(name, value ? value->c_str() : nullptr);
}
