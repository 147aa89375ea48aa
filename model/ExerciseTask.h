// The exercises' tasks: what Velbo asks the child to do on the abacus, in
// which base, from which start, and in which words. Pure rules with no Qt,
// like NumberRules.h; ExerciseCheck.h judges an answer, ExercisePlan.h says
// how to build a task's target, ExerciseRound.h strings tasks into rounds,
// and the window sets the abacus to a task's start and shows its words.
//
// Every task lives on the three rods of base B, so every number in it is
// 0 to B^3 - 1. The five levels are the same in every base:
//   1. units only: every number is below B;
//   2. crossing B: every number is below B^2 and the task needs the middle
//      rod. For "show", "value" and "read" the number is B or more; for
//      "add" the units column carries into the middle rod (the start's and
//      K's units make B or more), for "take" it borrows from it (the start's
//      units are fewer than K's);
//   3. any number below B^2;
//   4. crossing B^2: the task needs the left rod. For "show", "value" and
//      "read" the number is B^2 or more; for "add" the two right columns
//      carry into the left rod (the start's and K's values on the units and
//      middle rods make B^2 or more), for "take" they borrow from it (the
//      start's value there is less than K's);
//   5. any number below B^3.
// "Needs a carry" is meant as written addition and subtraction, column by
// column, which is also what the plan of ExercisePlan.h plays: K's units
// first, then its middle digit, then its left digit.
#pragma once

#include "AbacusState.h"

#include <cstdint>
#include <random>
#include <string>

enum class ExerciseKind
{
    Show,  // build the number N, written in base B
    Value, // build the decimal value V in base B (never asked in base 10)
    Read,  // write the number the abacus shows
    Add,   // add K (in decimal) to the start
    Take   // take K (in decimal) away from the start
};

inline constexpr int ExerciseKindCount = 5;
inline constexpr int MinExerciseLevel = 1;
inline constexpr int MaxExerciseLevel = 5;

struct ExerciseTask
{
    ExerciseKind Kind = ExerciseKind::Show;
    std::int32_t Base = 10;
    int Level = MinExerciseLevel;
    // The abacus's value when the task begins: 0 for show and value, the
    // number itself for read, the start number for add and take.
    std::int32_t Start = 0;
    // K of add and take; 0 for the others.
    std::int32_t Operand = 0;
    // The value the abacus (or the answer) must come to.
    std::int32_t Target = 0;

    bool operator==(const ExerciseTask&) const = default;
};

// value in base's digits, without leading zeros ("0" for 0), as the number
// display writes it once its leading zeros are gone.
std::string NumberText(std::int32_t value, std::int32_t base);

// The abacus holding value on its three rods, in base.
AbacusState StateOf(std::int32_t value, std::int32_t base);

// The task's words, for the label and the screen reader: "Mostra il numero
// 102 in base 3.", "Che numero è?", "Aggiungi 5.".
std::string TaskWords(const ExerciseTask& task);

// A new task of kind at level (clamped to 1..5) in base, drawn from random.
ExerciseTask MakeTask(ExerciseKind kind, int level, std::int32_t base, std::mt19937& random);
