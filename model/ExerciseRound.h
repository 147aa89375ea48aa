// A round of exercises: a number of tasks one after another, each checked
// as often as the child likes, never timed. The round counts the wrong
// checks of the task on show (after two, "Mostrami" is offered), gives a
// star for each task right at its first check, and, when the level is
// automatic, goes one level up after a round with at least four fifths of
// its tasks right at the first check (4 of 5, 3 of 3, 8 of 10, 16 of 20).
//
// The tasks come from a random generator whose seed the caller gives: the
// program takes a fresh one from FreshSeed() for every run, tests fix it.
// The window owns the round, shows its texts and sets the abacus to each
// task's start; the round never sees a widget.
#pragma once

#include "AbacusState.h"
#include "ExerciseCheck.h"
#include "ExercisePlan.h"
#include "ExerciseSettings.h"
#include "ExerciseTask.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

class ExerciseRound
{
public:
    // How a finished task was done.
    enum class Outcome
    {
        FirstCheck, // right at its first check: a star
        Later,      // right after one or more wrong checks
        Shown       // built by "Mostrami"
    };

    ExerciseRound(const ExerciseSettings& settings, std::int32_t base, std::uint32_t seed);

    static std::uint32_t FreshSeed();

    const ExerciseTask& Task() const { return task_; }
    const std::string& Words() const { return words_; }
    // 1 for the first task of the round.
    int Number() const { return number_; }
    int Tasks() const { return settings_.Tasks; }
    // The level the next task is made at: after a round that earned it, the
    // next round's.
    int Level() const { return level_; }
    // "Esercizio 2 di 5".
    std::string ProgressText() const;

    // The task on show is done (right, or built by "Mostrami"); "Avanti"
    // goes on.
    bool Done() const { return done_; }
    // Every task of the round is done and "Avanti" has been pressed once
    // more: EndText shows, and "Avanti" starts the next round.
    bool Over() const { return over_; }
    int WrongChecks() const { return wrongChecks_; }
    bool ShowMeOffered() const { return !done_ && !over_ && wrongChecks_ >= 2; }
    // The finished tasks of this round, in order.
    const std::vector<Outcome>& Outcomes() const { return outcomes_; }
    int Stars() const;
    // "Hai finito: 4 su 5 al primo tentativo."
    std::string EndText() const;

    // Checks the abacus, or for "Che numero è?" the answer. Counts only while
    // the task is not done: a done task may be checked again, for its words.
    ExerciseVerdict Check(const AbacusState& abacus, std::string_view answer);
    // Marks the task done by "Mostrami" and hands the steps that build its
    // target from its start. Nothing (and no change) unless offered.
    std::vector<ExerciseStep> ShowMe();
    // "Avanti": the next task, the round's end, or the next round. Nothing
    // while the task on show is not done.
    void Next();
    // A new base: a task not done is replaced by a new one in that base; a
    // done one is followed by the next, as "Avanti" would do.
    void NewBase(std::int32_t base);

private:
    void MakeNextTask();

    ExerciseSettings settings_;
    std::int32_t base_;
    std::mt19937 random_;
    int level_;
    ExerciseTask task_;
    std::string words_;
    int number_ = 1;
    int wrongChecks_ = 0;
    bool done_ = false;
    bool over_ = false;
    std::vector<Outcome> outcomes_;
};
