#pragma once
// Input through the Qt host, as the desktop delivers it: events sent to the
// window's widget, so that everything between Qt and the paint manager runs.
#include "ui/Control.h"
#include "ui/WindowWnd.h"
#include "ui/qt/QtWindowHost.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

inline CQtHostWidget* HostWidget(CWindowWnd& wnd)
{
    auto* host = dynamic_cast<CQtWindowHost*>(wnd.Host());
    return host ? host->Widget() : nullptr;
}

// A left click (move, press, release) at the centre of the control.
inline bool ClickThroughHost(CWindowWnd& wnd, CControlUI* control)
{
    CQtHostWidget* widget = HostWidget(wnd);
    if (!widget || !control || !wnd.GetPaintManager())
        return false;
    wnd.GetPaintManager()->DoLayout();
    const UiRect& rc = control->GetPos();
    const QPointF at((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent move(QEvent::MouseMove, at, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    // The widget may be gone with its window by now: the release goes to the
    // same widget pointer only through a guard.
    QPointer<CQtHostWidget> alive = widget;
    if (!alive)
        return true;
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
    return true;
}

inline bool PressKeyThroughHost(CWindowWnd& wnd, Qt::Key key)
{
    CQtHostWidget* widget = HostWidget(wnd);
    if (!widget)
        return false;
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &down);
    QPointer<CQtHostWidget> alive = widget;
    if (alive) {
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &up);
    }
    return true;
}
