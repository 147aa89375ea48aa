// The window's content: a white area on which the controls sit at fixed
// places. It is at least as large as the layout and fills the scroll area's
// view, so that the whole client area is the window's own background.
// Moving the pointer over that background, not over a control, raises
// backgroundMouseMove; a right click there raises backgroundMenu.
#pragma once

#include <QWidget>

class FormSurface : public QWidget
{
    Q_OBJECT

public:
    explicit FormSurface(QWidget* parent = nullptr);

Q_SIGNALS:
    void backgroundMouseMove();
    void backgroundMenu(QPoint global);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
