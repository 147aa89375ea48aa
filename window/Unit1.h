// The main window: every control of the layout (Unit1.ui), the two timers,
// the carry sound player and the abacus state, plus the handlers that make
// up the behaviour. The handlers are defined in interaction/, one file per
// behaviour; the rod drawing operations in Rods.cpp; the view (zoom, full
// screen, the background menu) in interaction/ZoomAndScreen.cpp.
//
// Every event reaches its handler through Dispatch(), the one place where
// an error raised by a handler is caught and reported to the user, so that
// no exception ever unwinds through Qt's event dispatch.
#pragma once

#include "AbacusState.h"
#include "FormTimer.h"
#include "MediaPlayer.h"
#include "ViewSettings.h"

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

class ImageBox;
class QAction;
class QMenu;
class ViewGestures;
class Zoom;

// The controls generated from Unit1.ui; only the window's own files see
// their classes.
namespace Ui {
class TForm1;
}

enum class Rod
{
    Units,
    Tens,
    Hundreds
};

class TForm1 : public QWidget
{
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Runs one handler to its end; see the top of this file.
    template <typename Handler> void Dispatch(Handler&& handler) noexcept
    {
        std::optional<QString> error;
        try {
            std::forward<Handler>(handler)();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        ReportErrors(std::move(error));
    }

    // The counts and the base; read and written by the handlers directly.
    AbacusState Abacus;

    // Rod surfaces. A bead fills slot k (1 at the bottom) of its rod; slots
    // outside the surface show only what falls inside it.
    static constexpr int BeadHeight = 33;
    void DrawBead(Rod rod, std::int32_t slot, const QColor& colour);
    // Blanks the rod white, makes later outlines white, and empties its count.
    void ClearRod(Rod rod);
    // The blanking of the tens rod by a carry from "da": the same white
    // pixels, painted as an outlined rectangle; the count is left alone.
    void BlankTensRod();

    static constexpr int RefreshInterval = 200;
    static constexpr int CarryReleaseInterval = 500;
    static constexpr int BaseStepShift = 35;

    // The view: the zoom in percent (one of Zoom::Steps), and the window
    // shown as the user left it (see ViewSettings), which keeps the view as
    // it changes.
    int ZoomPercent() const;
    void SetZoomPercent(int percent);
    void ShowAsLeft(ViewSettings* settings);

protected:
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void SetFonts();
    void ConnectHandlers();
    void ConnectKeys();

    // Bead buttons and carrying.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button1MouseDown(Qt::MouseButton button);
    void Button2MouseDown(Qt::MouseButton button);
    void Button3MouseDown(Qt::MouseButton button);
    void StartCarryRelease();
    void PlayCarrySound();
    void PrepareCarrySound(Rod pressed) noexcept;
    void DeferError(const QString& text);

    // Display refresh.
    void Timer1Timer();

    // Base selector.
    void Panel1MouseMove();
    void FormMouseMove();
    void Image8MouseDown(Qt::MouseButton button);
    void Image10MouseDown(Qt::MouseButton button);
    void ShowPlaceNames();
    void MoveLevelMarks(int dy);

    // Carry release and reset.
    void Timer2Timer();
    void Button4Click();

    // The view.
    void CreateViewActions();
    void ZoomInExecute();
    void ZoomOutExecute();
    void ActualSizeExecute();
    void FullScreenExecute();
    void LeaveFullScreenExecute();
    void ShowBackgroundMenu(QPoint global);
    void PopupMenuExecute();
    void Pinch(qreal scale, bool finished);
    void RestoreView(const ViewState& state);
    void SaveView();

    ImageBox* Surface(Rod rod) const;
    std::int32_t& Count(Rod rod);
    QString BaseCaption() const;
    void ReportErrors(std::optional<QString> error) noexcept;

    std::unique_ptr<Ui::TForm1> ui;
    // The refresh, five times a second give or take a few milliseconds: a
    // coarse timer, which costs a sixth less of the idle program's CPU.
    FormTimer Timer1;
    FormTimer Timer2;
    MediaPlayer suono1;
    // The first failure of the running handler's carry sound or release
    // timer, reported once the handler has finished all its other steps.
    std::optional<QString> deferredError_;
    // The number as the refresh last told it to a screen reader.
    QString spokenNumber_;
    // The state the last refresh showed; none before the first.
    std::optional<AbacusState> refreshedState_;

    std::unique_ptr<Zoom> zoom_;
    ViewGestures* gestures_ = nullptr;
    // One action per view command, whichever key, menu entry or gesture
    // asks for it.
    QAction* ZoomIn = nullptr;
    QAction* ZoomOut = nullptr;
    QAction* ActualSize = nullptr;
    QAction* FullScreen = nullptr;
    QAction* LeaveFullScreen = nullptr;
    QAction* PopupMenu = nullptr;
    QMenu* BackgroundMenu = nullptr;
    ViewSettings* settings_ = nullptr;
    // The view as last written or read, so that an unchanged view is not
    // written again.
    std::optional<ViewState> savedView_;
    int pinchStart_ = 100;
    bool pinching_ = false;
    bool maximizeWhenNormal_ = false;
};

// The program's one main window, created at program start.
extern TForm1* Form1;
