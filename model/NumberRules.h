// Pure rules over AbacusState: the three-digit text in the current base, the
// decimal value and the full test. All arithmetic is signed 32-bit with
// two's-complement wrap-around, computed so that it never overflows in C++.
#pragma once

#include "AbacusState.h"

#include <array>
#include <cstdint>
#include <string>

// Entry i is the digit for the value i; there is no terminator.
inline constexpr std::array<char, 16> Digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};

// Shown in place of a digit for a count that the table has no digit for
// (16 or more, which repeated carries into the hundreds rod can reach).
inline constexpr char OverflowMark = '*';

// base raised to exponent by repeated multiplication, truncated to 32 bits.
// Exponents below 0 are treated as 0.
std::int32_t PowerOf(std::int32_t base, std::int32_t exponent);

// The digit for one count, or OverflowMark when it has none.
char DigitFor(std::int32_t count);

// Hundreds, tens and units digit: always exactly three characters.
std::string NumberInBase(const AbacusState& state);

// units + base * tens + base^2 * hundreds, wrapping at 32 bits.
std::int32_t DecimalValue(const AbacusState& state);

// Every count stands at Base - 1 or above.
bool IsFull(const AbacusState& state);

// count + 1 with wrap-around instead of undefined overflow.
std::int32_t Succ(std::int32_t count);
