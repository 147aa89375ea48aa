/*
 * Runs a round as a small state machine over done_ and over_. MakeNextTask opens a task, Check or
 * ShowMe closes it by setting done_ and adding one outcome, and Next moves on to another task, to
 * the round's end, or from there to a new round. Stars and the automatic level are worked out from
 * the outcomes, so each finished task must add exactly one.
 */
#include "ExerciseRound.h"

#include <algorithm>

namespace {

// At least four fifths, rounded up.
int StarsToGoUp(int tasks)
{
    // Adding 4 before the integer division rounds up: 3 tasks give 16 / 5 = 3, and 8 give 36 / 5 =
    // 7.
    return (4 * tasks + 4) / 5;
}

} // namespace

ExerciseRound::ExerciseRound(const ExerciseSettings& settings, std::int32_t base,
                             std::uint32_t seed)
    : settings_(settings), base_(base), random_(seed),
      level_(settings.Level == 0 ? MinExerciseLevel : settings.Level)
{
    // Clamped before the first task is made, so the round has a valid length from the start.
    settings_.Tasks = std::clamp(settings_.Tasks, MinExerciseTasks, MaxExerciseTasks);
    MakeNextTask();
}

std::uint32_t ExerciseRound::FreshSeed()
{
    return std::random_device{}();
}

std::string ExerciseRound::ProgressText() const
{
    return "Esercizio " + std::to_string(number_) + " di " + std::to_string(settings_.Tasks);
}

int ExerciseRound::Stars() const
{
    return static_cast<int>(std::count(outcomes_.begin(), outcomes_.end(), Outcome::FirstCheck));
}

std::string ExerciseRound::EndText() const
{
    return "Hai finito: " + std::to_string(Stars()) + " su " + std::to_string(settings_.Tasks) +
           " al primo tentativo.";
}

ExerciseVerdict ExerciseRound::Check(const AbacusState& abacus, std::string_view answer)
{
    const ExerciseVerdict verdict =
        task_.Kind == ExerciseKind::Read ? CheckAnswer(task_, answer) : CheckAbacus(task_, abacus);
    // A check after the task is closed still returns its words, but must not add a second outcome
    // or a wrong check.
    if (done_ || over_) {
        return verdict;
    }
    if (verdict.Right) {
        done_ = true;
        outcomes_.push_back(wrongChecks_ == 0 ? Outcome::FirstCheck : Outcome::Later);
    } else {
        ++wrongChecks_;
    }
    return verdict;
}

std::vector<ExerciseStep> ExerciseRound::ShowMe()
{
    if (!ShowMeOffered()) {
        return {};
    }
    // This also withdraws the offer, so a second call returns no steps and adds no outcome.
    done_ = true;
    outcomes_.push_back(Outcome::Shown);
    return ShowMePlan(task_);
}

void ExerciseRound::Next()
{
    if (over_) {
        over_ = false;
        number_ = 1;
        outcomes_.clear();
        MakeNextTask();
        return;
    }
    if (!done_) {
        return;
    }
    if (number_ < settings_.Tasks) {
        ++number_;
        MakeNextTask();
        return;
    }
    over_ = true;
    // Stars() is read while the outcomes are still there; they are cleared only when Next starts
    // the following round, whose first task uses the raised level.
    if (settings_.Level == 0 && Stars() >= StarsToGoUp(settings_.Tasks)) {
        level_ = std::min(level_ + 1, MaxExerciseLevel);
    }
}

void ExerciseRound::NewBase(std::int32_t base)
{
    // Stored even when the round is over, so that the next round starts in the new base.
    base_ = base;
    if (over_) {
        return;
    }
    if (done_) {
        Next();
    } else {
        MakeNextTask();
    }
}

void ExerciseRound::MakeNextTask()
{
    // "Mostra il valore" is the conversion to base B: in base 10 there is
    // none to make. With nothing else chosen, base 10 shows numbers instead.
    std::vector<ExerciseKind> kinds;
    for (const ExerciseKind kind : settings_.Kinds) {
        if (kind != ExerciseKind::Value || base_ != 10) {
            kinds.push_back(kind);
        }
    }
    if (kinds.empty()) {
        kinds.push_back(ExerciseKind::Show);
    }
    const ExerciseTask previous = task_;
    const auto pick = [&] {
        const auto index = std::uniform_int_distribution<std::size_t>(0, kinds.size() - 1)(random_);
        return MakeTask(kinds[index], level_, base_, random_);
    };
    // The same task twice in a row looks like a fault; the smallest bases
    // have so few tasks at level 1 that it may still happen.
    task_ = pick();
    // The limit of 8 more picks ensures the loop ends even where only one task is possible.
    for (int attempt = 0; attempt < 8 && task_ == previous; ++attempt) {
        task_ = pick();
    }
    words_ = TaskWords(task_);
    wrongChecks_ = 0;
    done_ = false;
}
