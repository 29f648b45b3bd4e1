#pragma once
// The slot an object's address starts at in an open table whose size is a
// power of two (mask: the size less one). Fibonacci hashing of the address
// with its high bits folded in first: the low bits of pooled objects, or of
// objects allocated side by side, say little, and the product's high bits
// spread them over the table.
#include <cstddef>
#include <cstdint>

inline std::size_t addressSlot(const void *object, std::size_t mask)
{
    const auto bits = std::uint64_t(reinterpret_cast<std::uintptr_t>(object));
    const std::uint64_t mixed = (bits ^ (bits >> 29)) * 0x9E3779B97F4A7C15ull;
    return std::size_t(mixed >> 32) & mask;
}
