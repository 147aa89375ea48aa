#include "BevelPanel.h"

#include "ControlLook.h"

#include <QChildEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent)
{
    ControlLook::KeepPointerMoves(this);
    ControlLook::FillWhite(this);
    setCursor(Qt::PointingHandCursor);

    rest_.setSingleShot(true);
    connect(&rest_, &QTimer::timeout, this, &BevelPanel::PointerRested);
}

bool BevelPanel::event(QEvent* event)
{
    // Qt's own tooltips have their own delays; ours are the panel's, and the
    // requests of children without a tooltip of their own end up here too.
    if (event->type() == QEvent::ToolTip) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void BevelPanel::childEvent(QChildEvent* event)
{
    // Watch the children's pointer movements: resting on an arrow counts as
    // resting on the panel.
    if (event->added() && event->child()->isWidgetType()) {
        auto* child = static_cast<QWidget*>(event->child());
        child->installEventFilter(this);
        child->setMouseTracking(true);
    }
    QWidget::childEvent(event);
}

bool BevelPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseMove) {
        PointerMoved();
    }
    // Before the child has the press: a finger on an arrow lights it first.
    Landed(event);
    return QWidget::eventFilter(watched, event);
}

void BevelPanel::mousePressEvent(QMouseEvent* event)
{
    // The second tap of a double tap arrives here too (Qt's
    // mouseDoubleClickEvent passes it on).
    Landed(event);
    QWidget::mousePressEvent(event);
}

void BevelPanel::Landed(const QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) {
        return;
    }
    if (static_cast<const QMouseEvent*>(event)->deviceType() ==
        QInputDevice::DeviceType::TouchScreen) {
        Q_EMIT backgroundMouseMove();
    }
}

void BevelPanel::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    PointerMoved();
    Q_EMIT backgroundMouseMove();
}

void BevelPanel::leaveEvent(QEvent* event)
{
    rest_.stop();
    tipShown_ = false;
    QToolTip::hideText();
    QWidget::leaveEvent(event);
}

void BevelPanel::PointerMoved()
{
    // One tip per visit, as long as the pointer stays on the panel.
    if (!tipShown_) {
        rest_.start(showDelay_);
    }
}

void BevelPanel::PointerRested()
{
    if (toolTip().isEmpty() || !rect().contains(mapFromGlobal(QCursor::pos()))) {
        return;
    }
    tipShown_ = true;
    QToolTip::showText(QCursor::pos(), toolTip(), this, rect(), hideDelay_);
}

void BevelPanel::SetZoom(qreal factor)
{
    zoom_ = factor;
    update();
}

void BevelPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor shadow(128, 128, 128);
    const QColor darkShadow(64, 64, 64);
    const QColor light(227, 227, 227);
    const QColor highlight(Qt::white);

    // Ring n (0 outermost) of the edge, one pixel wide at 100%: its top and
    // left sides in one colour, then its bottom and right ones, which take
    // the corners they share, in another.
    const auto ring = [this, &painter](int n, const QColor& topLeft, const QColor& bottomRight) {
        const int in = qRound(n * zoom_);
        const int width = std::max(1, qRound((n + 1) * zoom_) - in);
        const QRect box = rect().adjusted(in, in, -in, -in);
        painter.fillRect(QRect(box.left(), box.top(), box.width(), width), topLeft);
        painter.fillRect(QRect(box.left(), box.top(), width, box.height()), topLeft);
        painter.fillRect(QRect(box.left(), box.bottom() + 1 - width, box.width(), width),
                         bottomRight);
        painter.fillRect(QRect(box.right() + 1 - width, box.top(), width, box.height()),
                         bottomRight);
    };
    // Sunken edge, two pixels: shadow outside, dark shadow inside.
    ring(0, shadow, highlight);
    ring(1, darkShadow, light);
    // Raised bevel on the inside area.
    ring(BorderWidth, highlight, shadow);
}
