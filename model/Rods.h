// The three rods in order, from the units leftwards, and what belongs to
// each: its count in AbacusState and its bead colour. Code that goes over
// the rods walks RodsInOrder or RodsFrom, whatever it does at each.
#pragma once

#include "AbacusState.h"

#include <array>
#include <cstdint>
#include <span>

inline constexpr std::array<Rod, 3> RodsInOrder = {Rod::Units, Rod::Tens, Rod::Hundreds};

// The rods from `first` leftwards to `last`, both included; none when
// `last` lies to the right of `first`.
std::span<const Rod> RodsFrom(Rod first, Rod last = Rod::Hundreds);

// The count of one rod.
std::int32_t& CountOf(AbacusState& state, Rod rod);
std::int32_t CountOf(const AbacusState& state, Rod rod);

// A colour as red, green and blue, each 0 to 255.
struct Rgb
{
    int red = 0;
    int green = 0;
    int blue = 0;

    bool operator==(const Rgb&) const = default;
};

// The colour of a rod's beads: red units, blue tens, green hundreds.
Rgb BeadColour(Rod rod);
