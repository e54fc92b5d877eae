// The skin picker and the background of the main window: choices through the
// picker's buttons in an offscreen window, "main.ini" in a temporary user
// data folder, the user's own pictures, and what a new start shows.
#include "DemoWindowFixture.h"
#include "app/MainWnd.h"
#include "app/SkinFrame.h"
#include "app/SkinObserver.h"
#include "app/SkinSettings.h"
#include "platform/FileIo.h"
#include "platform/IniFile.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "settings/MsgWnd.h"
#include "ui/FileDialog.h"
#include "ui/ImageCache.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"

#include <QImage>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Collects every control under the root whose name matches by NameEquals, in the order FindControl
// visits them; the tests index into the result ([1], [2], back()), so that order decides which
// tile is clicked, and returning nullptr keeps the walk going to the end.
std::vector<CControlUI*> Named(CPaintManagerUI& pm, const std::wstring& name)
{
    std::vector<CControlUI*> found;
    pm.GetRoot()->FindControl(
        [&](CControlUI* c) -> CControlUI* {
            if (NameEquals(c->GetName(), name))
                found.push_back(c);
            return nullptr;
        },
        UIFIND_ALL);
    return found;
}

// The same centre click as ClickControl but on a pointer, so it reaches one of several controls
// that share a name; a failed ASSERT_NE returns from this helper only, and the calling test
// carries on.
void ClickAt(CPaintManagerUI& pm, CControlUI* control)
{
    ASSERT_NE(control, nullptr);
    pm.DoLayout();
    const UiRect& rc = control->GetPos();
    const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    pm.OnMouseMove(pt);
    pm.OnButtonDown(pt);
    pm.OnButtonUp(pt);
    Pump();
}

// Answers the file dialog with a path (or cancels with an empty one) while it lives.
class CDialogAnswer {
public:
    // The installed function counts calls, keeps the last request and hands back path; it returns
    // false for an empty path, which the picker takes as a cancel, and the function it replaced is
    // kept so the destructor can put it back.
    explicit CDialogAnswer(std::wstring path)
        : m_previous(SetFileDialogFunction([this, path](const TFileDialogRequest& request, std::wstring& out) {
              ++asked;
              lastRequest = request;
              out = path;
              return !path.empty();
          }))
    {
    }
    ~CDialogAnswer() { SetFileDialogFunction(std::move(m_previous)); }
    int asked = 0;
    TFileDialogRequest lastRequest;

private:
    FileDialogFunction m_previous;
};

// A picture file: the left half red, the right half blue.
void WritePicture(const std::string& path, int width, int height, const char* format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu);
    // A failed save stops only this helper, so the test goes on without the file.
    ASSERT_TRUE(image.save(QString::fromStdString(path), format));
}

class Skin : public CDemoWindowTest<CMainWnd> {
protected:
    CControlUI* Root() { return m_wnd->GetPaintManager()->FindControl(L"root"); }
    // Clicks the main window's skin button and returns whatever picker is current afterwards, null
    // when none opened.
    CSkinFrame* OpenPicker()
    {
        EXPECT_TRUE(ClickControl(*m_wnd->GetPaintManager(), L"skinbtn"));
        return CSkinFrame::Current();
    }
    CPaintManagerUI& PickerPm() { return *CSkinFrame::Current()->GetPaintManager(); }
    CIniFile MainIni()
    {
        CIniFile ini;
        ini.Load(SkinSettings::MainIniPath());
        return ini;
    }
    // Another start of the program on the same user data folder: a new
    // process decodes every picture afresh.
    CMainWnd& Restart()
    {
        // The window is destroyed and the loop pumped so its teardown runs; the decoded images are
        // then cleared so the next Open reads pictures from disk.
        m_wnd.reset();
        Pump();
        CResourceManager::Instance().Images().Clear();
        return Open();
    }
    void TearDown() override
    {
        // A picker a test left open is closed before the fixture's own teardown runs.
        CSkinFrame::CloseCurrent();
        CDemoWindowTest<CMainWnd>::TearDown();
    }
};

}  // namespace

TEST(SkinNotifier, ReceiversHearEveryNoticeInOrderUntilTheyDetachOrGo)
{
    struct CReceiver : CSkinReceiver {
        std::vector<std::pair<std::string, std::wstring>>* log = nullptr;
        std::string name;
        int OnSkinChanged(SkinChangedParam p) override
        {
            // A colour notice logs the colour in decimal, anything else logs the picture.
            log->emplace_back(name, p.colorFlag ? std::to_wstring(p.color) : p.picture);
            return 1;
        }
    };
    CSkinNotifier notifier;
    std::vector<std::pair<std::string, std::wstring>> log;
    CReceiver a, c;
    a.log = c.log = &log;
    a.name = "a";
    c.name = "c";
    auto b = std::make_unique<CReceiver>();
    b->log = &log;
    b->name = "b";
    // Attaching nullptr is expected to be ignored: the count is three for the three real
    // receivers.
    notifier.Attach(nullptr);
    notifier.Attach(&a);
    notifier.Attach(b.get());
    notifier.Attach(&c);
    EXPECT_EQ(notifier.ReceiverCount(), 3u);
    EXPECT_EQ(notifier.Publish({0, 0, L"p1"}), 0);
    // Each receiver returns 1, yet both calls are expected to give 0, and "unheard" appears
    // nowhere in the expected log, so PublishWithReply reaches none of these receivers.
    EXPECT_EQ(notifier.PublishWithReply({0, 0, L"unheard"}), 0) << "the default answer changes nothing";

    notifier.Detach(&a);
    // b is destroyed without a Detach call and must still drop out, leaving only c.
    b.reset();  // a receiver that goes leaves nothing behind
    EXPECT_EQ(notifier.ReceiverCount(), 1u);
    notifier.Publish({1, 7, {}});
    // Entries follow attach order a, b, c; the colour notice {1, 7, {}} reaches only c and is
    // logged as "7".
    const std::vector<std::pair<std::string, std::wstring>> expected = {{"a", L"p1"}, {"b", L"p1"}, {"c", L"p1"}, {"c", L"7"}};
    EXPECT_EQ(log, expected);
}

TEST(SkinNotifier, AReceiverThatDetachesAnotherDuringANoticeIsSafe)
{
    struct CReceiver : CSkinReceiver {
        std::function<void()> action;
        int heard = 0;
        int OnSkinChanged(SkinChangedParam) override
        {
            ++heard;
            if (action)
                action();
            return 1;
        }
    };
    CSkinNotifier notifier;
    CReceiver first;
    auto second = std::make_unique<CReceiver>();
    // The first receiver destroys the second while the notice is being delivered; delivery must
    // not go on to the destroyed object, and the count afterwards is one.
    first.action = [&] { second.reset(); };
    notifier.Attach(&first);
    notifier.Attach(second.get());
    notifier.Publish({0, 0, L"x"});
    EXPECT_EQ(first.heard, 1);
    EXPECT_EQ(notifier.ReceiverCount(), 1u);
}

TEST(SkinSettingsFile, WhatMainIniAsksFor)
{
    struct SCase {
        const char* text;
        bool found;
        SkinChangedParam expected;
    };
    // own is put in front of the picture name only when CUSTOM=1, as the third case shows; the
    // other names stay relative.
    const std::wstring own = L"/data/Vantoli/skin/";
    // The cases show that section and key names ignore case and spaces round "=", CRLF lines are
    // read, an active colour wins over an active picture and leaves the picture empty, FLAGS=0
    // counts as nothing chosen, and a name with "..", a leading "/" or backslash steps is refused.
    const SCase cases[] = {
        {"[SKINIMAGE]\nFLAGS=1\nIMAGE=common/skin_2.png\n", true, {0, 0, L"common/skin_2.png"}},
        {"[skinimage]\r\nflags = 1\r\nimage = common/skin_2.png\r\n", true, {0, 0, L"common/skin_2.png"}},
        {"[SKINIMAGE]\nFLAGS=1\nIMAGE=custom-1.bmp\nCUSTOM=1\n", true, {0, 0, own + L"custom-1.bmp"}},
        {"[SKINIMAGE]\nFLAGS=1\nIMAGE=common/skin_2.png\n[SKINCOLOR]\nFLAGS=1\nCOLOR=#FF102030\n", true, {1, 0xFF102030, {}}},
        {"[SKINCOLOR]\nFLAGS=0\nCOLOR=#FF102030\n[SKINIMAGE]\nFLAGS=1\nIMAGE=a.png\n", true, {0, 0, L"a.png"}},
        // a broken colour falls back to the picture
        {"[SKINCOLOR]\nFLAGS=1\nCOLOR=#FF1020\n[SKINIMAGE]\nFLAGS=1\nIMAGE=a.png\n", true, {0, 0, L"a.png"}},
        {"[SKINIMAGE]\nFLAGS=0\nIMAGE=common/background.png\n", false, {}},
        {"", false, {}},
        {"garbage\x01\x02 without any section\n", false, {}},
        // a partial file: the section header made it, the values did not
        {"[SKINIMAGE]\nFLA", false, {}},
        // names that would lead outside their folders
        {"[SKINIMAGE]\nFLAGS=1\nIMAGE=../../../etc/passwd\n", false, {}},
        {"[SKINIMAGE]\nFLAGS=1\nIMAGE=/etc/passwd\n", false, {}},
        {"[SKINIMAGE]\nFLAGS=1\nIMAGE=common\\..\\..\\x.png\n", false, {}},
        {"[SKINIMAGE]\nFLAGS=1\nIMAGE=../x.bmp\nCUSTOM=1\n", false, {}},
        {"[SKINIMAGE]\nFLAGS=1\nIMAGE=\nCUSTOM=1\n", false, {}},
    };
    for (const SCase& c : cases) {
        CIniFile ini;
        ini.Parse(c.text);
        SkinChangedParam got;
        // got is compared only when found; after a miss its contents are not checked.
        EXPECT_EQ(SkinSettings::ReadSavedSkin(ini, own, got), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(got.colorFlag, c.expected.colorFlag) << c.text;
            EXPECT_EQ(got.color, c.expected.color) << c.text;
            EXPECT_EQ(got.picture, c.expected.picture) << c.text;
        }
    }
}

TEST(SkinPicture, CutToTheWindowShapeScaledDownAndLaidOverTheDefaultColour)
{
    struct SCase {
        int w, h;
        int outW, outH;
    };
    // wide, tall, small (never scaled up), exact shape
    for (const SCase& c : {SCase{1600, 900, 1200, 858}, SCase{500, 1000, 500, 357}, SCase{80, 40, 55, 40}, SCase{800, 572, 800, 572}}) {
        TImageData in;
        in.width = c.w;
        in.height = c.h;
        in.pixels.resize(static_cast<size_t>(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                in.pixels[static_cast<size_t>(y) * c.w + x] = x < c.w / 2 ? 0xFFFF0000u : 0x000000FFu;  // right: transparent
        const TImageData out = SkinSettings::FitPicture(in, 800, 572, 1200);
        ASSERT_EQ(out.width, c.outW) << c.w << "x" << c.h;
        ASSERT_EQ(out.height, c.outH) << c.w << "x" << c.h;
        EXPECT_EQ(out.pixels.front(), 0xFFFF0000u);
        EXPECT_EQ(out.pixels.back(), SkinSettings::kDefaultColor) << "transparent parts show the default colour";
    }
    // An empty picture gives an empty result rather than any pixels.
    EXPECT_TRUE(SkinSettings::FitPicture(TImageData{}, 800, 572, 1200).pixels.empty());
}

TEST_F(Skin, PickerOpensUnderTheButtonAndClosesWhenItLosesTheFocus)
{
    CMainWnd& wnd = Open();
    CSkinFrame* frame = OpenPicker();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWindowClassName(), L"UISkinFrame");
    EXPECT_TRUE(frame->IsVisible());
    CControlUI* button = wnd.GetPaintManager()->FindControl(L"skinbtn");
    // Window rects are on the screen and GetPos is within the main window, so the expected edges
    // add the two: main.left 100 and at.right 250 give rc.right 350.
    const UiRect main = wnd.GetWindowRect(), at = button->GetPos(), rc = frame->GetWindowRect();
    EXPECT_EQ(rc.right, main.left + at.right) << "right edges lined up";
    EXPECT_EQ(rc.top, main.top + at.bottom) << "just under the button";
    EXPECT_EQ(rc.right - rc.left, 300);

    // The tabs switch the pages.
    auto* tab = dynamic_cast<CTabLayoutUI*>(PickerPm().FindControl(L"skin_tab"));
    ASSERT_NE(tab, nullptr);
    ClickAt(PickerPm(), PickerPm().FindControl(L"skin_color"));
    EXPECT_EQ(tab->GetCurSel(), 1);
    ClickAt(PickerPm(), PickerPm().FindControl(L"skin_image"));
    EXPECT_EQ(tab->GetCurSel(), 0);

    // A click elsewhere: gone, nothing changed.
    const UiColor before = Root()->GetBkColor();
    const std::wstring beforeImage = Root()->GetBkImage();
    // Posting WM_KILLFOCUS stands for a click outside the picker; PumpUntil then waits up to its
    // default 3000 ms for the picker to close.
    frame->PostMessage(WM_KILLFOCUS);
    EXPECT_TRUE(PumpUntil([] { return CSkinFrame::Current() == nullptr; }));
    EXPECT_EQ(Root()->GetBkColor(), before);
    EXPECT_EQ(Root()->GetBkImage(), beforeImage);
    // Closing without a choice must not write main.ini at all.
    EXPECT_FALSE(FileExists(SkinSettings::MainIniPath()));

    // A new click makes a new picker; a second one replaces the first.
    ASSERT_NE(OpenPicker(), nullptr);
    // A second open while the first picker still shows must leave the new one as Current.
    CSkinFrame* second = OpenPicker();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(CSkinFrame::Current(), second);
}

TEST_F(Skin, ColourThenPictureThenResetShowOnTheRootAndWriteMainIni)
{
    Open();
    ASSERT_NE(OpenPicker(), nullptr);
    // All colour tiles share one name, as do all picture tiles, so Named returns each set; at
    // least two are needed because index 1 is used.
    const auto colours = Named(PickerPm(), L"skin_color_btn");
    const auto pictures = Named(PickerPm(), L"skin_image_btn");
    ASSERT_GE(colours.size(), 2u);
    ASSERT_GE(pictures.size(), 2u);

    ClickAt(PickerPm(), PickerPm().FindControl(L"skin_color"));
    // The tile's colour is read before the click; it is the value the root must show and the one
    // main.ini must hold.
    const UiColor colour = colours[1]->GetBkColor();
    ClickAt(PickerPm(), colours[1]);
    EXPECT_EQ(Root()->GetBkColor(), colour);
    EXPECT_EQ(Root()->GetBkImage(), L"");
    EXPECT_EQ(MainIni().GetValue(L"SKINCOLOR", L"FLAGS"), L"1");
    // The colour is written as "#" and eight upper-case hex digits, e.g. 0xFF102030 gives
    // "#FF102030".
    EXPECT_EQ(MainIni().GetValue(L"SKINCOLOR", L"COLOR"), FromUtf8([&] {
        char t[16];
        std::snprintf(t, sizeof t, "#%08X", colour);
        return std::string(t);
    }()));

    ClickAt(PickerPm(), PickerPm().FindControl(L"skin_image"));
    // A picture tile carries the picture name in its user data, which becomes the root's
    // background image and the IMAGE value.
    const std::wstring picture = pictures[1]->GetUserData();
    ClickAt(PickerPm(), pictures[1]);
    EXPECT_EQ(Root()->GetBkColor(), 0u) << "a picture clears the colour";
    EXPECT_EQ(Root()->GetBkImage(), picture);
    CIniFile ini = MainIni();
    EXPECT_EQ(ini.GetValue(L"SKINIMAGE", L"FLAGS"), L"1");
    EXPECT_EQ(ini.GetValue(L"SKINIMAGE", L"IMAGE"), picture);
    // A picture choice also sets the colour's FLAGS to 0, so the colour written before is no
    // longer active.
    EXPECT_EQ(ini.GetValue(L"SKINCOLOR", L"FLAGS"), L"0");

    // Reset while a colour shows: the default picture, FLAGS 0.
    ClickAt(PickerPm(), PickerPm().FindControl(L"skin_color"));
    // A colour is chosen first so the reset is tested from a colour state, not a picture one.
    ClickAt(PickerPm(), colours[0]);
    ClickAt(PickerPm(), PickerPm().FindControl(L"skin_reset"));
    EXPECT_EQ(Root()->GetBkImage(), SkinSettings::kDefaultPicture);
    EXPECT_EQ(Root()->GetBkColor(), 0u);
    ini = MainIni();
    EXPECT_EQ(ini.GetValue(L"SKINIMAGE", L"FLAGS"), L"0");
    EXPECT_EQ(ini.GetValue(L"SKINIMAGE", L"IMAGE"), L"common/background.png");
    EXPECT_EQ(ini.GetValue(L"SKINCOLOR", L"FLAGS"), L"0");
    // A true INI file.
    std::string text;
    ASSERT_TRUE(ReadWholeFile(SkinSettings::MainIniPath(), text));
    // The raw text must hold the section header and its keys in this order with bare newlines, not
    // only values that CIniFile can read back.
    EXPECT_NE(text.find("[SKINIMAGE]\nFLAGS=0\nIMAGE=common/background.png\n"), std::string::npos) << text;
}

TEST_F(Skin, ThePickerFramesTheBackgroundInUseAlsoWhenOpenedAgainAfterARestart)
{
    Open();
    ASSERT_NE(OpenPicker(), nullptr);
    // Which tiles wear the mark, as "p<i>" for pictures and "c<i>" for colours.
    auto marked = [&] {
        std::vector<std::string> out;
        for (const char* kind : {"p", "c"}) {
            const auto tiles = Named(PickerPm(), *kind == 'p' ? L"skin_image_btn" : L"skin_color_btn");
            for (size_t i = 0; i < tiles.size(); ++i)
                if (tiles[i]->GetBorderColor() == CSkinFrame::kMarkColor)
                    out.push_back(kind + std::to_string(i));
                else
                    EXPECT_EQ(tiles[i]->GetBorderColor(), CSkinFrame::kTileColor);
        }
        return out;
    };
    EXPECT_TRUE(marked().empty()) << "the default skin: no tile is the background";

    ClickAt(PickerPm(), Named(PickerPm(), L"skin_image_btn")[2]);
    EXPECT_EQ(marked(), std::vector<std::string>{"p2"});
    ClickAt(PickerPm(), PickerPm().FindControl(L"skin_color"));
    ClickAt(PickerPm(), Named(PickerPm(), L"skin_color_btn")[3]);
    // Choosing the colour removes the mark from picture 2, so only one tile is marked.
    EXPECT_EQ(marked(), std::vector<std::string>{"c3"}) << "one mark at a time";

    // The next start, the picker opened again: the colour is still the one.
    CSkinFrame::CloseCurrent();
    // The mark must come from main.ini after a restart, since the window and picker are both new.
    Restart();
    ASSERT_NE(OpenPicker(), nullptr);
    EXPECT_EQ(marked(), std::vector<std::string>{"c3"});
    ClickAt(PickerPm(), PickerPm().FindControl(L"skin_reset"));
    EXPECT_TRUE(marked().empty());
}

TEST_F(Skin, ChosenColourAndOwnPictureComeBackAfterARestart)
{
    Open();
    ASSERT_NE(OpenPicker(), nullptr);
    ClickAt(PickerPm(), PickerPm().FindControl(L"skin_color"));
    // The last colour tile is chosen, so the check does not pass by landing on the first tile.
    CControlUI* swatch = Named(PickerPm(), L"skin_color_btn").back();
    const UiColor colour = swatch->GetBkColor();
    ClickAt(PickerPm(), swatch);
    CSkinFrame::CloseCurrent();

    Restart();
    EXPECT_EQ(Root()->GetBkColor(), colour);
    EXPECT_EQ(Root()->GetBkImage(), L"");

    // The user's own picture: copied into the user data folder.
    const std::string original = m_home.Path() + "/Pictures/wide photo.png";
    std::filesystem::create_directories(m_home.Path() + "/Pictures");
    // At 1600x900 the copy should come out 1200x858, as in the FitPicture case above.
    WritePicture(original, 1600, 900);
    {
        CDialogAnswer answer(FromUtf8(original));
        ASSERT_NE(OpenPicker(), nullptr);
        ClickAt(PickerPm(), PickerPm().FindControl(L"skin_Custom"));
        // The wait covers both the dialog's answer and the new background, which lands only after
        // the dialog returns.
        ASSERT_TRUE(PumpUntil([&] { return answer.asked == 1 && Root()->GetBkImage() != L""; }));
        EXPECT_EQ(answer.lastRequest.defaultExtension, L"png");
        EXPECT_EQ(CSkinFrame::Current(), nullptr) << "the picker went when the dialog came";
    }
    const std::wstring copy = Root()->GetBkImage();
    // rfind(prefix, 0) == 0 is a prefix test: the background must lie inside the own picture
    // folder, not at the original path.
    EXPECT_EQ(copy.rfind(SkinSettings::OwnPictureFolder(), 0), 0u) << ToUtf8(copy);
    EXPECT_EQ(Root()->GetBkColor(), 0u);
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(copy, bytes));
    TImageData decoded;
    ASSERT_TRUE(CImageCache::Decode(bytes, decoded));
    EXPECT_EQ(decoded.width, 1200);
    EXPECT_EQ(decoded.height, 858);
    EXPECT_EQ(decoded.pixels.front(), 0xFFFF0000u);
    // Both ends stay as written, blue included, because the right half here is opaque, unlike the
    // FitPicture case.
    EXPECT_EQ(decoded.pixels.back(), 0xFF0000FFu);
    EXPECT_EQ(MainIni().GetValue(L"SKINIMAGE", L"CUSTOM"), L"1");
    EXPECT_EQ(MainIni().GetValue(L"SKINCOLOR", L"FLAGS"), L"0");

    // The original goes away: the next start still shows the copy.
    std::filesystem::remove(original);
    {
        CTraceCapture trace;
        Restart();
        EXPECT_EQ(Root()->GetBkImage(), copy);
        EXPECT_FALSE(trace.Contains("default skin shown"));
    }

    // A second own picture replaces the first copy.
    WritePicture(original, 300, 200, "BMP");
    {
        CDialogAnswer answer(FromUtf8(original));
        OpenPicker();
        ClickAt(PickerPm(), PickerPm().FindControl(L"skin_Custom"));
        // The wait ends when the background differs from the first copy.
        ASSERT_TRUE(PumpUntil([&] { return Root()->GetBkImage() != copy; }));
    }
    EXPECT_FALSE(FileExists(copy));
    EXPECT_TRUE(FileExists(Root()->GetBkImage()));

    // The copy is damaged: the next start shows the default skin and says why.
    ASSERT_TRUE(WriteFileAtomic(Root()->GetBkImage(), "BM not a picture any more"));
    CTraceCapture trace;
    Restart();
    EXPECT_EQ(Root()->GetBkImage(), SkinSettings::kDefaultPicture);
    EXPECT_EQ(Root()->GetBkColor(), SkinSettings::kDefaultColor);
    EXPECT_TRUE(trace.Contains("default skin shown"));
}

TEST_F(Skin, MissingPictureOfTheSkinFallsBackToTheDefaultWithATraceLine)
{
    // main.ini is written before the first Open, so that start reads a saved picture that does not
    // exist.
    CIniFile ini;
    ini.SetValue(L"SKINIMAGE", L"FLAGS", L"1");
    ini.SetValue(L"SKINIMAGE", L"IMAGE", L"common/no_such_picture.png");
    ASSERT_TRUE(ini.Save(GetUserDataPath() + L"main.ini"));
    CTraceCapture trace;
    Open();
    EXPECT_EQ(Root()->GetBkImage(), SkinSettings::kDefaultPicture);
    EXPECT_TRUE(trace.Contains("skin: picture common/no_such_picture.png is missing or broken, default skin shown"));

    // An unusable main.ini (not even a file) reads as nothing recorded, and a
    // choice sets it aside rather than failing.
    m_wnd.reset();
    std::filesystem::remove(NativePath(SkinSettings::MainIniPath()));
    // A folder now stands at main.ini's path, so it can be neither read nor written as a file.
    std::filesystem::create_directories(NativePath(SkinSettings::MainIniPath()));
    Open();
    EXPECT_EQ(Root()->GetBkImage(), L"common/background.png") << "the layout's own background";
    // ChooseSkinPicture is called without opening the picker.
    CSkinFrame::ChooseSkinPicture(L"common/skin_3.png");
    EXPECT_EQ(Root()->GetBkImage(), L"common/skin_3.png");
    // MainIni reads the new value, so a file stands at that path again.
    EXPECT_EQ(MainIni().GetValue(L"SKINIMAGE", L"IMAGE"), L"common/skin_3.png");
}

TEST_F(Skin, OwnPictureCancelledOrNotAPictureChangesNothing)
{
    Open();
    // A colour is chosen directly so main.ini exists and holds something to compare against later.
    CSkinFrame::ChooseColor(0xFF203040);
    std::string iniBefore;
    ASSERT_TRUE(ReadWholeFile(SkinSettings::MainIniPath(), iniBefore));

    {
        CDialogAnswer cancel(L"");
        OpenPicker();
        ClickAt(PickerPm(), PickerPm().FindControl(L"skin_Custom"));
        ASSERT_TRUE(PumpUntil([&] { return cancel.asked == 1; }));
        // The extra 20 ms lets anything posted after the cancel run before the colour is checked.
        Pump(20);
    }
    EXPECT_EQ(Root()->GetBkColor(), 0xFF203040u);

    const std::string notPicture = m_home.Path() + "/notes.png";
    WriteFileBytes(notPicture, "these are notes, not a picture");
    std::wstring boxText;
    {
        CDialogAnswer answer(FromUtf8(notPicture));
        QTimer::singleShot(50, [&boxText] {
            // If no box is current when the timer fires, nothing is clicked and boxText stays
            // empty, which fails the text check below.
            if (CMsgWnd* box = CMsgWnd::Current()) {
                boxText = box->FindControl(L"MessageText")->GetText();
                ClickControl(*box->GetPaintManager(), L"confirm_btn");
            }
        });
        CSkinFrame::ChooseOwnPicture(m_wnd.get());
    }
    EXPECT_EQ(boxText, CResourceManager::Instance().GetText(L"skin_picture_bad"));
    // Equality with the key itself would mean the language key has no text of its own.
    EXPECT_NE(boxText, L"skin_picture_bad") << "the key has a text";
    EXPECT_EQ(Root()->GetBkColor(), 0xFF203040u);
    EXPECT_EQ(Root()->GetBkImage(), L"");
    std::string iniAfter;
    ASSERT_TRUE(ReadWholeFile(SkinSettings::MainIniPath(), iniAfter));
    // main.ini must be unchanged byte for byte, not only in the values the window shows.
    EXPECT_EQ(iniAfter, iniBefore);
    std::error_code ec;
    // The own picture folder must be empty; an error code also passes, which covers a folder that
    // was never made.
    EXPECT_TRUE(std::filesystem::is_empty(NativePath(SkinSettings::OwnPictureFolder()), ec) || ec);
}

TEST_F(Skin, AnnouncementsAfterTheWindowWentReachNoOne)
{
    Open();
    // The open window adds at least one receiver, which is why the count must drop by exactly one
    // once it goes.
    const size_t attached = GetSkinNotifier().ReceiverCount();
    EXPECT_GE(attached, 1u);
    m_wnd.reset();
    EXPECT_EQ(GetSkinNotifier().ReceiverCount(), attached - 1);
    GetSkinNotifier().Publish({1, 0xFF000000, {}});  // must not touch the window that went
}
