// The level bar: a rounded rectangle with a thick outline, drawn inside the
// control with room for half the pen on each side. At a zoom the pen and
// the corners grow with the control.
#pragma once

#include <QColor>
#include <QWidget>

class ShapeBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor brushColour READ brushColour WRITE setBrushColour)
    Q_PROPERTY(QColor penColour READ penColour WRITE setPenColour)
    Q_PROPERTY(int penWidth READ penWidth WRITE setPenWidth)
    Q_PROPERTY(int cornerSize READ cornerSize WRITE setCornerSize)

public:
    explicit ShapeBox(QWidget* parent = nullptr);

    QColor brushColour() const { return brush_; }
    void setBrushColour(const QColor& colour);
    QColor penColour() const { return pen_; }
    void setPenColour(const QColor& colour);
    int penWidth() const { return penWidth_; }
    void setPenWidth(int width);
    int cornerSize() const { return corner_; }
    void setCornerSize(int size);
    void SetZoom(qreal factor);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor brush_ = Qt::white;
    QColor pen_ = Qt::black;
    int penWidth_ = 1;
    int corner_ = 0;
    qreal zoom_ = 1;
};
