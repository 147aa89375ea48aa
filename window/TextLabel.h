// A label that paints its whole box in white before its text and, when it
// sizes itself to its text, keeps its left edge (growing to the right) or,
// when right-justified, its right edge (growing to the left).
#pragma once

#include <QLabel>

class TextLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)

public:
    explicit TextLabel(QWidget* parent = nullptr);

    bool autoSize() const { return autoSize_; }
    void setAutoSize(bool autoSize);
    // Replaces the text; an unchanged text does nothing, not even a repaint.
    void SetCaption(const QString& text);
    // Sizes a label that sizes itself to its text, from its anchored edge.
    void FitToText();

protected:
    bool event(QEvent* event) override;

private:
    bool autoSize_ = false;
};
