// The JSON value model: the values of a genesis document and the document that holds them.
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

#include "core/json/detail/member_index.hpp"
#include "core/json/detail/text_word.hpp"
#include "core/json/kind.hpp"

namespace vardel::json {

/// Text that a string, an integer or a key holds. The ownership rule of the value model, which
/// every value and key follows through the Text it holds: a Text either owns a copy of its bytes
/// or views bytes that must outlive it.
/// - Only borrowed() makes a view: the reader's values and keys view the text of their document.
/// - A copy always owns its bytes: a value or key copied out of a document stays valid when the
///   document is gone.
/// - A move keeps what it had: a value moved out of a document still views the document's text,
///   and must not outlive it.
/// Whether the bytes are owned is kept in the size word (see detail::TextWord), beside a tag of
/// the holder's that copies and moves keep.
class Text {
public:
    Text() noexcept = default;
    /// Owns a copy of `text`; `tag` is the holder's, at most detail::TextWord::MAX_TAG.
    explicit Text(std::string_view text, std::uint8_t tag = 0);
    /// A view of `text`, which must outlive the Text and its moves.
    static Text borrowed(std::string_view text, std::uint8_t tag = 0) noexcept {
        return Text(text.data(), detail::TextWord(text.size(), tag, false));
    }
    Text(const Text& other) : Text(other.view(), other.tag()) {}
    Text(Text&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), word_(std::exchange(other.word_, {})) {}
    Text& operator=(Text other) noexcept {
        std::swap(data_, other.data_);
        std::swap(word_, other.word_);
        return *this;
    }
    ~Text() {
        if (word_.owned()) delete[] data_;
    }

    std::string_view view() const noexcept { return {data_, word_.size()}; }
    /// Whether the Text holds a copy of its bytes rather than a view.
    bool owned() const noexcept { return word_.owned(); }
    std::uint8_t tag() const noexcept { return word_.tag(); }
    /// Equal bytes; the tags are the holders' to compare.
    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }

private:
    Text(const char* data, detail::TextWord word) noexcept : data_(data), word_(word) {}

    const char* data_ = nullptr;
    detail::TextWord word_;
};

/// An object key. Keys are strings, except those taken from configuration mappings, which may be
/// integers, floating-point numbers, booleans or null. A key is kept with the text it prints as;
/// two keys are the same key only when both kind and text are equal (0xAbC and 0xabc differ, and
/// so do the integer 66 and the string "66").
class Key {
public:
    enum class Kind : std::uint8_t { string, integer, floating, boolean, null };

    Key() noexcept = default;
    // Implicit: a string key is written as its text where a key goes, as in set("nonce", ...).
    Key(std::string_view s) : Key(Kind::string, s) {}
    Key(const std::string& s) : Key(Kind::string, std::string_view(s)) {}
    Key(const char* s) : Key(Kind::string, std::string_view(s)) {}
    Key(Kind kind, std::string_view text) : text_(text, static_cast<std::uint8_t>(kind)) {}

    /// A string key that views `text`, which must outlive the key and its moves (see Text).
    static Key borrowed(std::string_view text) noexcept { return Key(Text::borrowed(text)); }

    Kind kind() const noexcept { return static_cast<Kind>(text_.tag()); }
    /// The string itself, or the decimal digits, float text or word.
    std::string_view text() const noexcept { return text_.view(); }

    friend bool operator==(const Key& a, const Key& b) noexcept {
        return a.kind() == b.kind() && a.text() == b.text();
    }

private:
    explicit Key(Text text) noexcept : text_(std::move(text)) {}

    Text text_;  ///< Its tag is the kind.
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
    void release_index() noexcept;

    std::pmr::vector<Member> members_;
    detail::MemberIndex index_;  ///< None while the object is small.
};

/// The text of a value that a document keeps unread (Kind::kept): only the writer reads it, and
/// prints it as it would print the value built. `file` names the file in diagnostics. Both
/// follow the ownership rule of Text: the reader's views the document's text, a copy owns its
/// bytes.
struct KeptText {
    Text text;
    Text file;
    friend bool operator==(const KeptText&, const KeptText&) = default;
};

/// A JSON document value of one of the seven kinds, or a kept one. Integers are exact at any size:
/// they are held as their decimal text without leading zeros, which is also the text they print as.
class Value {
public:
    Value() = default;  ///< null
    // Implicit: a literal, a number or a container is written as itself where a value goes, as in
    // set("balance", "0x0") or set("alloc", std::move(accounts)).
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(const mpz_class& i) : v_(IntegerText{Text(i.get_str(10))}) {}
    Value(int i);
    Value(double d) : v_(d) {}
    Value(const std::string& s) : v_(Text(s)) {}
    Value(std::string_view s) : v_(Text(s)) {}
    Value(const char* s) : v_(Text(std::string_view(s))) {}
    Value(Array a) : v_(std::move(a)) {}
    Value(Object o) : v_(std::move(o)) {}

    /// A string that views `text`, which must outlive the value and its moves (see Text).
    static Value borrowed_string(std::string_view text) {
        Value v;
        v.v_.emplace<Text>(Text::borrowed(text));
        return v;
    }
    /// An integer whose decimal digits (no leading zeros, no "-0") are the view `digits`, which
    /// must outlive the value and its moves (see Text).
    static Value borrowed_integer(std::string_view digits) {
        Value v;
        v.v_.emplace<IntegerText>(IntegerText{Text::borrowed(digits)});
        return v;
    }

    /// A value kept as `text` of `file`, both views that must outlive the value and its moves.
    static Value kept(std::string_view text, std::string_view file) {
        Value v;
        v.v_.emplace<KeptText>(KeptText{Text::borrowed(text), Text::borrowed(file)});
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
    const KeptText& as_kept() const { return std::get<KeptText>(v_); }

    friend bool operator==(const Value&, const Value&);

private:
    struct IntegerText {
        Text digits;
        friend bool operator==(const IntegerText&, const IntegerText&) = default;
    };

    std::variant<std::monostate, bool, IntegerText, double, Text, Array, Object, KeptText> v_;
};

struct Member {
    Key key;
    Value value;
};

// A document of a large allocation holds millions of members.
static_assert(sizeof(Key) == 16 && sizeof(Member) == 64, "a member grew");

// Defined once Member is complete: a vector's members need their element type.
inline Object::Object(std::pmr::memory_resource* memory) : members_(memory) {}
inline Object::Object(Object&& other) noexcept
    : members_(std::move(other.members_)), index_(std::exchange(other.index_, {})) {}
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
/// piece when the document does. Values copied out of it own their memory (see Text).
class Document {
public:
    Document() noexcept;
    /// A document built in memory, which needs no storage of its own.
    explicit Document(Value root) noexcept;
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    /// The document's value. Its strings, integers and kept members view the document's
    /// memory: a reference must not outlive the document, and a copy owns what it holds.
    Value& root() noexcept { return root_; }
    const Value& root() const noexcept { return root_; }

    /// The text and arena of a document read from text; only the reader makes one.
    struct Storage;
    Document(std::unique_ptr<Storage> storage, Value root) noexcept;

private:
    std::unique_ptr<Storage> storage_;
    Value root_;
};

/// The object held by member `key` of `parent`, for a step that writes into it. Throws Failure
/// naming `parent_name` and what needed the member (`needed_by`) when `parent` is not an object or
/// has no such object member, or when the member is kept as text: no step may read that.
Object& object_member(Value& parent, std::string_view parent_name, std::string_view key,
                      std::string_view needed_by);
Object& object_member(Object& parent, std::string_view parent_name, std::string_view key,
                      std::string_view needed_by);

}  // namespace vardel::json
