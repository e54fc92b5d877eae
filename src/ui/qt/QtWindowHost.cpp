/*
 * Connects each toolkit window to a Qt widget. CQtWindowHost builds a CQtHostWidget with flags
 * chosen from the window's styles and forwards title, showing, geometry, cursor, timers, input
 * method and modal loops to it; the widget turns Qt events into the paint manager's calls and into
 * Win32-style messages such as WM_SIZE, WM_ACTIVATE, WM_KILLFOCUS and WM_DPICHANGED. Repaint
 * requests collect in a dirty region that a single-shot frame timer hands to Qt, and each paint
 * goes through a CQtRenderContext with the widget's own paint cache. Input handlers do nothing
 * while input is disabled, and Destroy stops the timers and schedules the widget for deletion with
 * deleteLater.
 */
#include "ui/qt/QtWindowHost.h"

#include "ui/PaintManager.h"
#include "ui/WindowWnd.h"
#include "ui/qt/QtRenderContext.h"

#include "ui/qt/QtPlatform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QPixmap>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

namespace {
// Only the left button is reported; right or middle buttons held during a move do not appear in
// the state.
uint32_t KeyState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton)
{
    uint32_t s = 0;
    if (mods & Qt::ControlModifier)
        s |= kKeyStateCtrl;
    if (mods & Qt::ShiftModifier)
        s |= kKeyStateShift;
    if (mods & Qt::AltModifier)
        s |= kKeyStateAlt;
    if (buttons & Qt::LeftButton)
        s |= kKeyStateLButton;
    return s;
}

// Qt key -> Windows virtual key, for the keys controls act on.
uint32_t VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_Backspace: return kVkBack;
    case Qt::Key_Tab: return kVkTab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return kVkReturn;
    case Qt::Key_Escape: return kVkEscape;
    case Qt::Key_End: return kVkEnd;
    case Qt::Key_Home: return kVkHome;
    case Qt::Key_Left: return kVkLeft;
    case Qt::Key_Up: return kVkUp;
    case Qt::Key_Right: return kVkRight;
    case Qt::Key_Down: return kVkDown;
    case Qt::Key_Delete: return kVkDelete;
    case Qt::Key_Space: return L' ';
    default:
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return static_cast<uint32_t>('A' + (key - Qt::Key_A));
        if (key >= Qt::Key_0 && key <= Qt::Key_9)
            return static_cast<uint32_t>('0' + (key - Qt::Key_0));
        return 0;
    }
}

UiPoint Pt(const QPointF& p)
{
    // Fractional positions are truncated: 10.7 becomes 10.
    return {static_cast<int>(p.x()), static_cast<int>(p.y())};
}
}

CQtHostWidget::CQtHostWidget(CWindowWnd* window, QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags), m_window(window)
{
    // Read once here; CheckScreenDpi compares against it when the widget changes screen.
    m_dpi = ScreenDpi();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Not opaque, so Qt prepares the background before each paint and areas the paint manager
    // leaves untouched do not keep stale pixels.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Repaints wait for the next frame: many requests between two frames cost one paint.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    QScreen* screen = QGuiApplication::primaryScreen();
    double hz = screen ? screen->refreshRate() : 60.0;
    // At 60 Hz the interval is 16 ms (1000 / 60, truncated); no screen, or a rate of 1 Hz or less,
    // falls back to 60 Hz.
    m_frameTimer.setInterval(static_cast<int>(1000.0 / (hz > 1 ? hz : 60.0)));
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        // The region is taken and cleared before update, so requests made while that paint is
        // pending start the next frame.
        QRegion dirty = m_dirty;
        m_dirty = QRegion();
        update(dirty);
    });
}

void CQtHostWidget::RequestRepaint(const QRect& rc)
{
    // The timer starts only when idle, so later requests in the same frame join the region without
    // pushing the paint back.
    m_dirty += rc;
    if (!m_frameTimer.isActive())
        m_frameTimer.start();
}

void CQtHostWidget::paintEvent(QPaintEvent* event)
{
    // Counted before the early return, so PaintCount includes paints made without a paint manager.
    ++m_paintCount;
    CPaintManagerUI* pm = m_window ? m_window->GetPaintManager() : nullptr;
    if (!pm)
        return;
    QPainter p(this);
    CQtRenderContext ctx(p, &m_paintCache);
    // The lights of a device picture change a few keys at a time: one walk
    // over the bounding rectangle paints only the controls that touch a
    // dirty piece (Qt clips the drawing to the region), so the keys between
    // them are spared and the containers above them draw once, not once a
    // piece. A region of very many pieces paints as its bounding rectangle.
    const QRegion& region = event->region();
    // A one-piece region needs no pieces: its bounding rectangle is already exact.
    if (region.rectCount() > 1 && region.rectCount() <= kMaxPaintPieces) {
        std::vector<UiRect> pieces;
        pieces.reserve(static_cast<size_t>(region.rectCount()));
        for (const QRect& r : region)
            pieces.push_back(ToUiRect(r));
        ctx.SetDirtyPieces(std::move(pieces));
    }
    // The paint manager always gets the bounding rectangle; the pieces, when set, decide which
    // controls inside it are drawn.
    pm->Paint(ctx, ToUiRect(event->rect()));
}

void CQtHostWidget::resizeEvent(QResizeEvent* event)
{
    // The client size is set before WM_SIZE, so handlers of that message see the new layout size.
    QWidget::resizeEvent(event);
    if (CPaintManagerUI* pm = m_window ? m_window->GetPaintManager() : nullptr)
        pm->SetClientSize({width(), height()});
    SendSize();
}

WPARAM CQtHostWidget::SizeState() const
{
    if (isMinimized())
        return SIZE_MINIMIZED;
    if (isMaximized())
        return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

void CQtHostWidget::SendSize()
{
    if (!m_window)
        return;
    m_lastSizeState = SizeState();
    // Width in the low 16 bits, height in the high, as WM_SIZE packs them: 800 x 600 gives
    // 0x02580320.
    m_window->HandleMessage(WM_SIZE, m_lastSizeState, static_cast<LPARAM>((height() << 16) | (width() & 0xFFFF)));
}

int CQtHostWidget::ScreenDpi() const
{
    // An override applies even without a screen and is clamped like a real value: 240 acts as 192.
    if (int forced = CQtPlatform::ScreenDpiOverride())
        return std::clamp(forced, 48, 192);
    QScreen* s = screen();
    if (!s)
        return 96;
    // Qt draws device pixels through the device pixel ratio; the toolkit only
    // follows the logical DPI, so nothing is scaled twice.
    return std::clamp(static_cast<int>(s->logicalDotsPerInch() + 0.5), 48, 192);
}

void CQtHostWidget::CheckScreenDpi()
{
    int dpi = ScreenDpi();
    // Nothing is sent when the DPI is unchanged or no window is attached.
    if (dpi == m_dpi || !m_window)
        return;
    int old = m_dpi;
    m_dpi = dpi;
    // As the desktop would: the same place, the size at the new DPI.
    QRect g = geometry();
    // The top-left stays and the size scales: 800 x 600 going from 96 to 144 suggests 1200 x 900.
    // Both halves of wParam carry the new DPI, and lParam points at this local rectangle, so the
    // handler must read it during this call.
    UiRect suggested{g.left(), g.top(), g.left() + g.width() * dpi / old, g.top() + g.height() * dpi / old};
    m_window->SendMessage(WM_DPICHANGED, static_cast<WPARAM>(dpi | (dpi << 16)), reinterpret_cast<LPARAM>(&suggested));
}

// The scope keeps a window that closes itself from this very event alive
// until the paint manager has finished with the event.
#define PM_OR_RETURN                                                             \
    CPaintManagerUI* pm = m_window && m_inputEnabled ? m_window->GetPaintManager() : nullptr; \
    if (!pm)                                                                     \
        return;                                                                  \
    const CWindowWnd::CHandlingScope handlingScope(*m_window)

void CQtHostWidget::mouseMoveEvent(QMouseEvent* e)
{
    // The macro declares pm and the handling scope, or returns when there is no window, no paint
    // manager or input is disabled.
    PM_OR_RETURN;
    pm->OnMouseMove(Pt(e->position()), KeyState(e->modifiers(), e->buttons()));
}

void CQtHostWidget::mousePressEvent(QMouseEvent* e)
{
    // While a pop-up (a drop-down, the skin picker) is open Qt gives it every
    // press, also those outside it: such a press takes the focus away, and the
    // pop-up goes as it does when another window is activated.
    if ((windowFlags() & Qt::Popup) == Qt::Popup && !rect().contains(e->position().toPoint())) {
        // The loss of focus is posted, so the pop-up closes after this event returns; the press
        // itself reaches no control.
        if (m_window)
            m_window->PostMessage(WM_KILLFOCUS, 0, 0);
        return;
    }
    PM_OR_RETURN;
    // A left press on the caption band starts a system move and goes to no control; without a
    // native window handle it is handled as an ordinary press.
    if (e->button() == Qt::LeftButton && pm->IsCaptionPoint(Pt(e->position())) && windowHandle()) {
        // A frameless window moves by its caption band, as a title bar would.
        windowHandle()->startSystemMove();
        return;
    }
    // Middle and extra buttons are not forwarded.
    if (e->button() == Qt::LeftButton)
        pm->OnButtonDown(Pt(e->position()), KeyState(e->modifiers()));
    else if (e->button() == Qt::RightButton)
        pm->OnRButtonDown(Pt(e->position()), KeyState(e->modifiers()));
}

void CQtHostWidget::mouseReleaseEvent(QMouseEvent* e)
{
    PM_OR_RETURN;
    if (e->button() == Qt::LeftButton)
        pm->OnButtonUp(Pt(e->position()), KeyState(e->modifiers()));
    else if (e->button() == Qt::RightButton)
        pm->OnRButtonUp(Pt(e->position()), KeyState(e->modifiers()));
}

void CQtHostWidget::mouseDoubleClickEvent(QMouseEvent* e)
{
    PM_OR_RETURN;
    if (e->button() == Qt::LeftButton)
        pm->OnDblClick(Pt(e->position()), KeyState(e->modifiers()));
}

void CQtHostWidget::wheelEvent(QWheelEvent* e)
{
    PM_OR_RETURN;
    // Only the vertical delta is forwarded, in Qt's eighths of a degree; horizontal scrolling is
    // dropped.
    pm->OnWheel(Pt(e->position()), e->angleDelta().y(), KeyState(e->modifiers()));
}

void CQtHostWidget::keyPressEvent(QKeyEvent* e)
{
    PM_OR_RETURN;
    uint32_t state = KeyState(e->modifiers());
    // Keys with no virtual key skip the key-down but may still produce characters below.
    if (uint32_t vk = VirtualKey(e->key()))
        pm->OnKeyDown(vk, state);
    // Text goes as characters; control keys only as key-downs.
    const QString text = e->text();
    // With Ctrl held no characters go out, so Ctrl+A is only a key-down of 'A' with Ctrl.
    // Characters below space and DEL are skipped, so Enter, Tab and Backspace arrive only as
    // key-downs.
    if (!(e->modifiers() & Qt::ControlModifier))
        for (QChar c : text)
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
                pm->OnChar(static_cast<wchar_t>(c.unicode()), state);
}

void CQtHostWidget::keyReleaseEvent(QKeyEvent* e)
{
    PM_OR_RETURN;
    // As on press, keys without a virtual key send no key-up.
    if (uint32_t vk = VirtualKey(e->key()))
        pm->OnKeyUp(vk, KeyState(e->modifiers()));
}

void CQtHostWidget::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    PM_OR_RETURN;
    pm->OnMouseLeaveWindow();
}

void CQtHostWidget::closeEvent(QCloseEvent* e)
{
    // The model decides: SC_CLOSE, then (by default) WM_CLOSE destroys the
    // window through the toolkit. A window under a modal one does not close.
    e->ignore();
    // While input is disabled (a modal window above) the request is dropped and the window stays
    // open.
    if (m_window && m_inputEnabled)
        m_window->OnHostCloseRequest();
}

void CQtHostWidget::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // WM_SIZE goes out here only when the size state changes, such as restored to minimized; plain
    // resizes already send it from resizeEvent.
    if (e->type() == QEvent::WindowStateChange && m_window && SizeState() != m_lastSizeState)
        SendSize();
    if (e->type() == QEvent::ActivationChange && m_window) {
        // Activation is posted, so its handlers run after Qt finishes the change; a pop-up that
        // loses activation also gets WM_KILLFOCUS and closes as on a press outside it.
        m_window->PostMessage(WM_ACTIVATE, isActiveWindow() ? 1 : 0, 0);
        if (!isActiveWindow() && (windowFlags() & Qt::Popup) == Qt::Popup)
            m_window->PostMessage(WM_KILLFOCUS, 0, 0);
    }
}

bool CQtHostWidget::event(QEvent* e)
{
    // The tip is asked for at each help event; an empty tip hides any tip shown, and the event is
    // consumed either way.
    if (e->type() == QEvent::ToolTip) {
        auto* he = static_cast<QHelpEvent*>(e);
        CPaintManagerUI* pm = m_window ? m_window->GetPaintManager() : nullptr;
        std::wstring tip = pm ? pm->GetToolTipAt(Pt(he->pos())) : std::wstring();
        if (tip.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), QString::fromStdWString(tip), this);
        return true;
    }
    // The DPI check runs before the base handler, which still gets the event.
    if (e->type() == QEvent::ScreenChangeInternal)
        CheckScreenDpi();
    return QWidget::event(e);
}

void CQtHostWidget::inputMethodEvent(QInputMethodEvent* e)
{
    // Ignored rather than accepted, so Qt knows the composition went nowhere.
    CPaintManagerUI* pm = m_window && m_inputEnabled ? m_window->GetPaintManager() : nullptr;
    if (!pm) {
        e->ignore();
        return;
    }
    const CWindowWnd::CHandlingScope handlingScope(*m_window);
    // Committed text and the current preedit go together on every event.
    pm->OnInputMethod(e->commitString().toStdWString(), e->preeditString().toStdWString());
    e->accept();
}

QVariant CQtHostWidget::inputMethodQuery(Qt::InputMethodQuery query) const
{
    CPaintManagerUI* pm = m_window ? m_window->GetPaintManager() : nullptr;
    UiRect caret;
    // on is false without a paint manager or when it reports no input state; the caret box is
    // reported at least 1 pixel wide so the input method has a rectangle to place its window by.
    bool on = pm && pm->GetInputMethodState(caret);
    switch (query) {
    case Qt::ImEnabled:
        return on;
    case Qt::ImCursorRectangle:
        return on ? QVariant(QRect(caret.left, caret.top, std::max(1, caret.Width()), caret.Height())) : QVariant();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhNone);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

namespace {
QWidget* OwnerWidget(CWindowWnd* parent)
{
    // A parent whose host is not a Qt host gives no owner, and the window becomes a top-level one.
    auto* host = parent ? dynamic_cast<CQtWindowHost*>(parent->Host()) : nullptr;
    return host ? host->Widget() : nullptr;
}
}

CQtWindowHost::CQtWindowHost(CWindowWnd* window, CWindowWnd* parent, uint32_t style, uint32_t exStyle)
{
    // An owned window is a Qt window with its owner as parent: the desktop
    // keeps it above the owner (transient for it). A child window lives inside
    // its parent's client area.
    QWidget* owner = OwnerWidget(parent);
    // A child style without an owner falls through and becomes a top-level window.
    if ((style & UI_WNDSTYLE_CHILD) && owner) {
        m_widget = new CQtHostWidget(window, owner, Qt::Widget);
        return;
    }
    Qt::WindowFlags flags = owner ? Qt::Dialog : Qt::Window;
    // The drop-down flag replaces Dialog, Window or Tool outright; the pop-up style and topmost
    // only add hints to whichever was chosen.
    if (exStyle & UI_WNDSTYLE_EX_DROPDOWN)
        flags = Qt::Popup;
    else if (exStyle & UI_WNDSTYLE_EX_TOOLWINDOW)
        flags = Qt::Tool;
    if (style & UI_WNDSTYLE_POPUP)
        flags |= Qt::FramelessWindowHint;
    if (exStyle & UI_WNDSTYLE_EX_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    m_widget = new CQtHostWidget(window, owner, flags);
}

CQtWindowHost::~CQtWindowHost()
{
    // Destroy can run twice: the second call finds no timers and no widget.
    Destroy();
}

void CQtWindowHost::SetTitle(const std::wstring& title)
{
    if (m_widget)
        m_widget->setWindowTitle(QString::fromStdWString(title));
}

void CQtWindowHost::Show(bool show, bool activate)
{
    if (!m_widget)
        return;
    if (!show) {
        m_widget->hide();
        return;
    }
    m_widget->show();
    if (activate) {
        // Raised before activation so the window also comes to the front of its siblings.
        m_widget->raise();
        m_widget->activateWindow();
    }
}

bool CQtWindowHost::IsVisible() const
{
    return m_widget && m_widget->isVisible();
}

void CQtWindowHost::SetGeometry(const UiRect& rc)
{
    if (m_widget)
        m_widget->setGeometry(rc.left, rc.top, std::max(1, rc.Width()), std::max(1, rc.Height()));
}

UiRect CQtWindowHost::GetGeometry() const
{
    if (!m_widget)
        return {};
    return ToUiRect(m_widget->geometry());
}

void CQtWindowHost::Minimize() { if (m_widget) m_widget->showMinimized(); }
void CQtWindowHost::Maximize() { if (m_widget) m_widget->showMaximized(); }
void CQtWindowHost::Restore() { if (m_widget) m_widget->showNormal(); }
bool CQtWindowHost::IsMinimized() const { return m_widget && m_widget->isMinimized(); }
bool CQtWindowHost::IsMaximized() const { return m_widget && m_widget->isMaximized(); }
// Disabling goes through the widget's input flag, which the event handlers check.
void CQtWindowHost::SetEnabled(bool enabled) { if (m_widget) m_widget->SetInputEnabled(enabled); }

void CQtWindowHost::SetModal(bool modal)
{
    // Qt applies modality when a window is shown, so it is set only while hidden; a call on a
    // visible window is ignored.
    if (m_widget && !m_widget->isVisible())
        m_widget->setWindowModality(modal ? Qt::WindowModal : Qt::NonModal);
}

void CQtWindowHost::SetInputMethodEnabled(bool on)
{
    if (!m_widget)
        return;
    m_widget->setAttribute(Qt::WA_InputMethodEnabled, on);
    // The input method is asked to re-query only when this widget has focus; otherwise it reads
    // the new state when focus arrives.
    if (m_widget->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImCursorRectangle);
}

void CQtWindowHost::UpdateInputMethod()
{
    if (m_widget && m_widget->hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void CQtWindowHost::SetCursor(const TCursorInfo& cursor, const TImageData* image)
{
    if (!m_widget)
        return;
    if (image && image->width > 0 && image->height > 0) {
        QImage wrapped(reinterpret_cast<const uchar*>(image->pixels.data()), image->width, image->height, image->width * 4,
            QImage::Format_ARGB32);
        // The pixels are copied so the pixmap does not depend on the picture's buffer.
        m_widget->setCursor(QCursor(QPixmap::fromImage(wrapped.copy()), cursor.hotSpot.x, cursor.hotSpot.y));
        return;
    }
    static const struct {
        const wchar_t* name;
        Qt::CursorShape shape;
    } kShapes[] = {
        {L"arrow", Qt::ArrowCursor}, {L"hand", Qt::PointingHandCursor}, {L"ibeam", Qt::IBeamCursor},
        {L"cross", Qt::CrossCursor}, {L"wait", Qt::WaitCursor}, {L"appstarting", Qt::BusyCursor},
        {L"no", Qt::ForbiddenCursor}, {L"help", Qt::WhatsThisCursor}, {L"uparrow", Qt::UpArrowCursor},
        {L"size", Qt::SizeAllCursor}, {L"sizeall", Qt::SizeAllCursor}, {L"sizewe", Qt::SizeHorCursor},
        {L"sizens", Qt::SizeVerCursor}, {L"sizenwse", Qt::SizeFDiagCursor}, {L"sizenesw", Qt::SizeBDiagCursor},
    };
    // Names match exactly; an unknown or empty name resets the widget to the cursor it inherits.
    for (const auto& k : kShapes)
        if (cursor.shape == k.name) {
            m_widget->setCursor(k.shape);
            return;
        }
    m_widget->unsetCursor();
}

void CQtWindowHost::BringToFront()
{
    if (m_widget) {
        m_widget->raise();
        m_widget->activateWindow();
    }
}

void CQtWindowHost::InvalidateRect(const UiRect& rc)
{
    if (m_widget)
        m_widget->RequestRepaint(ToQRect(rc));
}

void CQtWindowHost::StartTimer(uint32_t id, uint32_t elapseMs)
{
    if (!m_widget)
        return;
    // A new id creates a null slot that is filled below; a repeated StartTimer reuses the timer
    // and restarts it with the new period.
    QTimer*& t = m_timers[id];
    if (!t) {
        t = new QTimer(m_widget);
        // The QPointer and the Window() check make a tick do nothing once the widget is gone or
        // has no window.
        QPointer<CQtHostWidget> w = m_widget;
        QObject::connect(t, &QTimer::timeout, m_widget, [w, id] {
            if (w && w->Window())
                w->Window()->OnHostTimer(id);
        });
    }
    // Short periods (the 5 ms light frames) need the precise timer.
    t->setTimerType(elapseMs < 20 ? Qt::PreciseTimer : Qt::CoarseTimer);
    t->start(static_cast<int>(elapseMs));
}

// Null for an id that is not running.
const QTimer* CQtWindowHost::Timer(uint32_t id) const
{
    auto it = m_timers.find(id);
    return it == m_timers.end() ? nullptr : it->second;
}

void CQtWindowHost::StopTimer(uint32_t id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    if (it->second) {
        it->second->stop();
        // deleteLater, not delete, since StopTimer may be called from that timer's own timeout.
        it->second->deleteLater();
    }
    m_timers.erase(it);
}

void CQtWindowHost::CaptureMouse(bool on)
{
    // Qt delivers moves and the release to the pressed widget already.
    (void)on;
}

int CQtWindowHost::RunModalLoop()
{
    QEventLoop loop;
    // exec returns the code given to ExitModalLoop.
    m_loop = &loop;
    return loop.exec();
}

void CQtWindowHost::ExitModalLoop(int code)
{
    // Without a loop ever started, ExitModalLoop does nothing.
    if (m_loop)
        m_loop->exit(code);
}

void CQtWindowHost::Destroy()
{
    // Timers stop first, so no tick reaches the window during teardown.
    for (auto& [id, t] : m_timers)
        if (t) {
            t->stop();
            t->deleteLater();
        }
    m_timers.clear();
    if (m_widget) {
        // Detached before deletion is scheduled, so events already queued for the widget find no
        // window.
        m_widget->Detach();
        m_widget->hide();
        m_widget->deleteLater();
        m_widget = nullptr;
    }
}
