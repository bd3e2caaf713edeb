/*
 * Hashes chunks into Merkle roots with SHA-256, either from a whole span (merkleize) or as the
 * leaves arrive (Merkleizer, ProgressiveMerkleizer). Both ways take missing right-hand subtrees
 * from the zero_root table, so the work follows the chunks present and the depth, not the limit.
 * The functions for each SSZ type pack their values into chunks, derive the chunk limit from the
 * type's limit, and for lists hash the length in last.
 */
#include <cryptopp/sha.h>

#include <algorithm>
#include <bit>
#include <string>

#include "core/failure.hpp"
#include "core/ssz/ssz.hpp"

namespace vardel::ssz {
namespace {

// Levels needed for `limit` leaves, rounded up to a power of two: 4 gives bit_width(3) = 2 and 5
// gives bit_width(4) = 3. The guard keeps a limit of 0 from wrapping to 2^64 - 1.
std::size_t depth_of(std::uint64_t limit) noexcept {
    return limit <= 1 ? 0 : static_cast<std::size_t>(std::bit_width(limit - 1));
}

Root little_endian_chunk(std::uint64_t value) noexcept {
    Root chunk{};
    for (std::size_t i = 0; i < sizeof value; ++i)
        chunk[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return chunk;
}

}  // namespace

Root hash_pair(const Root& left, const Root& right) {
    std::array<std::uint8_t, 2 * CHUNK_SIZE> both;
    std::copy(left.begin(), left.end(), both.begin());
    std::copy(right.begin(), right.end(), both.begin() + CHUNK_SIZE);
    Root out;
    CryptoPP::SHA256().CalculateDigest(out.data(), both.data(), both.size());
    return out;
}

const Root& zero_root(std::size_t depth) {
    // Built once, on the first call; each entry hashes the one before it with itself. A depth past
    // MAX_DEPTH makes at() throw.
    static const auto roots = [] {
        std::array<Root, MAX_DEPTH + 1> table{};
        for (std::size_t d = 1; d <= MAX_DEPTH; ++d)
            table[d] = hash_pair(table[d - 1], table[d - 1]);
        return table;
    }();
    return roots.at(depth);
}

Root merkleize(std::span<const Root> chunks, std::uint64_t limit) {
    if (chunks.size() > limit)
        throw Failure(std::to_string(chunks.size()) + " chunks exceed the type's limit of " +
                      std::to_string(limit));
    const std::size_t depth = depth_of(limit);
    // The loop below reads layer[0], so it needs at least one chunk.
    if (chunks.empty()) return zero_root(depth);
    std::vector<Root> layer(chunks.begin(), chunks.end());
    for (std::size_t level = 0; level < depth; ++level) {
        const std::size_t parents = (layer.size() + 1) / 2;
        for (std::size_t i = 0; i < parents; ++i) {
            // An odd layer pairs its last node with a zero subtree of the same height. Parents
            // overwrite the layer in place, which works because slot i is never ahead of the
            // children 2i and 2i + 1 still to be read.
            const Root& right = 2 * i + 1 < layer.size() ? layer[2 * i + 1] : zero_root(level);
            layer[i] = hash_pair(layer[2 * i], right);
        }
        layer.resize(parents);
    }
    return layer.front();
}

// Works like adding 1 to a binary counter: each set low bit of the count is a full subtree that
// merges with the new node and carries it up. With 3 chunks held (binary 11), the fourth merges
// with levels 0 and 1 and lands at level 2. Levels whose bit is clear may keep old roots, so the
// count decides which entries of pending_ matter.
void Merkleizer::add(const Root& chunk) {
    Root node = chunk;
    std::size_t level = 0;
    for (; (count_ >> level) & 1U; ++level)
        node = hash_pair(pending_[level], node);
    pending_[level] = node;
    ++count_;
}

Root Merkleizer::finish(std::uint64_t limit) const {
    if (count_ > limit)
        throw Failure(std::to_string(count_) + " chunks exceed the type's limit of " +
                      std::to_string(limit));
    const std::size_t depth = depth_of(limit);
    if (count_ == 0) return zero_root(depth);
    // Climb from the lowest level: a set bit of the count is a full subtree on the left, a
    // clear one a subtree of zero chunks on the right of what was built so far.
    Root node{};
    bool started = false;
    for (std::size_t level = 0; level < depth; ++level) {
        if ((count_ >> level) & 1U) {
            node = hash_pair(pending_[level], started ? node : zero_root(level));
            started = true;
        } else if (started) {
            node = hash_pair(node, zero_root(level));
        }
    }
    // If no bit below `depth` was set, the nonzero count is exactly 2^depth and its root already
    // waits at that level, as for 4 chunks with a limit of 4. With 3 chunks, level 0 pairs the
    // third with a zero chunk and level 1 joins that to the first two.
    return started ? node : pending_[depth];
}

void ProgressiveMerkleizer::add(const Root& chunk) {
    current_.add(chunk);
    if (++in_current_ < capacity_) return;
    // The subtree is closed with its own capacity before that grows to the next one. After 5
    // chunks, full_ holds two roots and capacity_ is 16.
    full_.push_back(current_.finish(capacity_));
    current_ = Merkleizer();
    in_current_ = 0;
    capacity_ *= 4;
}

Root ProgressiveMerkleizer::finish() const {
    Root node{};
    // A part-filled subtree is padded to its capacity and hangs last, before the zero chunk that
    // ends the chain. Three chunks give hash(c0, hash(merkleize([c1, c2], 4), zero)).
    if (in_current_ > 0) node = hash_pair(current_.finish(capacity_), node);
    // The chain hangs from the first subtree: fold it from the last.
    for (std::size_t i = full_.size(); i-- > 0;)
        node = hash_pair(full_[i], node);
    return node;
}

Root mix_in_length(const Root& root, std::uint64_t length) {
    return hash_pair(root, little_endian_chunk(length));
}

std::vector<Root> pack(std::span<const std::uint8_t> serialized) {
    std::vector<Root> chunks(chunk_count(serialized.size()));
    for (std::size_t i = 0; i < serialized.size(); ++i)
        chunks[i / CHUNK_SIZE][i % CHUNK_SIZE] = serialized[i];
    return chunks;
}

Root uint64_root(std::uint64_t value) {
    return little_endian_chunk(value);
}

Root byte_vector_root(std::span<const std::uint8_t> bytes) {
    return merkleize(pack(bytes), chunk_count(bytes.size()));
}

Root byte_list_root(std::span<const std::uint8_t> bytes, std::uint64_t max_length) {
    // The chunk limit alone is too coarse: a max_length of 33 rounds up to 2 chunks, which would
    // admit 64 bytes.
    if (bytes.size() > max_length)
        throw Failure(std::to_string(bytes.size()) + " bytes exceed the list's limit of " +
                      std::to_string(max_length));
    return mix_in_length(merkleize(pack(bytes), chunk_count(max_length)), bytes.size());
}

namespace {

Bytes serialized_uint64s(std::span<const std::uint64_t> values) {
    Bytes out(values.size() * sizeof(std::uint64_t));
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t b = 0; b < sizeof(std::uint64_t); ++b)
            out[i * sizeof(std::uint64_t) + b] = static_cast<std::uint8_t>(values[i] >> (8 * b));
    return out;
}

}  // namespace

Root uint64_vector_root(std::span<const std::uint64_t> values) {
    return byte_vector_root(serialized_uint64s(values));
}

Root uint64_list_root(std::span<const std::uint64_t> values, std::uint64_t limit) {
    // Counted in values because chunks round up: a limit of 5 is 40 bytes, so 2 chunks, with room
    // for 8 values.
    if (values.size() > limit)
        throw Failure(std::to_string(values.size()) + " values exceed the list's limit of " +
                      std::to_string(limit));
    return mix_in_length(
        merkleize(pack(serialized_uint64s(values)), chunk_count(limit * sizeof(std::uint64_t))),
        values.size());
}

Root bitvector_root(std::span<const std::uint8_t> packed, std::uint64_t bit_count) {
    // Bits round up to bytes, then to chunks: 257 bits take 33 bytes and so 2 chunks. Bits set
    // past `bit_count` within the last byte are hashed as they stand.
    return merkleize(pack(packed), chunk_count((bit_count + 7) / 8));
}

Root vector_root(std::span<const Root> element_roots) {
    return merkleize(element_roots, element_roots.size());
}

Root list_root(std::span<const Root> element_roots, std::uint64_t limit) {
    // With one chunk per element, merkleize itself throws when the list is over its limit.
    return mix_in_length(merkleize(element_roots, limit), element_roots.size());
}

Root container_root(std::span<const Root> field_roots) {
    return merkleize(field_roots, field_roots.size());
}

}  // namespace vardel::ssz
