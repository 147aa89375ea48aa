// Judging an answer: the abacus's counts (or, for "Che numero è?", the
// written answer) against the task's target, with the words the child
// reads and hears. A wrong abacus is told by its first differing rod from
// the left, named by its place in base 10 ("Sulle decine") and by its
// position in the other bases ("Sull'asta di mezzo"), where the places'
// names would be wrong.
#pragma once

#include "AbacusState.h"
#include "ExerciseTask.h"

#include <optional>
#include <string>
#include <string_view>

struct ExerciseVerdict
{
    bool Right = false;
    // The first rod from the left whose count differs from the target's,
    // when the abacus was judged and is wrong.
    std::optional<Rod> WrongRod;
    std::string Text;
};

// The abacus against the target: every rod's count must equal the target's
// digit there.
ExerciseVerdict CheckAbacus(const ExerciseTask& task, const AbacusState& abacus);

// A written answer against the target: the base's digits, in either case,
// leading zeros allowed; anything else is wrong.
ExerciseVerdict CheckAnswer(const ExerciseTask& task, std::string_view answer);

// The target as a sentence's end: "102 in base 3 vale 11" or, in base 10,
// where number and value are one, "il numero è 47".
std::string TargetPhrase(const ExerciseTask& task);
