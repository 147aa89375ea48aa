#include "Borrowing.h"

#include "Rods.h"

std::optional<Rod> TakeBead(AbacusState& state, Rod rod)
{
    for (Rod giver : RodsFrom(rod)) {
        if (CountOf(state, giver) <= 0) {
            continue;
        }
        CountOf(state, giver) -= 1;
        // The bead given breaks into Base - 1 beads for each place it passes.
        for (Rod passed : RodsFrom(rod, giver)) {
            if (passed != giver) {
                CountOf(state, passed) = state.Base - 1;
            }
        }
        return giver;
    }
    return std::nullopt;
}
