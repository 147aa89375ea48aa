/*
 * Decides from the counts alone whether a button's guard holds; >= lets a count above Base - 1
 * hold it too.
 */
#include "BeadGuards.h"

#include "NumberRules.h"

bool GuardHolds(const AbacusState& state, Rod button)
{
    switch (button) {
    case Rod::Units:
        return IsFull(state);
    case Rod::Tens:
        return state.HundredsCount >= state.Base - 1 && state.TensCount >= state.Base - 1;
    case Rod::Hundreds:
        break;
    }
    return state.HundredsCount >= state.Base - 1;
}
