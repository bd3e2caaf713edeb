// Distinct chunks for the progressive trees' tests, the same in the unit tests and in the cases
// Lodestar recomputes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/ssz/ssz.hpp"

namespace vardel::test {

/// Chunk i: its index in the first two bytes, so that no two of a run are alike, and a pattern
/// after.
inline ssz::Root numbered_chunk(std::size_t i) {
    ssz::Root chunk{};
    chunk[0] = static_cast<std::uint8_t>(i);
    chunk[1] = static_cast<std::uint8_t>(i >> 8);
    for (std::size_t j = 2; j < ssz::CHUNK_SIZE; ++j)
        chunk[j] = static_cast<std::uint8_t>(i * 37 + j * 11 + 1);
    return chunk;
}

}  // namespace vardel::test
