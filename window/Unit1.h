// The main window: every control of the layout (Unit1.ui), the two timers,
// the carry sound player and the abacus state, plus the handlers that make
// up the behaviour. The handlers are defined in interaction/, one file per
// behaviour; the rod drawing operations in Rods.cpp. The view (the zoom,
// full screen, the window's menu) is an object of its own (view/), which
// the window owns and connects.
//
// Every event reaches its handler through Dispatch(), the one place where
// an error raised by a handler is caught and reported to the user, so that
// no exception ever unwinds through Qt's event dispatch. A handler that can
// change the abacus runs inside Change(), which keeps the undo history
// (UndoHistory).
#pragma once

#include "AbacusState.h"
#include "FormTimer.h"
#include "MediaPlayer.h"
#include "UndoHistory.h"

#include <QAction>
#include <QColor>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

class ImageBox;
class PlaceButton;
class QAction;
class Exercises;
class WindowView;
struct ExerciseSettings;
struct ExerciseStep;

// The controls generated from Unit1.ui; only the window's own files see
// their classes.
namespace Ui {
class TForm1;
}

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

    // Runs a handler that may change the abacus, as one step of the undo
    // history (see UndoHistory::Change).
    template <typename Handler> void Change(Handler&& handler)
    {
        // While an exercise has the abacus, and so holds its history, the
        // user's changes do nothing.
        if (history_.Held()) {
            return;
        }
        const std::int32_t base = Abacus.Base;
        history_.Change(std::forward<Handler>(handler));
        if (base != Abacus.Base) {
            NewBaseForExercises();
        }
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
    // Blanks the rod and paints its count's beads again, in its colour.
    void RedrawRod(Rod rod);
    // The rod's bead colour (see Rods.h) as the surfaces take it.
    static QColor BeadColour(Rod rod);

    static constexpr int RefreshInterval = 200;
    static constexpr int CarryReleaseInterval = 500;
    static constexpr int BaseStepShift = 35;
    // The changes Ctrl+Z can go back through.
    static constexpr std::size_t UndoLimit = 1000;

    // The zoom, full screen and the window's menu.
    WindowView& View() { return *view_; }
    // The exercises, once they have been turned on (see Exercises.h).
    Exercises* ExercisesPart() const { return exercises_; }

private:
    void FormCreate();
    void SetFonts();
    void ConnectHandlers();
    void ConnectKeys();
    void ConnectView();

    // The exercises, made the first time they are turned on.
    void ConnectExercises();
    void ShowExercises(bool on);
    void MakeExercises(const ExerciseSettings& settings);
    void OpenExerciseSettings(const ExerciseSettings& settings);
    void NewBaseForExercises();
    void SetExerciseStart(const AbacusState& start);
    bool PlayExerciseStep(const ExerciseStep& step);
    // Each bead button enabled unless its guard holds (BeadGuards.h).
    void EnableByGuards();
    void GreyForReading(bool grey);

    // Bead buttons and carrying.
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button1MouseDown(Qt::MouseButton button);
    void Button2MouseDown(Qt::MouseButton button);
    void Button3MouseDown(Qt::MouseButton button);
    void StartCarryRelease();
    void PlayCarrySound();
    void DeferError(const QString& text);
    void SoundAnswered(quint64 handler, const QString& error) noexcept;

    // Display refresh.
    void Timer1Timer();

    // Base selector.
    void Panel1MouseMove();
    void FormMouseMove();
    void Image8MouseDown(Qt::MouseButton button);
    void Image10MouseDown(Qt::MouseButton button);
    // Everything shown that follows from the base alone: its two labels,
    // the level bar and carry pictures' places, and the bead buttons'
    // captions and names. Set at every base change, an undo and a redo.
    void ShowBase();
    void ShowPlaceNames();

    // Carry release and reset.
    void Timer2Timer();
    void Button4Click();

    // Taking a bead back: Action1, Action2 and Action3 take one off the
    // units, tens and hundreds rod (Down on its button, a press on the rod).
    void ConnectTakeAway();
    void Action1Execute();
    void Action2Execute();
    void Action3Execute();
    void TakeAway(Rod rod);
    void ImageMouseDown(Qt::MouseButton button, QAction& action);

    // Undo and redo: Action4 ("Annulla") and Action5 ("Ripeti").
    void ConnectUndo();
    UndoHistory::Look Looks() const;
    UndoHistory::Look ShowInstead(const UndoHistory::Look& step);
    void Show(const UndoHistory::Look& look);
    // Ends a carry that is showing, as its release tick does.
    void EndCarry();

    ImageBox* Surface(Rod rod) const;
    PlaceButton* BeadButton(Rod rod) const;
    void PaintBeads(Rod rod);
    QString BaseCaption() const;
    void ReportErrors(std::optional<QString> error) noexcept;

    std::unique_ptr<Ui::TForm1> ui;
    // The refresh, five times a second give or take a few milliseconds: a
    // coarse timer, which costs a sixth less of the idle program's CPU.
    FormTimer Timer1;
    FormTimer Timer2;
    MediaPlayer suono1;
    QAction Action1;
    QAction Action2;
    QAction Action3;
    // Made by the undo history, which greys them while it has no step to
    // go back or forth to.
    QAction* Action4 = nullptr;
    QAction* Action5 = nullptr;
    // The first failure of the running handler's release timer, reported
    // once the handler has finished all its other steps; or, when its carry
    // sound was asked for before, once the sound's answer has come, which
    // is the first failure when it is one. One box per handler: handlers
    // are numbered as they end.
    std::optional<QString> deferredError_;
    bool soundAskedFirst_ = false;
    std::uint64_t handlers_ = 1;
    std::uint64_t boxedHandler_ = 0;
    std::optional<std::pair<std::uint64_t, QString>> heldError_;
    // The number as the refresh last told it to a screen reader.
    QString spokenNumber_;
    // The state the last refresh showed; none before the first.
    std::optional<AbacusState> refreshedState_;
    // What Change() records and Action4 and Action5 go through.
    UndoHistory history_;

    WindowView* view_ = nullptr;

    QAction* ExercisesEntry = nullptr;
    QAction* ExerciseSettingsEntry = nullptr;
    Exercises* exercises_ = nullptr;
    // Set by the exercises: the number labels show "?".
    bool numbersHidden_ = false;
    // While a number is there to be read, the four buttons are greyed.
    bool greyedForReading_ = false;
};

// The program's one main window, created at program start.
extern TForm1* Form1;
