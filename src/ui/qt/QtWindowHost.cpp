#include "ui/qt/QtWindowHost.h"

#include "ui/PaintManager.h"
#include "ui/WindowWnd.h"
#include "ui/qt/QtRenderContext.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>

namespace {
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
    return {static_cast<int>(p.x()), static_cast<int>(p.y())};
}
}

CQtHostWidget::CQtHostWidget(CWindowWnd* window, Qt::WindowFlags flags) : QWidget(nullptr, flags), m_window(window)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Repaints wait for the next frame: many requests between two frames cost one paint.
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    QScreen* screen = QGuiApplication::primaryScreen();
    double hz = screen ? screen->refreshRate() : 60.0;
    m_frameTimer.setInterval(static_cast<int>(1000.0 / (hz > 1 ? hz : 60.0)));
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        QRegion dirty = m_dirty;
        m_dirty = QRegion();
        update(dirty);
    });
}

void CQtHostWidget::RequestRepaint(const QRect& rc)
{
    m_dirty += rc;
    if (!m_frameTimer.isActive())
        m_frameTimer.start();
}

void CQtHostWidget::paintEvent(QPaintEvent* event)
{
    ++m_paintCount;
    CPaintManagerUI* pm = m_window ? m_window->GetPaintManager() : nullptr;
    if (!pm)
        return;
    QPainter p(this);
    CQtRenderContext ctx(p);
    QRect r = event->rect();
    pm->Paint(ctx, {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
}

void CQtHostWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (CPaintManagerUI* pm = m_window ? m_window->GetPaintManager() : nullptr) {
        pm->SetClientSize({width(), height()});
        m_window->HandleMessage(WM_SIZE, 0, (height() << 16) | (width() & 0xFFFF));
    }
}

#define PM_OR_RETURN                                                             \
    CPaintManagerUI* pm = m_window ? m_window->GetPaintManager() : nullptr;      \
    if (!pm)                                                                     \
        return

void CQtHostWidget::mouseMoveEvent(QMouseEvent* e)
{
    PM_OR_RETURN;
    pm->OnMouseMove(Pt(e->position()), KeyState(e->modifiers(), e->buttons()));
}

void CQtHostWidget::mousePressEvent(QMouseEvent* e)
{
    PM_OR_RETURN;
    if (e->button() == Qt::LeftButton && pm->IsCaptionPoint(Pt(e->position())) && windowHandle()) {
        // A frameless window moves by its caption band, as a title bar would.
        windowHandle()->startSystemMove();
        return;
    }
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
    pm->OnWheel(Pt(e->position()), e->angleDelta().y(), KeyState(e->modifiers()));
}

void CQtHostWidget::keyPressEvent(QKeyEvent* e)
{
    PM_OR_RETURN;
    uint32_t state = KeyState(e->modifiers());
    if (uint32_t vk = VirtualKey(e->key()))
        pm->OnKeyDown(vk, state);
    // Text goes as characters; control keys only as key-downs.
    const QString text = e->text();
    if (!(e->modifiers() & Qt::ControlModifier))
        for (QChar c : text)
            if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
                pm->OnChar(static_cast<wchar_t>(c.unicode()), state);
}

void CQtHostWidget::keyReleaseEvent(QKeyEvent* e)
{
    PM_OR_RETURN;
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
    // The model decides: WM_CLOSE destroys the window through the toolkit.
    e->ignore();
    if (m_window)
        m_window->PostMessage(WM_CLOSE, 0, 0);
}

void CQtHostWidget::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && m_window) {
        m_window->PostMessage(WM_ACTIVATE, isActiveWindow() ? 1 : 0, 0);
        if (!isActiveWindow() && (windowFlags() & Qt::Popup) == Qt::Popup)
            m_window->PostMessage(WM_KILLFOCUS, 0, 0);
    }
}

bool CQtHostWidget::event(QEvent* e)
{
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
    return QWidget::event(e);
}

CQtWindowHost::CQtWindowHost(CWindowWnd* window, CWindowWnd* parent, uint32_t style, uint32_t exStyle)
{
    (void)parent;
    Qt::WindowFlags flags = Qt::Window;
    if (exStyle & UI_WNDSTYLE_EX_DROPDOWN)
        flags = Qt::Popup;
    else if (exStyle & UI_WNDSTYLE_EX_TOOLWINDOW)
        flags = Qt::Tool;
    if (style & UI_WNDSTYLE_POPUP)
        flags |= Qt::FramelessWindowHint;
    if (exStyle & UI_WNDSTYLE_EX_TOPMOST)
        flags |= Qt::WindowStaysOnTopHint;
    m_widget = new CQtHostWidget(window, flags);
}

CQtWindowHost::~CQtWindowHost()
{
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
    QRect g = m_widget->geometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void CQtWindowHost::Minimize() { if (m_widget) m_widget->showMinimized(); }
void CQtWindowHost::Maximize() { if (m_widget) m_widget->showMaximized(); }
void CQtWindowHost::Restore() { if (m_widget) m_widget->showNormal(); }
bool CQtWindowHost::IsMinimized() const { return m_widget && m_widget->isMinimized(); }
bool CQtWindowHost::IsMaximized() const { return m_widget && m_widget->isMaximized(); }
void CQtWindowHost::SetEnabled(bool enabled) { if (m_widget) m_widget->setEnabled(enabled); }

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
        m_widget->RequestRepaint(QRect(rc.left, rc.top, rc.Width(), rc.Height()));
}

void CQtWindowHost::StartTimer(uint32_t id, uint32_t elapseMs)
{
    if (!m_widget)
        return;
    QTimer*& t = m_timers[id];
    if (!t) {
        t = new QTimer(m_widget);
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
    m_loop = &loop;
    return loop.exec();
}

void CQtWindowHost::ExitModalLoop(int code)
{
    if (m_loop)
        m_loop->exit(code);
}

void CQtWindowHost::Destroy()
{
    for (auto& [id, t] : m_timers)
        if (t) {
            t->stop();
            t->deleteLater();
        }
    m_timers.clear();
    if (m_widget) {
        m_widget->Detach();
        m_widget->hide();
        m_widget->deleteLater();
        m_widget = nullptr;
    }
}
