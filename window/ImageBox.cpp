#include "ImageBox.h"

#include "ControlLook.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

ImageBox::ImageBox(QWidget* parent) : QWidget(parent)
{
    ControlLook::KeepPointerMoves(this);
}

void ImageBox::setPicture(const QString& path)
{
    picturePath_ = path;
    picture_ = QPixmap();
    pictureRatio_ = 0;
    update();
}

const QPixmap& ImageBox::Picture() const
{
    // The window may have moved to a screen of another density since, or
    // the zoom changed.
    if (!qFuzzyCompare(pictureRatio_, NeededRatio())) {
        LoadPicture();
    }
    return picture_;
}

qreal ImageBox::NeededRatio() const
{
    // A stretched picture fills the control, whose edges are rounded to
    // whole pixels at any factor: it may be a pixel larger than the factor
    // alone makes it.
    qreal zoom = zoom_;
    const QSize layout = LayoutSize();
    if (stretch_ && !layout.isEmpty()) {
        zoom = std::max({zoom, qreal(width()) / layout.width(), qreal(height()) / layout.height()});
    }
    return devicePixelRatioF() * zoom;
}

void ImageBox::LoadPicture() const
{
    pictureRatio_ = NeededRatio();
    if (picturePath_.isEmpty()) {
        picture_ = QPixmap();
        return;
    }
    // "name@2x.jpg" beside "name.jpg" is the same picture at twice the
    // size, and so on; it keeps the ratio it was made for, so that it is
    // drawn at the same size in the layout whichever is shown.
    QString path = picturePath_;
    qreal madeFor = 1;
    const qsizetype dot = picturePath_.lastIndexOf(QLatin1Char('.'));
    for (const int scale : {2, 4, 8}) {
        // Room for a floating-point error only: a copy a device pixel too
        // small leaves that pixel blurred.
        if (madeFor >= pictureRatio_ - 1e-6) {
            break;
        }
        const QString larger =
            QString(picturePath_)
                .insert(dot < 0 ? picturePath_.size() : dot, QStringLiteral("@%1x").arg(scale));
        if (!QFileInfo::exists(larger)) {
            break;
        }
        path = larger;
        madeFor = scale;
    }
    picture_ = QPixmap(path);
    picture_.setDevicePixelRatio(madeFor);
}

void ImageBox::SetZoom(qreal factor, const QSize& layoutSize)
{
    layoutSize_ = layoutSize;
    if (qFuzzyCompare(zoom_, factor)) {
        return;
    }
    zoom_ = factor;
    update();
}

void ImageBox::setStretch(bool stretch)
{
    stretch_ = stretch;
    update();
}

void ImageBox::CreateSurface()
{
    if (HasSurface()) {
        return;
    }
    // Beads are drawn at the screen's own resolution so that they stay crisp
    // on a high-density screen; the logical geometry is the control's.
    const qreal ratio = devicePixelRatioF();
    surface_ = QImage(size() * ratio, QImage::Format_RGB32);
    surface_.setDevicePixelRatio(ratio);
    surface_.fill(Qt::white);
}

void ImageBox::RenderSurface()
{
    surface_ = QImage();
    CreateSurface();
    for (const Stroke& stroke : strokes_) {
        Paint(stroke);
    }
}

void ImageBox::DropSurface()
{
    surface_ = QImage();
    strokes_.clear();
    fill_ = Qt::white;
    outline_ = Qt::black;
    update();
}

void ImageBox::FillRect(int x1, int y1, int x2, int y2)
{
    Draw({Stroke::Fill, QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), fill_, outline_});
}

void ImageBox::Rectangle(int x1, int y1, int x2, int y2)
{
    Draw({Stroke::Rectangle, QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), fill_, outline_});
}

void ImageBox::Ellipse(int x1, int y1, int x2, int y2)
{
    Draw({Stroke::Ellipse, QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), fill_, outline_});
}

bool ImageBox::SurfaceCurrent() const
{
    const qreal ratio = devicePixelRatioF();
    return qFuzzyCompare(surface_.devicePixelRatio(), ratio) && surface_.size() == size() * ratio;
}

void ImageBox::Draw(const Stroke& stroke)
{
    CreateSurface();
    if (!SurfaceCurrent()) {
        RenderSurface();
    }
    // A stroke that paints the whole surface in one colour leaves nothing
    // of those before it to draw again.
    const bool blanks = stroke.box.contains(QRect(QPoint(0, 0), LayoutSize())) &&
                        (stroke.shape == Stroke::Fill ||
                         (stroke.shape == Stroke::Rectangle && stroke.outline == stroke.fill));
    if (blanks) {
        strokes_.clear();
    }
    strokes_.push_back(stroke);
    Paint(stroke);
    update();
}

void ImageBox::Paint(const Stroke& stroke)
{
    QPainter painter(&surface_);
    const QSize layout = LayoutSize();
    if (size() != layout && !layout.isEmpty()) {
        painter.scale(qreal(width()) / layout.width(), qreal(height()) / layout.height());
    }
    if (stroke.shape == Stroke::Fill) {
        painter.fillRect(stroke.box, stroke.fill);
        return;
    }
    painter.setPen(QPen(stroke.outline, 1));
    painter.setBrush(stroke.fill);
    // Centre the 1-pixel outline on the outermost pixel row and column, so
    // that it lies inside the rectangle at any device pixel ratio.
    const QRectF box = QRectF(stroke.box).adjusted(0.5, 0.5, -0.5, -0.5);
    if (stroke.shape == Stroke::Rectangle) {
        painter.drawRect(box);
    } else {
        painter.drawEllipse(box);
    }
}

void ImageBox::resizeEvent(QResizeEvent*)
{
    if (HasSurface()) {
        RenderSurface();
    }
}

void ImageBox::paintEvent(QPaintEvent*)
{
    if (HasSurface()) {
        // Moved to a screen of another density since it was drawn, or
        // resized while hidden (Qt tells a hidden control its new size only
        // when it is shown).
        if (!SurfaceCurrent()) {
            RenderSurface();
        }
        QPainter(this).drawImage(QPoint(0, 0), surface_);
    } else if (!picturePath_.isEmpty()) {
        QPainter painter(this);
        if (stretch_) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(rect(), Picture());
        } else if (qFuzzyCompare(zoom_, 1.0)) {
            painter.drawPixmap(0, 0, Picture());
        } else {
            const QPixmap& picture = Picture();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(QRectF(QPointF(0, 0), picture.deviceIndependentSize() * zoom_),
                               picture, QRectF(picture.rect()));
        }
    }
}

void ImageBox::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    Q_EMIT mouseDown(event->button());
    if (event->deviceType() == QInputDevice::DeviceType::TouchScreen) {
        Q_EMIT touched();
    }
}

void ImageBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}
