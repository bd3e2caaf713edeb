// The JSON document: the value model of a genesis document, its reader and its exact output text.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vardel::json {

enum class Kind : std::uint8_t { null, boolean, integer, floating, string, array, object };

/// Text a value or key holds: either its own copy or a view of text that outlives it (the file
/// text of a document read from a file). Copies always own their text, so a copy taken out of a
/// document stays valid when the document is gone; moves keep what they had.
class Text {
public:
    Text() noexcept = default;
    explicit Text(std::string_view text);  ///< Owns a copy of `text`.
    /// A view of `text`, which must outlive the Text and its moves.
    static Text borrowed(std::string_view text) noexcept {
        Text t;
        t.data_ = text.data();
        t.size_ = text.size();
        return t;
    }
    Text(const Text& other) : Text(other.view()) {}
    Text(Text&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    Text& operator=(Text other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~Text() {
        if ((size_ & OWNED) != 0) delete[] data_;
    }

    std::string_view view() const noexcept { return {data_, size_ & ~OWNED}; }
    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }

private:
    /// The top bit of size_ marks text of the Text's own: nodes of large documents stay small.
    static constexpr std::size_t OWNED = ~(~std::size_t{0} >> 1);

    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

/// An object key. Keys are strings, except those taken from configuration mappings, which may be
/// integers, floating-point numbers, booleans or null. A key is kept with the text it prints as;
/// two keys are the same key only when both kind and text are equal (0xAbC and 0xabc differ, and
/// so do the integer 66 and the string "66").
class Key {
public:
    enum class Kind : std::uint8_t { string, integer, floating, boolean, null };

    Key() noexcept = default;
    Key(std::string_view s) : Key(Kind::string, s) {}  // NOLINT: implicit on purpose
    Key(const std::string& s) : Key(Kind::string, std::string_view(s)) {}  // NOLINT
    Key(const char* s) : Key(Kind::string, std::string_view(s)) {}         // NOLINT
    Key(Kind k, std::string_view t) : data_(copy_of(t)), bits_(packed(k, t.size(), !t.empty())) {}
    Key(const Key& other) : Key(other.kind(), other.text()) {}
    Key(Key&& other) noexcept : data_(other.data_), bits_(other.bits_) { other.bits_ &= ~OWNED; }
    Key& operator=(const Key& other) { return *this = Key(other); }
    Key& operator=(Key&& other) noexcept {
        if (this != &other) {
            release();
            data_ = other.data_;
            bits_ = other.bits_;
            other.bits_ &= ~OWNED;
        }
        return *this;
    }
    ~Key() { release(); }

    /// A string key that views `text`, which must outlive the key and its moves.
    static Key borrowed(std::string_view text) noexcept {
        return Key(text.data(), packed(Kind::string, text.size(), false));
    }

    Kind kind() const noexcept { return static_cast<Kind>((bits_ >> KIND_SHIFT) & KIND_MASK); }
    /// The string itself, or the decimal digits, float text or word.
    std::string_view text() const noexcept { return {data_, bits_ & SIZE_MASK}; }

    friend bool operator==(const Key& a, const Key& b) noexcept {
        return a.kind() == b.kind() && a.text() == b.text();
    }

private:
    // The size shares a word with the kind and whether the text is the key's own copy rather
    // than a view: a document of a large allocation holds millions of keys.
    static constexpr unsigned KIND_SHIFT = 56;
    static constexpr std::size_t KIND_MASK = 0x7;
    static constexpr std::size_t SIZE_MASK = (std::size_t{1} << KIND_SHIFT) - 1;
    static constexpr std::size_t OWNED = std::size_t{1} << 63;

    Key(const char* data, std::size_t bits) noexcept : data_(data), bits_(bits) {}

    static std::size_t packed(Kind kind, std::size_t size, bool owned) noexcept {
        return (size & SIZE_MASK) | (static_cast<std::size_t>(kind) << KIND_SHIFT) |
               (owned ? OWNED : 0);
    }
    static const char* copy_of(std::string_view t);
    void release() noexcept {
        if ((bits_ & OWNED) != 0) delete[] data_;
        bits_ &= ~OWNED;
    }

    const char* data_ = nullptr;
    std::size_t bits_ = 0;
};

class Value;
struct Member;
/// An array's elements live in the memory of the document that holds the array (the heap for
/// values built in memory, the document's arena for a document read from text).
using Array = std::pmr::vector<Value>;

/// An object that keeps its members in insertion order. Setting an existing key replaces its
/// value in place; a new key goes last. Lookups and updates are O(1) on average: large objects
/// keep a hash index beside the ordered members.
class Object {
public:
    Object() = default;
    /// An empty object whose members live in `memory`.
    explicit Object(std::pmr::memory_resource* memory);
    Object(const Object& other);
    Object(Object&&) noexcept;
    Object& operator=(const Object& other);
    Object& operator=(Object&&) noexcept;
    ~Object();

    /// Sets the member `key` and returns a reference to its value (valid until the next set).
    Value& set(Key key, Value value);

    /// The value of member `key`, or nullptr when the object has no such member.
    Value* find(const Key& key) noexcept;
    const Value* find(const Key& key) const noexcept;

    std::size_t size() const noexcept;
    bool empty() const noexcept;

    const Member* begin() const noexcept;
    const Member* end() const noexcept;
    Member* begin() noexcept;
    Member* end() noexcept;

    /// Room for `count` members without growth.
    void reserve(std::size_t count);
    /// Sets each of `members` in turn, moving from them: the reader fills an object so.
    void take_members(Member* first, Member* last);
    /// Releases spare capacity.
    void shrink_to_fit();

    /// Same members with equal values in the same order.
    friend bool operator==(const Object& a, const Object& b);

private:
    std::size_t find_index(const Key& key, std::size_t hash) const noexcept;
    void rebuild_index(std::size_t count);
    void index_insert(std::size_t position, std::size_t hash);
    void release_index() noexcept;
    std::size_t index_size() const noexcept { return index_ == nullptr ? 0 : index_[-1]; }

    std::pmr::vector<Member> members_;
    /// Open addressing over members_, in their memory; none while the object is small. The
    /// number of slots is kept just before the first.
    std::uint32_t* index_ = nullptr;
};

/// A JSON document value of one of the seven kinds. Integers are exact at any size: they are
/// held as their decimal text without leading zeros, which is also the text they print as.
class Value {
public:
    Value() = default;                                                   ///< null
    Value(std::nullptr_t) {}                                             // NOLINT
    Value(bool b) : v_(b) {}                                             // NOLINT
    Value(const mpz_class& i) : v_(IntegerText{Text(i.get_str(10))}) {}  // NOLINT
    Value(int i);                                                        // NOLINT
    Value(double d) : v_(d) {}                                           // NOLINT
    Value(const std::string& s) : v_(Text(s)) {}                         // NOLINT
    Value(std::string_view s) : v_(Text(s)) {}                           // NOLINT
    Value(const char* s) : v_(Text(std::string_view(s))) {}              // NOLINT
    Value(Array a) : v_(std::move(a)) {}                                 // NOLINT
    Value(Object o) : v_(std::move(o)) {}                                // NOLINT

    /// A string that views `text`, which must outlive the value and its moves.
    static Value borrowed_string(std::string_view text) {
        Value v;
        v.v_.emplace<Text>(Text::borrowed(text));
        return v;
    }
    /// An integer whose decimal digits (no leading zeros, no "-0") are the view `digits`, which
    /// must outlive the value and its moves.
    static Value borrowed_integer(std::string_view digits) {
        Value v;
        v.v_.emplace<IntegerText>(IntegerText{Text::borrowed(digits)});
        return v;
    }

    /// Makes the value an empty object whose members live in `memory`.
    Object& become_object(std::pmr::memory_resource* memory) { return v_.emplace<Object>(memory); }

    Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
    bool is_null() const noexcept { return kind() == Kind::null; }
    bool is_object() const noexcept { return kind() == Kind::object; }
    bool is_array() const noexcept { return kind() == Kind::array; }

    bool as_bool() const { return std::get<bool>(v_); }
    mpz_class as_integer() const;
    /// An integer's decimal text, as it prints.
    std::string_view integer_text() const { return std::get<IntegerText>(v_).digits.view(); }
    double as_double() const { return std::get<double>(v_); }
    std::string_view as_string() const { return std::get<Text>(v_).view(); }
    const Array& as_array() const { return std::get<Array>(v_); }
    Array& as_array() { return std::get<Array>(v_); }
    const Object& as_object() const { return std::get<Object>(v_); }
    Object& as_object() { return std::get<Object>(v_); }

    friend bool operator==(const Value&, const Value&);

private:
    struct IntegerText {
        Text digits;
        friend bool operator==(const IntegerText&, const IntegerText&) = default;
    };

    std::variant<std::monostate, bool, IntegerText, double, Text, Array, Object> v_;
};

struct Member {
    Key key;
    Value value;
};

// Defined once Member is complete: a vector's members need their element type.
inline Object::Object(std::pmr::memory_resource* memory) : members_(memory) {}
inline Object::Object(Object&& other) noexcept
    : members_(std::move(other.members_)), index_(std::exchange(other.index_, nullptr)) {}
inline std::size_t Object::size() const noexcept {
    return members_.size();
}
inline bool Object::empty() const noexcept {
    return members_.empty();
}
inline const Member* Object::begin() const noexcept {
    return members_.data();
}
inline const Member* Object::end() const noexcept {
    return members_.data() + members_.size();
}
inline Member* Object::begin() noexcept {
    return members_.data();
}
inline Member* Object::end() noexcept {
    return members_.data() + members_.size();
}

/// A genesis document and the memory it lives in. A document read from text keeps that text
/// (its strings and integers view it) and an arena for its arrays and objects; both go in one
/// piece when the document does. Values taken out of it by copy own their memory.
class Document {
public:
    Document() noexcept;
    /// A document built in memory, which needs no storage of its own.
    explicit Document(Value root) noexcept;
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    Value& root() noexcept { return root_; }
    const Value& root() const noexcept { return root_; }
    operator const Value&() const noexcept { return root_; }  // NOLINT: reads as its value

    /// The text and arena of a document read from text; only the reader makes one.
    struct Storage;
    Document(std::unique_ptr<Storage> storage, Value root) noexcept;

private:
    std::unique_ptr<Storage> storage_;
    Value root_;  ///< Declared after storage_: it goes first, while its memory is still there.
};

/// The object held by member `key` of `parent`, for a step that writes into it. Throws Failure
/// naming `parent_name` and what needed the member (`needed_by`) when `parent` is not an object or
/// has no such object member.
Object& object_member(Value& parent, std::string_view parent_name, std::string_view key,
                      std::string_view needed_by);
Object& object_member(Object& parent, std::string_view parent_name, std::string_view key,
                      std::string_view needed_by);

/// Deepest nesting of arrays and objects that the reader accepts; it keeps the recursive writer
/// and destruction within the stack.
inline constexpr std::size_t MAX_DEPTH = 4096;

/// Reads the whole file at `path` as one JSON value (RFC 8259, plus the bare words NaN, Infinity
/// and -Infinity). Throws Failure naming the path, and the line:column for a syntax error.
/// The document keeps the file's text: its strings and integers view it.
Document read_document(const std::string& path);

/// Parses `text` as read_document does; `origin` names the text in diagnostics. The value owns
/// all its memory.
Value parse_document(std::string_view text, std::string_view origin);

/// The output text of `value`, without the final line feed: two-space indentation, the fixed
/// escape table, shortest round-trip float text. Every key prints as its text.
std::string format_document(const Value& value);

/// Builds the whole text, then writes it and one line feed to standard output.
/// Throws Failure when standard output cannot be written.
void write_document(const Value& value);

}  // namespace vardel::json
