// What the feature panels are written against, shown on the Qt host
// (offscreen): a disabled group, an owned modal window, named styles for rows
// built in code, a long Chinese name typed through the input method, window
// messages, cursors, the canvas, and the combo's own drop-down looks.
#include "TestSupport.h"
#include "UiTestWindow.h"

#include "platform/StringConv.h"
#include "ui/Canvas.h"
#include "ui/Combo.h"
#include "ui/Edit.h"
#include "ui/List.h"
#include "ui/ListContainerElement.h"
#include "ui/Label.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"
#include "ui/qt/QtRenderContext.h"
#include "ui/qt/QtWindowHost.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Fixture for every test here: Reset runs both before and after each test, so each test starts
// with the resource manager cleared and its resource path pointing at the test's own temporary
// home.
class UiPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        CResourceManager::Instance().Reset();
        // Relative file names in the XML resolve against this home; the cursor test saves pen.png
        // here with Path() and names it in the XML only as "pen.png".
        CResourceManager::Instance().SetResourcePath(FromUtf8(m_home.Path()));
    }
    void TearDown() override
    {
        // Clears the 144 DPI that the window-message test sets, so the next test sees the screen's
        // own scale again.
        CQtPlatform::SetScreenDpiOverride(0);
        // Pending events are delivered while the resources are still set up, before they are
        // reset.
        PumpEvents();
        CResourceManager::Instance().Reset();
    }
    // Snapshot files go into the temporary home; reusing a name simply overwrites the earlier
    // picture.
    std::string Path(const std::string& name) const { return m_home.Path() + "/" + name; }
    CTempHome m_home;
    CQtPlatform m_platform;
};

// Gives null when the window has no host or its host is not a Qt host, because dynamic_cast yields
// null in both cases.
CQtHostWidget* WidgetOf(CWindowWnd& w)
{
    auto* host = dynamic_cast<CQtWindowHost*>(w.Host());
    return host ? host->Widget() : nullptr;
}

// Real Qt input events, as the window system would deliver them; a move
// with held = true drags with the left button down.
void Mouse(QWidget* w, QEvent::Type type, UiPoint pt, Qt::KeyboardModifiers mods = Qt::NoModifier, bool held = false)
{
    // Adds half a pixel so the event falls in the middle of pixel pt rather than on its top-left
    // corner.
    QPointF local(pt.x + 0.5, pt.y + 0.5);
    // Following Qt's convention, button is the one that changed and buttons is what is held
    // afterwards. So a release reports Left with nothing held, a plain move reports nothing, and a
    // held move reports no changed button but Left held.
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButtons buttons = (type == QEvent::MouseButtonPress || held) ? Qt::MouseButtons(Qt::LeftButton) : Qt::NoButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, mods);
    // sendEvent delivers synchronously, so the widget has handled the event by the time Mouse
    // returns.
    QCoreApplication::sendEvent(w, &e);
}

// Pixels of one colour inside a rectangle of the window's picture.
int CountColour(CWindowWnd& w, const std::string& file, const UiRect& rc, QColor colour)
{
    // Takes a fresh snapshot on each call; left and top are inclusive and right and bottom
    // exclusive, so {0,0,2,2} counts four pixels.
    EXPECT_TRUE(CQtPlatform::SaveWindowToPng(&w, FromUtf8(file)));
    QImage img(QString::fromStdString(file));
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x)
            n += img.pixelColor(x, y) == colour ? 1 : 0;
    return n;
}

// A move comes first so the pointer is over the target before the press, as a real click would
// arrive.
void ClickPixel(QWidget* w, UiPoint pt, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseMove, pt);
    Mouse(w, QEvent::MouseButtonPress, pt, mods);
    Mouse(w, QEvent::MouseButtonRelease, pt, mods);
}

// Reads one pixel from a freshly saved snapshot of the whole window.
QColor PixelAt(CWindowWnd& w, const std::string& file, UiPoint pt)
{
    EXPECT_TRUE(CQtPlatform::SaveWindowToPng(&w, FromUtf8(file)));
    return QImage(QString::fromStdString(file)).pixelColor(pt.x, pt.y);
}

// Integer midpoint of the control's rectangle, e.g. {0,0,300,40} gives {150,20}.
UiPoint Centre(CControlUI* c)
{
    const UiRect& r = c->GetPos();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Disabling a container must reach its children: the button paints its disabledbkcolor and ignores
// clicks, and the edit takes no focus. A sibling outside the group keeps working, and enabling the
// group again restores the button.
TEST_F(UiPanel, PanelDisablesAGroupAndItPaintsAndActsDisabled)
{
    CUiTestWindow w(LR"(<Window size="300,200"><VerticalLayout bkcolor="#FFFFFFFF">
        <VerticalLayout name="macro_group" height="120">
          <Button name="rec" height="40" bkcolor="#FF00A000" disabledbkcolor="#FF505050" text="Rec"/>
          <Edit name="delay" height="40" text="10" numberonly="true"/></VerticalLayout>
        <Button name="other" height="40" bkcolor="#FF0000C0"/></VerticalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    QWidget* widget = WidgetOf(w);
    CControlUI* rec = w.Find(L"rec");
    // rec is the group's first child at the window's top, 0..40 high, so pixel (5,5) is rec's
    // background: the 0x505050 disabled colour instead of green.
    w.Find(L"macro_group")->SetEnabled(false);
    PumpEvents();
    EXPECT_EQ(PixelAt(w, Path("off.png"), {5, 5}), QColor(0x50, 0x50, 0x50));
    ClickPixel(widget, Centre(rec));
    // A click on the disabled edit must not give it the focus; this is checked by GetFocus staying
    // null.
    ClickPixel(widget, Centre(w.Find(L"delay")));
    PumpEvents();
    EXPECT_EQ(w.Count(L"click", L"rec"), 0);
    EXPECT_EQ(w.GetPaintManager()->GetFocus(), nullptr);
    // other lies below the 120-pixel group, at y 120..160, so its centre is outside the disabled
    // part.
    ClickPixel(widget, Centre(w.Find(L"other")));
    PumpEvents();
    EXPECT_EQ(w.Count(L"click", L"other"), 1);
    w.Find(L"macro_group")->SetEnabled(true);
    PumpEvents();
    // Once the group is enabled, rec's normal #FF00A000 background shows at the same pixel.
    EXPECT_EQ(PixelAt(w, Path("on.png"), {5, 5}), QColor(0, 0xA0, 0));
    ClickPixel(widget, Centre(rec));
    PumpEvents();
    EXPECT_EQ(w.Count(L"click", L"rec"), 1);
    w.Close(0);
}

// A window whose modal run is watched from inside.
class CDialog : public CUiTestWindow {
public:
    using CUiTestWindow::CUiTestWindow;
    // onInit is posted to the host's task queue, not run here, so it runs later from the event
    // loop after initialisation returns; when it is empty nothing is posted.
    void InitWindow() override
    {
        if (onInit)
            m_pm.GetHost()->PostTask(onInit);
    }
    std::function<void()> onInit;
};

TEST_F(UiPanel, OwnedModalWindowStaysAboveAndCentresOnItsOwner)
{
    CUiTestWindow owner(LR"(<Window size="400,300"><Button name="owner_btn"/></Window>)");
    // The owner is placed at 100,80 with size 400 by 300, so the dialog's centre must land on the
    // owner's centre.
    ASSERT_TRUE(owner.Create(nullptr, L"owner", UI_WNDSTYLE_POPUP, 0, 100, 80, 400, 300));
    owner.ShowWindow(true, false);
    PumpEvents();
    CDialog dlg(LR"(<Window size="160,100"><Button name="ok"/></Window>)");
    ASSERT_TRUE(dlg.Create(&owner, L"dialog", UI_WNDSTYLE_POPUP, 0));
    // Midpoints are compared rather than corners, so the check does not depend on the two sizes; a
    // 160 by 100 dialog in a 400 by 300 owner sits 120 and 100 pixels in.
    dlg.CenterWindow();
    UiRect o = owner.GetWindowRect(), d = dlg.GetWindowRect();
    EXPECT_EQ((d.left + d.right) / 2, (o.left + o.right) / 2);
    EXPECT_EQ((d.top + d.bottom) / 2, (o.top + o.bottom) / 2);
    QWidget* ownerWidget = WidgetOf(owner);
    QWidget* dlgWidget = WidgetOf(dlg);
    // Owned: a separate window kept above its owner by the desktop.
    EXPECT_TRUE(dlgWidget->isWindow());
    EXPECT_EQ(dlgWidget->parentWidget(), ownerWidget);
    bool checked = false;
    int ownerClicksDuring = -1;
    // winId() makes Qt create the native window now, so windowHandle() is not null when the timer
    // checks the transient parent.
    dlgWidget->winId();
    // A zero-delay timer fires only once ShowModal has entered its own event loop, so these checks
    // see the dialog while it is shown modally. Close(5) ends that loop, which is why ShowModal
    // must return 5.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(dlgWidget->isVisible());
        EXPECT_EQ(dlgWidget->windowModality(), Qt::WindowModal);
        ASSERT_NE(dlgWidget->windowHandle(), nullptr);
        EXPECT_EQ(dlgWidget->windowHandle()->transientParent(), ownerWidget->windowHandle());
        // The owner takes no input meanwhile; the dialog does.
        ClickPixel(ownerWidget, Centre(owner.Find(L"owner_btn")));
        // Read immediately after the owner click, while the modal run is still going; the test
        // expects it to stay 0.
        ownerClicksDuring = owner.Count(L"click", L"owner_btn");
        EXPECT_TRUE(dlgWidget->isEnabled());
        ClickPixel(dlgWidget, Centre(dlg.Find(L"ok")));
        checked = true;
        dlg.Close(5);
    });
    EXPECT_EQ(dlg.ShowModal(), 5);
    EXPECT_TRUE(checked);
    EXPECT_EQ(ownerClicksDuring, 0);
    EXPECT_EQ(dlg.Count(L"click", L"ok"), 1);
    PumpEvents();
    // After ShowModal returns, the owner takes clicks again, so this first click counted outside
    // the modal run gives 1.
    ClickPixel(ownerWidget, Centre(owner.Find(L"owner_btn")));
    PumpEvents();
    EXPECT_EQ(owner.Count(L"click", L"owner_btn"), 1);
    // A child window lives inside its owner's client area.
    CUiTestWindow child(LR"(<Window size="50,40"><Control bkcolor="#FFFF0000"/></Window>)");
    // With the child style, the window is a plain widget inside the owner, not a top-level window.
    ASSERT_TRUE(child.Create(&owner, L"child", UI_WNDSTYLE_CHILD, 0, 10, 10, 50, 40));
    EXPECT_FALSE(WidgetOf(child)->isWindow());
    EXPECT_EQ(WidgetOf(child)->parentWidget(), ownerWidget);
    child.CenterWindow();
    // Centring inside the owner's 400 by 300 client area: left (400-50)/2 = 175 and top (300-40)/2
    // = 130, giving right 225 and bottom 170.
    EXPECT_EQ(child.GetWindowRect(), (UiRect{175, 130, 225, 170}));
    child.Close(0);
    owner.Close(0);
}

TEST_F(UiPanel, RowsBuiltInCodeTakeANamedStyle)
{
    CUiTestWindow w(LR"(<Window size="300,200">
        <Style name="macro_row" value="height=&quot;30&quot; bkcolor=&quot;#FF303038&quot;"/>
        <Style name="macro_cell" value="textcolor=&quot;#FFE0E0E0&quot; width=&quot;80&quot;"/>
        <List name="macro_list" bkcolor="#FFFFFFFF"/></Window>)");
    ASSERT_TRUE(w.Open());
    auto* list = static_cast<CListUI*>(w.Find(L"macro_list")->GetInterface(L"List"));
    for (int i = 0; i < 3; ++i) {
        // The window's style reaches a row made before it joins the list.
        auto* row = new CListContainerElementUI;
        // The style is named while the row belongs to no window. The checks below show the
        // window's macro_row height and colour reaching it after list->Add.
        row->SetAttribute(L"style", L"macro_row");
        auto* cell = new CLabelUI;
        row->Add(cell);
        list->Add(row);
        // The cell's style is applied with ApplyStyle once the row is in the list, not through an
        // attribute.
        cell->ApplyStyle(L"macro_cell");
        cell->SetText(L"key " + std::to_wstring(i));
    }
    PumpEvents();
    // Forces layout now, so GetPos reads the positions of the rows just added.
    w.GetPaintManager()->DoLayout();
    // Rows of 30 stack from the list's top at 0, so row 2 starts at 2 × 30 = 60.
    EXPECT_EQ(list->GetItemAt(2)->GetPos().top, 60);
    EXPECT_EQ(list->GetItemAt(2)->GetPos().Height(), 30);
    auto* cell = static_cast<CContainerUI*>(list->GetItemAt(1)->GetInterface(L"Container"))->GetItemAt(0);
    EXPECT_EQ(cell->GetWidth(), 80);
    EXPECT_EQ(static_cast<CLabelUI*>(cell->GetInterface(L"Label"))->GetTextColor(), 0xFFE0E0E0u);
    // Each cell is only 80 wide, so x = 200 shows the row's own background. y = 75 falls in row 2
    // (60..90), and y = 150 lies below the three rows, where the list's white shows.
    EXPECT_EQ(PixelAt(w, Path("rows.png"), {200, 75}), QColor(0x30, 0x30, 0x38));
    EXPECT_EQ(PixelAt(w, Path("rows.png"), {200, 150}), QColor(0xFF, 0xFF, 0xFF));
    w.Close(0);
}

// The second argument is the composition (preedit) string, so a call with an empty commit only
// updates the composition. The attribute list is empty.
void Ime(QWidget* w, const QString& commit, const QString& preedit = QString())
{
    QInputMethodEvent e(preedit, {});
    e.setCommitString(commit);
    QCoreApplication::sendEvent(w, &e);
}

TEST_F(UiPanel, LongChineseNameThroughTheInputMethodWithCaretScrollAndSelection)
{
    CUiTestWindow w(LR"(<Window size="300,100"><VerticalLayout>
        <Edit name="profile_name" width="120" height="30" maxchar="64" font="0"/><Button name="save" height="30"/></VerticalLayout>
        <Font id="0" name="Noto Sans CJK SC" size="14"/></Window>)");
    ASSERT_TRUE(w.Open());
    QWidget* widget = WidgetOf(w);
    auto* edit = static_cast<CEditUI*>(w.Find(L"profile_name")->GetInterface(L"Edit"));
    // The input method stays off until an edit has the focus; the widget attribute follows the
    // focus.
    EXPECT_FALSE(widget->testAttribute(Qt::WA_InputMethodEnabled));
    ClickPixel(widget, Centre(edit));
    PumpEvents();
    ASSERT_EQ(w.GetPaintManager()->GetFocus(), edit);
    EXPECT_TRUE(widget->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(widget->inputMethodQuery(Qt::ImEnabled).toBool());
    // The composition shows at the caret and is not text yet; the commit is.
    Ime(widget, QString(), QStringLiteral("pei zhi"));
    EXPECT_EQ(edit->GetText(), L"");
    EXPECT_EQ(edit->GetComposition(), L"pei zhi");
    Ime(widget, QStringLiteral("配置名称"));
    EXPECT_EQ(edit->GetText(), L"配置名称");
    EXPECT_EQ(edit->GetComposition(), L"");
    // Only the commit changed the text; the composition before it raised no textchanged.
    EXPECT_EQ(w.Count(L"textchanged", L"profile_name"), 1);
    for (int i = 0; i < 4; ++i)
        Ime(widget, QStringLiteral(" 配置名称"));
    const std::wstring full = L"配置名称 配置名称 配置名称 配置名称 配置名称";
    ASSERT_EQ(edit->GetText(), full);
    // Longer than the box: scrolled so that the caret (at the end) is inside.
    UiRect box = edit->GetPos();
    EXPECT_GT(edit->GetScrollX(), 0);
    // CaretX is in window pixels, the same as box, so the visible caret must lie in [box.left,
    // box.right).
    int caretX = edit->CaretX(edit->GetCaret());
    EXPECT_GE(caretX, box.left);
    EXPECT_LT(caretX, box.right);
    QRect imeCaret = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // The input method places its candidate window from ImCursorRectangle, which must match the
    // drawn caret to within a pixel.
    EXPECT_NEAR(imeCaret.left(), caretX, 1);
    // Home scrolls back; a click at a character boundary puts the caret there.
    w.PressKey(kVkHome);
    EXPECT_EQ(edit->GetScrollX(), 0);
    // Boundaries are measured with font 0, the one the edit draws with. textLeft is where
    // character 0 starts once Home has reset the scroll, so boundary2 falls between the second and
    // third characters.
    QFontMetrics fm(CQtRenderContext::ToQFont(w.GetPaintManager()->GetFont(0)));
    int textLeft = edit->CaretX(0);
    int boundary2 = textLeft + fm.horizontalAdvance(QStringLiteral("配置"));
    ClickPixel(widget, {boundary2, Centre(edit).y});
    EXPECT_EQ(edit->GetCaret(), 2);
    // Shift+click extends the selection; it is shown in the selection colour.
    int boundary4 = textLeft + fm.horizontalAdvance(QStringLiteral("配置名称"));
    // Shift keeps the anchor at caret 2 and moves the other end to 4, selecting characters 2 and
    // 3.
    ClickPixel(widget, {boundary4, Centre(edit).y}, Qt::ShiftModifier);
    EXPECT_EQ(edit->GetSelStart(), 2);
    EXPECT_EQ(edit->GetSelEnd(), 4);
    EXPECT_EQ(edit->GetSelText(), L"名称");
    PumpEvents();
    // The selection colour must fill the band between the two boundaries (more than 20 pixels) and
    // be absent from two pixels past boundary4 to the box's right edge.
    EXPECT_GT(CountColour(w, Path("sel.png"), {boundary2, box.top, boundary4, box.bottom}, QColor(0x99, 0xC9, 0xEF)), 20);
    EXPECT_EQ(CountColour(w, Path("sel.png"), {boundary4 + 2, box.top, box.right, box.bottom}, QColor(0x99, 0xC9, 0xEF)), 0);
    // A drag selects; dragging past the right edge scrolls along.
    Mouse(widget, QEvent::MouseButtonPress, {textLeft + 1, Centre(edit).y});
    Mouse(widget, QEvent::MouseMove, {box.right + 40, Centre(edit).y}, Qt::NoModifier, true);
    Mouse(widget, QEvent::MouseButtonRelease, {box.right + 40, Centre(edit).y});
    EXPECT_EQ(edit->GetSelStart(), 0);
    EXPECT_GT(edit->GetSelEnd(), 5);
    EXPECT_GT(edit->GetScrollX(), 0);
    // A double click selects the word under it.
    w.PressKey(kVkHome);
    // CaretX(1) + 2 falls inside the second character, within the first space-separated word.
    QPointF at(edit->CaretX(1) + 2, Centre(edit).y);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &dbl);
    EXPECT_EQ(edit->GetSelText(), L"配置名称");
    // Typing over the selection replaces it; the limit counts characters.
    Ime(widget, QStringLiteral("鼠标"));
    EXPECT_EQ(edit->GetText().substr(0, 3), L"鼠标 ");
    // Another control takes the focus: no more input-method text.
    ClickPixel(widget, Centre(w.Find(L"save")));
    PumpEvents();
    EXPECT_FALSE(widget->testAttribute(Qt::WA_InputMethodEnabled));
    w.Close(0);
}

// Records window messages, and can keep the close command to itself.
class CMessageWindow : public CUiTestWindow {
public:
    using CUiTestWindow::CUiTestWindow;
    // Records each WM_SIZE state from wParam and copies the suggested rectangle that a non-null
    // lParam points to on WM_DPICHANGED. When keepOpen is set it swallows SC_CLOSE and counts it;
    // every other message goes to the base handler.
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override
    {
        if (msg == WM_SIZE)
            sizes.push_back(wParam);
        if (msg == WM_DPICHANGED && lParam)
            suggested = *reinterpret_cast<const UiRect*>(lParam);
        if (msg == WM_SYSCOMMAND && wParam == SC_CLOSE && keepOpen) {
            handled = true;
            ++closeAsks;
            return 0;
        }
        return CUiTestWindow::HandleCustomMessage(msg, wParam, lParam, handled);
    }
    bool keepOpen = false;
    int closeAsks = 0;
    std::vector<WPARAM> sizes;
    // Left default-constructed until a WM_DPICHANGED with a rectangle arrives.
    UiRect suggested;
};

TEST_F(UiPanel, WindowManagerCloseSizeStatesAndDpiChanges)
{
    CMessageWindow w(LR"(<Window size="200,100"><Control/></Window>)");
    ASSERT_TRUE(w.Open());
    QWidget* widget = WidgetOf(w);
    // The close button of the desktop: SC_CLOSE first, which a window may keep.
    w.keepOpen = true;
    widget->close();
    PumpEvents();
    EXPECT_EQ(w.closeAsks, 1);
    // The handler marked SC_CLOSE handled, so the window still exists after the desktop's close
    // request.
    EXPECT_TRUE(w.IsWindow());
    // Maximised and restored arrive in WM_SIZE.
    w.sizes.clear();
    w.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpEvents();
    ASSERT_FALSE(w.sizes.empty());
    // Only the last entry is checked, so any extra WM_SIZE messages on the way do not matter.
    EXPECT_EQ(w.sizes.back(), static_cast<WPARAM>(SIZE_MAXIMIZED));
    w.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    PumpEvents();
    EXPECT_EQ(w.sizes.back(), static_cast<WPARAM>(SIZE_RESTORED));
    // On a screen of another scale: WM_DPICHANGED with the DPI and a rectangle;
    // the default handling follows it.
    UiRect before = w.GetWindowRect();
    // The checks expect this override to scale widths by 3/2, e.g. a width of 200 becomes 300.
    CQtPlatform::SetScreenDpiOverride(144);
    // Sending this event straight to the widget makes it react as if it had moved to another
    // screen, and the override decides the DPI it then finds.
    QEvent screenChange(QEvent::ScreenChangeInternal);
    QCoreApplication::sendEvent(widget, &screenChange);
    PumpEvents();
    EXPECT_EQ(w.GetPaintManager()->GetDPI(), 144);
    EXPECT_EQ(w.suggested.Width(), before.Width() * 3 / 2);
    EXPECT_EQ(w.GetWindowRect().Width(), before.Width() * 3 / 2);
    QCoreApplication::sendEvent(widget, &screenChange);  // same screen again: nothing new
    PumpEvents();
    EXPECT_EQ(w.GetWindowRect().Width(), before.Width() * 3 / 2);
    // Without a handler of its own, SC_CLOSE closes the window.
    w.keepOpen = false;
    widget->close();
    PumpEvents();
    // With keepOpen false the message reaches the base handling, and the window is destroyed.
    EXPECT_FALSE(w.IsWindow());
}

TEST_F(UiPanel, CursorsByNameAndFromAPictureFollowTheHover)
{
    // A 32 by 32 transparent picture with one diagonal line from (0,31) to (31,0); the hotspot
    // 0,31 in the XML is that line's bottom-left end.
    QImage pen(32, 32, QImage::Format_ARGB32);
    pen.fill(Qt::transparent);
    for (int i = 0; i < 32; ++i)
        pen.setPixelColor(i, 31 - i, Qt::black);
    ASSERT_TRUE(pen.save(QString::fromStdString(Path("pen.png"))));
    CUiTestWindow w(LR"(<Window size="300,100"><HorizontalLayout>
        <Button name="link" width="60" cursor="hand"/><Edit name="e" width="60"/>
        <Canvas name="draw" width="100" cursorimage="pen.png" cursorhotspot="0,31"/><Control name="plain"/></HorizontalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    QWidget* widget = WidgetOf(w);
    Mouse(widget, QEvent::MouseMove, Centre(w.Find(L"link")));
    // Each move sends the cursor to the hovered control's choice: the named hand, the edit's
    // I-beam without any attribute, the canvas's bitmap from the picture, and the plain arrow
    // elsewhere.
    EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
    Mouse(widget, QEvent::MouseMove, Centre(w.Find(L"e")));
    EXPECT_EQ(widget->cursor().shape(), Qt::IBeamCursor);
    Mouse(widget, QEvent::MouseMove, Centre(w.Find(L"draw")));
    EXPECT_EQ(widget->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(widget->cursor().hotSpot(), QPoint(0, 31));
    EXPECT_EQ(widget->cursor().pixmap().size(), QSize(32, 32));
    Mouse(widget, QEvent::MouseMove, Centre(w.Find(L"plain")));
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);
    w.Close(0);
}

TEST_F(UiPanel, ScreenDrawingGridPaintsItselfInCells)
{
    // grid="160,96" over 480 by 288 pixels makes cells 3 pixels square, so a pixel's cell is its
    // coordinate divided by 3.
    CUiTestWindow w(LR"(<Window size="500,300"><VerticalLayout><Canvas name="grid" width="480" height="288" grid="160,96" bkcolor="#FF000000"/></VerticalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    auto* canvas = static_cast<CCanvasUI*>(w.Find(L"grid")->GetInterface(L"Canvas"));
    std::vector<UiPoint> drawn;
    canvas->SetMouseHandler([&](const TCanvasMouse& m) {
        // Records a cell on a press, or on a move with the left button held; cell.x >= 0 leaves
        // out points outside the grid. Invalidate asks for a repaint so the new cell shows.
        if ((m.type == EUiEvent::ButtonDown || (m.type == EUiEvent::MouseMove && (m.keyState & kKeyStateLButton))) && m.cell.x >= 0) {
            drawn.push_back(m.cell);
            canvas->Invalidate();
        }
    });
    // Repaints every recorded cell in white on each paint, using the canvas's own cell rectangles.
    canvas->SetPaintHandler([&](IRenderContext& ctx, const UiRect&) {
        for (UiPoint c : drawn)
            ctx.FillRect(canvas->CellRect(c.x, c.y), 0xFFFFFFFF);
    });
    QWidget* widget = WidgetOf(w);
    Mouse(widget, QEvent::MouseButtonPress, {4, 4});
    // A single move event, so only its end cell is recorded and the cells in between are not.
    Mouse(widget, QEvent::MouseMove, {478, 286}, Qt::NoModifier, true);
    Mouse(widget, QEvent::MouseButtonRelease, {478, 286});
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0], (UiPoint{1, 1}));
    // (4,4) / 3 gives cell (1,1), and (478,286) / 3 gives cell (159,95).
    EXPECT_EQ(drawn[1], (UiPoint{159, 95}));
    EXPECT_EQ(PixelAt(w, Path("grid.png"), {478, 286}), QColor(Qt::white));
    // x = 478 lies in cell 159 (pixels 477..479) and is white; x = 474 belongs to cell 158, which
    // was never drawn, so it stays black.
    EXPECT_EQ(PixelAt(w, Path("grid.png"), {474, 286}), QColor(Qt::black));
    w.Close(0);
}

TEST_F(UiPanel, ComboDropDownTakesItsDropboxLooks)
{
    // The dropbox attribute holds attributes for the drop-down's own body, and dropboxsize asks
    // for a box 200 high.
    CUiTestWindow w(LR"(<Window size="300,200"><VerticalLayout><Combo name="device_profile_combo" height="30" width="160"
        dropbox="bkcolor=&quot;#FF303038&quot; bordercolor=&quot;#FF505058&quot;" itemtextcolor="#FFE0E0E0" dropboxsize="0,200">
        <ListLabelElement text="Profile 1" height="24"/><ListLabelElement text="Profile 2" height="24"/></Combo><Control/></VerticalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    auto* combo = static_cast<CComboUI*>(w.Find(L"device_profile_combo")->GetInterface(L"Combo"));
    ASSERT_TRUE(w.Click(L"device_profile_combo"));
    ASSERT_TRUE(combo->IsDropped());
    CControlUI* row = combo->GetItemAt(1);
    // The rows live in the drop-down's paint manager, so the drop-down window is reached through a
    // row.
    CWindowWnd* drop = row->GetManager()->GetWindow();
    ASSERT_NE(drop, nullptr);
    // Below the rows, the drop-down's own background: dark, not white.
    UiSize size = row->GetManager()->GetClientSize();
    // Two rows of 24 take 48 pixels; with a 200-high box the sample at half height (100) is below
    // them, where only the drop-down background shows.
    EXPECT_EQ(PixelAt(*drop, Path("drop.png"), {size.cx - 10, size.cy / 2}), QColor(0x30, 0x30, 0x38));
    combo->CloseDropDown();
    w.Close(0);
}

TEST_F(UiPanel, ASelectedSwatchWearsItsSelectedFrame)
{
    CUiTestWindow w(LR"(<Window size="200,100"><HorizontalLayout bkcolor="#FF000000" inset="10,10,10,10" childpadding="20">
        <Option name="a" group="swatch" width="40" height="40" bkcolor="#FFFF0000" bordersize="2" bordercolor="#FF323846" selectedbordercolor="#FFFFFFFF"/>
        <Option name="b" group="swatch" width="40" height="40" bkcolor="#FF0000FF" bordersize="2" bordercolor="#FF323846" selectedbordercolor="#FFFFFFFF"/>
        <Control/></HorizontalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    const QColor frame(0x32, 0x38, 0x46), selected(Qt::white);
    // With inset 10, width 40 and childpadding 20, a spans x 10..49 and b starts at 10 + 40 + 20 =
    // 70. A 2-pixel border makes x 11 and x 71 border pixels.
    const UiPoint edgeA{11, 30}, edgeB{71, 30};  // on the left border of each swatch
    EXPECT_EQ(PixelAt(w, Path("none.png"), edgeA), frame);
    EXPECT_EQ(PixelAt(w, Path("none.png"), edgeB), frame);
    ASSERT_TRUE(w.Click(L"b"));
    PumpEvents();
    EXPECT_EQ(PixelAt(w, Path("b.png"), edgeB), selected);
    EXPECT_EQ(PixelAt(w, Path("b.png"), edgeA), frame);
    ASSERT_TRUE(w.Click(L"a"));
    PumpEvents();
    EXPECT_EQ(PixelAt(w, Path("a.png"), edgeA), selected);
    // Both options are in group "swatch", so selecting a clears b's selection and b's border goes
    // back to the plain frame.
    EXPECT_EQ(PixelAt(w, Path("a.png"), edgeB), frame) << "the frame goes with the selection";
    // Selection changes only the border; the inside keeps a's red background.
    EXPECT_EQ(PixelAt(w, Path("a.png"), Centre(w.Find(L"a"))), QColor(Qt::red));
    w.Close(0);
}

TEST_F(UiPanel, APressOutsideAnOpenDropDownClosesItAndAPressInsidePicksARow)
{
    CUiTestWindow w(LR"(<Window size="300,200"><VerticalLayout><Combo name="mode_combo" height="30" width="160" dropboxsize="0,60">
        <ListLabelElement text="Wave" height="24"/><ListLabelElement text="Static" height="24"/></Combo><Control/></VerticalLayout></Window>)");
    ASSERT_TRUE(w.Open());
    auto* combo = static_cast<CComboUI*>(w.Find(L"mode_combo")->GetInterface(L"Combo"));
    // Row 0 starts selected, so the check after the outside press can show that nothing new was
    // picked.
    combo->SelectItem(0, false);
    ASSERT_TRUE(w.Click(L"mode_combo"));
    ASSERT_TRUE(combo->IsDropped());
    CWindowWnd* drop = combo->GetItemAt(0)->GetManager()->GetWindow();
    ASSERT_NE(drop, nullptr);
    QWidget* popup = WidgetOf(*drop);
    ASSERT_NE(popup, nullptr);
    // The drop-down must be a Qt popup for the outside-press path below to apply.
    ASSERT_TRUE(popup->windowFlags().testFlag(Qt::Popup));

    // Qt hands the pop-up the presses outside it, in its own coordinates.
    Mouse(popup, QEvent::MouseButtonPress, {-40, popup->height() + 30});
    Mouse(popup, QEvent::MouseButtonRelease, {-40, popup->height() + 30});
    PumpEvents();
    EXPECT_FALSE(combo->IsDropped()) << "a press elsewhere closes the drop-down";
    EXPECT_EQ(combo->GetCurSel(), 0) << "and picks nothing";

    // Open again: a press on a row still picks it.
    ASSERT_TRUE(w.Click(L"mode_combo"));
    ASSERT_TRUE(combo->IsDropped());
    CControlUI* row = combo->GetItemAt(1);
    popup = WidgetOf(*row->GetManager()->GetWindow());
    // Lays out the drop-down first so the row's position is current; the position is in the
    // drop-down's client coordinates, which are the popup widget's coordinates.
    row->GetManager()->DoLayout();
    const UiRect rc = row->GetPos();
    const UiPoint mid{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    Mouse(popup, QEvent::MouseMove, mid);
    Mouse(popup, QEvent::MouseButtonPress, mid);
    Mouse(popup, QEvent::MouseButtonRelease, mid);
    PumpEvents();
    EXPECT_EQ(combo->GetCurSel(), 1);
    // The row press may already have closed the drop-down; otherwise it is closed here before the
    // window is closed.
    if (combo->IsDropped())
        combo->CloseDropDown();
    w.Close(0);
}

}
