// The exercises' wiring: their two entries in the window's menu, and the
// Board through which they set the abacus to a task's start, play the
// steps of "Mostrami" as the user's own clicks, lock the abacus and hide
// the number labels. Nothing of the exercises is made or read before the
// entry is first turned on; until then the window is what it always was.
#include "BeadGuards.h"
#include "ExerciseSettingsDialog.h"
#include "ExerciseSettingsFile.h"
#include "ExerciseStrip.h"
#include "Exercises.h"
#include "Rods.h"
#include "Unit1.h"
#include "WindowView.h"
#include "ui_Unit1.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// A fixed seed repeats a run of tasks (for the tests); otherwise no two
// runs are the same.
std::uint32_t Seed()
{
    bool fixed = false;
    const uint seed = qEnvironmentVariable("VELBO_EXERCISES_SEED").toUInt(&fixed);
    return fixed ? seed : ExerciseRound::FreshSeed();
}

// Where the desktop's keys are Emacs-like, a line edit takes Ctrl+E for the
// end of its line and the window's shortcut never hears it; the answer
// field leaves the action's keys to the action.
class GiveWayTo : public QObject
{
public:
    GiveWayTo(QAction* action, QObject* parent) : QObject(parent), action_(action) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
            if (action_->shortcuts().contains(pressed)) {
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAction* action_;
};

} // namespace

void TForm1::ConnectExercises()
{
    ExercisesEntry = new QAction(QStringLiteral("Esercizi"), this);
    ExercisesEntry->setObjectName(QStringLiteral("ExercisesEntry"));
    ExercisesEntry->setCheckable(true);
    ExercisesEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    ExercisesEntry->setShortcutContext(Qt::WindowShortcut);
    ExercisesEntry->setAutoRepeat(false);
    addAction(ExercisesEntry);
    connect(ExercisesEntry, &QAction::toggled, this,
            [this](bool on) { Dispatch([this, on] { ShowExercises(on); }); });

    ExerciseSettingsEntry = new QAction(QString::fromUtf8("Impostazioni degli esercizi…"), this);
    ExerciseSettingsEntry->setObjectName(QStringLiteral("ExerciseSettingsEntry"));
    connect(ExerciseSettingsEntry, &QAction::triggered, this, [this] {
        Dispatch([this] {
            if (exercises_ != nullptr) {
                OpenExerciseSettings(exercises_->Settings());
            } else {
                ExerciseSettingsFile::Read(this, [this](const ExerciseSettings& settings) {
                    Dispatch([this, settings] { OpenExerciseSettings(settings); });
                });
            }
        });
    });
    view_->AddMenuEntries({ExercisesEntry, ExerciseSettingsEntry});
}

void TForm1::OpenExerciseSettings(const ExerciseSettings& settings)
{
    auto* dialog = new ExerciseSettingsDialog(this, settings);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        Dispatch([this, settings = dialog->Settings()] {
            ExerciseSettingsFile::Write(settings);
            // Made now, so that turning the exercises on does not read the
            // file before this write has reached it.
            if (exercises_ == nullptr) {
                MakeExercises(settings);
            } else {
                exercises_->SetSettings(settings, Seed());
            }
        });
    });
    // Not exec(): the dialog's own loop would run the timers' handlers
    // inside the handler that opened it.
    dialog->open();
}

void TForm1::ShowExercises(bool on)
{
    if (exercises_ != nullptr) {
        view_->ShowPart(exercises_->Strip(), on);
        if (on) {
            exercises_->Enter();
        } else {
            exercises_->Leave();
        }
        return;
    }
    if (!on) {
        return;
    }
    // The settings come from a file that may lie on a slow share: the
    // exercises start once it is read, or with the defaults after a second.
    auto started = std::make_shared<bool>(false);
    const auto start = [this, started](const ExerciseSettings& settings) {
        if (std::exchange(*started, true)) {
            return;
        }
        Dispatch([this, settings] {
            if (exercises_ == nullptr) {
                MakeExercises(settings);
            }
            if (ExercisesEntry->isChecked()) {
                ShowExercises(true);
            }
        });
    };
    ExerciseSettingsFile::Read(this, start);
    QTimer::singleShot(1000, this, [start] { start(ExerciseSettings()); });
}

void TForm1::MakeExercises(const ExerciseSettings& settings)
{
    Exercises::Board board;
    board.state = [this] { return Abacus; };
    board.setStart = [this](const AbacusState& start) { SetExerciseStart(start); };
    board.play = [this](const ExerciseStep& step) { return PlayExerciseStep(step); };
    board.lock = [this](bool locked) {
        // No change of the user's reaches the abacus while its history is
        // held (see Change), and undo and redo, which change it too, wait.
        history_.Hold(locked);
        // A number to be read stays as Velbo set it: its buttons say so
        // (greyed, and "unavailable" to a screen reader) rather than
        // doing nothing when pressed. "Mostrami" plays through the bead
        // buttons, so its lock leaves them as they are.
        GreyForReading(locked && exercises_ != nullptr &&
                       exercises_->Round().Task().Kind == ExerciseKind::Read);
    };
    board.hideNumbers = [this](bool hidden) {
        numbersHidden_ = hidden;
        // The labels follow at the next refresh, as after any change.
        refreshedState_.reset();
    };
    board.focusAbacus = [this] { ui->Button1->setFocus(Qt::OtherFocusReason); };

    exercises_ = new Exercises(ui->FormContent, std::move(board), settings, Seed());
    QLineEdit* answer = exercises_->Strip()->AnswerField();
    answer->installEventFilter(new GiveWayTo(ExercisesEntry, answer));

    // Ctrl+Enter checks from anywhere; Escape leaves the exercises when no
    // full screen is showing (then it leaves the full screen, as always).
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* check = new QShortcut(QKeySequence(Qt::CTRL | key), exercises_->Strip());
        check->setContext(Qt::WindowShortcut);
        check->setAutoRepeat(false);
        connect(check, &QShortcut::activated, exercises_,
                [this] { Dispatch([this] { exercises_->Check(); }); });
    }
    auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), exercises_->Strip());
    leave->setContext(Qt::WindowShortcut);
    leave->setAutoRepeat(false);
    leave->setEnabled(!isFullScreen());
    connect(leave, &QShortcut::activated, this, [this] { ExercisesEntry->setChecked(false); });
    connect(windowHandle(), &QWindow::windowStateChanged, leave,
            [leave](Qt::WindowState state) { leave->setEnabled(state != Qt::WindowFullScreen); });
}

void TForm1::NewBaseForExercises()
{
    if (exercises_ == nullptr) {
        return;
    }
    // Once the change that made it is done and kept for undo.
    QMetaObject::invokeMethod(
        exercises_, [this] { Dispatch([this] { exercises_->NewBase(Abacus.Base); }); },
        Qt::QueuedConnection);
}

void TForm1::SetExerciseStart(const AbacusState& start)
{
    EndCarry();
    Abacus = start;
    for (const Rod rod : RodsInOrder) {
        RedrawRod(rod);
    }
    EnableByGuards();
    // The task starts here: undo goes back this far and no further.
    history_.Clear();
}

// As Velbo itself put the beads there: each bead button greyed whose guard
// holds, the others enabled.
void TForm1::EnableByGuards()
{
    for (const Rod rod : RodsInOrder) {
        BeadButton(rod)->setEnabled(!GuardHolds(Abacus, rod));
    }
}

void TForm1::GreyForReading(bool grey)
{
    if (grey == greyedForReading_) {
        return;
    }
    greyedForReading_ = grey;
    ui->Button4->setEnabled(!grey);
    if (grey) {
        for (const Rod rod : RodsInOrder) {
            BeadButton(rod)->setEnabled(false);
        }
        return;
    }
    // A number to be read is always a task's start, set just before the
    // greying, and nothing changes the abacus meanwhile: its guards give
    // the buttons back as the start had them.
    EnableByGuards();
}

bool TForm1::PlayExerciseStep(const ExerciseStep& step)
{
    QAction* takeAways[] = {&Action1, &Action2, &Action3};
    if (step.What == ExerciseStep::Action::Bead) {
        PlaceButton* button = BeadButton(step.On);
        if (!button->isEnabled()) {
            return false;
        }
        button->click();
        return true;
    }
    takeAways[int(step.On)]->trigger();
    return true;
}
