#include "FormSurface.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

FormSurface::FormSurface(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FormSurface::paintEvent(QPaintEvent* event)
{
    // The white is painted, not given through the palette, which every
    // control on the surface would inherit: the buttons keep the desktop's
    // own colours for their faces and edges.
    QPainter(this).fillRect(event->rect(), Qt::white);
}

void FormSurface::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT backgroundMouseMove();
}
