// The window's push buttons, made to behave as the program's users know
// them: Space and Enter both click the focused button, the focused button is
// drawn as the default one, every mouse button reports its press, and a
// button that is disabled while it has the focus hands the focus to the
// window rather than to the next button (so that Space then clicks nothing).
#pragma once

#include <QPushButton>

class PlaceButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PlaceButton(QWidget* parent = nullptr);

Q_SIGNALS:
    // A mouse button went down over the enabled button.
    void mouseDown(Qt::MouseButton button);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};
