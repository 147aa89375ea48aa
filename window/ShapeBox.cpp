#include "ShapeBox.h"

#include "ControlLook.h"

#include <QPainter>

ShapeBox::ShapeBox(QWidget* parent) : QWidget(parent)
{
    ControlLook::KeepPointerMoves(this);
}

void ShapeBox::setBrushColour(const QColor& colour)
{
    brush_ = colour;
    update();
}

void ShapeBox::setPenColour(const QColor& colour)
{
    pen_ = colour;
    update();
}

void ShapeBox::setPenWidth(int width)
{
    penWidth_ = width;
    update();
}

void ShapeBox::setCornerSize(int size)
{
    corner_ = size;
    update();
}

void ShapeBox::SetZoom(qreal factor)
{
    zoom_ = factor;
    update();
}

void ShapeBox::paintEvent(QPaintEvent*)
{
    // The pen is centred on the outline: inset by half of it so that the
    // whole stroke stays inside the control (a 3-pixel pen on a 473 x 25
    // control outlines (1, 1) to (472, 24)).
    const qreal pen = penWidth_ * zoom_;
    const qreal inset = pen / 2.0;
    const QRectF outline = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(pen_, pen));
    painter.setBrush(brush_);
    painter.drawRoundedRect(outline, corner_ * zoom_ / 2.0, corner_ * zoom_ / 2.0);
}
