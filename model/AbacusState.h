// The counting model: how many beads sit on each rod and which base is in
// force. The window's handlers read and write this record directly; the
// rules that turn it into the shown number live in NumberRules.h.
#pragma once

#include <cstdint>

struct AbacusState
{
    std::int32_t UnitsCount = 0;
    std::int32_t TensCount = 0;
    std::int32_t HundredsCount = 0;
    std::int32_t Base = 10;

    bool operator==(const AbacusState&) const = default;
};

// The three rods, from the right: what each holds is the count of the same
// name above.
enum class Rod
{
    Units,
    Tens,
    Hundreds
};

inline constexpr std::int32_t MinBase = 2;
inline constexpr std::int32_t MaxBase = 16;
