/*
 * Appends values to SSZ byte buffers and assembles containers that have variable-size fields.
 * variable() leaves a 4-byte hole in the fixed part and sets the encoding aside; finish() appends
 * those encodings in call order and fills each hole with the place where its encoding starts.
 */
#include <limits>

#include "core/failure.hpp"
#include "core/ssz/ssz.hpp"

namespace vardel::ssz {

void put_uint64(Bytes& out, std::uint64_t value) {
    for (std::size_t i = 0; i < sizeof value; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void put_bytes(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void ContainerWriter::variable(Bytes encoded) {
    // The position must be taken before the resize, as it is where the hole begins.
    variable_.emplace_back(fixed_.size(), std::move(encoded));
    fixed_.resize(fixed_.size() + OFFSET_SIZE);
}

Bytes ContainerWriter::finish() && {
    std::size_t total = fixed_.size();
    for (const auto& [position, encoded] : variable_)
        total += encoded.size();
    // No offset exceeds the total, so this one check lets four bytes hold each of them.
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw Failure("an SSZ container of " + std::to_string(total) +
                      " bytes is beyond what its 4-byte offsets can address");
    Bytes out = std::move(fixed_);
    out.reserve(total);
    for (auto& [position, encoded] : variable_) {
        const std::size_t offset = out.size();
        for (std::size_t i = 0; i < OFFSET_SIZE; ++i)
            out[position + i] = static_cast<std::uint8_t>(offset >> (8 * i));
        put_bytes(out, encoded);
        Bytes().swap(encoded);
    }
    variable_.clear();
    return out;
}

}  // namespace vardel::ssz
