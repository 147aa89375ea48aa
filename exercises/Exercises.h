// The exercises in the window: a round (model/ExerciseRound.h) shown in
// the exercise strip (ExerciseStrip.h) beside the abacus. The window makes
// this object the first time the exercises are turned on, and hands it a
// Board: what the exercises do to the abacus, each done as the window does
// it for the user (a bead is a click on its button, with its carry, sound
// and picture). The exercises never touch the abacus's controls otherwise.
//
// At each task the abacus is set to the task's start, which is where the
// undo history begins; for "Che numero è?" the abacus is locked and the
// number labels hidden, since they would give the answer. "Mostrami" sets
// the start again and plays the steps that build the target half a second
// apart. Every task, feedback line and the round's end is also said to a
// screen reader, once, from the strip.
#pragma once

#include "AbacusState.h"
#include "ExercisePlan.h"
#include "ExerciseRound.h"
#include "ExerciseSettings.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ExerciseSounds;
class ExerciseStrip;
class QWidget;

class Exercises : public QObject
{
    Q_OBJECT

public:
    struct Board
    {
        std::function<AbacusState()> state;
        // Shows a task's start on the abacus; the undo history begins there.
        std::function<void(const AbacusState&)> setStart;
        // One step of "Mostrami", as the user's own click; false when it
        // cannot be done now (its button greyed by a carry): it is tried
        // again at the next beat.
        std::function<bool(const ExerciseStep&)> play;
        // The bead buttons, the take-away, the base and RESET.
        std::function<void(bool locked)> lock;
        std::function<void(bool hidden)> hideNumbers;
        // The focus to "u".
        std::function<void()> focusAbacus;
    };

    // Between two steps of "Mostrami".
    static constexpr int ShowMeBeat = 500;

    // The strip is made inside `layout`, on the abacus's right, hidden.
    Exercises(QWidget* layout, Board board, const ExerciseSettings& settings, std::uint32_t seed);
    ~Exercises() override;

    ExerciseStrip* Strip() const { return strip_; }
    const ExerciseRound& Round() const { return round_; }
    bool Playing() const { return !plan_.empty(); }
    // The right and wrong sounds, made at the first check that plays one.
    const ExerciseSounds* Sounds() const { return sounds_.get(); }

    // Shows the strip and the task (the one left, in the base now shown).
    void Enter();
    // Hides the strip; the abacus keeps what it shows and is unlocked.
    void Leave();
    // "Controlla", from its button, Enter in the answer or Ctrl+Enter.
    void Check();
    // The base the abacus has just been given.
    void NewBase(std::int32_t base);
    // The teacher's new settings: a new round, at once if the strip shows.
    void SetSettings(const ExerciseSettings& settings, std::uint32_t seed);
    const ExerciseSettings& Settings() const { return settings_; }

Q_SIGNALS:
    // After each check, for its sound.
    void checked(bool right);

private:
    void BeginTask();
    void ShowMe();
    void Next();
    void ShowEnd();
    void PlayStep();
    void UpdateButtons();
    QString Stars() const;
    void Say(QWidget* source, const QString& words);

    Board board_;
    ExerciseSettings settings_;
    ExerciseRound round_;
    ExerciseStrip* strip_;
    QTimer beat_;
    std::vector<ExerciseStep> plan_;
    std::size_t played_ = 0;
    std::unique_ptr<ExerciseSounds> sounds_;
};
