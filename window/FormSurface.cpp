#include "FormSurface.h"

#include <QContextMenuEvent>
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

void FormSurface::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // Only the bare background's own: the controls keep the pointer's
    // events, this one among them, to themselves (ControlLook). The
    // keyboard's menu keys are the window's own shortcuts; Qt's menu event
    // for them, where it makes one, would open the menu twice.
    if (event->reason() == QContextMenuEvent::Mouse) {
        Q_EMIT backgroundMenu(event->globalPos());
    }
}
