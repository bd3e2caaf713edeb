// The configuration document: the YAML file of a generator run, typed by the YAML 1.2 core
// schema, and the value rules that every step applies to its values.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/memory/file_text.hpp"
#include "core/text/kind_name.hpp"

namespace vardel::config {

/// The kinds of YAML value, as the diagnostics' table of kind names has them.
using Kind = ValueKind;

/// A place in the configuration file, 1-based.
struct Mark {
    int line = 0;
    int column = 0;
};

struct Node;

/// The items of a sequence or the members of a mapping: a run of entries in the memory of the
/// Document, made once the collection is complete.
template <typename T>
class Entries {
public:
    Entries() noexcept = default;
    Entries(const T* data, std::size_t size) noexcept : data_(data), size_(size) {}

    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    const T& back() const noexcept { return data_[size_ - 1]; }
    /// The entry at `i`; throws std::out_of_range past the end.
    const T& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("no such entry");
        return data_[i];
    }

private:
    const T* data_ = nullptr;
    std::size_t size_ = 0;
};

/// A member of a mapping: its key and its value, nodes of the same Document.
struct Member {
    const Node* key = nullptr;
    const Node* value = nullptr;
};

/// One YAML value. Plain scalars are typed (null, boolean, integer, float, string); quoted and
/// block scalars are strings. Integers are unbounded. Every node belongs to the Document that
/// loaded it and lives as long as that Document: the pointers between nodes do not own, and
/// an alias is a second pointer to its anchored node (so a value may contain itself).
struct Node {
    Kind kind = Kind::null;
    bool boolean = false;
    /// Anchored, or inside an anchored value: the only nodes that aliases can reach, and so the
    /// only ones that a step can copy more than once.
    bool anchored = false;
    /// Reached under `mnemonic` or `secretKey`, directly or through an alias: wherever else the
    /// node appears (a value, a key, a path), diagnostics describe it by its kind alone.
    bool secret = false;

private:
    // The count of a collection's entries, in what would be padding. An entry takes two bytes
    // of text at least, and a configuration file stops at 256 MiB. An integer's is 1 when the
    // Document holds its value, 0 when the value fits the node.
    std::uint32_t count_ = 0;
    static_assert(MAX_CONFIG_FILE_SIZE / 2 <= UINT32_MAX, "a collection's count fits count_");
    // A node is one kind at a time: a float's value, an integer of one word, a longer integer
    // (held by the Document, as few are that long) and a collection's entries share a word.
    union Payload {
        double floating;
        long word;
        const mpz_class* integer;
        const Node* const* items;
        const Member* members;
    } payload_{0.0};

public:
    std::string_view text;  ///< string value; source text of scalars (the Document's)
    Mark mark;

    /// The value of an integer; 0 for any other kind.
    mpz_class integer() const;
    /// The value of a float; 0 for any other kind.
    double floating() const noexcept { return kind == Kind::floating ? payload_.floating : 0.0; }
    /// The items of a sequence; none for any other kind, nor while the sequence is still open
    /// (its entries are set when it closes, and an alias may reach it before then).
    Entries<const Node*> items() const noexcept {
        if (kind != Kind::sequence || count_ == 0) return {};
        return {payload_.items, count_};
    }
    /// The members of a mapping, in document order; none for any other kind, nor while the
    /// mapping is still open.
    Entries<Member> members() const noexcept {
        if (kind != Kind::mapping || count_ == 0) return {};
        return {payload_.members, count_};
    }

    /// The setters make the node of their kind. A held integer must live as long as the node.
    void set_integer(long value) noexcept {
        kind = Kind::integer;
        count_ = 0;
        payload_.word = value;
    }
    void set_integer(const mpz_class& value) noexcept {
        kind = Kind::integer;
        count_ = 1;
        payload_.integer = &value;
    }
    void set_floating(double value) noexcept {
        kind = Kind::floating;
        payload_.floating = value;
    }
    void set_items(Entries<const Node*> items) noexcept {
        kind = Kind::sequence;
        payload_.items = items.begin();
        count_ = static_cast<std::uint32_t>(items.size());
    }
    void set_members(Entries<Member> members) noexcept {
        kind = Kind::mapping;
        payload_.members = members.begin();
        count_ = static_cast<std::uint32_t>(members.size());
    }
};

// Every node of a configuration stays in memory as long as its Document: keep them small.
static_assert(sizeof(Node) <= 40);

class NodeStore;
class AliasBudget;

/// The parsed configuration file. Read-only after loading. It owns all its nodes: the nodes
/// and pointers that it hands out are valid while the Document lives, and moving it keeps them
/// valid.
class Document {
public:
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    ~Document();

    /// Loads the YAML file at `path` (one document; an empty stream is null). Throws Failure with
    /// the path and line:column on unreadable files, bytes that are not UTF-8 or not YAML
    /// characters, malformed YAML, unknown or unfitting tags, unknown aliases, a key repeated in
    /// one mapping (same kind and value: 16 and 0x10 are one key) and multiple documents.
    static Document load_file(const std::string& path);

    /// Parses `text` as load_file does; `origin` stands for the file name in diagnostics.
    static Document parse(std::string_view text, std::string origin);

    const Node& root() const noexcept { return *root_; }
    const std::string& origin() const noexcept { return origin_; }

    /// The value of a top-level key, or nullptr when absent. Throws Failure when the top level
    /// is not a mapping.
    const Node* find(std::string_view key) const;

    /// What the copies of this run have repeated through aliases so far. Every value that a run
    /// copies comes from its one configuration, so the budget lives here, shared by every step.
    AliasBudget& alias_budget() const noexcept { return *budget_; }

    /// The value of a top-level key that a step needs. Throws Failure naming the key when absent.
    const Node& need(std::string_view key) const;

    /// True when the key is present and its value is not null.
    bool is_set(std::string_view key) const;

    /// "origin:line:column: key" for diagnostics about the value `node` of `key`.
    std::string locate(std::string_view key, const Node& node) const;

    /// locate() written over `out`, whose memory serves again: for the steps that locate every
    /// entry of a long mapping.
    void locate_into(std::string& out, std::string_view key, const Node& node) const;

private:
    Document(std::unique_ptr<NodeStore> store, const Node* root, std::string origin);

    std::unique_ptr<NodeStore> store_;
    std::unique_ptr<AliasBudget> budget_;
    const Node* root_;
    std::string origin_;
};

// The value rules. `where` begins every diagnostic (see Document::locate).

/// Integer conversion: integers unchanged, booleans 1/0, floats truncated toward zero (not
/// infinity or NaN), text of an optional sign and decimal digits (single underscores between
/// digits, surrounding white space allowed). Anything else throws Failure.
mpz_class integer_conversion(const Node& value, std::string_view where);

/// hex_quantity of an integer, or of a boolean as 1 or 0, for the values that a format writes in
/// hex unconverted. Anything else throws Failure: "<where>: must be an integer, not <kind_form>".
std::string hex_quantity(const Node& value, std::string_view where);

/// Zero test: the integer 0, a floating-point zero or false. Text is never zero.
bool is_zero(const Node& value) noexcept;

/// Text form: an integer's decimal digits, a string unchanged, a float its float text, booleans
/// and null their words. Sequences and mappings throw Failure.
std::string text_form(const Node& value, std::string_view where);

/// What the copies of configuration values into one document may repeat through aliases. An
/// alias costs a few bytes of the file but repeats its whole value wherever it is copied, so an
/// alias bomb costs nothing to load but could fill the memory when copied. A run shares one
/// budget (Document::alias_budget) among all its copies, so that repeats add up across its
/// entries and its steps.
class AliasBudget {
public:
    /// Records that `node` (a value or a key, not its content) is copied into the document.
    /// Once a node is copied for the second time or more, it counts as one repeated value and
    /// its text (a scalar's, a key's) as repeated bytes. Throws Failure starting with `where`
    /// when the repeats pass MAX_ALIAS_COPIES values or MAX_ALIAS_COPY_BYTES bytes. Only
    /// anchored nodes are recorded: a node that no alias reaches is copied once by a step.
    void count(const Node& node, std::string_view where);
    /// As count(), for a scalar whose text is `written_size` bytes long once written (a balance,
    /// whose every ETH becomes eighteen digits): what is repeated is what the document holds.
    void count(const Node& node, std::string_view where, std::size_t written_size);

private:
    // Every node copied goes in here, so its memory comes from one pool, not one allocation each.
    std::pmr::monotonic_buffer_resource pool_;
    std::pmr::unordered_set<const Node*> copied_{&pool_};
    std::size_t repeated_values_ = 0;
    std::size_t repeated_bytes_ = 0;
};
inline constexpr std::size_t MAX_ALIAS_COPIES = 1'000'000;
// 64 MiB is more than 2,700 copies of the largest contract code that a chain accepts (24 KiB),
// far beyond what a real configuration repeats, yet it keeps the document that a small file can
// make to a few hundred megabytes of memory instead of gigabytes.
inline constexpr std::size_t MAX_ALIAS_COPY_BYTES = std::size_t{64} << 20;

/// How deep configuration values may nest: as written, as a key compared or hashed through
/// aliases, and as copied into a document.
inline constexpr std::size_t MAX_COPY_DEPTH = 1000;

/// How many values a configuration may hold: FREE_VALUES, and one more for every
/// TEXT_BYTES_PER_VALUE bytes of its text. Each scalar, sequence, mapping and alias placed counts
/// as one. A value takes a few dozen bytes in the tree and as many again once copied into the
/// document, however short its text: `0,` is two bytes, and a file of them would need fifty times
/// its size. So the tree and its copies stay within a few times the file's size, plus what
/// FREE_VALUES take. A real configuration spends more text on each value: a listed account's
/// address and balance take about 28 bytes each.
inline constexpr std::size_t FREE_VALUES = 1 << 20;
inline constexpr std::size_t TEXT_BYTES_PER_VALUE = 24;
constexpr std::size_t max_values(std::size_t text_size) noexcept {
    return FREE_VALUES + text_size / TEXT_BYTES_PER_VALUE;
}

/// A short one-line form of a value for diagnostics: text quoted and cut short, numbers as
/// written, "null", "a sequence", "a mapping". A secret node is described by kind_form alone.
std::string diagnostic_form(const Node& value);

/// A number that a step computes from the configuration's values (a fork time, a converted
/// count), for diagnostics: its decimal digits, cut as diagnostic_form cuts a number written in
/// the file, since a configuration's integers have any length.
std::string number_form(const mpz_class& value);

/// True for the keys whose values are secrets: `mnemonic`, `validator_mnemonic` (vardel-beacon),
/// an account's `secretKey` and `keystore_password` (the validator keystores). No diagnostic
/// shows any part of such a value, however deep inside it: kind_form describes it.
bool is_secret(std::string_view key) noexcept;

/// A value described by its kind alone, in the configuration's words (kind_name), for
/// diagnostics about secrets and kinds: "a string", "an integer", "a float", "a boolean",
/// "null", "a sequence", "a mapping".
std::string kind_form(const Node& value);

}  // namespace vardel::config
