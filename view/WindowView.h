// The window's view: the zoom of the whole layout, full screen, and the
// window's menu that shows both with their keys. Each command is one
// action, which its keys, its menu entry, Ctrl and the wheel, a pinch
// (ViewGestures) all go through; the view the user leaves is kept for the
// next start (ViewSettings).
//
// It knows the window and the scroll area that holds its layout, and
// nothing of what the layout shows: none of its commands touches what the
// controls hold, the focus or the timers. The window owns it, hands it the
// entries of its own that belong in the menu, and moves its controls at run
// time through it (MoveBy), so that a move holds at every zoom.
#pragma once

#include "Zoom.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>

class QAction;
class QMenu;
class QScrollArea;
class QWidget;
class ViewGestures;
class ViewSettings;
struct ViewState;

class WindowView : public QObject
{
    Q_OBJECT

public:
    // Records the layout inside `layout` as it stands as its 100%, and
    // gives `window` the view's keys; `window` owns the view.
    WindowView(QWidget* window, QScrollArea* layout);

    // The window's own entries, after the view's in the menu and set apart
    // from them by a line; their keys are the window's business.
    void AddMenuEntries(const QList<QAction*>& entries);
    // Opens the menu at a global point, as a right click on the window's
    // bare background does.
    void ShowMenu(QPoint global);

    // The zoom in percent (one of Zoom::Steps).
    int ZoomPercent() const;
    void SetZoomPercent(int percent);
    // A control of the layout moved by dy layout pixels, and its place at
    // 100%: see Zoom.
    void MoveBy(QWidget* control, int dy);
    QRect LayoutGeometry(const QWidget* control) const;
    // A part of the layout made after it, shown or hidden: see Zoom.
    void ShowPart(QWidget* part, bool shown);

    // Shows the window as the user left it, and keeps the view in
    // `settings` as it changes from then on.
    void ShowAsLeft(ViewSettings* settings);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void ConnectGestures();
    void ZoomIn();
    void ZoomOut();
    void ActualSize();
    void ToggleFullScreen();
    void LeaveFullScreen();
    void OpenMenuFromKeyboard();
    void Pinch(qreal scale, bool finished);
    void RestoreView(const ViewState& state);
    void SaveView();

    QWidget* window_;
    QScrollArea* layout_;
    Zoom zoom_;
    ViewGestures* gestures_ = nullptr;
    // One action per command, whichever key, menu entry or gesture asks for
    // it.
    QAction* zoomIn_ = nullptr;
    QAction* zoomOut_ = nullptr;
    QAction* actualSize_ = nullptr;
    QAction* fullScreen_ = nullptr;
    QAction* leaveFullScreen_ = nullptr;
    QAction* popupMenu_ = nullptr;
    QMenu* menu_ = nullptr;
    ViewSettings* settings_ = nullptr;
    int pinchStart_ = Zoom::Actual;
    bool pinching_ = false;
    bool maximizeWhenNormal_ = false;
};
