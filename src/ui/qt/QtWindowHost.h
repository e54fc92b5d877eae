#pragma once
// One toolkit window on a QWidget: input to the paint manager, painting
// through CQtRenderContext, timers on QTimer, repaints coalesced to the
// screen rate, tooltips, and the modal loop.
#include "ui/UiPlatform.h"
#include "ui/qt/QtRenderContext.h"

#include <QEventLoop>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <map>

class CWindowWnd;

class CQtHostWidget : public QWidget {
    Q_OBJECT
public:
    CQtHostWidget(CWindowWnd* window, QWidget* owner, Qt::WindowFlags flags);
    void Detach() { m_window = nullptr; }
    CWindowWnd* Window() const { return m_window; }
    void RequestRepaint(const QRect& rc);
    int PaintCount() const { return m_paintCount; }
    uint32_t FrameIntervalMs() const { return static_cast<uint32_t>(m_frameTimer.interval()); }
    // Off while a modal window of this one runs: input is dropped (the
    // widget itself stays enabled, or Qt would disable the owned dialog too).
    void SetInputEnabled(bool on) { m_inputEnabled = on; }
    bool IsInputEnabled() const { return m_inputEnabled; }
    // The DPI the window's screen asks for (48..192), and a check that sends
    // WM_DPICHANGED when it differs from the last one.
    int ScreenDpi() const;
    void CheckScreenDpi();
    // The WM_SIZE state last sent (SIZE_RESTORED, SIZE_MINIMIZED, SIZE_MAXIMIZED).
    WPARAM SizeState() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    void SendSize();

    CWindowWnd* m_window;
    bool m_inputEnabled = true;
    int m_dpi = 96;
    WPARAM m_lastSizeState = SIZE_RESTORED;
    QRegion m_dirty;
    CQtPaintCache m_paintCache;
    QTimer m_frameTimer;
    static constexpr int kMaxPaintPieces = 256;
    int m_paintCount = 0;
};

class CQtWindowHost : public IWindowHost {
public:
    CQtWindowHost(CWindowWnd* window, CWindowWnd* parent, uint32_t style, uint32_t exStyle);
    ~CQtWindowHost() override;

    void SetTitle(const std::wstring& title) override;
    void Show(bool show, bool activate) override;
    bool IsVisible() const override;
    void SetGeometry(const UiRect& rc) override;
    UiRect GetGeometry() const override;
    void Minimize() override;
    void Maximize() override;
    void Restore() override;
    bool IsMinimized() const override;
    bool IsMaximized() const override;
    void SetEnabled(bool enabled) override;
    void BringToFront() override;
    void InvalidateRect(const UiRect& rc) override;
    uint32_t FrameIntervalMs() const override { return m_widget ? m_widget->FrameIntervalMs() : 0; }
    void StartTimer(uint32_t id, uint32_t elapseMs) override;
    void StopTimer(uint32_t id) override;
    void CaptureMouse(bool on) override;
    int RunModalLoop() override;
    void ExitModalLoop(int code) override;
    void Destroy() override;
    void SetCursor(const TCursorInfo& cursor, const TImageData* image) override;
    void SetInputMethodEnabled(bool on) override;
    void UpdateInputMethod() override;
    void SetModal(bool modal) override;

    CQtHostWidget* Widget() const { return m_widget; }
    // The Qt timer behind a window or control timer id, or nullptr.
    const QTimer* Timer(uint32_t id) const;

private:
    QPointer<CQtHostWidget> m_widget;
    std::map<uint32_t, QTimer*> m_timers;
    QPointer<QEventLoop> m_loop;
};
