// The bead buttons' guards: when a button's guard holds for the state, the
// button is greyed, and a bead taken away gives back each button whose
// guard no longer holds. Each guard is judged only where its handler asks:
// "h" after its own click, "da" after its own (it then greys "h" too), and
// "u" by the refresh, which greys all three on a full abacus. So a state
// can hold a guard while its button is still enabled (carries run none of
// them), and which buttons are enabled cannot be worked out from the state.
#pragma once

#include "AbacusState.h"

// "u": every count stands at Base - 1 or above (IsFull). "da": the tens and
// the hundreds both do. "h": the hundreds do.
bool GuardHolds(const AbacusState& state, Rod button);
