// The view: the zoom of the whole layout, full screen, and the background
// menu that shows both with their keys. Each command is one action, which
// its keys, its menu entry, Ctrl and the wheel, and a pinch all go through;
// none of them touches the abacus, the focus or the timers. The view the
// user leaves is kept for the next start (ViewSettings).
#include "FormSurface.h"
#include "Unit1.h"
#include "ViewGestures.h"
#include "Zoom.h"
#include "ui_Unit1.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMenu>

#include <cstdlib>
#include <utility>

void TForm1::CreateViewActions()
{
    zoom_ = std::make_unique<Zoom>(ui->FormScroll);
    const auto action = [this](const char* name, const QString& text,
                               const QList<QKeySequence>& keys, void (TForm1::*handler)()) {
        auto* a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this,
                [this, handler] { Dispatch([this, handler] { (this->*handler)(); }); });
        // Added to the window so that its keys work with the menu closed.
        addAction(a);
        return a;
    };
    // Qt's shortcut map takes a keypad key for its main-keyboard twin, so
    // the keypad's plus, minus and 0 need no entry of their own; Ctrl and
    // "=" is Ctrl and plus on a keyboard where plus needs Shift.
    ZoomIn = action("ZoomIn", QStringLiteral("Ingrandisci"),
                    {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
                    &TForm1::ZoomInExecute);
    ZoomOut = action("ZoomOut", QStringLiteral("Rimpicciolisci"),
                     {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, &TForm1::ZoomOutExecute);
    ActualSize = action("ActualSize", QStringLiteral("Dimensione effettiva"),
                        {QKeySequence(Qt::CTRL | Qt::Key_0)}, &TForm1::ActualSizeExecute);
    FullScreen = action("FullScreen", QStringLiteral("Schermo intero"), {QKeySequence(Qt::Key_F11)},
                        &TForm1::FullScreenExecute);
    FullScreen->setCheckable(true);
    FullScreen->setAutoRepeat(false);
    // Escape leaves full screen and does nothing else: with the window
    // maximized the action is off, and Escape goes where it always went.
    LeaveFullScreen = action("LeaveFullScreen", QStringLiteral("Esci dallo schermo intero"),
                             {QKeySequence(Qt::Key_Escape)}, &TForm1::LeaveFullScreenExecute);
    LeaveFullScreen->setEnabled(false);
    LeaveFullScreen->setAutoRepeat(false);
    // The keyboard's way to the menu. Not the focused control's own menu
    // event: that would reach a bead button first, which must not take it
    // for a right click.
    PopupMenu = action("PopupMenu", QStringLiteral("Menu"),
                       {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)},
                       &TForm1::PopupMenuExecute);
    PopupMenu->setAutoRepeat(false);

    BackgroundMenu = new QMenu(this);
    BackgroundMenu->setObjectName(QStringLiteral("BackgroundMenu"));
    BackgroundMenu->setAccessibleName(QStringLiteral("Menu della finestra"));
    BackgroundMenu->addAction(ZoomIn);
    BackgroundMenu->addAction(ZoomOut);
    BackgroundMenu->addAction(ActualSize);
    BackgroundMenu->addAction(FullScreen);
    BackgroundMenu->addSeparator();
    BackgroundMenu->addAction(&Action4);
    BackgroundMenu->addAction(&Action5);

    connect(ui->FormContent, &FormSurface::backgroundMenu, this,
            [this](QPoint global) { Dispatch([this, global] { ShowBackgroundMenu(global); }); });
    gestures_ = new ViewGestures(this, ui->FormScroll);
    connect(gestures_, &ViewGestures::wheelSteps, this, [this](int steps) {
        for (int n = 0; n < std::abs(steps); ++n) {
            (steps > 0 ? ZoomIn : ZoomOut)->trigger();
        }
    });
    connect(gestures_, &ViewGestures::pinch, this, [this](qreal scale, bool finished) {
        Dispatch([this, scale, finished] { Pinch(scale, finished); });
    });
    connect(gestures_, &ViewGestures::windowStateTold, this, [this] {
        if (maximizeWhenNormal_ && windowState() == Qt::WindowNoState) {
            maximizeWhenNormal_ = false;
            // Once the state change that told it has been handled: Qt 6.8
            // drops a maximize asked for from inside it.
            QMetaObject::invokeMethod(this, [this] { showMaximized(); }, Qt::QueuedConnection);
        }
    });
    connect(gestures_, &ViewGestures::heldOnBackground, this,
            [this](QPoint global) { Dispatch([this, global] { ShowBackgroundMenu(global); }); });
}

int TForm1::ZoomPercent() const
{
    return zoom_->Percent();
}

void TForm1::SetZoomPercent(int percent)
{
    zoom_->SetPercent(percent);
    // The menu shows the end of the steps as its entry greyed.
    ZoomIn->setEnabled(zoom_->Percent() < Zoom::Steps.back());
    ZoomOut->setEnabled(zoom_->Percent() > Zoom::Steps.front());
    SaveView();
}

void TForm1::ZoomInExecute()
{
    SetZoomPercent(Zoom::StepAbove(zoom_->Percent()));
}

void TForm1::ZoomOutExecute()
{
    SetZoomPercent(Zoom::StepBelow(zoom_->Percent()));
}

void TForm1::ActualSizeExecute()
{
    SetZoomPercent(Zoom::Actual);
}

void TForm1::FullScreenExecute()
{
    // The check mark follows the window's state (changeEvent), which the
    // window manager may also change.
    if (isFullScreen()) {
        LeaveFullScreenExecute();
    } else {
        showFullScreen();
    }
}

void TForm1::LeaveFullScreenExecute()
{
    if (!isFullScreen()) {
        return;
    }
    // Qt on Wayland asks the compositor to maximize the window before it
    // has left full screen, which weston (10 and 14) takes as staying
    // there; it leaves to a normal window, and is maximized once the
    // compositor says it is one (windowStateTold).
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        maximizeWhenNormal_ = true;
        showNormal();
    } else {
        showMaximized();
    }
}

void TForm1::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && FullScreen != nullptr) {
        FullScreen->setChecked(isFullScreen());
        LeaveFullScreen->setEnabled(isFullScreen());
        SaveView();
    }
    QWidget::changeEvent(event);
}

void TForm1::ShowBackgroundMenu(QPoint global)
{
    // Not exec(): the menu's own loop would run the timers' handlers
    // inside this one.
    BackgroundMenu->popup(global);
}

void TForm1::PopupMenuExecute()
{
    // Beside the control with the focus, or at the layout's top left.
    const QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && isAncestorOf(focus)) {
        ShowBackgroundMenu(focus->mapToGlobal(focus->rect().center()));
    } else {
        ShowBackgroundMenu(ui->FormScroll->viewport()->mapToGlobal(QPoint(8, 8)));
    }
}

void TForm1::Pinch(qreal scale, bool finished)
{
    if (!pinching_) {
        pinching_ = true;
        pinchStart_ = zoom_->Percent();
    }
    if (finished) {
        pinching_ = false;
    }
    // Each step is shown as the fingers reach it, so the pinch ends on one.
    SetZoomPercent(Zoom::NearestStep(pinchStart_ / 100.0 * scale));
}

void TForm1::ShowAsLeft(ViewSettings* settings)
{
    settings_ = settings;
    if (const std::optional<ViewState> left = settings->Read()) {
        RestoreView(*left);
        return;
    }
    // Not read yet (the file lies on a slow share, say): the window opens
    // as it does for a new user, and takes the view when it comes, unless
    // the user has changed it by then.
    savedView_ = ViewState{};
    showMaximized();
    connect(settings, &ViewSettings::read, this, [this](const ViewState& state) {
        if (ViewState{zoom_->Percent(), isFullScreen()} == ViewState{}) {
            Dispatch([this, state] { RestoreView(state); });
        }
    });
}

void TForm1::RestoreView(const ViewState& state)
{
    // As read, so that showing it writes nothing.
    savedView_ = state;
    ViewSettings* settings = std::exchange(settings_, nullptr);
    SetZoomPercent(state.zoomPercent);
    settings_ = settings;
    if (state.fullScreen) {
        showFullScreen();
    } else if (!isMaximized()) {
        // Read after the window opened maximized, it is not shown again.
        showMaximized();
    }
}

void TForm1::SaveView()
{
    if (settings_ == nullptr) {
        return;
    }
    const ViewState now{zoom_->Percent(), isFullScreen()};
    if (savedView_ == now) {
        return;
    }
    savedView_ = now;
    settings_->Save(now);
}
