#include "Borrowing.h"

namespace {

// The rod to the left of `rod`, if any.
std::optional<Rod> LeftOf(Rod rod)
{
    switch (rod) {
    case Rod::Units:
        return Rod::Tens;
    case Rod::Tens:
        return Rod::Hundreds;
    case Rod::Hundreds:
        break;
    }
    return std::nullopt;
}

} // namespace

std::int32_t& CountOf(AbacusState& state, Rod rod)
{
    switch (rod) {
    case Rod::Units:
        return state.UnitsCount;
    case Rod::Tens:
        return state.TensCount;
    case Rod::Hundreds:
        break;
    }
    return state.HundredsCount;
}

std::optional<Rod> TakeBead(AbacusState& state, Rod rod)
{
    std::optional<Rod> giver = rod;
    while (giver && CountOf(state, *giver) <= 0) {
        giver = LeftOf(*giver);
    }
    if (!giver) {
        return std::nullopt;
    }
    CountOf(state, *giver) -= 1;
    // The bead given breaks into Base - 1 beads for each place it passes.
    for (std::optional<Rod> r = rod; r != giver; r = LeftOf(*r)) {
        CountOf(state, *r) = state.Base - 1;
    }
    return giver;
}
