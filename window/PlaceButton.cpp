#include "PlaceButton.h"

#include "ControlLook.h"

#include <QKeyEvent>
#include <QMouseEvent>

PlaceButton::PlaceButton(QWidget* parent) : QPushButton(parent)
{
    ControlLook::KeepPointerMoves(this);
    // Only a left press or Tab gives a button the focus; see mousePressEvent.
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
}

void PlaceButton::mousePressEvent(QMouseEvent* event)
{
    Q_EMIT mouseDown(event->button());
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        QPushButton::mousePressEvent(event);
    } else {
        // QAbstractButton ignores other buttons, which would pass the press
        // on to the window beneath.
        event->accept();
    }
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
