#include "Zoom.h"

#include "BevelPanel.h"
#include "ImageBox.h"
#include "ShapeBox.h"
#include "TextLabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

int Zoom::StepAbove(int percent)
{
    const auto* next = std::upper_bound(Steps.begin(), Steps.end(), percent);
    return next == Steps.end() ? Steps.back() : *next;
}

int Zoom::StepBelow(int percent)
{
    const auto* next = std::lower_bound(Steps.begin(), Steps.end(), percent);
    return next == Steps.begin() ? Steps.front() : *(next - 1);
}

int Zoom::NearestStep(qreal factor)
{
    // Nearest as the eye judges a size: by ratio, not by difference.
    const qreal wanted = std::log(std::clamp(factor, 0.01, 100.0));
    int best = Actual;
    qreal bestDistance = 1e9;
    for (const int step : Steps) {
        const qreal distance = std::abs(std::log(step / 100.0) - wanted);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = step;
        }
    }
    return best;
}

bool Zoom::IsStep(int percent)
{
    return std::find(Steps.begin(), Steps.end(), percent) != Steps.end();
}

Zoom::Zoom(QScrollArea* view)
    : view_(view), content_(view->widget()), contentSize_(content_->minimumSize()),
      ownSize_(contentSize_), contentFont_(content_->font())
{
    const QList<QWidget*> all = content_->findChildren<QWidget*>();
    for (QWidget* widget : all) {
        // Only the layout's own controls; a control's inner parts, if it
        // had any, are its own business.
        if (widget->objectName().isEmpty()) {
            continue;
        }
        controls_.push_back(Recorded(widget));
        if (auto* image = qobject_cast<ImageBox*>(widget)) {
            image->SetZoom(1, widget->size());
        }
    }
}

Zoom::Control Zoom::Recorded(QWidget* widget)
{
    Control control;
    control.widget = widget;
    control.geometry = widget->geometry();
    control.ownFont = widget->testAttribute(Qt::WA_SetFont);
    if (control.ownFont) {
        control.font = widget->font();
    }
    return control;
}

QRect Zoom::Scaled(const QRect& box) const
{
    // Edges are scaled, not sizes, so that controls that meet at 100% meet
    // at every step.
    const qreal f = Factor();
    const int left = qRound(box.x() * f);
    const int top = qRound(box.y() * f);
    const int right = qRound((box.x() + box.width()) * f);
    const int bottom = qRound((box.y() + box.height()) * f);
    return QRect(left, top, right - left, bottom - top).translated(offset_);
}

void Zoom::Apply(Control& control) const
{
    QWidget* widget = control.widget;
    if (widget == nullptr) {
        return;
    }
    const qreal f = Factor();
    // Told before the resize, so that a rod surface is drawn once, at its
    // new size.
    if (auto* image = qobject_cast<ImageBox*>(widget)) {
        image->SetZoom(f, control.geometry.size());
    } else if (auto* shape = qobject_cast<ShapeBox*>(widget)) {
        shape->SetZoom(f);
    } else if (auto* panel = qobject_cast<BevelPanel*>(widget)) {
        panel->SetZoom(f);
    }
    widget->setGeometry(Scaled(control.geometry));
    if (control.ownFont) {
        QFont font = control.font;
        if (!qFuzzyCompare(factor_, 1.0) && font.pixelSize() > 0) {
            font.setPixelSize(std::max(1, qRound(font.pixelSize() * f)));
        }
        widget->setFont(font);
    }
    // A label sized to its text fits it again from its zoomed anchor edge,
    // whether or not its face changed size.
    if (auto* label = qobject_cast<TextLabel*>(widget)) {
        label->FitToText();
    }
}

void Zoom::SetPercent(int percent)
{
    Set(percent / 100.0, QPoint());
}

void Zoom::FitTo(QSize room)
{
    const qreal across = qreal(room.width()) / contentSize_.width();
    const qreal down = qreal(room.height()) / contentSize_.height();
    const qreal f = std::clamp(std::min(across, down), Smallest, Largest);
    // Centred where it fits; from the edge where even the smallest does
    // not, so that the view scrolls to all of it.
    const QPoint spare(room.width() - qRound(contentSize_.width() * f),
                       room.height() - qRound(contentSize_.height() * f));
    Set(f, QPoint(std::max(0, spare.x() / 2), std::max(0, spare.y() / 2)));
}

void Zoom::Set(qreal factor, QPoint offset)
{
    factor = std::clamp(factor, Smallest, Largest);
    if (qFuzzyCompare(factor, factor_) && offset == offset_) {
        return;
    }
    QScrollBar* across = view_->horizontalScrollBar();
    QScrollBar* down = view_->verticalScrollBar();
    const qreal change = factor / factor_;
    const int x = across->value();
    const int y = down->value();
    factor_ = factor;
    offset_ = offset;

    const qreal f = Factor();
    if (qFuzzyCompare(f, 1.0)) {
        // Back to inheriting the window's face, as at the start.
        content_->setFont(QFont());
    } else {
        QFont font = contentFont_;
        font.setPixelSize(std::max(1, qRound(contentFont_.pixelSize() * f)));
        content_->setFont(font);
    }
    for (Control& control : controls_) {
        Apply(control);
    }
    FitContent();
    across->setValue(qRound(x * change));
    down->setValue(qRound(y * change));
}

void Zoom::FitContent()
{
    const qreal f = Factor();
    content_->setMinimumSize(offset_.x() + qRound(contentSize_.width() * f),
                             offset_.y() + qRound(contentSize_.height() * f));
    // The scroll area fits its content and its scroll bars at its next
    // layout request; asked now, the view can be scrolled at once.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(view_, &request);
}

void Zoom::ShowPart(QWidget* part, bool shown)
{
    auto known = std::find_if(controls_.begin(), controls_.end(),
                              [part](const Control& c) { return c.widget == part; });
    if (known == controls_.end()) {
        controls_.push_back(Recorded(part));
        known = controls_.end() - 1;
    }
    Apply(*known);
    part->setVisible(shown);
    QSize size = ownSize_;
    for (const Control& c : controls_) {
        if (c.widget != nullptr && c.widget->parentWidget() == content_ && !c.widget->isHidden()) {
            size = size.expandedTo(QSize(c.geometry.right() + 1, c.geometry.bottom() + 1));
        }
    }
    contentSize_ = size;
    FitContent();
}

void Zoom::MoveBy(QWidget* control, int dy)
{
    for (Control& c : controls_) {
        if (c.widget == control) {
            c.geometry.translate(0, dy);
            Apply(c);
            return;
        }
    }
    control->move(control->x(), control->y() + dy);
}

QRect Zoom::LayoutGeometry(const QWidget* control) const
{
    for (const Control& c : controls_) {
        if (c.widget == control) {
            return c.geometry;
        }
    }
    return control->geometry();
}
