/*
 * Judges an abacus or a written answer against a task's target and builds the Italian sentence
 * that goes with the verdict. CheckAbacus splits the target into counts per rod and compares rod
 * by rod, while CheckAnswer turns the text into a number and compares values. Both hand success to
 * Right, so a correct result reads the same either way. No state is kept between calls.
 */
#include "ExerciseCheck.h"

#include "NumberRules.h"
#include "Rods.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ranges>

namespace {

// The names are indexed by Rod, from the units leftwards.
std::string RodName(Rod rod, std::int32_t base)
{
    static constexpr std::array<const char*, 3> decimal = {"Sulle unità", "Sulle decine",
                                                           "Sulle centinaia"};
    static constexpr std::array<const char*, 3> other = {
        "Sull'asta di destra", "Sull'asta di mezzo", "Sull'asta di sinistra"};
    return (base == 10 ? decimal : other)[int(rod)];
}

// "ci sono 4 palline", with the singular and the none that Italian wants.
std::string Beads(std::int32_t count)
{
    if (count == 0) {
        return "non ci sono palline";
    }
    if (count == 1) {
        return "c'è 1 pallina";
    }
    return "ci sono " + std::to_string(count) + " palline";
}

std::string Needed(std::int32_t count)
{
    if (count == 0) {
        return "non ne serve nessuna";
    }
    if (count == 1) {
        return "ne serve 1";
    }
    return "ne servono " + std::to_string(count);
}

ExerciseVerdict Right(const ExerciseTask& task)
{
    std::string phrase = TargetPhrase(task);
    // The phrase starts with "i" or with a digit of the number, both single bytes, so changing one
    // char cannot split a UTF-8 letter; a digit stays as it is.
    phrase[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(phrase[0])));
    return {true, std::nullopt, "Giusto! " + phrase + "."};
}

// The value of a digit of the number display, in either case; -1 for
// anything else.
int DigitValue(char c)
{
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto found = std::find(Digits.begin(), Digits.end(), upper);
    return found == Digits.end() ? -1 : int(found - Digits.begin());
}

} // namespace

std::string TargetPhrase(const ExerciseTask& task)
{
    const std::string number = NumberText(task.Target, task.Base);
    if (task.Base == 10) {
        return "il numero è " + number;
    }
    return number + " in base " + std::to_string(task.Base) + " vale " +
           std::to_string(task.Target);
}

ExerciseVerdict CheckAbacus(const ExerciseTask& task, const AbacusState& abacus)
{
    const AbacusState target = StateOf(task.Target, task.Base);
    // The leftmost rod that differs is the one named.
    for (const Rod rod : RodsInOrder | std::views::reverse) {
        // For target 47 in base 10 and an abacus with 3 tens and 5 units, the hundreds agree and
        // the tens end the loop: "Sulle decine ci sono 3 palline, ne servono 4." The units go
        // unmentioned.
        const std::int32_t have = CountOf(abacus, rod);
        const std::int32_t need = CountOf(target, rod);
        if (have != need) {
            return {false, rod,
                    "Non ancora. " + RodName(rod, task.Base) + " " + Beads(have) + ", " +
                        Needed(need) + "."};
        }
    }
    return Right(task);
}

ExerciseVerdict CheckAnswer(const ExerciseTask& task, std::string_view answer)
{
    const ExerciseVerdict wrong{false, std::nullopt, "Non ancora: conta le palline di ogni asta."};
    // Without this an empty answer would skip the loop and count as 0.
    if (answer.empty()) {
        return wrong;
    }
    std::int64_t value = 0;
    for (const char c : answer) {
        const int digit = DigitValue(c);
        if (digit < 0 || digit >= task.Base) {
            return wrong;
        }
        // "102" in base 3 runs 1, 3, 11. Stopping once the value passes the target keeps a long
        // answer from overflowing, and leading zeros just leave it at 0.
        value = value * task.Base + digit;
        if (value > task.Target) {
            return wrong;
        }
    }
    return value == task.Target ? Right(task) : wrong;
}
