#include "ExerciseTask.h"

#include "NumberRules.h"

#include <algorithm>

namespace {

std::int32_t Pick(std::mt19937& random, std::int32_t low, std::int32_t high)
{
    return std::uniform_int_distribution<std::int32_t>(low, high)(random);
}

// The range a level's numbers are drawn from: the number itself for show,
// value and read, the target for add and the start for take.
struct Range
{
    std::int32_t Low;
    std::int32_t High;
};

Range LevelRange(int level, std::int32_t base)
{
    const std::int32_t b1 = base;
    const std::int32_t b2 = base * base;
    const std::int32_t b3 = b2 * base;
    switch (level) {
    case 1:
        return {1, b1 - 1};
    case 2:
        return {b1, b2 - 1};
    case 3:
        return {1, b2 - 1};
    case 4:
        return {b2, b3 - 1};
    default:
        return {1, b3 - 1};
    }
}

// Whether start and operand cross, column by column, what levels 2 and 4
// must cross: at level 2 the units column carries into (or borrows from) the
// middle rod, at level 4 the two right columns carry into (or borrow from)
// the left rod.
bool Crosses(int level, ExerciseKind kind, std::int32_t start, std::int32_t operand,
             std::int32_t base)
{
    if (level != 2 && level != 4) {
        return true;
    }
    const std::int32_t place = level == 2 ? base : base * base;
    return kind == ExerciseKind::Add ? start % place + operand % place >= place
                                     : start % place < operand % place;
}

// The smallest task of its kind that crosses as level asks, for when the draws
// keep missing (only a tiny base leaves so few tasks that they could).
ExerciseTask SmallestCrossing(ExerciseTask task)
{
    const std::int32_t b = task.Base;
    const bool add = task.Kind == ExerciseKind::Add;
    if (task.Level == 2) {
        task.Start = add ? b - 1 : b;
    } else {
        task.Start = add ? b * b - 1 : b * b;
    }
    task.Operand = 1;
    task.Target = add ? task.Start + 1 : task.Start - 1;
    return task;
}

} // namespace

std::string NumberText(std::int32_t value, std::int32_t base)
{
    std::string text;
    do {
        text.insert(text.begin(), DigitFor(value % base));
        value /= base;
    } while (value > 0);
    return text;
}

AbacusState StateOf(std::int32_t value, std::int32_t base)
{
    AbacusState state;
    state.Base = base;
    state.UnitsCount = value % base;
    state.TensCount = value / base % base;
    state.HundredsCount = value / (base * base);
    return state;
}

std::string TaskWords(const ExerciseTask& task)
{
    // Outside base 10 the base goes before the closing mark, where Italian
    // puts it: "Mostra il numero 102 in base 3.", "Che numero è in base 3?".
    const std::string inBase = task.Base == 10 ? "" : " in base " + std::to_string(task.Base);
    switch (task.Kind) {
    case ExerciseKind::Show:
        return "Mostra il numero " + NumberText(task.Target, task.Base) + inBase + ".";
    case ExerciseKind::Value:
        return "Mostra il valore " + std::to_string(task.Target) + inBase + ".";
    case ExerciseKind::Read:
        return "Che numero è" + inBase + "?";
    case ExerciseKind::Add:
        return "Aggiungi " + std::to_string(task.Operand) + inBase + ".";
    case ExerciseKind::Take:
        break;
    }
    return "Togli " + std::to_string(task.Operand) + inBase + ".";
}

ExerciseTask MakeTask(ExerciseKind kind, int level, std::int32_t base, std::mt19937& random)
{
    ExerciseTask task;
    task.Kind = kind;
    task.Base = base;
    task.Level = std::clamp(level, MinExerciseLevel, MaxExerciseLevel);
    const Range range = LevelRange(task.Level, base);

    switch (kind) {
    case ExerciseKind::Show:
    case ExerciseKind::Value:
        task.Target = Pick(random, range.Low, range.High);
        return task;
    case ExerciseKind::Read:
        task.Target = Pick(random, range.Low, range.High);
        task.Start = task.Target;
        return task;
    case ExerciseKind::Add:
    case ExerciseKind::Take:
        break;
    }

    // Add draws its target from the range and take its start, then the other
    // end below it; a start of 0 only where nothing else fits (1 + 1 would
    // not stay below 2).
    const bool add = kind == ExerciseKind::Add;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::int32_t high = Pick(random, range.Low, range.High);
        const std::int32_t low = high >= 2 ? Pick(random, add ? 1 : 0, high - 1) : 0;
        task.Start = add ? low : high;
        task.Target = add ? high : low;
        task.Operand = high - low;
        if (Crosses(task.Level, kind, task.Start, task.Operand, base)) {
            return task;
        }
    }
    return SmallestCrossing(task);
}
