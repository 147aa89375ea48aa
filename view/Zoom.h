// The zoom of the whole layout, from its top-left corner, at any factor
// from the smallest of a browser's steps to the largest, or fitted to a
// room (the window's view) and centred in it. The layout's controls keep
// their places, sizes and fonts at 100% as the designer file gives them;
// the zoom records those once and sets every control to them times the
// factor, fonts at the zoomed pixel size (so that text is drawn at that
// size, not blown up), and tells the controls that draw their own content
// (rods, pictures, the level bar, the base panel's edge) to draw it at
// that size. The view scrolls when the zoomed layout is larger than the
// window.
//
// A control that a handler moves at run time (the level marks) is moved in
// the layout's pixels through MoveBy, so that the move is the same at every
// step and the control stays put when the zoom changes.
#pragma once

#include <QFont>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <array>
#include <vector>

class QScrollArea;
class QWidget;

class Zoom
{
public:
    static constexpr std::array<int, 14> Steps = {50,  67,  75,  80,  90,  100, 110,
                                                  125, 150, 175, 200, 250, 300, 400};
    static constexpr int Actual = 100;
    static constexpr qreal Smallest = Steps.front() / 100.0;
    static constexpr qreal Largest = Steps.back() / 100.0;

    // The next step up or down from `percent`, or `percent` itself at either end.
    static int StepAbove(int percent);
    static int StepBelow(int percent);
    // The step nearest to a factor (1.0 is 100%), as a pinch ends on.
    static int NearestStep(qreal factor);
    static bool IsStep(int percent);

    // Records the layout inside the scroll area's content as it stands, as
    // its 100%.
    explicit Zoom(QScrollArea* view);

    // The factor shown, and it in whole percent.
    qreal Factor() const { return factor_; }
    int Percent() const { return qRound(factor_ * 100); }
    // Sets every control of the layout to `percent` (held to Smallest to
    // Largest) from the layout's top-left corner; the view keeps the same
    // point of the layout at its top-left corner.
    void SetPercent(int percent);
    // The largest factor (held to Smallest to Largest) at which the layout
    // fits `room`, with the layout centred in it.
    void FitTo(QSize room);

    // Moves a control by dy layout pixels.
    void MoveBy(QWidget* control, int dy);
    // A control's place and size at 100%.
    QRect LayoutGeometry(const QWidget* control) const;

    // A part of the layout made after it (the exercise strip), placed at
    // 100% and zoomed with the rest from the first call on; while it shows
    // the layout's size takes it in, so that the view scrolls to it.
    void ShowPart(QWidget* part, bool shown);

private:
    struct Control
    {
        QPointer<QWidget> widget;
        QRect geometry;
        // Only for a control with a face of its own.
        bool ownFont = false;
        QFont font;
    };

    // A control's place, size and face of its own as it stands.
    static Control Recorded(QWidget* widget);
    void Set(qreal factor, QPoint offset);
    void Apply(Control& control) const;
    void FitContent();
    QRect Scaled(const QRect& box) const;

    QScrollArea* view_;
    QWidget* content_;
    QSize contentSize_;
    // The layout's size without its parts.
    QSize ownSize_;
    QFont contentFont_;
    std::vector<Control> controls_;
    qreal factor_ = 1;
    QPoint offset_;
};
