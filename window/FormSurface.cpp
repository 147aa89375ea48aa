#include "FormSurface.h"

#include "ControlLook.h"

#include <QMouseEvent>

FormSurface::FormSurface(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    ControlLook::FillWhite(this);
}

void FormSurface::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT backgroundMouseMove();
}
