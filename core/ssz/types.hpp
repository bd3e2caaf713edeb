// SSZ types declared as values: each type descriptor knows its serialised size, writes its
// values into a buffer made ready for them, reads them back, and computes their hash tree
// roots from the values. A container lists its fields once (name, member, type) in
// `ssz_fields`, and every operation walks that one list, so the wire order and the Merkle
// order cannot part. Lengths and limits are run-time values, so that a preset's sizes and a
// fork's fields are chosen when the descriptor is built.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/ssz/ssz.hpp"

namespace vardel::ssz {

/// A descriptor's value type, serialised size, writer, reader and root.
template <typename T>
concept SszType = requires(const T& type, const typename T::Value& value, std::uint8_t* out,
                           std::span<const std::uint8_t> in) {
    { type.is_fixed_size() } -> std::same_as<bool>;
    { type.size(value) } -> std::same_as<std::size_t>;
    type.write(value, out);
    { type.read(in) } -> std::same_as<typename T::Value>;
    { type.root(value) } -> std::same_as<Root>;
};

/// How a list or a container is merkleized: padded to the limit of its type (the SSZ of the
/// forks up to Fulu), or progressively (EIP-7916 lists, EIP-7495 ProgressiveContainer), as
/// Gloas's types are. The encoding is the same for both.
enum class Layout : std::uint8_t { limited, progressive };

/// Throws vardel::Failure for serialised bytes that do not decode as the type `what`.
[[noreturn]] void malformed(std::string_view what, std::string_view why);
void expect_size(std::span<const std::uint8_t> in, std::size_t size, std::string_view what);

/// The root of a ProgressiveContainer: `root` hashed with the active-field bits packed into a
/// chunk (at most 256 fields).
Root mix_in_active_fields(const Root& root, const std::vector<bool>& active);

void store_uint32(std::uint8_t* out, std::uint32_t value) noexcept;
std::uint32_t load_uint32(const std::uint8_t* in) noexcept;

// ---- Basic types: fixed size, packed into chunks in vectors and lists.

struct Uint8 {
    using Value = std::uint8_t;
    static constexpr bool BASIC = true;
    static constexpr std::size_t FIXED_SIZE = 1;
    bool is_fixed_size() const noexcept { return true; }
    std::size_t fixed_size() const noexcept { return FIXED_SIZE; }
    std::size_t size(const Value&) const noexcept { return FIXED_SIZE; }
    void write(const Value& value, std::uint8_t* out) const noexcept { *out = value; }
    Value read(std::span<const std::uint8_t> in) const;
    Root root(const Value& value) const noexcept { return Root{value}; }
};

struct Boolean {
    using Value = bool;
    static constexpr bool BASIC = true;
    static constexpr std::size_t FIXED_SIZE = 1;
    bool is_fixed_size() const noexcept { return true; }
    std::size_t fixed_size() const noexcept { return FIXED_SIZE; }
    std::size_t size(const Value&) const noexcept { return FIXED_SIZE; }
    void write(const Value& value, std::uint8_t* out) const noexcept { *out = value ? 1 : 0; }
    Value read(std::span<const std::uint8_t> in) const;
    Root root(const Value& value) const noexcept {
        return Root{value ? std::uint8_t{1} : std::uint8_t{0}};
    }
};

struct Uint64 {
    using Value = std::uint64_t;
    static constexpr bool BASIC = true;
    static constexpr std::size_t FIXED_SIZE = 8;
    bool is_fixed_size() const noexcept { return true; }
    std::size_t fixed_size() const noexcept { return FIXED_SIZE; }
    std::size_t size(const Value&) const noexcept { return FIXED_SIZE; }
    void write(const Value& value, std::uint8_t* out) const noexcept;
    Value read(std::span<const std::uint8_t> in) const;
    Root root(const Value& value) const noexcept { return uint64_root(value); }
};

/// uint256, held as its 32 little-endian bytes (its serialisation and its chunk alike).
struct Uint256 {
    using Value = Root;
    static constexpr bool BASIC = true;
    static constexpr std::size_t FIXED_SIZE = CHUNK_SIZE;
    bool is_fixed_size() const noexcept { return true; }
    std::size_t fixed_size() const noexcept { return FIXED_SIZE; }
    std::size_t size(const Value&) const noexcept { return FIXED_SIZE; }
    void write(const Value& value, std::uint8_t* out) const noexcept;
    Value read(std::span<const std::uint8_t> in) const;
    Root root(const Value& value) const noexcept { return value; }
};

template <typename T>
concept BasicType = SszType<T> && T::BASIC;

// ---- Byte strings and bit strings.

/// ByteVector[N] (Bytes4, Bytes20, Bytes32, Bytes48, Bytes96 ...).
template <std::size_t N>
struct ByteVector {
    using Value = std::array<std::uint8_t, N>;
    static constexpr bool BASIC = false;
    bool is_fixed_size() const noexcept { return true; }
    std::size_t fixed_size() const noexcept { return N; }
    std::size_t size(const Value&) const noexcept { return N; }
    void write(const Value& value, std::uint8_t* out) const noexcept {
        std::copy(value.begin(), value.end(), out);
    }
    Value read(std::span<const std::uint8_t> in) const {
        expect_size(in, N, "ByteVector");
        Value value;
        std::copy(in.begin(), in.end(), value.begin());
        return value;
    }
    Root root(const Value& value) const { return byte_vector_root(value); }
};

/// ByteList[limit], or ProgressiveByteList with Layout::progressive (no limit).
struct ByteList {
    using Value = Bytes;
    static constexpr bool BASIC = false;
    std::uint64_t limit = 0;
    Layout layout = Layout::limited;
    bool is_fixed_size() const noexcept { return false; }
    std::size_t fixed_size() const noexcept { return 0; }
    std::size_t size(const Value& value) const;
    void write(const Value& value, std::uint8_t* out) const noexcept;
    Value read(std::span<const std::uint8_t> in) const;
    Root root(const Value& value) const;
};

/// Bitvector[length]: bit i in byte i / 8 at bit i % 8.
struct Bitvector {
    using Value = std::vector<bool>;
    static constexpr bool BASIC = false;
    std::uint64_t length = 0;
    bool is_fixed_size() const noexcept { return true; }
    std::size_t fixed_size() const noexcept { return (length + 7) / 8; }
    std::size_t size(const Value& value) const;
    void write(const Value& value, std::uint8_t* out) const noexcept;
    Value read(std::span<const std::uint8_t> in) const;
    Root root(const Value& value) const;
};

/// Bitlist[limit]: the bits, then a delimiting 1 bit; ProgressiveBitlist with
/// Layout::progressive (no limit).
struct Bitlist {
    using Value = std::vector<bool>;
    static constexpr bool BASIC = false;
    std::uint64_t limit = 0;
    Layout layout = Layout::limited;
    bool is_fixed_size() const noexcept { return false; }
    std::size_t fixed_size() const noexcept { return 0; }
    std::size_t size(const Value& value) const;
    void write(const Value& value, std::uint8_t* out) const noexcept;
    Value read(std::span<const std::uint8_t> in) const;
    Root root(const Value& value) const;
};

}  // namespace vardel::ssz

#include "core/ssz/detail/sequence.hpp"

namespace vardel::ssz {

// ---- Vectors and lists of any element type.

template <SszType E>
struct Vector {
    using Value = std::vector<typename E::Value>;
    static constexpr bool BASIC = false;
    E element;
    std::uint64_t length = 0;
    bool is_fixed_size() const { return element.is_fixed_size(); }
    std::size_t fixed_size() const { return is_fixed_size() ? length * element.fixed_size() : 0; }
    std::size_t size(const Value& value) const {
        if (value.size() != length)
            malformed("Vector",
                      std::to_string(value.size()) + " elements, not " + std::to_string(length));
        return detail::sequence_size(element, value);
    }
    void write(const Value& value, std::uint8_t* out) const {
        detail::sequence_write(element, value, out);
    }
    Value read(std::span<const std::uint8_t> in) const {
        Value value = detail::sequence_read(element, in, "Vector");
        if (value.size() != length)
            malformed("Vector",
                      std::to_string(value.size()) + " elements, not " + std::to_string(length));
        return value;
    }
    Root root(const Value& value) const {
        return detail::sequence_merkle_root(element, value, length);
    }
};

/// List[E, limit], or ProgressiveList[E] with Layout::progressive (no limit).
template <SszType E>
struct List {
    using Value = std::vector<typename E::Value>;
    static constexpr bool BASIC = false;
    E element;
    std::uint64_t limit = 0;
    Layout layout = Layout::limited;
    bool is_fixed_size() const noexcept { return false; }
    std::size_t fixed_size() const noexcept { return 0; }
    std::size_t size(const Value& value) const {
        check_limit(value.size());
        return detail::sequence_size(element, value);
    }
    void write(const Value& value, std::uint8_t* out) const {
        detail::sequence_write(element, value, out);
    }
    Value read(std::span<const std::uint8_t> in) const {
        Value value = detail::sequence_read(element, in, "List");
        check_limit(value.size());
        return value;
    }
    Root root(const Value& value) const {
        check_limit(value.size());
        if (layout == Layout::progressive) {
            ProgressiveMerkleizer tree;
            detail::sequence_chunks(element, value, tree);
            return mix_in_length(tree.finish(), value.size());
        }
        return mix_in_length(detail::sequence_merkle_root(element, value, limit), value.size());
    }
    /// root() of a list of composite elements from their own roots, made elsewhere (on several
    /// threads, or as the elements came), so that the elements need not be held together.
    Root root_of_elements(std::span<const Root> element_roots) const requires(!E::BASIC) {
        check_limit(element_roots.size());
        if (layout == Layout::progressive) {
            ProgressiveMerkleizer tree;
            for (const Root& root : element_roots)
                tree.add(root);
            return mix_in_length(tree.finish(), element_roots.size());
        }
        Merkleizer tree;
        for (const Root& root : element_roots)
            tree.add(root);
        return mix_in_length(tree.finish(limit), element_roots.size());
    }

private:
    void check_limit(std::size_t count) const {
        if (layout == Layout::limited && count > limit)
            malformed("List", std::to_string(count) + " elements exceed the list's limit of " +
                                  std::to_string(limit));
    }
};

// ---- Containers.

/// Whether the variant of a container being described has a field: a field that a later fork
/// adds is absent from the earlier forks' variants, as one that a fork drops is from the later
/// ones. A gap is a field that a ProgressiveContainer's variant lacks but whose position in its
/// tree stays reserved (a 0 of its active_fields); outside progressive containers a gap is
/// absent.
enum class Presence : std::uint8_t { active, gap, absent };

/// One field of container S: its name (as the consensus specs spell it), the member that holds
/// its value, its type, and its presence in the variant of S being described.
template <typename S, SszType T>
struct Field {
    std::string_view name;
    typename T::Value S::*member;
    T type;
    Presence presence = Presence::active;

    constexpr bool active() const noexcept { return presence == Presence::active; }
    /// Whether the field has a position in a ProgressiveContainer's tree.
    constexpr bool placed() const noexcept { return presence != Presence::absent; }
};

/// The member's C++ type must be the value type of its SSZ type: a mismatch does not compile.
template <typename S, typename M, SszType T>
requires std::same_as<M, typename T::Value>
constexpr Field<S, T> field(std::string_view name, M S::*member, T type, bool active = true) {
    return {name, member, type, active ? Presence::active : Presence::absent};
}
template <typename S, typename M, SszType T>
requires std::same_as<M, typename T::Value>
constexpr Field<S, T> field(std::string_view name, M S::*member, T type, Presence presence) {
    return {name, member, type, presence};
}

/// The shape a fork-independent container is described for.
struct Unshaped {};

/// Container S as `S::ssz_fields(shape)` lists it: a tuple of Field<S, ...>, in wire order.
/// The shape (a fork and a preset, or Unshaped) selects the variant and its lengths. When S has
/// `static Layout ssz_layout(const Shape&)`, a variant can be a ProgressiveContainer: its tree
/// positions are its active fields and its gaps, in declaration order (absent fields take
/// none), so active_fields is 1 for each active field and 0 for each gap.
template <typename S, typename Shape = Unshaped>
struct Container {
    using Value = S;
    static constexpr bool BASIC = false;
    Shape shape{};

    Layout layout() const {
        if constexpr (requires { S::ssz_layout(shape); })
            return S::ssz_layout(shape);
        else
            return Layout::limited;
    }

    /// Calls `visit(field)` for each field of the variant, in order.
    template <typename Visit>
    void each_field(Visit&& visit) const {
        std::apply([&](const auto&... fields) { (visit_active(fields, visit), ...); },
                   S::ssz_fields(shape));
    }

    bool is_fixed_size() const {
        bool fixed = true;
        each_field([&](const auto& f) { fixed = fixed && f.type.is_fixed_size(); });
        return fixed;
    }
    std::size_t fixed_size() const {
        std::size_t size = 0;
        each_field([&](const auto& f) { size += f.type.fixed_size(); });
        return is_fixed_size() ? size : 0;
    }
    /// The fixed part: fixed-size fields in place, an offset for each variable-size one.
    std::size_t fixed_part_size() const {
        std::size_t size = 0;
        each_field([&](const auto& f) {
            size += f.type.is_fixed_size() ? f.type.fixed_size() : OFFSET_SIZE;
        });
        return size;
    }
    std::size_t size(const S& value) const {
        std::size_t size = 0;
        each_field([&](const auto& f) {
            size += f.type.size(value.*f.member) + (f.type.is_fixed_size() ? 0 : OFFSET_SIZE);
        });
        return size;
    }
    void write(const S& value, std::uint8_t* out) const {
        std::uint8_t* fixed = out;
        std::uint8_t* variable = out + fixed_part_size();
        each_field([&](const auto& f) {
            const auto& member = value.*f.member;
            if (f.type.is_fixed_size()) {
                f.type.write(member, fixed);
                fixed += f.type.size(member);
            } else {
                store_uint32(fixed, static_cast<std::uint32_t>(variable - out));
                fixed += OFFSET_SIZE;
                f.type.write(member, variable);
                variable += f.type.size(member);
            }
        });
    }
    S read(std::span<const std::uint8_t> in) const;
    Root root(const S& value) const {
        if (layout() == Layout::progressive) return progressive_root(value);
        Merkleizer tree;
        std::uint64_t count = 0;
        each_field([&](const auto& f) {
            tree.add(f.type.root(value.*f.member));
            ++count;
        });
        return tree.finish(count);
    }

private:
    /// mix_in_active_fields(merkleize_progressive(roots), active_fields): a zero chunk at the
    /// position of each gap, up to the last active field.
    Root progressive_root(const S& value) const {
        std::vector<Root> chunks;
        std::vector<bool> active;
        const auto place = [&](const auto& f) {
            if (!f.placed()) return;
            chunks.push_back(f.active() ? f.type.root(value.*f.member) : Root{});
            active.push_back(f.active());
        };
        std::apply([&](const auto&... fields) { (place(fields), ...); }, S::ssz_fields(shape));
        while (!active.empty() && !active.back()) {
            active.pop_back();
            chunks.pop_back();
        }
        ProgressiveMerkleizer tree;
        for (const Root& chunk : chunks)
            tree.add(chunk);
        return mix_in_active_fields(tree.finish(), active);
    }

    template <typename F, typename Visit>
    static void visit_active(const F& field, Visit& visit) {
        if (field.active()) visit(field);
    }
};

template <typename S, typename Shape>
S Container<S, Shape>::read(std::span<const std::uint8_t> in) const {
    S value{};
    // First pass: the fixed part, and the offsets of the variable-size fields.
    std::size_t position = 0;
    std::vector<std::uint32_t> offsets;
    each_field([&](const auto& f) {
        if (f.type.is_fixed_size()) {
            const std::size_t size = f.type.fixed_size();
            if (position > in.size() || in.size() - position < size)
                malformed("Container", "the fixed part ends early at " + std::string(f.name));
            value.*f.member = f.type.read(in.subspan(position, size));
            position += size;
        } else {
            if (in.size() < position + OFFSET_SIZE)
                malformed("Container", "the offset of " + std::string(f.name) + " is missing");
            offsets.push_back(load_uint32(in.data() + position));
            position += OFFSET_SIZE;
        }
    });
    if (offsets.empty() ? position != in.size() : offsets.front() != position)
        malformed("Container", "the fixed part is " + std::to_string(position) +
                                   " bytes, the serialisation says otherwise");
    offsets.push_back(static_cast<std::uint32_t>(in.size()));
    // Second pass: each variable-size field between its offset and the next.
    std::size_t next = 0;
    each_field([&](const auto& f) {
        if (f.type.is_fixed_size()) return;
        const std::uint32_t begin = offsets[next];
        const std::uint32_t end = offsets[next + 1];
        ++next;
        if (begin > end || end > in.size())
            malformed("Container", "the offsets of " + std::string(f.name) + " are out of order");
        value.*f.member = f.type.read(in.subspan(begin, end - begin));
    });
    return value;
}

/// The serialisation of `value`, written into one buffer of its computed size. Throws
/// vardel::Failure when it would exceed the 4 GiB that offsets can address, or when a value
/// does not fit its type (a vector's length, a list's limit).
template <SszType T>
Bytes serialize(const T& type, const typename T::Value& value) {
    const std::size_t size = type.size(value);
    check_addressable(size);
    Bytes out(size);
    type.write(value, out.data());
    return out;
}

template <SszType T>
typename T::Value deserialize(const T& type, std::span<const std::uint8_t> in) {
    return type.read(in);
}

template <SszType T>
Root hash_tree_root(const T& type, const typename T::Value& value) {
    return type.root(value);
}

}  // namespace vardel::ssz
