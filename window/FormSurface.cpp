#include "FormSurface.h"

#include <QMouseEvent>

FormSurface::FormSurface(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

void FormSurface::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT backgroundMouseMove();
}
