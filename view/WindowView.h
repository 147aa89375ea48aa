// The window's view: the zoom of the whole layout, full screen, the fit of
// the layout to the window, and the window's menu that shows them with
// their keys. Each command is one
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

#include <optional>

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

    // The zoom step the user chose (one of Zoom::Steps), which shows
    // whenever the layout is not fitted to the window. Setting it leaves
    // the fit, as the zoom keys do.
    int ZoomPercent() const;
    void SetZoomPercent(int percent);
    // Whether the layout is fitted to the window, and the factor it shows
    // at (1.0 is 100%), fitted or not.
    bool Fitting() const;
    qreal ShownFactor() const { return zoom_.Factor(); }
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
    void SetFit(bool on);
    void ApplyZoom();
    void LeaveFullScreen();
    void OpenMenuFromKeyboard();
    void Pinch(qreal scale, bool started);
    void RestoreView(const ViewState& state);
    void SaveView();
    ViewState ShownView() const;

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
    QAction* fit_ = nullptr;
    QAction* leaveFullScreen_ = nullptr;
    QAction* popupMenu_ = nullptr;
    QMenu* menu_ = nullptr;
    ViewSettings* settings_ = nullptr;
    int step_ = Zoom::Actual;
    // The fit as the user last set it; none until then, and the fit
    // follows full screen.
    std::optional<bool> fitSet_;
    // The zoom shown as the pinch began.
    int pinchStart_ = Zoom::Actual;
    bool maximizeWhenNormal_ = false;
};
