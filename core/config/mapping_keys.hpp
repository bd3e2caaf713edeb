// The identity of mapping keys, for the check that a mapping repeats no key: keys compared by
// value and structure, hashed with a secret key, so that no file can make its keys collide.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/config/config.hpp"
#include "core/memory/file_text.hpp"

namespace vardel::config {

/// A key's hash and whether two keys are the same. Keys are the same when they would make the
/// same JSON key (same kind, same value: 16 and 0x10 are one integer, .nan and .NaN one float,
/// 0.0 and -0.0 two), and sequences and mappings when their structure is equal, as YAML defines
/// it (items in order; members in any order). A node that contains itself is compared as far as
/// it is known to differ.
///
/// The hash is SipHash with a key drawn at start, over a key's whole content; a collection's hash
/// is computed once from its items' and members' hashes. A collection key may reach, through
/// aliases, more nodes than the file holds bytes, but each is hashed once.
class KeyIdentity {
public:
    KeyIdentity();
    ~KeyIdentity();
    KeyIdentity(const KeyIdentity&) = delete;
    KeyIdentity& operator=(const KeyIdentity&) = delete;

    /// The hash of `key`. `is_open` tells whether a collection is still being read: its hash is
    /// then not kept. Throws Failure, after `where` ("file:line:column: "), for a key nested deeper
    /// than MAX_COPY_DEPTH levels through aliases.
    std::uint64_t hash(const Node& key, const std::function<bool(const Node&)>& is_open,
                       std::string_view where);

    /// True when `a` and `b` are the same key. Both have been hashed.
    bool same(const Node& a, const Node& b);

private:
    std::uint64_t hash_node(const Node& key, std::size_t depth);
    std::uint64_t bytes_hash(Kind kind, const void* bytes, std::size_t size);
    bool same_node(const Node& a, const Node& b, std::size_t depth);

    class Mac;
    std::unique_ptr<Mac> mac_;  ///< SipHash-2-4 under a key drawn at start
    /// Hashes of the collections met so far, which are complete, and of those being hashed.
    std::unordered_map<const Node*, std::uint64_t> collection_hashes_;
    std::unordered_set<const Node*> hashing_;
    const std::function<bool(const Node&)>* is_open_ = nullptr;
    std::string_view where_;
    struct PairHash {
        std::size_t operator()(const std::pair<const Node*, const Node*>& p) const noexcept {
            return std::hash<const Node*>()(p.first) * 31 + std::hash<const Node*>()(p.second);
        }
    };
    /// Pairs of collections compared so far, or being compared.
    std::unordered_set<std::pair<const Node*, const Node*>, PairHash> comparing_;
};

/// A key met in a mapping: its node and its hash.
struct SeenKey {
    const Node* node = nullptr;
    std::uint64_t hash = 0;
};
/// The keys of all the open mappings, each mapping's after those of the mappings around it
/// (only the innermost one takes keys): one store for every mapping, which allocates nothing
/// for a short one. They grow a block at a time: a long mapping's keys are never copied to a
/// larger array, which would hold them three times over for a moment.
using KeyStack = std::deque<SeenKey>;

/// The keys of the innermost open mapping so far, in order: those of `stack` from `start` on.
class SeenKeys {
public:
    SeenKeys(const KeyStack& stack, std::size_t start) noexcept : stack_(&stack), start_(start) {}
    std::size_t size() const noexcept { return stack_->size() - start_; }
    const SeenKey& operator[](std::size_t i) const noexcept { return (*stack_)[start_ + i]; }

private:
    const KeyStack* stack_;
    std::size_t start_;
};

/// The keys of one long mapping by hash: open addressing over the members' positions, so a key
/// costs one hash and no memory of its own (a listed-accounts mapping may hold many thousands).
class KeyIndex {
public:
    /// The position among `keys` of a key the same as `keys[position]`; when there is none,
    /// records that key (position is keys.size() - 1 or later).
    std::optional<std::size_t> find_or_add(const SeenKeys& keys, std::size_t position,
                                           KeyIdentity& identity);

private:
    void grow(const SeenKeys& keys, std::size_t recorded);

    /// A key's position + 1 (0 for a free slot) and its hash's upper half, which settles most
    /// mismatches without reaching for the key. A mapping holds fewer than 2^32 entries: each
    /// takes two bytes of a file of at most 256 MiB.
    struct Slot {
        std::uint32_t position = 0;
        std::uint32_t hash_high = 0;
    };
    static_assert(MAX_CONFIG_FILE_SIZE / 2 + 1 <= UINT32_MAX, "a key's position + 1 fits a slot");
    std::vector<Slot> slots_;
};

}  // namespace vardel::config
