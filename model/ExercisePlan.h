// "Mostrami": the steps that build a task's target from the task's start,
// one abacus action each, in the order the window plays them (half a second
// apart, each with its carries, borrows, sounds and pictures as always).
// The window sets the abacus to the task's start first.
//
// - show and value: from the empty abacus, each rod from the left gets its
//   beads from its button;
// - add: K's units from "u", then its middle digit from "da", then its left
//   digit from "h", so that the carries come where written addition has
//   them;
// - take: K's units taken off the units rod, then its middle digit off the
//   middle rod, then its left digit off the left rod, borrowing as written
//   subtraction does;
// - read: the number's digits typed into the answer, from the left.
#pragma once

#include "AbacusState.h"
#include "ExerciseTask.h"

#include <vector>

struct ExerciseStep
{
    enum class Action
    {
        Bead,     // a click on the rod's bead button
        TakeAway, // a click on the rod itself: one bead off, borrowing if empty
        Digit     // one digit typed into the answer
    };

    Action What = Action::Bead;
    Rod On = Rod::Units; // for Bead and TakeAway
    char Digit = '0';    // for Digit

    bool operator==(const ExerciseStep&) const = default;
};

std::vector<ExerciseStep> ShowMePlan(const ExerciseTask& task);
