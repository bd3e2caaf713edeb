// The JSON document: the value model of a genesis document, its reader and its exact output text.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vardel::json {

enum class Kind : std::uint8_t { null, boolean, integer, floating, string, array, object };

/// An object key. Keys are strings, except those taken from configuration mappings, which may be
/// integers, floating-point numbers, booleans or null. A key is kept with the text it prints as;
/// two keys are the same key only when both kind and text are equal (0xAbC and 0xabc differ, and
/// so do the integer 66 and the string "66").
struct Key {
    enum class Kind : std::uint8_t { string, integer, floating, boolean, null };

    Kind kind = Kind::string;
    std::string text;  ///< The string itself, or the decimal digits, float text or word.

    Key() = default;
    Key(std::string s) : text(std::move(s)) {}  // NOLINT: implicit on purpose
    Key(const char* s) : text(s) {}             // NOLINT
    Key(Kind k, std::string t) : kind(k), text(std::move(t)) {}

    friend bool operator==(const Key&, const Key&) = default;
};

class Value;
struct Member;
using Array = std::vector<Value>;

/// An object that keeps its members in insertion order. Setting an existing key replaces its
/// value in place; a new key goes last. Lookups and updates are O(1) on average: large objects
/// keep a hash index beside the ordered members.
class Object {
public:
    Object() = default;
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

    /// Releases spare capacity; the reader calls it when an object is complete.
    void shrink_to_fit();

    /// Same members with equal values in the same order.
    friend bool operator==(const Object& a, const Object& b);

private:
    std::size_t find_index(const Key& key) const noexcept;
    void rebuild_index();
    void index_insert(std::size_t position);

    std::vector<Member> members_;
    std::vector<std::uint32_t> index_;  ///< Open addressing over members_; empty for small objects.
};

/// A JSON document value of one of the seven kinds. Integers are exact at any size.
class Value {
public:
    Value() = default;                                 ///< null
    Value(std::nullptr_t) {}                           // NOLINT
    Value(bool b) : v_(b) {}                           // NOLINT
    Value(mpz_class i) : v_(std::move(i)) {}           // NOLINT
    Value(int i) : v_(mpz_class(i)) {}                 // NOLINT
    Value(double d) : v_(d) {}                         // NOLINT
    Value(std::string s) : v_(std::move(s)) {}         // NOLINT
    Value(std::string_view s) : v_(std::string(s)) {}  // NOLINT
    Value(const char* s) : v_(std::string(s)) {}       // NOLINT
    Value(Array a) : v_(std::move(a)) {}               // NOLINT
    Value(Object o) : v_(std::move(o)) {}              // NOLINT

    Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
    bool is_null() const noexcept { return kind() == Kind::null; }
    bool is_object() const noexcept { return kind() == Kind::object; }
    bool is_array() const noexcept { return kind() == Kind::array; }

    bool as_bool() const { return std::get<bool>(v_); }
    const mpz_class& as_integer() const { return std::get<mpz_class>(v_); }
    double as_double() const { return std::get<double>(v_); }
    const std::string& as_string() const { return std::get<std::string>(v_); }
    const Array& as_array() const { return std::get<Array>(v_); }
    Array& as_array() { return std::get<Array>(v_); }
    const Object& as_object() const { return std::get<Object>(v_); }
    Object& as_object() { return std::get<Object>(v_); }

    friend bool operator==(const Value&, const Value&);

private:
    std::variant<std::monostate, bool, mpz_class, double, std::string, Array, Object> v_;
};

struct Member {
    Key key;
    Value value;
};

// Defined once Member is complete: a vector's members need their element type.
inline Object::Object(Object&&) noexcept = default;
inline Object& Object::operator=(Object&&) noexcept = default;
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
Value read_document(const std::string& path);

/// Parses `text` as read_document does; `origin` names the text in diagnostics.
Value parse_document(std::string_view text, std::string_view origin);

/// The output text of `value`, without the final line feed: two-space indentation, the fixed
/// escape table, shortest round-trip float text. Every key prints as its text.
std::string format_document(const Value& value);

/// Builds the whole text, then writes it and one line feed to standard output.
/// Throws Failure when standard output cannot be written.
void write_document(const Value& value);

/// The text a double prints as: NaN, Infinity, -Infinity, fixed notation for decimal exponents
/// from -4 to 15, otherwise d.ddde+XX.
std::string float_text(double d);

/// "0x" and lowercase hex digits without leading zeros; a minus sign first when negative.
std::string hex_quantity(const mpz_class& n);

/// hex_quantity of an integer, or of a boolean as 1 or 0, for a value copied from the
/// configuration. Any other kind of value throws Failure whose message begins with `what` (the
/// key or place concerned) and names the kind as the configuration does: a sequence, a mapping.
std::string hex_quantity(const Value& value, std::string_view what);

}  // namespace vardel::json
