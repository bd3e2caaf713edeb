// Prints, as one JSON array, progressive SSZ values with the roots core/ssz gives them, for
// progressive.mjs to recompute with Lodestar's types. Each case has a name, a type, a value and
// a root:
//   type  "uint8" | "uint64" | "Bytes32" | "ProgressiveByteList" | "ProgressiveBitlist"
//         | {"list": type}                                   ProgressiveList[type]
//         | {"container": [type...], "active_fields": [0|1...]}   ProgressiveContainer
//   value a number (uint8), a decimal string (uint64), 0x-hex (Bytes32, ProgressiveByteList),
//         a string of 0 and 1 (ProgressiveBitlist, bit 0 first), an array (list, container).
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/ssz/progressive.hpp"
#include "tests/derivation/hex.hpp"
#include "tests/ssz/numbered_chunk.hpp"

namespace {

using vardel::ssz::ActiveFields;
using vardel::ssz::Bytes;
using vardel::ssz::Root;
namespace ssz = vardel::ssz;

/// A value with its type and its value as the JSON of the cases writes them, and its root.
struct Typed {
    // JSON text with its quotes already in place, so an enclosing type can splice it in unchanged.
    std::string type;
    // Quoted or bare as the type asks: a uint8 is a bare number, a uint64 a quoted string.
    std::string value;
    Root root;
};

std::string hex(std::span<const std::uint8_t> bytes) {
    return "0x" + vardel::derivation::test::to_hex(bytes);
}

// Escapes nothing, so the text must hold no quote or backslash; names, digits and hex meet that.
std::string quoted(const std::string& text) {
    return '"' + text + '"';
}

// The comma depends on `out` having grown past its opening bracket, so parts must not be empty:
// "1" and "2" give [1,2], and no parts give [].
std::string joined(const std::vector<std::string>& parts) {
    std::string out = "[";
    for (const std::string& part : parts)
        out += (out.size() > 1 ? "," : "") + part;
    return out + "]";
}

// The root of a basic value is the value itself, little-endian and padded with zeros to 32 bytes;
// for one byte that is the first byte of a zero chunk.
Typed uint8(std::uint8_t value) {
    Root root{};
    root[0] = value;
    return {quoted("uint8"), std::to_string(value), root};
}

// Written as a string because a JavaScript number is exact only up to 2^53, which the values of
// `uint64_list` exceed from the first.
Typed uint64(std::uint64_t value) {
    return {quoted("uint64"), quoted(std::to_string(value)), ssz::uint64_root(value)};
}

// A 32-byte value fills one chunk and is its own root, so value and root come from the same bytes.
Typed bytes32(std::size_t i) {
    const Root chunk = vardel::test::numbered_chunk(i);
    return {quoted("Bytes32"), quoted(hex(chunk)), chunk};
}

// Bytes run 3, 8, 13 and so on modulo 256. As 5 is odd, no byte repeats within 256 positions, so
// chunks that change places change the root.
Typed byte_list(std::size_t length) {
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 5 + 3);
    return {quoted("ProgressiveByteList"), quoted(hex(bytes)),
            ssz::progressive_basic_list_root(bytes, length)};
}

/// Bit i set when i % 3 == 0 or i is the last bit, so that the length shows in the bits too.
Typed bitlist(std::size_t bit_count) {
    // Rounded up to whole bytes: 9 bits take 2, none take 0. No delimiter bit is stored; the
    // length goes to the root function separately.
    Bytes packed((bit_count + 7) / 8);
    std::string bits;
    for (std::size_t i = 0; i < bit_count; ++i) {
        // Five bits give the text 10011 and the packed byte 0x19, since bit 0 is the lowest bit of
        // byte 0.
        const bool set = i % 3 == 0 || i + 1 == bit_count;
        bits += set ? '1' : '0';
        if (set) packed[i / 8] = static_cast<std::uint8_t>(packed[i / 8] | 1U << (i % 8));
    }
    return {quoted("ProgressiveBitlist"), quoted(bits),
            ssz::progressive_bitlist_root(packed, bit_count)};
}

Typed uint64_list(std::size_t count) {
    std::vector<std::uint64_t> values;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        // From the 255th element on, the product wraps modulo 2^64, which is defined for unsigned
        // values. The text is made from the stored value, so both agree.
        values.push_back(0x0102030405060708ULL * (i + 1));
        texts.push_back(quoted(std::to_string(values.back())));
    }
    return {"{\"list\":" + quoted("uint64") + "}", joined(texts),
            ssz::progressive_uint64_list_root(values)};
}

Typed uint8_list(std::size_t count) {
    Bytes values;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) {
        // Counts down from 255, so the first bytes have their high bit set. An element is one
        // byte, which lets `count` serve as the list's length below.
        values.push_back(static_cast<std::uint8_t>(255 - i));
        texts.push_back(std::to_string(values.back()));
    }
    return {"{\"list\":" + quoted("uint8") + "}", joined(texts),
            ssz::progressive_basic_list_root(values, count)};
}

/// A ProgressiveList of composite elements, all of `element_type`.
Typed list(const std::string& element_type, const std::vector<Typed>& elements) {
    // The element type is passed in rather than taken from the first element, so an empty list
    // still has one. Elements are not checked against it.
    std::vector<std::string> values;
    std::vector<Root> roots;
    for (const Typed& element : elements) {
        values.push_back(element.value);
        roots.push_back(element.root);
    }
    return {"{\"list\":" + element_type + "}", joined(values), ssz::progressive_list_root(roots)};
}

Typed bytes32_list(std::size_t count) {
    std::vector<Typed> chunks;
    for (std::size_t i = 0; i < count; ++i)
        chunks.push_back(bytes32(i));
    return list(quoted("Bytes32"), chunks);
}

// `entries` has a 0 or 1 for each position, while `fields` has only the fields at the ones, in
// order. The number of ones must equal `fields.size()`: {1, 0, 1} takes two fields, at positions 0
// and 2.
Typed container(const std::vector<int>& entries, const std::vector<Typed>& fields) {
    std::vector<std::string> types;
    std::vector<std::string> values;
    std::vector<Root> roots;
    for (const Typed& field : fields) {
        types.push_back(field.type);
        values.push_back(field.value);
        roots.push_back(field.root);
    }
    std::vector<std::string> active;
    active.reserve(entries.size());
    for (const int entry : entries)
        active.push_back(std::to_string(entry));
    return {"{\"container\":" + joined(types) + ",\"active_fields\":" + joined(active) + "}",
            joined(values), ssz::progressive_container_root(roots, ActiveFields(entries))};
}

Typed square(std::uint64_t side, std::uint8_t color) {
    return container({1, 0, 1}, {uint64(side), uint8(color)});
}

}  // namespace

int main() {
    std::vector<std::pair<std::string, Typed>> cases;
    // Every side of the subtree boundaries, at 1, 5, 21, 85 and 341 chunks.
    for (const std::size_t count :
         std::initializer_list<std::size_t>{0, 1, 2, 3, 4, 5, 16, 20, 21, 84, 85, 86, 341, 342})
        cases.emplace_back("chunks-" + std::to_string(count), bytes32_list(count));
    // Four uint64 share a chunk: 4 fill the first, 5 open a second, and 21, 87 and 400 take 6, 22
    // and 100 chunks, which end in the third, fourth and fifth subtree.
    for (const std::size_t count : std::initializer_list<std::size_t>{0, 1, 4, 5, 21, 87, 400})
        cases.emplace_back("uint64-list-" + std::to_string(count), uint64_list(count));
    // At 32 elements a chunk, 33 take 2 chunks and 170 take 6, one past the boundary at 5.
    for (const std::size_t count : std::initializer_list<std::size_t>{0, 1, 33, 170})
        cases.emplace_back("uint8-list-" + std::to_string(count), uint8_list(count));
    // 31 and 32 bytes stay in one chunk; 167 take 6 chunks and 700 take 22, each the first of a
    // new subtree.
    for (const std::size_t length : std::initializer_list<std::size_t>{0, 31, 32, 167, 700})
        cases.emplace_back("byte-list-" + std::to_string(length), byte_list(length));
    // A chunk holds 256 bits, so 255, 256 and 257 surround the first boundary and 1281 is one bit
    // past five chunks.
    for (const std::size_t bits :
         std::initializer_list<std::size_t>{0, 1, 8, 9, 255, 256, 257, 1281, 2049})
        cases.emplace_back("bitlist-" + std::to_string(bits), bitlist(bits));

    cases.emplace_back("square", square(0x42, 1));
    // Same field values as the square but at positions 1 and 2, so only the active fields tell the
    // two apart.
    cases.emplace_back("circle", container({0, 1, 1}, {uint64(0x42), uint8(1)}));
    cases.emplace_back("one-field", container({1}, {uint8(7)}));
    // Position 4 is the last of the second subtree, and every position before it is a gap.
    cases.emplace_back("leading-gaps", container({0, 0, 0, 0, 1}, {bitlist(5)}));
    // Fields of every kind, with gaps reaching into the fourth subtree.
    std::vector<Typed> squares;
    for (std::uint8_t i = 0; i < 6; ++i)
        squares.push_back(square(1000 + i, i));
    // Eight ones for eight fields. The last stands at position 21, the first of the fourth
    // subtree.
    cases.emplace_back(
        "twenty-two-positions",
        container({1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1},
                  {uint8(0xAB), uint64_list(3), bitlist(11), byte_list(40), square(9, 9),
                   bytes32(3), list(squares.front().type, squares), bytes32_list(22)}));
    std::vector<Typed> many;
    for (std::uint64_t i = 0; i < ActiveFields::MAX_ENTRIES; ++i)
        many.push_back(uint64(i * i));
    cases.emplace_back("the-most-positions",
                       container(std::vector<int>(ActiveFields::MAX_ENTRIES, 1), many));
    // The opposite extreme to the case above: one field, with gaps at all positions before it.
    std::vector<int> last_only(ActiveFields::MAX_ENTRIES, 0);
    last_only.back() = 1;
    cases.emplace_back("the-last-position-only", container(last_only, {uint64(5)}));
    cases.emplace_back("list-of-containers", list(squares.front().type, squares));

    std::string out = "[\n";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [name, typed] = cases[i];
        // Type and value are spliced in raw, being JSON already; only the name and the root get
        // quotes here.
        out += "{\"name\":" + quoted(name) + ",\"type\":" + typed.type +
               ",\"value\":" + typed.value + ",\"root\":" + quoted(hex(typed.root)) + "}" +
               (i + 1 < cases.size() ? ",\n" : "\n");
    }
    out += "]\n";
    // A short write gives exit status 1, so a truncated array does not pass for a complete one.
    return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}
