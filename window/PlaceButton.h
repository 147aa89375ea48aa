// The window's push buttons, made to behave as the program's users know
// them: Space and Enter both click the focused button, the focused button is
// drawn as the default one, every mouse button reports its press, and a
// button that is disabled while it has the focus hands the focus to the
// window rather than to the next button (so that Space then clicks nothing).
//
// A finger on a touch screen has one button: a tap is a left click, and a
// finger held on the button for Qt's press-and-hold time stands for the
// right button (pressAndHold), ending the press without a click. As with Qt
// Quick's MouseArea, the hold only counts on a button that has something
// connected to pressAndHold; on any other, a long touch is a click.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QTimer>

class PlaceButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PlaceButton(QWidget* parent = nullptr);

Q_SIGNALS:
    // A mouse button went down over the enabled button.
    void mouseDown(Qt::MouseButton button);
    // A finger was held on the enabled button for the press-and-hold time.
    void pressAndHold();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void Held();

    QTimer hold_;
    // Set once the finger's press has been taken as a hold, until it lifts.
    bool held_ = false;
    // Where the focus was before the finger pressed; a hold gives it back,
    // as a right click never moves it.
    QPointer<QWidget> focusBefore_;
};
