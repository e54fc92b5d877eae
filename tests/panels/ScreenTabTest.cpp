// The keyboard's screen tab in an offscreen main window with a simulated
// keyboard, driven by control name: the frame list, the drawing window (pen,
// eraser, brush sizes, undo, grid, colours), pictures and animations through
// the OpenCV library beside the program, and the upload with its progress.
#include "../app/DemoWindowFixture.h"
#include "../app/ShellTestSupport.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"
#include "app/MainWnd.h"
#include "app/ScreenRoutes.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/ColorSelectWnd.h"
#include "panels/ScreenEditor.h"
#include "panels/ScreenImageIo.h"
#include "panels/ScreenViewControlUI.h"
#include "panels/ScreenWnd.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "profiles/JsonFile.h"
#include "settings/MsgWnd.h"
#include "sim/SimDevice.h"
#include "ui/Canvas.h"
#include "ui/Combo.h"
#include "ui/FileDialog.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/TabLayout.h"
#include "ui/qt/QtWindowHost.h"

#include "FileDialogLabels.h"
#include "ui/ResourceManager.h"
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>

#include <opencv2/videoio.hpp>

#include <cstdlib>

using namespace ScreenFrames;

namespace {

SPixel Drawn(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 1}; }

class ScreenTab : public CDemoWindowTest<CMainWnd> {
protected:
    void TearDown() override
    {
        SetFileDialogFunction(m_previousDialog);
        ScreenImageIo::SetLibraryPath(L"");
        CDemoWindowTest<CMainWnd>::TearDown();
    }

    // A keyboard on its cable (or behind its receiver), connected and shown,
    // with its screen tab selected.
    CPelluxKeyboardDevice& Connect(bool receiver = false)
    {
        CMainWnd& wnd = Open();
        m_sim = &Add(ESimKind::Keyboard);
        EXPECT_TRUE(receiver ? m_sim->PlugReceiver() : m_sim->PlugCable());
        EXPECT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
        m_kb = static_cast<CPelluxKeyboardDevice*>(wnd.Devices(DeviceTables::kKindKeyboard).at(0));
        EXPECT_TRUE(PumpUntil([&] { return !m_kb->GetProfileFileName().empty() && m_sim->Firmware().CommandCount(0x06) > 0; }, 5000));
        Pump(100);
        auto* tab = static_cast<COptionUI*>(Find(L"screen_Op_tab")->GetInterface(L"Option"));
        tab->Selected(true);
        Pump(50);
        m_wnd->GetPaintManager()->DoLayout();
        Pump(20);
        return *m_kb;
    }
    CControlUI* Find(const wchar_t* name) { return m_wnd->GetPaintManager()->FindSubControlByName(m_kb ? m_kb : nullptr, name); }
    bool Click(const wchar_t* name) { return ClickControl(*m_wnd->GetPaintManager(), name); }
    CScreenEditor& Editor() { return *m_wnd->ScreenRoutes().EditorOf(m_kb); }
    CScreenWnd& Drawing() { return *Editor().Window(); }
    CScreenViewControlUI* Thumb(int i) { return Editor().Thumbnail(i); }
    // Selects a thumbnail as a click does (the list may have scrolled it out of view).
    void Select(int i)
    {
        CControlUI* thumb = Find((L"frame_option_" + std::to_wstring(i)).c_str());
        ASSERT_NE(thumb, nullptr) << "no frame " << i;
        static_cast<COptionUI*>(thumb->GetInterface(L"Option"))->Selected(true);
        Pump(10);
    }
    void Pick(const wchar_t* combo, int item)
    {
        static_cast<CComboUI*>(Find(combo)->GetInterface(L"Combo"))->SelectItem(item, true);
        Pump(10);
    }
    // The window point of a cell's middle.
    UiPoint At(int column, int row)
    {
        const int cell = Drawing().CellSize();
        return {column * cell + cell / 2, row * cell + cell / 2};
    }
    // One stroke of the left button through the cells.
    void Stroke(std::initializer_list<UiPoint> cells)
    {
        CPaintManagerUI& pm = *Drawing().GetPaintManager();
        pm.DoLayout();
        auto it = cells.begin();
        pm.OnMouseMove(At(it->x, it->y));
        pm.OnButtonDown(At(it->x, it->y), kKeyStateLButton);
        for (++it; it != cells.end(); ++it)
            pm.OnMouseMove(At(it->x, it->y), kKeyStateLButton);
        pm.OnButtonUp(At((cells.end() - 1)->x, (cells.end() - 1)->y));
        Pump(10);
    }
    // The next file dialog answers path.
    void AnswerDialog(const std::string& path)
    {
        m_previousDialog = SetFileDialogFunction([this, path](const TFileDialogRequest& r, std::wstring& out) {
            m_lastRequest = r;
            out = FromUtf8(path);
            return true;
        });
    }
    // Clicks a control that opens a message box; the key the box showed ("" when none).
    std::wstring ClickExpectingBox(const wchar_t* name)
    {
        std::wstring shown;
        QTimer::singleShot(50, [&shown] {
            if (CMsgWnd* box = CMsgWnd::Current()) {
                shown = box->FindControl(L"MessageText")->GetRawText();
                ClickControl(*box->GetPaintManager(), L"confirm_btn");
            }
        });
        Click(name);
        Pump(100);
        return shown;
    }
    std::string File(const char* name) { return m_home.Path() + "/" + name; }

    CSimDevice* m_sim = nullptr;
    CPelluxKeyboardDevice* m_kb = nullptr;
    FileDialogFunction m_previousDialog;
    TFileDialogRequest m_lastRequest;
};

// ---- the frame list -------------------------------------------------------------

TEST_F(ScreenTab, TheFrameListComesFromTheUserFileAndTheWindowShowsFrameZero)
{
    std::vector<SFrame> stored(3);
    stored[0].pixels[0] = Drawn(10, 20, 30);
    stored[1].pen = {1, 2, 3};
    stored[2].background = {0, 0, 0xFF};
    ASSERT_TRUE(WriteFileAtomic(UserFilePath(), Format(stored)));
    Connect();
    EXPECT_EQ(Editor().FrameCount(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(Thumb(i), nullptr);
        EXPECT_EQ(Thumb(i)->GetName(), L"frame_option_" + std::to_wstring(i));
        EXPECT_EQ(Thumb(i)->Frame(), stored[static_cast<size_t>(i)]);
        EXPECT_EQ(Thumb(i)->GetWidth(), 162);
        EXPECT_EQ(Thumb(i)->GetHeight(), 98);
    }
    EXPECT_EQ(Find(L"frame_count_label")->GetText(), L"3");
    EXPECT_EQ(Editor().CurrentFrame(), 0);
    EXPECT_EQ(Drawing().Frame(), stored[0]);
    // The drawing window lies over its place on the tab, a cell per 2 pixels.
    EXPECT_TRUE(Drawing().IsVisible());
    EXPECT_EQ(Drawing().CellSize(), 2);
    // Selecting a thumbnail shows its frame and its colours on the swatches.
    Click(L"frame_option_1");
    EXPECT_EQ(Editor().CurrentFrame(), 1);
    EXPECT_EQ(Drawing().Frame(), stored[1]);
    Select(2);
    EXPECT_EQ(Editor().CurrentFrame(), 2);
    EXPECT_EQ(Drawing().Frame(), stored[2]);
    EXPECT_EQ(Find(L"Bkground_Color_Opation")->GetBkColor(), 0xFF0000FFu);
    EXPECT_TRUE(static_cast<COptionUI*>(Thumb(2)->GetInterface(L"Option"))->IsSelected());
    EXPECT_FALSE(static_cast<COptionUI*>(Thumb(0)->GetInterface(L"Option"))->IsSelected());
    // Another tab hides the drawing window; the screen tab brings it back.
    static_cast<COptionUI*>(Find(L"system_Op_tab")->GetInterface(L"Option"))->Selected(true);
    Pump(20);
    EXPECT_FALSE(Drawing().IsVisible());
    static_cast<COptionUI*>(Find(L"screen_Op_tab")->GetInterface(L"Option"))->Selected(true);
    Pump(20);
    EXPECT_TRUE(Drawing().IsVisible());
}

TEST_F(ScreenTab, WithoutAUserFileTheShippedDefaultGivesOneWhiteFrameAndIsCopied)
{
    Connect();
    EXPECT_EQ(Editor().FrameCount(), 1);
    EXPECT_EQ(Thumb(0)->Frame(), SFrame{});
    EXPECT_EQ(Thumb(0)->Frame().pixels[100], (SPixel{0xFF, 0xFF, 0xFF, 0}));
    std::string text;
    EXPECT_TRUE(ReadWholeFile(UserFilePath(), text));
    EXPECT_NE(text.find("\"Frame\""), std::string::npos);
}

TEST_F(ScreenTab, FramesAreAddedUpToEightAndTheOnlyFrameIsNeverDeleted)
{
    Connect();
    EXPECT_FALSE(Editor().DeleteScreenFrame());
    Click(L"delete_frame_btn");
    EXPECT_EQ(Editor().FrameCount(), 1);
    for (int i = 0; i < 9; ++i)
        Click(L"add_frame_btn");
    EXPECT_EQ(Editor().FrameCount(), 8);
    EXPECT_EQ(Find(L"frame_count_label")->GetText(), L"8");
    EXPECT_EQ(Thumb(7)->Frame(), SFrame{});
    EXPECT_EQ(Thumb(7)->GetName(), L"frame_option_7");
}

TEST_F(ScreenTab, DeletingTheCurrentFrameTakesItOutOfTheListAndTheFile)
{
    std::vector<SFrame> stored(3);
    for (int i = 0; i < 3; ++i)
        stored[static_cast<size_t>(i)].pixels[0] = Drawn(static_cast<uint8_t>(i + 1), 0, 0);
    ASSERT_TRUE(WriteFileAtomic(UserFilePath(), Format(stored)));
    Connect();
    Select(1);
    Click(L"delete_frame_btn");
    ASSERT_EQ(Editor().FrameCount(), 2);
    EXPECT_EQ(Thumb(1)->Frame().pixels[0].red, 3);
    EXPECT_EQ(Thumb(1)->GetName(), L"frame_option_1");
    EXPECT_EQ(Find(L"frame_count_label")->GetText(), L"2");
    EXPECT_EQ(Editor().CurrentFrame(), 1);
    std::vector<SFrame> after = Load();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].pixels[0].red, 1);
    EXPECT_EQ(after[1].pixels[0].red, 3);
}

TEST_F(ScreenTab, SavingOneFrameKeepsTheOthersAsStoredAndSavingAllStoresEvery)
{
    std::vector<SFrame> stored(2);
    ASSERT_TRUE(WriteFileAtomic(UserFilePath(), Format(stored)));
    Connect();
    Stroke({{0, 0}});
    Select(1);
    Stroke({{1, 1}});
    Click(L"save_frame_btn");
    std::vector<SFrame> after = Load();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].pixels[0].flag, 0) << "frame 0 was changed but not saved";
    EXPECT_EQ(after[1].pixels[kWidth + 1].flag, 1);
    Click(L"save_all_frame_btn");
    after = Load();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].pixels[0].flag, 1);
    EXPECT_EQ(after[1].pixels[kWidth + 1].flag, 1);
}

// ---- drawing ----------------------------------------------------------------

TEST_F(ScreenTab, ThePenPaintsAnNByNBlockInsideTheScreenAndTheThumbnailFollows)
{
    Connect();
    Editor().SetPenColour(0x102030);
    struct SCase {
        int size;
        UiPoint cell;
        std::vector<UiPoint> painted;
    };
    const SCase cases[] = {
        {1, {5, 5}, {{5, 5}}},
        {2, {10, 10}, {{10, 10}, {11, 10}, {10, 11}, {11, 11}}},
        // The block's top left is under the pointer; the screen's edges cut it.
        {3, {159, 20}, {{159, 20}, {159, 21}, {159, 22}}},
        {3, {40, 95}, {{40, 95}, {41, 95}, {42, 95}}},
        {2, {159, 95}, {{159, 95}}},
    };
    for (const SCase& c : cases) {
        Click(L"clear_frame_btn");
        Pick(L"Pixel_size_combo_Select", c.size - 1);
        EXPECT_EQ(Drawing().BrushSize(), c.size);
        Stroke({c.cell});
        std::vector<SPixel> expected(kPixels, SPixel{});
        for (UiPoint p : c.painted)
            expected[static_cast<size_t>(p.y * kWidth + p.x)] = Drawn(0x10, 0x20, 0x30);
        EXPECT_EQ(Drawing().Pixels(), expected) << "size " << c.size << " at " << c.cell.x << "," << c.cell.y;
        EXPECT_EQ(Thumb(0)->Frame().pixels, expected);
    }
}

TEST_F(ScreenTab, TheEraserChangesOnlyDrawnPixels)
{
    Connect();
    Editor().SetPenColour(0xFF0000);
    Editor().SetBackgroundColour(0x00FF00);
    Stroke({{3, 3}, {4, 3}});
    const std::vector<SPixel> drawn = Drawing().Pixels();
    Pick(L"Screen_tool_combo_Select", 1);
    EXPECT_EQ(Drawing().Tool(), CScreenWnd::ETool::Eraser);
    EXPECT_EQ(Drawing().Canvas()->GetCursor().image, L"Cursor/eraser.ico");
    // Over background: nothing changes.
    Pick(L"Pixel_size_combo_Select", 1);
    Stroke({{50, 50}, {51, 50}, {60, 60}});
    EXPECT_EQ(Drawing().Pixels(), drawn);
    EXPECT_EQ(Thumb(0)->Frame().pixels, drawn);
    // Over drawn pixels: back to the background colour, not drawn.
    Stroke({{3, 3}});
    EXPECT_EQ(Drawing().Pixels()[3 * kWidth + 3], (SPixel{0, 0xFF, 0, 0}));
    EXPECT_EQ(Drawing().Pixels()[3 * kWidth + 4], (SPixel{0, 0xFF, 0, 0}));
    Pick(L"Screen_tool_combo_Select", 0);
    EXPECT_EQ(Drawing().Canvas()->GetCursor().image, L"Cursor/pen.ico");
}

TEST_F(ScreenTab, OneUndoBringsBackThePixelsBeforeTheStrokeAndDisablesTheButton)
{
    Connect();
    CControlUI* undo = Find(L"screen_undo_btn");
    EXPECT_FALSE(undo->IsEnabled());
    Stroke({{1, 1}});
    const std::vector<SPixel> before = Drawing().Pixels();
    Stroke({{2, 2}, {3, 2}, {4, 2}});
    EXPECT_TRUE(undo->IsEnabled());
    EXPECT_NE(Drawing().Pixels(), before);
    Click(L"screen_undo_btn");
    EXPECT_EQ(Drawing().Pixels(), before);
    EXPECT_EQ(Thumb(0)->Frame().pixels, before);
    EXPECT_FALSE(undo->IsEnabled());
    // One level only: a second undo changes nothing.
    EXPECT_FALSE(Editor().Undo());
    EXPECT_EQ(Drawing().Pixels(), before);
    // The next stroke enables it again; another frame clears it.
    Stroke({{9, 9}});
    EXPECT_TRUE(undo->IsEnabled());
    Click(L"add_frame_btn");
    Select(1);
    EXPECT_FALSE(undo->IsEnabled());
    EXPECT_FALSE(Drawing().CanUndo());
}

TEST_F(ScreenTab, BackgroundColourRepaintsOnlyPixelsNotDrawnAndClearingUsesIt)
{
    Connect();
    Editor().SetPenColour(0x112233);
    Stroke({{0, 0}});
    Editor().SetBackgroundColour(0x445566);
    EXPECT_EQ(Drawing().Pixels()[0], Drawn(0x11, 0x22, 0x33));
    EXPECT_EQ(Drawing().Pixels()[1], (SPixel{0x44, 0x55, 0x66, 0}));
    EXPECT_EQ(Thumb(0)->Frame().background, (SColour{0x44, 0x55, 0x66}));
    EXPECT_EQ(Thumb(0)->Frame().pixels[1], (SPixel{0x44, 0x55, 0x66, 0}));
    EXPECT_EQ(Find(L"Bkground_Color_Opation")->GetBkColor(), 0xFF445566u);
    Click(L"add_frame_btn");
    Select(1);
    Stroke({{0, 0}});
    Click(L"clear_all_frame_btn");
    for (int i = 0; i < 2; ++i)
        for (const SPixel& p : Thumb(i)->Frame().pixels) {
            const SColour b = Thumb(i)->Frame().background;
            ASSERT_EQ(p, (SPixel{b.red, b.green, b.blue, 0})) << "frame " << i;
        }
    EXPECT_EQ(Thumb(0)->Frame().pixels[0], (SPixel{0x44, 0x55, 0x66, 0}));
}

TEST_F(ScreenTab, ColoursComeFromThePickerAndCancelKeepsThem)
{
    Connect();
    auto answerPicker = [](uint32_t colour, const wchar_t* button) {
        QTimer::singleShot(80, [colour, button] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* host = dynamic_cast<CQtHostWidget*>(w);
                auto* picker = host ? dynamic_cast<CColorSelectWnd*>(host->Window()) : nullptr;
                if (picker && picker->IsWindow()) {
                    picker->SetColour(colour);
                    if (std::wstring(button) == L"okbtn")
                        ClickControl(*picker->GetPaintManager(), button);
                    else
                        picker->Close(0);
                    return;
                }
            }
        });
    };
    answerPicker(0xFFFF8000u, L"okbtn");
    Click(L"Pen_Color_Opation");
    EXPECT_EQ(Drawing().Frame().pen, (SColour{0xFF, 0x80, 0x00}));
    EXPECT_EQ(Thumb(0)->Frame().pen, (SColour{0xFF, 0x80, 0x00}));
    EXPECT_EQ(Find(L"Pen_Color_Opation")->GetBkColor(), 0xFFFF8000u);
    answerPicker(0xFF000010u, L"okbtn");
    Click(L"Bkground_Color_Opation");
    EXPECT_EQ(Drawing().Frame().background, (SColour{0, 0, 0x10}));
    EXPECT_EQ(Drawing().Pixels()[5], (SPixel{0, 0, 0x10, 0}));
    answerPicker(0xFF00FF00u, L"cancel");
    Click(L"Pen_Color_Opation");
    EXPECT_EQ(Drawing().Frame().pen, (SColour{0xFF, 0x80, 0x00}));
}

TEST_F(ScreenTab, TheGridToggleDrawsOrLeavesOutTheCellLines)
{
    Connect();
    Editor().SetPenColour(0xFF0000);
    Stroke({{1, 1}});
    const std::string path = File("grid.png");
    auto pixel = [&](int x, int y) {
        EXPECT_TRUE(CQtPlatform::SaveWindowToPng(&Drawing(), FromUtf8(path)));
        return QImage(QString::fromStdString(path)).pixel(x, y) & 0xFFFFFF;
    };
    const int cell = Drawing().CellSize();
    // Cells of 2 pixels start without the grid: cell (1, 1) is red throughout.
    ASSERT_EQ(cell, 2);
    EXPECT_FALSE(Drawing().IsGridShown());
    EXPECT_EQ(pixel(cell, cell), 0xFF0000u);
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
    // With the grid, its first row and column are the grid line.
    Click(L"reversal_frame_btn");
    EXPECT_TRUE(Drawing().IsGridShown());
    EXPECT_EQ(pixel(cell, cell), 0x323232u);
    EXPECT_EQ(pixel(cell + 1, cell + 1), 0xFF0000u);
    EXPECT_EQ(pixel(0, 0), 0x323232u);
    // The frame keeps its choice; "all" turns every frame's.
    Click(L"add_frame_btn");
    Click(L"reversal_all_frame_btn");
    EXPECT_FALSE(Drawing().IsGridShown());
    EXPECT_FALSE(Thumb(0)->IsGridShown());
    EXPECT_TRUE(Thumb(1)->IsGridShown()) << "frame 1 was shown without its grid, now with";
    Select(1);
    EXPECT_TRUE(Drawing().IsGridShown());
    Select(0);
    EXPECT_FALSE(Drawing().IsGridShown());
}

// ---- pictures and animations ------------------------------------------------------

TEST_F(ScreenTab, PicturesAreScaledTo160By96OrCopiedUnchanged)
{
    Connect();
    struct SCase {
        const char* name;
        int width, height;
    };
    // 2 x 2 blocks of one colour scale down to exactly that colour.
    auto blocks = [](int x, int y) {
        return SRgb{static_cast<uint8_t>((x / 2) % 256), static_cast<uint8_t>((y / 2) * 2), static_cast<uint8_t>(200)};
    };
    auto exact = [](int x, int y) { return SRgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y * 2), static_cast<uint8_t>(x ^ y)}; };
    ASSERT_TRUE(WriteTestPicture(File("big.png"), 320, 192, blocks));
    ASSERT_TRUE(WriteTestPicture(File("same.bmp"), 160, 96, exact));
    for (const SCase& c : {SCase{"big.png", 320, 192}, SCase{"same.bmp", 160, 96}}) {
        Click(L"clear_frame_btn");
        AnswerDialog(File(c.name));
        Click(L"import_pictrue_btn");
        EXPECT_FALSE(m_lastRequest.save);
        EXPECT_EQ(FilterLabels(m_lastRequest.filter), std::vector<std::wstring>{CResourceManager::Instance().GetText(L"file_filter_pictures") + L" (*.jpg *.bmp *.png)"});
        EXPECT_EQ(m_lastRequest.folder, EFileFolder::Pictures);
        std::vector<SPixel> expected(kPixels);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const SRgb s = c.width == 320 ? blocks(2 * x, 2 * y) : exact(x, y);
                expected[static_cast<size_t>(y * kWidth + x)] = Drawn(s.r, s.g, s.b);
            }
        EXPECT_EQ(Drawing().Pixels(), expected) << c.name;
        EXPECT_EQ(Thumb(0)->Frame().pixels, expected) << c.name;
    }
}

TEST_F(ScreenTab, AFileThatIsNoPictureIsReportedAndChangesNothing)
{
    Connect();
    ASSERT_TRUE(WriteFileAtomic(FromUtf8(File("broken.png")), "not a picture"));
    Stroke({{7, 7}});
    const std::vector<SPixel> before = Drawing().Pixels();
    AnswerDialog(File("broken.png"));
    EXPECT_EQ(ClickExpectingBox(L"import_pictrue_btn"), L"import_erro_text");
    EXPECT_EQ(Drawing().Pixels(), before);
    // An animation that cannot be opened changes nothing, silently.
    AnswerDialog(File("missing.gif"));
    EXPECT_EQ(ClickExpectingBox(L"import_gif_btn"), L"");
    EXPECT_EQ(Editor().FrameCount(), 1);
    EXPECT_EQ(Drawing().Pixels(), before);
}

TEST_F(ScreenTab, WithoutThePictureLibraryTheUserIsToldAndNothingChanges)
{
    Connect();
    ScreenImageIo::SetLibraryPath(FromUtf8(File("no-such-library.so")));
    ASSERT_TRUE(WriteTestPicture(File("p.png"), 160, 96, [](int, int) { return SRgb{1, 2, 3}; }));
    AnswerDialog(File("p.png"));
    EXPECT_EQ(ClickExpectingBox(L"import_pictrue_btn"), L"screen_library_missing_text");
    EXPECT_EQ(Drawing().Pixels()[0].flag, 0);
    AnswerDialog(File("out.avi"));
    EXPECT_EQ(ClickExpectingBox(L"save_gif_btn"), L"screen_library_missing_text");
}

TEST_F(ScreenTab, GifAnimationsFillAtMostEightFramesAndLeaveLaterFramesAlone)
{
    Connect();
    std::vector<SRgb> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back({static_cast<uint8_t>(20 * i), static_cast<uint8_t>(255 - 20 * i), static_cast<uint8_t>(i & 1 ? 255 : 0)});
    ASSERT_TRUE(WriteTestGif(File("twelve.gif"), 40, 24, twelve));
    AnswerDialog(File("twelve.gif"));
    Click(L"import_gif_btn");
    EXPECT_EQ(FilterLabels(m_lastRequest.filter), std::vector<std::wstring>{CResourceManager::Instance().GetText(L"file_filter_animations") + L" (*.gif *.avi)"});
    ASSERT_EQ(Editor().FrameCount(), 8);
    EXPECT_EQ(Find(L"frame_count_label")->GetText(), L"8");
    for (int i = 0; i < 8; ++i) {
        const SRgb c = twelve[static_cast<size_t>(i)];
        EXPECT_EQ(Thumb(i)->Frame().pixels[1234], Drawn(c.r, c.g, c.b)) << "frame " << i;
    }

    // Three frames over five: 0-2 replaced, 3-4 as they were.
    for (int last = 7; last > 4; --last) {
        Select(last);
        Click(L"delete_frame_btn");
    }
    ASSERT_EQ(Editor().FrameCount(), 5);
    const SFrame fourth = Thumb(3)->Frame(), fifth = Thumb(4)->Frame();
    const std::vector<SRgb> three = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ASSERT_TRUE(WriteTestGif(File("three.gif"), 160, 96, three));
    AnswerDialog(File("three.gif"));
    Click(L"import_gif_btn");
    ASSERT_EQ(Editor().FrameCount(), 5);
    for (int i = 0; i < 3; ++i) {
        const SRgb c = three[static_cast<size_t>(i)];
        EXPECT_EQ(Thumb(i)->Frame().pixels[0], Drawn(c.r, c.g, c.b)) << "frame " << i;
        EXPECT_EQ(Thumb(i)->Frame().pixels[kPixels - 1], Drawn(c.r, c.g, c.b)) << "frame " << i;
    }
    EXPECT_EQ(Thumb(3)->Frame(), fourth);
    EXPECT_EQ(Thumb(4)->Frame(), fifth);
    // The last frame imported is the current one, in the window.
    EXPECT_EQ(Editor().CurrentFrame(), 2);
    EXPECT_EQ(Drawing().Pixels()[0], Drawn(0, 0, 255));
}

TEST_F(ScreenTab, PicturesAndXvidAnimationsExportAtTheFrameInterval)
{
    Connect();
    Editor().SetPenColour(0xFF0000);
    Stroke({{0, 0}, {1, 0}});
    AnswerDialog(File("frame.png"));
    Click(L"save_pictrue_btn");
    EXPECT_TRUE(m_lastRequest.save);
    QImage png(QString::fromStdString(File("frame.png")));
    ASSERT_EQ(png.width(), 160);
    ASSERT_EQ(png.height(), 96);
    EXPECT_EQ(png.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(png.pixel(2, 0) & 0xFFFFFF, 0xFFFFFFu);

    // Two frames at 100 ms: ten frames a second.
    Click(L"add_frame_btn");
    Select(1);
    Editor().SetBackgroundColour(0x0000FF);
    Click(L"uploading_option");
    Find(L"frame_interval_time_edit")->SetText(L"100");
    AnswerDialog(File("frames.avi"));
    Click(L"frame_option");
    Click(L"save_gif_btn");
    EXPECT_EQ(FilterLabels(m_lastRequest.filter), std::vector<std::wstring>{CResourceManager::Instance().GetText(L"file_filter_video") + L" (*.avi)"});
    cv::VideoCapture avi(File("frames.avi"), cv::CAP_FFMPEG);
    ASSERT_TRUE(avi.isOpened());
    EXPECT_NEAR(avi.get(cv::CAP_PROP_FPS), 10.0, 0.01);
    EXPECT_EQ(static_cast<int>(avi.get(cv::CAP_PROP_FOURCC)), cv::VideoWriter::fourcc('X', 'V', 'I', 'D'));
    cv::Mat frame;
    int frames = 0;
    while (avi.read(frame)) {
        ASSERT_EQ(frame.cols, 160);
        ASSERT_EQ(frame.rows, 96);
        const cv::Vec3b middle = frame.at<cv::Vec3b>(48, 80);  // blue, green, red
        if (frames == 1)
            EXPECT_GT(middle[0], 200) << "frame 1 has a blue background";
        else
            EXPECT_GT(middle[1], 200) << "frame 0 has a white background";
        ++frames;
    }
    EXPECT_EQ(frames, 2);

    // The animation comes back in through the same button.
    Click(L"clear_all_frame_btn");
    AnswerDialog(File("frames.avi"));
    Click(L"import_gif_btn");
    EXPECT_EQ(Editor().FrameCount(), 2);
    EXPECT_GT(Thumb(1)->Frame().pixels[80 * 48].blue, 200);
    EXPECT_EQ(Thumb(1)->Frame().pixels[80 * 48].flag, 1);
}

// ---- interval and upload ----------------------------------------------------------

TEST_F(ScreenTab, TheFrameIntervalFieldIsStoredInTheProfileAtLeast60)
{
    CPelluxKeyboardDevice& kb = Connect();
    struct SCase {
        const wchar_t* text;
        int stored;
    };
    for (const SCase& c : {SCase{L"20", 60}, SCase{L"", 100}, SCase{L"250", 250}, SCase{L"65535", 65535}}) {
        Find(L"frame_interval_time_edit")->SetText(c.text);
        m_wnd->GetPaintManager()->SendNotify(Find(L"frame_interval_time_edit"), L"killfocus");
        Pump(10);
        EXPECT_EQ(kb.FrameInterval(), c.stored) << ToUtf8(c.text);
        EXPECT_EQ(CJsonFile().ReadJsonValue(kb.GetProfileFileName())["Device"][0]["FrameIntervalTime"].asInt(), c.stored);
        EXPECT_EQ(Find(L"frame_interval_time_edit")->GetText(), std::to_wstring(c.stored));
    }
}

TEST_F(ScreenTab, APictureImportedAndUploadedLandsInTheKeyboardWhileTheWindowShowsProgress)
{
    Connect();
    ASSERT_TRUE(WriteTestPicture(File("p.png"), 320, 192, [](int x, int y) {
        return SRgb{static_cast<uint8_t>(x & ~1), static_cast<uint8_t>(y & ~1), 8};
    }));
    AnswerDialog(File("p.png"));
    Click(L"import_pictrue_btn");
    Click(L"add_frame_btn");
    Click(L"uploading_option");
    EXPECT_EQ(static_cast<CTabLayoutUI*>(Find(L"screen_function_switch")->GetInterface(L"TabLayout"))->GetCurSel(), 1);
    const std::vector<SFrame> frames = Editor().Frames();
    ASSERT_EQ(frames.size(), 2u);

    // While the keyboard prepares its memory (500 ms after the first report)
    // the window keeps answering: a timer runs, the tip and the bar show.
    auto* bar = static_cast<CProgressUI*>(Find(L"uploading_progress")->GetInterface(L"Progress"));
    EXPECT_FALSE(bar->IsVisible()) << "no empty bar before the first upload";
    bool tipShown = false, buttonsOff = false, barShown = false, answered = false;
    int maxProgress = 0, progressSeenWhileRunning = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        answered = true;
        if (Editor().IsUploading()) {
            tipShown = tipShown || Find(L"uploading_tip")->IsVisible();
            barShown = barShown || bar->IsVisible();
            buttonsOff = buttonsOff || !Find(L"uploading_all_frame_btn")->IsEnabled();
            progressSeenWhileRunning = std::max(progressSeenWhileRunning, bar->GetValue());
        }
        maxProgress = std::max(maxProgress, bar->GetValue());
    });
    poll.start(20);
    Click(L"uploading_all_frame_btn");
    EXPECT_TRUE(Editor().IsUploading());
    ASSERT_TRUE(PumpUntil([&] { return !Editor().IsUploading(); }, 30000));
    poll.stop();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(tipShown);
    EXPECT_TRUE(barShown);
    EXPECT_TRUE(buttonsOff);
    EXPECT_GT(progressSeenWhileRunning, 0);
    EXPECT_EQ(bar->GetMaxValue(), static_cast<int>(2 * kFrameBytes));
    EXPECT_EQ(bar->GetValue(), bar->GetMaxValue());
    EXPECT_FALSE(Find(L"uploading_tip")->IsVisible());
    EXPECT_TRUE(Find(L"uploading_all_frame_btn")->IsEnabled());

    const std::vector<uint8_t> screen = m_sim->Firmware().ReadMemory(ESimMemory::Screen, 0, 2 * kFrameBytes);
    EXPECT_TRUE(screen == UploadImage(frames));
    // Pixel (0, 0) of the picture: (0, 0, 8) as RGB 5-6-5, high byte first.
    EXPECT_EQ(screen[0], 0x00);
    EXPECT_EQ(screen[1], 0x01);
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 33, 2), (std::vector<uint8_t>{4, 2}));

    // The current frame alone.
    Click(L"uploading_frame_btn");
    ASSERT_TRUE(PumpUntil([&] { return !Editor().IsUploading(); }, 30000));
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 33, 2), (std::vector<uint8_t>{4, 1}));
}

TEST_F(ScreenTab, ThroughTheReceiverTheUploadIsRefusedAndNothingIsSent)
{
    Connect(true);
    Click(L"uploading_option");
    EXPECT_EQ(ClickExpectingBox(L"uploading_all_frame_btn"), L"upload_erro_text");
    EXPECT_FALSE(Editor().IsUploading());
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x21), 0);
    EXPECT_TRUE(Find(L"uploading_all_frame_btn")->IsEnabled());
}

TEST_F(ScreenTab, ScreenshotsOfTheTabInBothLanguages)
{
    Connect();
    Editor().SetPenColour(0xE8304A);
    Stroke({{10, 10}, {11, 10}, {12, 10}, {13, 11}, {14, 12}});
    Click(L"add_frame_btn");
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    for (int index : {0, 1}) {
        m_wnd->SendMessage(0xC11, static_cast<WPARAM>(index), 0);
        for (int mode : {0, 1}) {
            Click(mode == 0 ? L"frame_option" : L"uploading_option");
            Pump(100);
            const std::string lang = index == 0 ? "cn" : "en";
            const std::string path = folder + "/screen_tab" + std::to_string(mode) + "_" + lang + ".png";
            // The host widget with its child: the drawing window over the tab.
            auto* host = dynamic_cast<CQtWindowHost*>(m_wnd->Host());
            ASSERT_NE(host, nullptr);
            ASSERT_TRUE(host->Widget()->grab().save(QString::fromStdString(path), "PNG"));
            ASSERT_TRUE(CQtPlatform::SaveWindowToPng(&Drawing(), FromUtf8(folder + "/screen_wnd_" + lang + ".png")));
        }
    }
}

}  // namespace
