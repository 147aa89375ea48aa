#include "PlaceButton.h"

#include "ControlLook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QStyleHints>

PlaceButton::PlaceButton(QWidget* parent) : QPushButton(parent)
{
    ControlLook::KeepPointerMoves(this);
    // Only a left press or Tab gives a button the focus; see mousePressEvent.
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);

    hold_.setSingleShot(true);
    connect(&hold_, &QTimer::timeout, this, &PlaceButton::Held);
}

void PlaceButton::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT mouseDown(event->button());
    if (event->button() == Qt::LeftButton) {
        // Qt makes a touch screen's finger a left button; a pen is a mouse.
        held_ = false;
        if (event->deviceType() == QInputDevice::DeviceType::TouchScreen &&
            isSignalConnected(QMetaMethod::fromSignal(&PlaceButton::pressAndHold))) {
            focusBefore_ = QApplication::focusWidget();
            // Read at each press: the desktop may change it while we run.
            hold_.start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
        }
        setFocus(Qt::MouseFocusReason);
        QPushButton::mousePressEvent(event);
    } else {
        // QAbstractButton ignores other buttons, which would pass the press
        // on to the window beneath.
        event->accept();
    }
}

void PlaceButton::mouseMoveEvent(QMouseEvent* event)
{
    // A held finger that slides stays lifted off the button: it must not be
    // drawn pressed again, nor click when it lifts.
    if (held_) {
        event->accept();
        return;
    }
    QPushButton::mouseMoveEvent(event);
}

void PlaceButton::mouseReleaseEvent(QMouseEvent* event)
{
    // After a hold the button is no longer down, so Qt ends the press
    // without a click.
    hold_.stop();
    held_ = false;
    QPushButton::mouseReleaseEvent(event);
}

void PlaceButton::Held()
{
    // A finger that slid off the button no longer presses it; a greyed
    // button takes no press at all (Qt lifts it when it is disabled).
    if (!isDown() || !isEnabled()) {
        return;
    }
    held_ = true;
    setDown(false);
    if (hasFocus() && focusBefore_ != this) {
        if (focusBefore_ && focusBefore_->isEnabled()) {
            focusBefore_->setFocus(Qt::OtherFocusReason);
        } else {
            clearFocus();
        }
    }
    Q_EMIT pressAndHold();
}

void PlaceButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        hold_.stop();
    }
    QPushButton::changeEvent(event);
}

void PlaceButton::keyPressEvent(QKeyEvent* event)
{
    // Qt clicks on Enter only inside dialogs.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void PlaceButton::focusInEvent(QFocusEvent* event)
{
    setDefault(true);
    QPushButton::focusInEvent(event);
}

void PlaceButton::focusOutEvent(QFocusEvent* event)
{
    setDefault(false);
    QPushButton::focusOutEvent(event);
}

bool PlaceButton::focusNextPrevChild(bool next)
{
    // Qt calls this while disabling the focused button, to pass the focus
    // on; refusing makes it clear the focus instead, leaving it with the
    // window.
    if (!isEnabled()) {
        return false;
    }
    return QPushButton::focusNextPrevChild(next);
}
