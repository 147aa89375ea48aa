// What every control of the window has in common: pointer movement over a
// control belongs to the control (never to the window or panel beneath it,
// whose own move events mean "over the bare background"), and the boxed
// controls paint themselves white, like the window.
#pragma once

#include <QPalette>
#include <QWidget>

namespace ControlLook {

// Qt passes a move the control does not accept on to its parent unless the
// control stops it; stopping it here makes overriding mouseMoveEvent
// unnecessary.
inline void KeepPointerMoves(QWidget* control)
{
    control->setAttribute(Qt::WA_NoMousePropagation);
    control->setMouseTracking(true);
}

inline void FillWhite(QWidget* control)
{
    control->setAutoFillBackground(true);
    QPalette white = control->palette();
    white.setColor(QPalette::Window, Qt::white);
    control->setPalette(white);
}

} // namespace ControlLook
