// The image control of the layout. It either shows a stored picture
// (stretched to the control, or unscaled at its top-left) or carries an
// off-screen drawing surface that the handlers paint beads into. A picture
// "name.jpg" may have larger copies beside it ("name@2x.jpg", "@4x",
// "@8x"); the smallest one that gives every device pixel of the zoomed
// control a pixel of its own is shown. The surface
// does not exist until the first drawing operation; until then the control
// paints nothing, so the white window shows through, yet it still takes the
// pointer's movements like any other control.
//
// The drawing operations are kept as they were made, in the layout's pixels
// with the colours they were made in, so that the surface is drawn anew,
// sharp, at any zoom; a blanking of the whole surface forgets those before
// it.
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <vector>

class QPainter;

class ImageBox : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString picture READ picture WRITE setPicture)
    Q_PROPERTY(bool stretch READ stretch WRITE setStretch)
    // Exposed to assistive technology as a button that can be pressed.
    Q_PROPERTY(bool pressable READ pressable WRITE setPressable)

public:
    explicit ImageBox(QWidget* parent = nullptr);

    QString picture() const { return picturePath_; }
    void setPicture(const QString& path);
    bool stretch() const { return stretch_; }
    void setStretch(bool stretch);
    bool pressable() const { return pressable_; }
    void setPressable(bool pressable) { pressable_ = pressable; }
    // The stored picture as shown (null when there is none): its
    // devicePixelRatio says for which screens it was made, its
    // deviceIndependentSize is its size in the layout. It is read from its
    // file when first painted or asked for, so a control that starts hidden
    // costs nothing until it is shown.
    const QPixmap& Picture() const;

    // The zoom the control is shown at, and its size at 100%, which is the
    // size of its drawing surface in the layout's pixels.
    void SetZoom(qreal factor, const QSize& layoutSize);
    QSize LayoutSize() const { return layoutSize_.isValid() ? layoutSize_ : size(); }

    // Drawing surface. Rectangles run from (x1, y1) up to but not including
    // (x2, y2), in the layout's pixels; the outline is 1 pixel wide at 100%
    // and lies inside the rectangle. The fill style is always solid.
    void SetFillColour(const QColor& colour) { fill_ = colour; }
    void SetOutlineColour(const QColor& colour) { outline_ = colour; }
    QColor FillColour() const { return fill_; }
    QColor OutlineColour() const { return outline_; }
    void FillRect(int x1, int y1, int x2, int y2);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Ellipse(int x1, int y1, int x2, int y2);

    // Creates the white surface if the control has none yet; every drawing
    // operation does this first.
    void CreateSurface();
    bool HasSurface() const { return !surface_.isNull(); }
    // Back to no surface, as before the first drawing operation, with no
    // drawing operations kept and the drawing state a new surface has.
    void DropSurface();
    // The surface as shown, at device resolution (its devicePixelRatio says
    // how many device pixels make one of the control's logical pixels; at a
    // zoom, those are the zoomed control's).
    const QImage& Surface() const { return surface_; }

Q_SIGNALS:
    // Any mouse button pressed on the control; the second press of a double
    // click is a press again.
    void mouseDown(Qt::MouseButton button);
    // A finger landed on the control (after mouseDown, which Qt's mouse
    // press made of the touch raises too); again for a double tap's second.
    void touched();
    // Assistive technology pressed the control.
    void accessiblePress();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Stroke
    {
        enum Shape
        {
            Fill,
            Rectangle,
            Ellipse
        } shape;
        QRect box; // (x1, y1) to (x2, y2), exclusive
        QColor fill;
        QColor outline;
    };

    void Draw(const Stroke& stroke);
    void Paint(const Stroke& stroke);
    void RenderSurface();
    bool SurfaceCurrent() const;
    void LoadPicture() const;
    // Device pixels per pixel of the picture as made, for every device
    // pixel of the shown picture to have one of its own.
    qreal NeededRatio() const;

    QString picturePath_;
    mutable QPixmap picture_;
    // The device pixels per layout pixel the picture was chosen for; 0
    // until it is read.
    mutable qreal pictureRatio_ = 0;
    bool stretch_ = false;
    bool pressable_ = false;
    qreal zoom_ = 1;
    QSize layoutSize_;
    QImage surface_;
    std::vector<Stroke> strokes_;
    QColor fill_ = Qt::white;
    QColor outline_ = Qt::black;
};
