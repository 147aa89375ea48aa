#include "WindowView.h"

#include "ViewGestures.h"
#include "ViewSettings.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QScrollArea>
#include <QWidget>

#include <cstdlib>
#include <utility>

namespace {

// A command's keys: first the one the menu shows and the controls'
// descriptions name, then the desktop's own for it (Qt's standard key, which
// differs between desktops: on some it is none, on others it is the shown
// key again), then any other this program adds. Each once: a key given twice
// to one action is ambiguous to Qt's shortcut map, which then triggers
// nothing.
QList<QKeySequence> Keys(const QKeySequence& shown, QKeySequence::StandardKey desktop,
                         const QList<QKeySequence>& more = {})
{
    QList<QKeySequence> keys{shown};
    for (const QList<QKeySequence>& group : {QKeySequence::keyBindings(desktop), more}) {
        for (const QKeySequence& key : group) {
            if (!keys.contains(key)) {
                keys.append(key);
            }
        }
    }
    return keys;
}

} // namespace

WindowView::WindowView(QWidget* window, QScrollArea* layout)
    : QObject(window), window_(window), layout_(layout), zoom_(layout)
{
    CreateActions();
    ConnectGestures();
    // The check mark and Escape follow the window's state, which the window
    // manager may also change; the fit follows it and the view's size.
    window_->installEventFilter(this);
    layout_->installEventFilter(this);
}

void WindowView::CreateActions()
{
    const auto action = [this](const char* name, const QString& text,
                               const QList<QKeySequence>& keys, void (WindowView::*command)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, command);
        // Added to the window so that its keys work with the menu closed.
        window_->addAction(a);
        return a;
    };
    // Qt's shortcut map takes a keypad key for its main-keyboard twin, so
    // the keypad's plus, minus and 0 need no entry of their own; Ctrl and
    // "=" is Ctrl and plus on a keyboard where plus needs Shift.
    zoomIn_ = action("ZoomIn", QStringLiteral("Ingrandisci"),
                     Keys(QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence::ZoomIn,
                          {QKeySequence(Qt::CTRL | Qt::Key_Equal)}),
                     &WindowView::ZoomIn);
    zoomOut_ = action("ZoomOut", QStringLiteral("Rimpicciolisci"),
                      Keys(QKeySequence(Qt::CTRL | Qt::Key_Minus), QKeySequence::ZoomOut),
                      &WindowView::ZoomOut);
    actualSize_ = action("ActualSize", QStringLiteral("Dimensione effettiva"),
                         {QKeySequence(Qt::CTRL | Qt::Key_0)}, &WindowView::ActualSize);
    fullScreen_ = action("FullScreen", QStringLiteral("Schermo intero"),
                         Keys(QKeySequence(Qt::Key_F11), QKeySequence::FullScreen),
                         &WindowView::ToggleFullScreen);
    fullScreen_->setCheckable(true);
    fullScreen_->setAutoRepeat(false);
    fit_ = new QAction(QStringLiteral("Adatta alla finestra"), this);
    fit_->setObjectName(QStringLiteral("FitToWindow"));
    fit_->setCheckable(true);
    connect(fit_, &QAction::triggered, this, &WindowView::SetFit);
    // Escape leaves full screen and does nothing else: with the window
    // maximized the action is off, and Escape goes where it always went.
    leaveFullScreen_ = action("LeaveFullScreen", QStringLiteral("Esci dallo schermo intero"),
                              {QKeySequence(Qt::Key_Escape)}, &WindowView::LeaveFullScreen);
    leaveFullScreen_->setEnabled(false);
    leaveFullScreen_->setAutoRepeat(false);
    // The keyboard's way to the menu. Not the focused control's own menu
    // event: that would reach a control first, which may take it for a
    // right click.
    popupMenu_ = action("PopupMenu", QStringLiteral("Menu"),
                        {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)},
                        &WindowView::OpenMenuFromKeyboard);
    popupMenu_->setAutoRepeat(false);

    menu_ = new QMenu(window_);
    menu_->setObjectName(QStringLiteral("BackgroundMenu"));
    menu_->setAccessibleName(QStringLiteral("Menu della finestra"));
    menu_->addActions({zoomIn_, zoomOut_, actualSize_, fullScreen_, fit_});
}

void WindowView::AddMenuEntries(const QList<QAction*>& entries)
{
    menu_->addSeparator();
    menu_->addActions(entries);
}

void WindowView::ConnectGestures()
{
    gestures_ = new ViewGestures(window_, layout_);
    connect(gestures_, &ViewGestures::wheelSteps, this, [this](int steps) {
        for (int n = 0; n < std::abs(steps); ++n) {
            (steps > 0 ? zoomIn_ : zoomOut_)->trigger();
        }
    });
    connect(gestures_, &ViewGestures::pinch, this, &WindowView::Pinch);
    connect(gestures_, &ViewGestures::windowStateTold, this, [this] {
        if (maximizeWhenNormal_ && window_->windowState() == Qt::WindowNoState) {
            maximizeWhenNormal_ = false;
            // Once the state change that told it has been handled: Qt 6.8
            // drops a maximize asked for from inside it.
            QMetaObject::invokeMethod(
                this, [this] { window_->showMaximized(); }, Qt::QueuedConnection);
        }
    });
    connect(gestures_, &ViewGestures::heldOnBackground, this, &WindowView::ShowMenu);
}

int WindowView::ZoomPercent() const
{
    return step_;
}

void WindowView::SetZoomPercent(int percent)
{
    step_ = percent;
    if (Fitting()) {
        // Leaving the fit for a step is setting it.
        fitSet_ = false;
    }
    ApplyZoom();
}

bool WindowView::Fitting() const
{
    return fitSet_.value_or(window_->isFullScreen());
}

void WindowView::SetFit(bool on)
{
    fitSet_ = on;
    ApplyZoom();
}

void WindowView::ApplyZoom()
{
    if (Fitting()) {
        // The room the view has without scroll bars, which a fitted layout
        // never needs unless it is too large even at the smallest factor.
        zoom_.FitTo(layout_->maximumViewportSize());
    } else {
        zoom_.SetPercent(step_);
    }
    fit_->setChecked(Fitting());
    // The menu shows the end of the steps as its entry greyed.
    zoomIn_->setEnabled(zoom_.Percent() < Zoom::Steps.back());
    zoomOut_->setEnabled(zoom_.Percent() > Zoom::Steps.front());
    SaveView();
}

void WindowView::MoveBy(QWidget* control, int dy)
{
    zoom_.MoveBy(control, dy);
}

QRect WindowView::LayoutGeometry(const QWidget* control) const
{
    return zoom_.LayoutGeometry(control);
}

void WindowView::ShowPart(QWidget* part, bool shown)
{
    zoom_.ShowPart(part, shown);
    if (Fitting()) {
        ApplyZoom();
    }
}

// From the factor shown, fitted or not, in whole percent: a fit a hair
// below a step goes on to the next one, not to a step that looks the same.
void WindowView::ZoomIn()
{
    SetZoomPercent(Zoom::StepAbove(zoom_.Percent()));
}

void WindowView::ZoomOut()
{
    SetZoomPercent(Zoom::StepBelow(zoom_.Percent()));
}

void WindowView::ActualSize()
{
    SetZoomPercent(Zoom::Actual);
}

void WindowView::ToggleFullScreen()
{
    // The check mark follows the window's state (eventFilter), which the
    // window manager may also change.
    if (window_->isFullScreen()) {
        LeaveFullScreen();
    } else {
        window_->showFullScreen();
    }
}

void WindowView::LeaveFullScreen()
{
    if (!window_->isFullScreen()) {
        return;
    }
    // Qt on Wayland asks the compositor to maximize the window before it
    // has left full screen, which weston (10 and 14) takes as staying
    // there; it leaves to a normal window, and is maximized once the
    // compositor says it is one (windowStateTold).
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        maximizeWhenNormal_ = true;
        window_->showNormal();
    } else {
        window_->showMaximized();
    }
}

bool WindowView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::WindowStateChange) {
        fullScreen_->setChecked(window_->isFullScreen());
        leaveFullScreen_->setEnabled(window_->isFullScreen());
        // The fit may follow full screen; saves the view either way.
        ApplyZoom();
    } else if (watched == layout_ && event->type() == QEvent::Resize && Fitting()) {
        ApplyZoom();
    }
    return false;
}

void WindowView::ShowMenu(QPoint global)
{
    // Not exec(): the menu's own loop would run the window's timers'
    // handlers inside the handler that opened it.
    menu_->popup(global);
}

void WindowView::OpenMenuFromKeyboard()
{
    // Beside the control with the focus, or at the layout's top left.
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && window_->isAncestorOf(focus)) {
        ShowMenu(focus->mapToGlobal(focus->rect().center()));
    } else {
        ShowMenu(layout_->viewport()->mapToGlobal(QPoint(8, 8)));
    }
}

void WindowView::Pinch(qreal scale, bool started)
{
    if (started) {
        pinchStart_ = zoom_.Percent();
    }
    // Each step is shown as the fingers reach it, so the pinch ends on one.
    SetZoomPercent(Zoom::NearestStep(pinchStart_ / 100.0 * scale));
}

void WindowView::ShowAsLeft(ViewSettings* settings)
{
    settings_ = settings;
    if (const std::optional<ViewState> left = settings->Read()) {
        RestoreView(*left);
        return;
    }
    // Not read yet (the file lies on a slow share, say): the window opens
    // as it does for a new user, and takes the view when it comes, unless
    // the user has changed it by then.
    window_->showMaximized();
    connect(settings, &ViewSettings::read, this, [this](const ViewState& state) {
        if (ShownView() == ViewState{}) {
            RestoreView(state);
        }
    });
}

void WindowView::RestoreView(const ViewState& state)
{
    // Kept once it is all shown: the zoom alone, before full screen, is no
    // view the user left.
    ViewSettings* settings = std::exchange(settings_, nullptr);
    step_ = state.zoomPercent;
    fitSet_ = state.fit;
    ApplyZoom();
    settings_ = settings;
    if (state.fullScreen) {
        window_->showFullScreen();
    } else if (!window_->isMaximized()) {
        // Read after the window opened maximized, it is not shown again.
        window_->showMaximized();
    }
}

void WindowView::SaveView()
{
    if (settings_ == nullptr) {
        return;
    }
    settings_->Save(ShownView());
}

ViewState WindowView::ShownView() const
{
    return {step_, window_->isFullScreen(), fitSet_};
}
