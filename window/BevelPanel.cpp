#include "BevelPanel.h"

#include "ControlLook.h"

#include <QChildEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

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

void BevelPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = rect();
    const QColor shadow(128, 128, 128);
    const QColor darkShadow(64, 64, 64);
    const QColor light(227, 227, 227);
    const QColor highlight(Qt::white);

    // Top-left lines in one colour, bottom-right in another, one pixel ring.
    const auto ring = [&painter](const QRect& box, const QColor& topLeft,
                                 const QColor& bottomRight) {
        painter.setPen(topLeft);
        painter.drawLine(box.topLeft(), box.topRight());
        painter.drawLine(box.topLeft(), box.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(box.bottomLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomRight());
    };
    // Sunken edge, two pixels: shadow outside, dark shadow inside.
    ring(r, shadow, highlight);
    ring(r.adjusted(1, 1, -1, -1), darkShadow, light);
    // Raised bevel on the inside area.
    ring(r.adjusted(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth), highlight, shadow);
}
