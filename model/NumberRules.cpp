/*
 * Derives the digit text, the decimal value and the full test afresh from the counts passed in,
 * keeping no state between calls.
 */
#include "NumberRules.h"

namespace {

// Signed 32-bit arithmetic with wrap-around: done in unsigned, where it is
// defined, and converted back (modulo 2^32 since C++20).
std::int32_t WrapMul(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

std::int32_t WrapAdd(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

} // namespace

std::int32_t PowerOf(std::int32_t base, std::int32_t exponent)
{
    // Ends the recursion, which goes one call deep per unit of exponent; DecimalValue asks for 2
    // at most.
    if (exponent <= 0) {
        return 1;
    }
    return WrapMul(base, PowerOf(base, exponent - 1));
}

char DigitFor(std::int32_t count)
{
    // Tested before the cast below, which would turn a negative count into a huge index.
    if (count < 0 || count >= static_cast<std::int32_t>(Digits.size())) {
        return OverflowMark;
    }
    return Digits[static_cast<std::size_t>(count)];
}

std::string NumberInBase(const AbacusState& state)
{
    // The base is not consulted: a count of 12 shows as C even in base 10.
    return {DigitFor(state.HundredsCount), DigitFor(state.TensCount), DigitFor(state.UnitsCount)};
}

std::int32_t DecimalValue(const AbacusState& state)
{
    std::int32_t value = WrapMul(PowerOf(state.Base, 0), state.UnitsCount);
    value = WrapAdd(value, WrapMul(PowerOf(state.Base, 1), state.TensCount));
    // Base 16 with counts 1, 2, 3 from the left gives 3 + 32 + 256 = 291.
    value = WrapAdd(value, WrapMul(PowerOf(state.Base, 2), state.HundredsCount));
    return value;
}

bool IsFull(const AbacusState& state)
{
    const std::int32_t top = WrapAdd(state.Base, -1);
    return state.UnitsCount >= top && state.TensCount >= top && state.HundredsCount >= top;
}

std::int32_t Succ(std::int32_t count)
{
    // The largest count, 2147483647, becomes -2147483648.
    return WrapAdd(count, 1);
}
