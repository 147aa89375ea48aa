/*
 * Turns a task into a flat list of single steps, chosen by its kind: bead differences per rod,
 * typed digits, or the operand's digits added or taken away. It only builds the list and changes
 * no abacus.
 */
#include "ExercisePlan.h"

#include "Rods.h"

#include <ranges>

namespace {

void Repeat(std::vector<ExerciseStep>& plan, std::int32_t times, ExerciseStep step)
{
    for (std::int32_t i = 0; i < times; ++i) {
        plan.push_back(step);
    }
}

} // namespace

std::vector<ExerciseStep> ShowMePlan(const ExerciseTask& task)
{
    using Action = ExerciseStep::Action;
    std::vector<ExerciseStep> plan;
    switch (task.Kind) {
    case ExerciseKind::Show:
    case ExerciseKind::Value: {
        const AbacusState start = StateOf(task.Start, task.Base);
        const AbacusState target = StateOf(task.Target, task.Base);
        for (const Rod rod : RodsInOrder | std::views::reverse) {
            // The difference is signed and Repeat adds nothing for zero or less, so at most one
            // call adds steps: from 1 to 4 gives three Bead steps, from 4 to 1 three TakeAway
            // steps.
            const std::int32_t missing = CountOf(target, rod) - CountOf(start, rod);
            Repeat(plan, missing, {Action::Bead, rod, '0'});
            Repeat(plan, -missing, {Action::TakeAway, rod, '0'});
        }
        break;
    }
    case ExerciseKind::Read:
        for (const char digit : NumberText(task.Target, task.Base)) {
            plan.push_back({Action::Digit, Rod::Units, digit});
        }
        break;
    case ExerciseKind::Add:
    case ExerciseKind::Take: {
        const AbacusState operand = StateOf(task.Operand, task.Base);
        const Action action = task.Kind == ExerciseKind::Add ? Action::Bead : Action::TakeAway;
        for (const Rod rod : RodsInOrder) {
            Repeat(plan, CountOf(operand, rod), {action, rod, '0'});
        }
        break;
    }
    }
    return plan;
}
