// Taking one bead back off a rod: the count drops by one, and an empty rod
// borrows from the nearest rod to its left that holds a bead, as written
// subtraction does (100 - 1 = 099). Pure rules over AbacusState, like
// NumberRules.h; the window paints what they leave.
#pragma once

#include "AbacusState.h"

#include <optional>

// Takes a bead off `rod`. A rod that holds one loses it; an empty rod takes
// one from the nearest rod to its left that holds a bead, and it and every
// empty rod between them are left with Base - 1. Returns the rod that gave
// the bead (`rod` itself when nothing was borrowed), or nothing, with the
// state untouched, when no rod from `rod` leftwards holds a bead.
std::optional<Rod> TakeBead(AbacusState& state, Rod rod);
