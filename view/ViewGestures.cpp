#include "ViewGestures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

ViewGestures::ViewGestures(QWidget* window, QScrollArea* view)
    : QObject(window), window_(window), view_(view)
{
    // Qt hands a wheel turned over a control to the control only, as the
    // controls keep the pointer's events to themselves; the wheel is
    // watched on each of them, and on the bare background beneath.
    view_->viewport()->installEventFilter(this);
    view_->widget()->installEventFilter(this);
    for (QWidget* control : view_->widget()->findChildren<QWidget*>()) {
        control->installEventFilter(this);
    }
    window_->installEventFilter(this);
    hold_.setSingleShot(true);
    connect(&hold_, &QTimer::timeout, this, &ViewGestures::Held);
}

bool ViewGestures::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel) {
        return Wheel(event);
    }
    if (watched == window_) {
        // Touches reach the window's platform window first, before Qt
        // hands them to a control or makes mouse presses of them.
        if ((event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) &&
            window_->windowHandle() != nullptr) {
            window_->windowHandle()->removeEventFilter(this);
            window_->windowHandle()->installEventFilter(this);
        }
        return false;
    }
    if (watched != window_->windowHandle()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::WindowStateChange:
        if (event->spontaneous()) {
            Q_EMIT windowStateTold();
        }
        return false;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return Touch(static_cast<QTouchEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!swallowTouchMouse_ || mouse->source() != Qt::MouseEventSynthesizedByQt) {
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            swallowTouchMouse_ = pinching_;
        }
        return true;
    }
    default:
        return false;
    }
}

bool ViewGestures::Wheel(QEvent* event)
{
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier)) {
        wheelAngle_ = 0;
        return false;
    }
    // A notch is 120 eighths of a degree; a fine-grained wheel or a touch
    // pad sends less at a time, and a step is taken once a notch's worth
    // has come in.
    const QPoint angle = wheel->angleDelta();
    wheelAngle_ += angle.y() != 0 ? angle.y() : angle.x();
    const int steps = wheelAngle_ / 120;
    wheelAngle_ -= steps * 120;
    wheel->accept();
    if (steps != 0) {
        Q_EMIT wheelSteps(steps);
    }
    return true;
}

bool ViewGestures::Touch(QTouchEvent* event)
{
    if (event->type() == QEvent::TouchBegin) {
        // A new touch after a pinch whose last mouse press was never let go.
        swallowTouchMouse_ = false;
        pinching_ = false;
    }
    int down = 0;
    for (const QEventPoint& point : event->points()) {
        if (point.state() != QEventPoint::State::Released) {
            ++down;
        }
    }
    if (event->type() == QEvent::TouchCancel) {
        down = 0;
    }

    if (!pinching_ && down >= 2) {
        hold_.stop();
        StartPinch(event);
        return false;
    }
    if (pinching_) {
        if (down >= 2 && pinchDistance_ > 0) {
            const qreal distance =
                QLineF(event->points().at(0).position(), event->points().at(1).position()).length();
            pinchScale_ = distance / pinchDistance_;
            Q_EMIT pinch(pinchScale_, false);
        } else {
            // One finger lifted ends it too; the other one's touch no longer
            // reaches the controls until it lifts as well.
            pinching_ = false;
            Q_EMIT pinch(pinchScale_, false);
        }
        return false;
    }

    // One finger: held still on the bare background, it asks for the menu.
    if (event->points().isEmpty()) {
        return false;
    }
    const QEventPoint& point = event->points().first();
    if (event->type() == QEvent::TouchBegin && down == 1) {
        const QWidget* under = window_->childAt(point.position().toPoint());
        if (under == view_->widget()) {
            holdStart_ = point.position();
            holdGlobal_ = point.globalPosition().toPoint();
            hold_.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        }
    } else if (down == 0 || QLineF(point.position(), holdStart_).length() >
                                QGuiApplication::styleHints()->startDragDistance()) {
        hold_.stop();
    }
    return false;
}

void ViewGestures::StartPinch(const QTouchEvent* event)
{
    pinching_ = true;
    swallowTouchMouse_ = true;
    const QList<QEventPoint>& points = event->points();
    pinchDistance_ = QLineF(points.at(0).position(), points.at(1).position()).length();
    pinchScale_ = 1;
    // The first finger may have pressed a button already: it lets go
    // without clicking, as when a finger slides off a button.
    const QPoint first = points.at(0).pressPosition().toPoint();
    if (auto* button = qobject_cast<QAbstractButton*>(window_->childAt(first))) {
        if (button->isDown()) {
            button->setDown(false);
        }
    }
    Q_EMIT pinch(pinchScale_, true);
}

void ViewGestures::Held()
{
    Q_EMIT heldOnBackground(holdGlobal_);
}
