/*
 * Maps each rod to its place in the row, its count field and its bead colour, keeping no state of
 * its own.
 */
#include "Rods.h"

// A rod's place in RodsInOrder is its value.
static_assert(RodsInOrder[int(Rod::Units)] == Rod::Units &&
              RodsInOrder[int(Rod::Tens)] == Rod::Tens &&
              RodsInOrder[int(Rod::Hundreds)] == Rod::Hundreds);

std::span<const Rod> RodsFrom(Rod first, Rod last)
{
    const int from = int(first);
    const int to = int(last);
    // Tens to Hundreds gives subspan(1, 2); Hundreds to Units gives length 0, since a negative
    // length would become a huge unsigned one.
    return std::span(RodsInOrder).subspan(from, to < from ? 0 : to - from + 1);
}

namespace {

// The same field for a state read and for one written.
template <typename State> auto& CountIn(State& state, Rod rod)
{
    switch (rod) {
    case Rod::Units:
        return state.UnitsCount;
    case Rod::Tens:
        return state.TensCount;
    case Rod::Hundreds:
        break;
    }
    // Hundreds returns here, after the switch, so that every path yields a reference.
    return state.HundredsCount;
}

} // namespace

// The reference points into the caller's state and must not outlive it.
std::int32_t& CountOf(AbacusState& state, Rod rod)
{
    return CountIn(state, rod);
}

std::int32_t CountOf(const AbacusState& state, Rod rod)
{
    return CountIn(state, rod);
}

Rgb BeadColour(Rod rod)
{
    switch (rod) {
    case Rod::Units:
        return {255, 0, 0};
    case Rod::Tens:
        return {0, 0, 255};
    case Rod::Hundreds:
        break;
    }
    return {0, 128, 0};
}
