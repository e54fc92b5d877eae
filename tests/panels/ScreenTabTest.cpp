// The keyboard's screen tab in an offscreen main window with a simulated
// keyboard, driven by control name: the frame list, the drawing window (pen,
// eraser, brush sizes, undo, grid, colours), pictures and GIF animations
// through the host's image readers on a worker, video through the OpenCV
// library beside the program, the upload with its progress, and the frames
// kept across a restart.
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

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

using namespace ScreenFrames;

namespace {

// Flag 1 marks a pixel as drawn; background pixels in these tests carry flag 0.
SPixel Drawn(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 1}; }

std::string ReadBytes(const std::string& path)
{
    // The whole file as bytes; a file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // good() after the write reports whether both the open and the write succeeded.
    return out.good();
}

void Put(std::string& out, uint32_t v, int bytes, bool bigEndian = false)
{
    // Appends the low `bytes` bytes of v, least significant first, or most significant first with
    // bigEndian; Put(out, 0x0102, 2, true) appends 0x01 then 0x02.
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>(v >> (8 * (bigEndian ? bytes - 1 - i : i)));
}

// The exact colours of the picture tests: every pixel its own.
SRgb Exact(int x, int y)
{
    // On the 160 by 96 screen, x stays below 256 and y * 2 below 192, so no two pixels share the
    // first two bytes.
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(y * 2), static_cast<uint8_t>(x ^ y)};
}

// A 32-bit BI_BITFIELDS BMP of 160 x 96, written byte by byte: each pixel
// one little-endian word whose red, green and blue lie where the masks say
// (here red in the low byte, the opposite of the usual order). With a V5
// header the masks sit in the header itself and an alpha mask follows.
std::string BitfieldsBmp(bool v5)
{
    const uint32_t masks[] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    const int header = v5 ? 124 : 40;
    // Pixel data starts after the 14-byte file header and the info header. A 40-byte header needs
    // the three masks after it (14 + 40 + 12 = 66); V5 holds them inside its 124 bytes (14 + 124 =
    // 138).
    const int offset = 14 + header + (v5 ? 0 : 12);
    const int imageBytes = 160 * 96 * 4;
    std::string out = "BM";
    Put(out, static_cast<uint32_t>(offset + imageBytes), 4);
    Put(out, 0, 4);
    Put(out, static_cast<uint32_t>(offset), 4);
    // The header size is what tells a reader which header layout follows.
    Put(out, static_cast<uint32_t>(header), 4);
    Put(out, 160, 4);
    Put(out, 96, 4);  // bottom-up rows
    Put(out, 1, 2);
    Put(out, 32, 2);
    Put(out, 3, 4);  // BI_BITFIELDS
    Put(out, static_cast<uint32_t>(imageBytes), 4);
    Put(out, 2835, 4);
    Put(out, 2835, 4);
    Put(out, 0, 4);
    Put(out, 0, 4);
    // Three masks follow a 40-byte header; V5 takes all four, alpha included.
    for (int i = 0; i < (v5 ? 4 : 3); ++i)
        Put(out, masks[i], 4);
    if (v5) {
        Put(out, 0x73524742, 4);  // sRGB
        out.append(36 + 12, '\0');  // end points, gamma
        Put(out, 4, 4);  // intent
        out.append(12, '\0');  // profile, reserved
    }
    // Rows are written from the bottom up, as the positive height requires; each word puts red in
    // its low byte, matching the first mask.
    for (int y = 95; y >= 0; --y)
        for (int x = 0; x < 160; ++x) {
            const SRgb c = Exact(x, y);
            Put(out, c.r | uint32_t(c.g) << 8 | uint32_t(c.b) << 16 | 0xFF000000u, 4);
        }
    return out;
}

uint32_t Crc32(const std::string& bytes)
{
    // Bitwise CRC-32 in the reflected form PNG chunks carry: start at all ones, shift right once
    // per bit, xor in the polynomial when the low bit was set, and invert at the end.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void PngChunk(std::string& out, const char* type, const std::string& data)
{
    // Chunk layout: the big-endian length of the data, then type and data, then the CRC taken over
    // type and data only.
    Put(out, static_cast<uint32_t>(data.size()), 4, true);
    const std::string body = std::string(type, 4) + data;
    out += body;
    Put(out, Crc32(body), 4, true);
}

// A PNG whose header says width x height, with rows of a few bytes after it:
// a few hundred bytes on disk, gigabytes once decoded.
std::string HugePng(int width, int height)
{
    std::string out = "\x89PNG\r\n\x1a\n";
    std::string ihdr;
    Put(ihdr, static_cast<uint32_t>(width), 4, true);
    Put(ihdr, static_cast<uint32_t>(height), 4, true);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    PngChunk(out, "IHDR", ihdr);
    PngChunk(out, "IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9));
    PngChunk(out, "IEND", "");
    return out;
}

// A JPEG written by Qt whose frame header then claims width x height.
std::string JpegClaiming(const std::string& path, int width, int height)
{
    std::string bytes = ReadBytes(path);
    // Finds the first frame marker: 0xFF followed by a byte whose top six bits equal 0xC0, that is
    // 0xC0 to 0xC3. i + 9 < size ensures that the four bytes replaced at i + 5 exist.
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (static_cast<uint8_t>(bytes[i]) == 0xFF && (static_cast<uint8_t>(bytes[i + 1]) & 0xFC) == 0xC0) {
            std::string size;
            Put(size, static_cast<uint32_t>(height), 2, true);
            Put(size, static_cast<uint32_t>(width), 2, true);
            // Height and width sit 5 bytes after the marker, past the marker, the segment length
            // and the sample precision, each big-endian in 2 bytes.
            bytes.replace(i + 5, 4, size);
            return bytes;
        }
    // No marker found gives an empty string, which the test's non-empty check catches.
    return {};
}


class ScreenTab : public CDemoWindowTest<CMainWnd> {
protected:
    void TearDown() override
    {
        // Undoes the process-wide settings tests change, the file dialog and the library path,
        // before the base class closes the window.
        SetFileDialogFunction(m_previousDialog);
        ScreenImageIo::SetLibraryPath(L"");
        CDemoWindowTest<CMainWnd>::TearDown();
    }

    // A keyboard on its cable (or behind its receiver), connected and shown,
    // with its screen tab selected.
    CPelluxKeyboardDevice& Connect(bool receiver = false)
    {
        // The simulated keyboard is kept in m_sim, so Restart can reuse it while it stays plugged
        // in.
        Open();
        m_sim = &Add(ESimKind::Keyboard);
        EXPECT_TRUE(receiver ? m_sim->PlugReceiver() : m_sim->PlugCable());
        return ShowScreenTab();
    }
    // The program ends (its main window closes) and starts again with the
    // keyboard still plugged in; the screen tab shows.
    CPelluxKeyboardDevice& Restart()
    {
        // m_kb came from the window about to be destroyed, so it is cleared first; Find looks up
        // without a device until ShowScreenTab sets it again.
        m_kb = nullptr;
        m_wnd->Close(0);
        EXPECT_TRUE(PumpUntil([&] { return !m_wnd->IsWindow(); }, 5000));
        m_wnd.reset();
        Open();
        return ShowScreenTab();
    }
    // Waits for the device to be shown, for its profile name and for the firmware to count the
    // command the test checks for. It then selects the screen tab and lays it out so the drawing
    // window takes its place, and returns the device the editor belongs to.
    CPelluxKeyboardDevice& ShowScreenTab()
    {
        CMainWnd& wnd = *m_wnd;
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
    // Searches under this keyboard's controls, so names that repeat for each device resolve to
    // this one.
    CControlUI* Find(const wchar_t* name) { return m_wnd->GetPaintManager()->FindSubControlByName(m_kb ? m_kb : nullptr, name); }
    bool Click(const wchar_t* name) { return ClickControl(*m_wnd->GetPaintManager(), name); }
    CScreenEditor& Editor() { return *m_wnd->ScreenRoutes().EditorOf(m_kb); }
    CScreenWnd& Drawing() { return *Editor().Window(); }
    CScreenViewControlUI* Thumb(int i) { return Editor().Thumbnail(i); }
    // Selects a thumbnail as a click does (the list may have scrolled it out of view).
    void Select(int i)
    {
        // Thumbnails are named frame_option_ followed by their index.
        CControlUI* thumb = Find((L"frame_option_" + std::to_wstring(i)).c_str());
        ASSERT_NE(thumb, nullptr) << "no frame " << i;
        static_cast<COptionUI*>(thumb->GetInterface(L"Option"))->Selected(true);
        Pump(10);
    }
    void Pick(const wchar_t* combo, int item)
    {
        // Pumps after selecting, so the change reaches the panel before the test goes on.
        static_cast<CComboUI*>(Find(combo)->GetInterface(L"Combo"))->SelectItem(item, true);
        Pump(10);
    }
    // The window point of a cell's middle.
    UiPoint At(int column, int row)
    {
        // Example: with a cell of 2, cell (5, 5) is the window point (11, 11).
        const int cell = Drawing().CellSize();
        return {column * cell + cell / 2, row * cell + cell / 2};
    }
    // One stroke of the left button through the cells.
    void Stroke(std::initializer_list<UiPoint> cells)
    {
        // Lays out first, so the drawing window's geometry is current. A one-cell list gives a
        // press and release in place; longer lists move with the left button held and release at
        // the last cell.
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
        // The request is recorded, so tests can check the save flag, filter and folder the panel
        // asked for.
        m_previousDialog = SetFileDialogFunction([this, path](const TFileDialogRequest& r, std::wstring& out) {
            m_lastRequest = r;
            out = FromUtf8(path);
            return true;
        });
    }
    // Clicks a control that may open a message box, at once or when an
    // import it started ends; the key the box showed ("" when none).
    std::wstring ClickExpectingBox(const wchar_t* name)
    {
        // The poll runs on the UI thread while pumping; it records the first box's message key and
        // confirms the box. Waiting until no import is running covers boxes that come only when
        // the worker's result arrives.
        std::wstring shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&shown] {
            if (CMsgWnd* box = CMsgWnd::Current(); box && shown.empty()) {
                shown = box->FindControl(L"MessageText")->GetRawText();
                ClickControl(*box->GetPaintManager(), L"confirm_btn");
            }
        });
        poll.start(20);
        Click(name);
        EXPECT_TRUE(PumpUntil([&] { return !Editor().IsImporting(); }, 10000));
        Pump(100);
        return shown;
    }
    // Imports the file through a button as the user does, and waits for the
    // worker's result to be put in.
    void Import(const wchar_t* button, const std::string& path)
    {
        // Waits for the import to end, with the file path in the failure message.
        AnswerDialog(path);
        Click(button);
        EXPECT_TRUE(PumpUntil([&] { return !Editor().IsImporting(); }, 10000)) << path;
        Pump(10);
    }
    void SaveTab(const std::string& name)
    {
        // Screenshots are taken only when the environment names a folder; otherwise the call does
        // nothing.
        const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
        if (!dir || !*dir)
            return;
        auto* host = dynamic_cast<CQtWindowHost*>(m_wnd->Host());
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(host->Widget()->grab().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"), "PNG"));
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
    // Each stored frame differs from the default in one field: a drawn pixel, the pen colour or
    // the background. A frame swapped or lost therefore shows up.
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
    // Each screen pixel is 2 by 2 window pixels.
    EXPECT_EQ(Drawing().CellSize(), 2);
    // Selecting a thumbnail shows its frame and its colours on the swatches.
    Click(L"frame_option_1");
    EXPECT_EQ(Editor().CurrentFrame(), 1);
    EXPECT_EQ(Drawing().Frame(), stored[1]);
    // Select goes through the option itself, the same as a click on the thumbnail.
    Select(2);
    EXPECT_EQ(Editor().CurrentFrame(), 2);
    EXPECT_EQ(Drawing().Frame(), stored[2]);
    // The background {0, 0, 0xFF} shown on the swatch with full alpha.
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
    // The default frame is SFrame{}: white pixels with flag 0.
    EXPECT_EQ(Thumb(0)->Frame(), SFrame{});
    EXPECT_EQ(Thumb(0)->Frame().pixels[100], (SPixel{0xFF, 0xFF, 0xFF, 0}));
    std::string text;
    // The default is written to the user file when the tab opens.
    EXPECT_TRUE(ReadWholeFile(UserFilePath(), text));
    EXPECT_NE(text.find("\"Frame\""), std::string::npos);
}

TEST_F(ScreenTab, FramesAreAddedUpToEightAndTheOnlyFrameIsNeverDeleted)
{
    Connect();
    // The only frame cannot be deleted, neither by the call nor by the button.
    EXPECT_FALSE(Editor().DeleteScreenFrame());
    Click(L"delete_frame_btn");
    EXPECT_EQ(Editor().FrameCount(), 1);
    // Nine adds stop at eight frames; the added frames are default frames, named by their index.
    for (int i = 0; i < 9; ++i)
        Click(L"add_frame_btn");
    EXPECT_EQ(Editor().FrameCount(), 8);
    EXPECT_EQ(Find(L"frame_count_label")->GetText(), L"8");
    EXPECT_EQ(Thumb(7)->Frame(), SFrame{});
    EXPECT_EQ(Thumb(7)->GetName(), L"frame_option_7");
}

TEST_F(ScreenTab, DeletingTheCurrentFrameTakesItOutOfTheListAndTheFile)
{
    // Frame i has red i + 1 in pixel 0, so reds 1, 2 and 3 show where each frame went.
    std::vector<SFrame> stored(3);
    for (int i = 0; i < 3; ++i)
        stored[static_cast<size_t>(i)].pixels[0] = Drawn(static_cast<uint8_t>(i + 1), 0, 0);
    ASSERT_TRUE(WriteFileAtomic(UserFilePath(), Format(stored)));
    Connect();
    Select(1);
    // Deleting frame 1 moves the frame with red 3 to index 1, where it takes the name
    // frame_option_1 and stays current; the file loses the same frame.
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
    // Saves only the current frame, 1; the stroke on frame 0 reaches the file only with save all.
    // kWidth + 1 is cell (1, 1).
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
    // Each size N paints an N by N block whose top left is at the pointer, clipped at the screen's
    // edges. At (159, 20) with size 3 only column 159 exists, so rows 20 to 22 are painted. At
    // (159, 95) with size 2 a single cell is left.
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
        // The combo lists sizes from 1, so item size - 1 picks size N.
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
    // Red pen on green background, so erased pixels are easy to tell apart.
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
    // Erasing writes the background colour with flag 0, not a drawn green pixel.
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
    // The snapshot is taken after the first stroke: undo goes back only to the state before the
    // last stroke.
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
    // Moving to another frame drops the undo snapshot.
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
    // Changing the background repaints only pixels with flag 0; the drawn pixel 0 keeps the pen
    // colour.
    EXPECT_EQ(Drawing().Pixels()[0], Drawn(0x11, 0x22, 0x33));
    EXPECT_EQ(Drawing().Pixels()[1], (SPixel{0x44, 0x55, 0x66, 0}));
    EXPECT_EQ(Thumb(0)->Frame().background, (SColour{0x44, 0x55, 0x66}));
    EXPECT_EQ(Thumb(0)->Frame().pixels[1], (SPixel{0x44, 0x55, 0x66, 0}));
    EXPECT_EQ(Find(L"Bkground_Color_Opation")->GetBkColor(), 0xFF445566u);
    Click(L"add_frame_btn");
    Select(1);
    Stroke({{0, 0}});
    // Clear all resets every frame's pixels to that frame's own background with flag 0, including
    // the drawn pixel 0 of frame 0.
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
    // Schedules, 80 ms ahead on the UI thread, a search of the top-level windows for an open
    // picker; it sets the colour and then presses OK or closes the picker. It is set before the
    // click, because the checks right after the click expect the picker to be closed by the time
    // the click returns.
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
    // Pixel 5 was never drawn, so it takes the new background colour.
    EXPECT_EQ(Drawing().Pixels()[5], (SPixel{0, 0, 0x10, 0}));
    // Closing the picker without OK leaves the pen colour as it was.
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
    // Renders the drawing window to a PNG and reads one pixel back without alpha.
    auto pixel = [&](int x, int y) {
        EXPECT_TRUE(CQtPlatform::SaveWindowToPng(&Drawing(), FromUtf8(path)));
        return QImage(QString::fromStdString(path)).pixel(x, y) & 0xFFFFFF;
    };
    const int cell = Drawing().CellSize();
    // Cells of 2 pixels start without the grid: cell (1, 1) is red throughout.
    ASSERT_EQ(cell, 2);
    EXPECT_FALSE(Drawing().IsGridShown());
    // Without the grid, cell (1, 1) covers window pixels 2 and 3 in both directions, all red, and
    // (0, 0) is the white background.
    EXPECT_EQ(pixel(cell, cell), 0xFF0000u);
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
    // With the grid, its first row and column are the grid line.
    Click(L"reversal_frame_btn");
    EXPECT_TRUE(Drawing().IsGridShown());
    // With the grid, the cell's first row and column are taken by the grid line, so (2, 2) is line
    // colour and (3, 3) still red.
    EXPECT_EQ(pixel(cell, cell), 0x323232u);
    EXPECT_EQ(pixel(cell + 1, cell + 1), 0xFF0000u);
    EXPECT_EQ(pixel(0, 0), 0x323232u);
    // The frame keeps its choice; "all" turns every frame's.
    Click(L"add_frame_btn");
    // All toggles every frame's own setting: frame 0, on, goes off, and frame 1, off, comes on.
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
    // Same-sized pictures are copied unchanged; larger ones are scaled down to fit the screen.
    Connect();
    struct SCase {
        const char* name;
        int width, height;
    };
    // 2 x 2 blocks of one colour scale down to exactly that colour.
    auto blocks = [](int x, int y) {
        // Each 2 by 2 block has one colour, so halving 320 by 192 gives exactly one block per
        // screen pixel.
        return SRgb{static_cast<uint8_t>((x / 2) % 256), static_cast<uint8_t>((y / 2) * 2), static_cast<uint8_t>(200)};
    };
    auto exact = [](int x, int y) { return SRgb{static_cast<uint8_t>(x), static_cast<uint8_t>(y * 2), static_cast<uint8_t>(x ^ y)}; };
    ASSERT_TRUE(WriteTestPicture(File("big.png"), 320, 192, blocks));
    ASSERT_TRUE(WriteTestPicture(File("same.bmp"), 160, 96, exact));
    for (const SCase& c : {SCase{"big.png", 320, 192}, SCase{"same.bmp", 160, 96}}) {
        Click(L"clear_frame_btn");
        Import(L"import_pictrue_btn", File(c.name));
        // The import asks an open dialog, not a save one, with the pictures filter and folder.
        EXPECT_FALSE(m_lastRequest.save);
        EXPECT_EQ(FilterLabels(m_lastRequest.filter), std::vector<std::wstring>{CResourceManager::Instance().GetText(L"file_filter_pictures") + L" (*.jpg *.bmp *.png)"});
        EXPECT_EQ(m_lastRequest.folder, EFileFolder::Pictures);
        std::vector<SPixel> expected(kPixels);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // For the large picture, screen pixel (x, y) takes the block at source (2x, 2y).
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
    // A file that is not a picture gives the import error key and leaves the pixels as they were.
    EXPECT_EQ(ClickExpectingBox(L"import_pictrue_btn"), L"import_erro_text");
    EXPECT_EQ(Drawing().Pixels(), before);
    // An animation that cannot be opened changes nothing; the user is told.
    AnswerDialog(File("missing.gif"));
    EXPECT_EQ(ClickExpectingBox(L"import_gif_btn"), L"import_anim_erro_text");
    // A missing animation file also leaves the frame count at 1.
    EXPECT_EQ(Editor().FrameCount(), 1);
    EXPECT_EQ(Drawing().Pixels(), before);
}

TEST_F(ScreenTab, WithoutThePictureLibraryVideoIsRefusedWithAWordWhilePicturesStillImport)
{
    Connect();
    // A library path that does not exist.
    ScreenImageIo::SetLibraryPath(FromUtf8(File("no-such-library.so")));
    ASSERT_TRUE(WriteTestPicture(File("p.png"), 160, 96, [](int, int) { return SRgb{1, 2, 3}; }));
    // Pictures and GIF animations are the host's; only video needs the library.
    AnswerDialog(File("p.png"));
    // An empty key means no box was shown.
    EXPECT_EQ(ClickExpectingBox(L"import_pictrue_btn"), L"");
    EXPECT_EQ(Drawing().Pixels()[0], Drawn(1, 2, 3));
    ASSERT_TRUE(WriteTestGif(File("one.gif"), 16, 16, {{9, 8, 7}}));
    AnswerDialog(File("one.gif"));
    EXPECT_EQ(ClickExpectingBox(L"import_gif_btn"), L"");
    EXPECT_EQ(Drawing().Pixels()[0], Drawn(9, 8, 7));
    ASSERT_TRUE(WriteFileAtomic(FromUtf8(File("clip.avi")), std::string("RIFF\0\0\0\0AVI LIST", 16)));
    AnswerDialog(File("clip.avi"));
    // Only video needs the library, so the AVI import and the AVI save are both refused with the
    // library message, and the drawing keeps the GIF's colour.
    EXPECT_EQ(ClickExpectingBox(L"import_gif_btn"), L"screen_library_missing_text");
    EXPECT_EQ(Drawing().Pixels()[0], Drawn(9, 8, 7));
    AnswerDialog(File("out.avi"));
    EXPECT_EQ(ClickExpectingBox(L"save_gif_btn"), L"screen_library_missing_text");
}

TEST_F(ScreenTab, GifAnimationsFillAtMostEightFramesAndLeaveLaterFramesAlone)
{
    Connect();
    std::vector<SRgb> twelve;
    // Twelve distinct colours, so each frame shows which source frame it came from.
    for (int i = 0; i < 12; ++i)
        twelve.push_back({static_cast<uint8_t>(20 * i), static_cast<uint8_t>(255 - 20 * i), static_cast<uint8_t>(i & 1 ? 255 : 0)});
    ASSERT_TRUE(WriteTestGif(File("twelve.gif"), 40, 24, twelve));
    Import(L"import_gif_btn", File("twelve.gif"));
    EXPECT_EQ(FilterLabels(m_lastRequest.filter), std::vector<std::wstring>{CResourceManager::Instance().GetText(L"file_filter_animations") + L" (*.gif *.avi)"});
    // Only the first eight of the twelve frames come in.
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
    Import(L"import_gif_btn", File("three.gif"));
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
    // The stroke covered pixels 0 and 1; pixel 2 is the white background.
    EXPECT_EQ(png.pixel(2, 0) & 0xFFFFFF, 0xFFFFFFu);

    // Two frames at 100 ms: ten frames a second.
    Click(L"add_frame_btn");
    Select(1);
    Editor().SetBackgroundColour(0x0000FF);
    Click(L"uploading_option");
    Find(L"frame_interval_time_edit")->SetText(L"100");
    AnswerDialog(File("frames.avi"));
    // Selects the frame page option before the save is clicked.
    Click(L"frame_option");
    Click(L"save_gif_btn");
    EXPECT_EQ(FilterLabels(m_lastRequest.filter), std::vector<std::wstring>{CResourceManager::Instance().GetText(L"file_filter_video") + L" (*.avi)"});
    cv::VideoCapture avi(File("frames.avi"), cv::CAP_FFMPEG);
    ASSERT_TRUE(avi.isOpened());
    // An interval of 100 ms gives 10 frames a second, and the codec is XVID.
    EXPECT_NEAR(avi.get(cv::CAP_PROP_FPS), 10.0, 0.01);
    EXPECT_EQ(static_cast<int>(avi.get(cv::CAP_PROP_FOURCC)), cv::VideoWriter::fourcc('X', 'V', 'I', 'D'));
    cv::Mat frame;
    int frames = 0;
    while (avi.read(frame)) {
        ASSERT_EQ(frame.cols, 160);
        ASSERT_EQ(frame.rows, 96);
        // OpenCV gives channels as blue, green, red, so [0] is blue and [1] green; white has green
        // above 200.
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
    Import(L"import_gif_btn", File("frames.avi"));
    EXPECT_EQ(Editor().FrameCount(), 2);
    EXPECT_GT(Thumb(1)->Frame().pixels[80 * 48].blue, 200);
    // Every pixel of frame 1 is its blue background, and imported pixels come in as drawn, with
    // flag 1.
    EXPECT_EQ(Thumb(1)->Frame().pixels[80 * 48].flag, 1);
}

// ---- interval and upload ----------------------------------------------------------

TEST_F(ScreenTab, TheFrameIntervalFieldIsStoredInTheProfileAtLeast60)
{
    // Values below 60 are raised to 60, and an empty field gives 100. The value is kept on the
    // device, written to the profile and shown back in the field.
    CPelluxKeyboardDevice& kb = Connect();
    struct SCase {
        const wchar_t* text;
        int stored;
    };
    for (const SCase& c : {SCase{L"20", 60}, SCase{L"", 100}, SCase{L"250", 250}, SCase{L"65535", 65535}}) {
        Find(L"frame_interval_time_edit")->SetText(c.text);
        // The killfocus notification is what makes the panel take the field's value.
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
        // Colours fall on even coordinates, so the 2 by 1 halving keeps them exact.
        return SRgb{static_cast<uint8_t>(x & ~1), static_cast<uint8_t>(y & ~1), 8};
    }));
    Import(L"import_pictrue_btn", File("p.png"));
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
    // The poll runs on the UI thread while the upload is pumped, recording what the window showed;
    // answered proves the loop kept running.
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
    // The bar counts bytes: two frames' worth.
    EXPECT_EQ(bar->GetMaxValue(), static_cast<int>(2 * kFrameBytes));
    EXPECT_EQ(bar->GetValue(), bar->GetMaxValue());
    // The tip stays, now saying the keyboard has the frames.
    EXPECT_TRUE(Find(L"uploading_tip")->IsVisible());
    EXPECT_EQ(Find(L"uploading_tip")->GetRawText(), L"kb_screen_upload_done");
    EXPECT_TRUE(Find(L"uploading_all_frame_btn")->IsEnabled());

    const std::vector<uint8_t> screen = m_sim->Firmware().ReadMemory(ESimMemory::Screen, 0, 2 * kFrameBytes);
    EXPECT_TRUE(screen == UploadImage(frames));
    // Pixel (0, 0) of the picture: (0, 0, 8) as RGB 5-6-5, high byte first.
    EXPECT_EQ(screen[0], 0x00);
    EXPECT_EQ(screen[1], 0x01);
    // The second byte follows the number of frames sent: 2 here, and 1 when the current frame is
    // sent alone.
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
    // Through the receiver the upload is refused with a box, and the upload command count stays at
    // 0.
    EXPECT_EQ(ClickExpectingBox(L"uploading_all_frame_btn"), L"upload_erro_text");
    EXPECT_FALSE(Editor().IsUploading());
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x21), 0);
    EXPECT_TRUE(Find(L"uploading_all_frame_btn")->IsEnabled());
}

// ---- picture files as users have them --------------------------------------------

TEST_F(ScreenTab, BmpChannelMasksGiveTheColoursTheyDeclare)
{
    // Both the 40-byte and the V5 layout must give the colours Exact declares.
    Connect();
    std::vector<SPixel> expected(kPixels);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const SRgb c = Exact(x, y);
            expected[static_cast<size_t>(y * kWidth + x)] = Drawn(c.r, c.g, c.b);
        }
    for (bool v5 : {false, true}) {
        Click(L"clear_frame_btn");
        const std::string path = File(v5 ? "masks_v5.bmp" : "masks.bmp");
        ASSERT_TRUE(WriteBytes(path, BitfieldsBmp(v5)));
        AnswerDialog(path);
        EXPECT_EQ(ClickExpectingBox(L"import_pictrue_btn"), L"") << path;
        EXPECT_EQ(Drawing().Pixels(), expected) << path;
    }
}

TEST_F(ScreenTab, PicturesOfMorePixelsThanTheLimitAreRefusedFromTheirHeader)
{
    Connect();
    Stroke({{7, 7}});
    const std::vector<SPixel> before = Drawing().Pixels();
    ASSERT_TRUE(WriteTestPicture(File("small.jpg"), 64, 48, Exact));
    struct SCase {
        const char* name;
        std::string bytes;
    };
    // Files under 10000 bytes whose headers claim 900, 65 and 72 million pixels; each is refused
    // with the too-large key before the drawing changes.
    const SCase cases[] = {
        {"huge.png", HugePng(30000, 30000)},
        {"wide.png", HugePng(65000, 1000)},
        {"huge.jpg", JpegClaiming(File("small.jpg"), 9000, 8000)},
    };
    for (const SCase& c : cases) {
        ASSERT_FALSE(c.bytes.empty());
        ASSERT_LT(c.bytes.size(), 10000u) << "small on disk";
        ASSERT_TRUE(WriteBytes(File(c.name), c.bytes));
        AnswerDialog(File(c.name));
        EXPECT_EQ(ClickExpectingBox(L"import_pictrue_btn"), L"import_too_large_text") << c.name;
        EXPECT_EQ(Drawing().Pixels(), before) << c.name;
    }
    // A large picture under the limit still comes in, scaled down.
    ASSERT_TRUE(WriteTestPicture(File("large.jpg"), 4000, 2400, [](int, int) { return SRgb{0, 0, 255}; }));
    AnswerDialog(File("large.jpg"));
    EXPECT_EQ(ClickExpectingBox(L"import_pictrue_btn"), L"");
    EXPECT_GT(Drawing().Pixels()[kPixels / 2].blue, 240);
    EXPECT_LT(Drawing().Pixels()[kPixels / 2].red, 16);
}

TEST_F(ScreenTab, AFileCutShortIsReportedAndChangesNothing)
{
    Connect();
    Stroke({{7, 7}});
    const std::vector<SPixel> before = Drawing().Pixels();
    auto noise = [](int x, int y) { return SRgb{static_cast<uint8_t>(x * 37 + y * 11), static_cast<uint8_t>(x * y), static_cast<uint8_t>(x ^ (y * 5))}; };
    for (const char* name : {"cut.jpg", "cut.png", "cut.bmp"}) {
        ASSERT_TRUE(WriteTestPicture(File(name), 320, 192, noise));
        const std::string whole = ReadBytes(File(name));
        // Keeps the first two thirds of each file, so the data ends early.
        ASSERT_TRUE(WriteBytes(File(name), whole.substr(0, whole.size() * 2 / 3)));
        AnswerDialog(File(name));
        EXPECT_EQ(ClickExpectingBox(L"import_pictrue_btn"), L"import_truncated_text") << name;
        EXPECT_EQ(Drawing().Pixels(), before) << name;
    }
}

TEST_F(ScreenTab, AnAnimationCutShortKeepsItsWholeFramesAndSaysSo)
{
    Connect();
    const std::vector<SRgb> colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    ASSERT_TRUE(WriteTestGif(File("three.gif"), 40, 24, colours));
    const std::string whole = ReadBytes(File("three.gif"));
    // A header and a palette of 256 colours, then three frames of equal size.
    const size_t frameBytes = (whole.size() - 13 - 768 - 1) / 3;

    // Cut inside the second frame: the first one comes in.
    ASSERT_TRUE(WriteBytes(File("cut.gif"), whole.substr(0, 13 + 768 + frameBytes + frameBytes / 2)));
    AnswerDialog(File("cut.gif"));
    EXPECT_EQ(ClickExpectingBox(L"import_gif_btn"), L"import_part_text");
    ASSERT_EQ(Editor().FrameCount(), 1);
    EXPECT_EQ(Thumb(0)->Frame().pixels[500], Drawn(255, 0, 0));

    // Cut inside the palette: no frame at all.
    Click(L"clear_all_frame_btn");
    // 100 bytes end inside the palette, so no frame comes in and the cleared frame keeps flag 0.
    ASSERT_TRUE(WriteBytes(File("head.gif"), whole.substr(0, 100)));
    AnswerDialog(File("head.gif"));
    EXPECT_EQ(ClickExpectingBox(L"import_gif_btn"), L"import_truncated_text");
    EXPECT_EQ(Editor().FrameCount(), 1);
    EXPECT_EQ(Thumb(0)->Frame().pixels[500].flag, 0);

    // The whole file: three frames, no word.
    AnswerDialog(File("three.gif"));
    EXPECT_EQ(ClickExpectingBox(L"import_gif_btn"), L"");
    ASSERT_EQ(Editor().FrameCount(), 3);
    EXPECT_EQ(Thumb(2)->Frame().pixels[500], Drawn(0, 0, 255));
}

// ---- frames kept without asking ---------------------------------------------------

TEST_F(ScreenTab, FastStrokesAreJoinedAsLinesBetweenThePointerPositions)
{
    Connect();
    struct SCase {
        UiPoint from, to;
    };
    // The ends of each case are taken in both directions, and some are steep, shallow or level.
    for (const SCase& c : {SCase{{0, 0}, {20, 5}}, SCase{{30, 40}, {33, 90}}, SCase{{159, 95}, {100, 60}}, SCase{{5, 50}, {60, 50}}}) {
        Click(L"clear_frame_btn");
        Stroke({c.from, c.to});
        const int dx = c.to.x - c.from.x, dy = c.to.y - c.from.y;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        std::set<int> painted;
        for (int i = 0; i < kPixels; ++i)
            if (Drawing().Pixels()[static_cast<size_t>(i)].flag == 1)
                painted.insert(i);
        // One cell per step along the longer axis, each within half a cell of the line.
        EXPECT_EQ(static_cast<int>(painted.size()), steps + 1) << c.to.x << "," << c.to.y;
        for (int i = 0; i <= steps; ++i) {
            const double t = static_cast<double>(i) / steps;
            const double x = c.from.x + t * dx, y = c.from.y + t * dy;
            bool near = false;
            for (int p : painted)
                near = near || (std::abs(p % kWidth - x) <= 0.5 && std::abs(p / kWidth - y) <= 0.5);
            EXPECT_TRUE(near) << "no painted cell near " << x << "," << y;
        }
        EXPECT_EQ(Thumb(0)->Frame().pixels, Drawing().Pixels());
    }
}

TEST_F(ScreenTab, AnUploadKeepsTheFramesSaysItIsDoneAndTheyComeBackAfterARestart)
{
    Connect();
    Editor().SetPenColour(0x00FF00);
    Stroke({{3, 3}, {40, 20}});
    Click(L"add_frame_btn");
    Select(1);
    Stroke({{100, 50}});
    const std::vector<SFrame> drawn = Editor().Frames();
    Click(L"uploading_option");
    Click(L"uploading_all_frame_btn");
    ASSERT_TRUE(PumpUntil([&] { return !Editor().IsUploading(); }, 30000));
    EXPECT_TRUE(Find(L"uploading_tip")->IsVisible());
    EXPECT_EQ(Find(L"uploading_tip")->GetRawText(), L"kb_screen_upload_done");
    // An upload writes the frames to the user file without asking, so they come back after the
    // restart.
    EXPECT_EQ(Load(), drawn) << "the frames the keyboard holds are in the file, unasked";
    SaveTab("screen_uploaded");

    Restart();
    ASSERT_EQ(Editor().FrameCount(), 2);
    EXPECT_EQ(Editor().Frames(), drawn);
    EXPECT_EQ(Drawing().Pixels(), drawn[0].pixels);
    // The next upload says "uploading" again while it runs.
    Click(L"uploading_option");
    Click(L"uploading_frame_btn");
    // After the restart the tip shows the uploading text again while an upload runs.
    EXPECT_EQ(Find(L"uploading_tip")->GetRawText(), L"kb_screen_uploading");
    ASSERT_TRUE(PumpUntil([&] { return !Editor().IsUploading(); }, 30000));
}

TEST_F(ScreenTab, LeavingTheTabAndEndingTheProgramKeepTheFrames)
{
    Connect();
    Stroke({{10, 10}, {12, 10}});
    // Leaving the tab is enough to store the frames.
    static_cast<COptionUI*>(Find(L"system_Op_tab")->GetInterface(L"Option"))->Selected(true);
    Pump(20);
    std::vector<SFrame> stored = Load();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].pixels[10 * kWidth + 11].flag, 1) << "kept on leaving the tab";

    static_cast<COptionUI*>(Find(L"screen_Op_tab")->GetInterface(L"Option"))->Selected(true);
    Pump(20);
    Click(L"add_frame_btn");
    Select(1);
    Stroke({{50, 60}});
    // The stroke on frame 1 is never saved explicitly; it is kept when the program ends.
    Restart();
    ASSERT_EQ(Editor().FrameCount(), 2) << "kept when the program ended";
    EXPECT_EQ(Thumb(0)->Frame().pixels[10 * kWidth + 11].flag, 1);
    EXPECT_EQ(Thumb(1)->Frame().pixels[60 * kWidth + 50].flag, 1);
}

TEST_F(ScreenTab, ScreenshotsOfTheTabInBothLanguages)
{
    Connect();
    Editor().SetPenColour(0xE8304A);
    Stroke({{10, 10}, {11, 10}, {12, 10}, {13, 11}, {14, 12}});
    Click(L"add_frame_btn");
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    // Falls back to the temporary home, so the test always runs.
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    for (int index : {0, 1}) {
        // Index 0 and 1 give the cn and en screenshot names.
        m_wnd->SendMessage(0xC11, static_cast<WPARAM>(index), 0);
        for (int mode : {0, 1}) {
            // Mode 0 shows the frame page and mode 1 the upload page.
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
        // The upload's last word and the page an import shows while it reads.
        const std::string lang = index == 0 ? "cn" : "en";
        auto* host = dynamic_cast<CQtWindowHost*>(m_wnd->Host());
        // The tip is set by hand, so the done text can be captured without running an upload.
        Find(L"uploading_tip")->SetText(L"kb_screen_upload_done");
        Find(L"uploading_tip")->SetVisible(true);
        Pump(50);
        ASSERT_TRUE(host->Widget()->grab().save(QString::fromStdString(folder + "/screen_tab_uploaded_" + lang + ".png"), "PNG"));
        auto* tab = static_cast<CTabLayoutUI*>(Find(L"screen_function_switch")->GetInterface(L"TabLayout"));
        tab->SelectItem(CScreenEditor::kImportPage);
        static_cast<CProgressUI*>(Find(L"import_progress")->GetInterface(L"Progress"))->SetValue(400);
        Pump(50);
        ASSERT_TRUE(host->Widget()->grab().save(QString::fromStdString(folder + "/screen_tab_import_" + lang + ".png"), "PNG"));
        tab->SelectItem(0);
    }
}

}  // namespace
