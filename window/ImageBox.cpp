#include "ImageBox.h"

#include "ControlLook.h"

#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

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
    // The window may have moved to a screen of another density since.
    if (!qFuzzyCompare(pictureRatio_, devicePixelRatioF())) {
        LoadPicture();
    }
    return picture_;
}

void ImageBox::LoadPicture() const
{
    pictureRatio_ = devicePixelRatioF();
    if (picturePath_.isEmpty()) {
        picture_ = QPixmap();
        return;
    }
    // "name@2x.jpg" beside "name.jpg" is the same picture at twice the
    // size; it keeps the ratio it was made for, so that it is drawn at the
    // same size in the layout either way.
    QString path = picturePath_;
    qreal madeFor = 1;
    if (pictureRatio_ > 1) {
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        const QString doubled =
            QString(path).insert(dot < 0 ? path.size() : dot, QLatin1String("@2x"));
        if (QFileInfo::exists(doubled)) {
            path = doubled;
            madeFor = 2;
        }
    }
    picture_ = QPixmap(path);
    picture_.setDevicePixelRatio(madeFor);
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

void ImageBox::DropSurface()
{
    surface_ = QImage();
    fill_ = Qt::white;
    outline_ = Qt::black;
    update();
}

void ImageBox::FillRect(int x1, int y1, int x2, int y2)
{
    CreateSurface();
    QPainter painter(&surface_);
    painter.fillRect(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), fill_);
    update();
}

void ImageBox::Rectangle(int x1, int y1, int x2, int y2)
{
    PaintOutlined([](QPainter& p, const QRectF& box) { p.drawRect(box); }, x1, y1, x2, y2);
}

void ImageBox::Ellipse(int x1, int y1, int x2, int y2)
{
    PaintOutlined([](QPainter& p, const QRectF& box) { p.drawEllipse(box); }, x1, y1, x2, y2);
}

void ImageBox::PaintOutlined(void (*shape)(QPainter&, const QRectF&), int x1, int y1, int x2,
                             int y2)
{
    CreateSurface();
    QPainter painter(&surface_);
    painter.setPen(QPen(outline_, 1));
    painter.setBrush(fill_);
    // Centre the 1-pixel outline on the outermost pixel row and column, so
    // that it lies inside the rectangle at any device pixel ratio.
    shape(painter, QRectF(x1 + 0.5, y1 + 0.5, x2 - x1 - 1, y2 - y1 - 1));
    update();
}

void ImageBox::paintEvent(QPaintEvent*)
{
    if (HasSurface()) {
        QPainter(this).drawImage(QPoint(0, 0), surface_);
    } else if (!picturePath_.isEmpty()) {
        QPainter painter(this);
        if (stretch_) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(rect(), Picture());
        } else {
            painter.drawPixmap(0, 0, Picture());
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
