// What the window makes of the gestures that change its view rather than
// the abacus: Ctrl and the wheel over the window (one zoom step per notch),
// two fingers pinching on a touch screen, and a finger held still on the
// window's bare background (which asks for the background menu, as a right
// click there does; see FormSurface). It watches the window's events and
// reports what it saw; the window decides what to do.
//
// A pinch presses nothing: once a second finger lands, the mouse presses
// that Qt makes of the first finger's touch stop reaching the controls, and
// a button that finger had pressed is let go without a click.
#pragma once

#include <QObject>
#include <QPointF>
#include <QTimer>

class QScrollArea;
class QTouchEvent;
class QWidget;

class ViewGestures : public QObject
{
    Q_OBJECT

public:
    // Watches `window` and the view of its layout.
    ViewGestures(QWidget* window, QScrollArea* view);

Q_SIGNALS:
    // Ctrl and the wheel: +1 per notch away from the user, -1 per notch back.
    void wheelSteps(int steps);
    // Two fingers, `scale` times as far apart as when the second landed:
    // at 1 with `started` set as it lands, then as they move, and once more
    // as they lift.
    void pinch(qreal scale, bool started);
    // A finger held still on the bare background, at that global point.
    void heldOnBackground(QPoint global);
    // The window system told the window's state (full screen, maximized),
    // whether or not it is the one the window last asked for.
    void windowStateTold();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Wheel(QEvent* event);
    bool Touch(QTouchEvent* event);
    void StartPinch(const QTouchEvent* event);
    void Held();

    QWidget* window_;
    QScrollArea* view_;
    int wheelAngle_ = 0;

    bool pinching_ = false;
    // Mouse presses made of touches stop reaching the controls from a
    // pinch's start to the release of its first finger.
    bool swallowTouchMouse_ = false;
    qreal pinchDistance_ = 0;
    qreal pinchScale_ = 1;

    QTimer hold_;
    QPointF holdStart_; // in the window's coordinates
    QPoint holdGlobal_;
};
