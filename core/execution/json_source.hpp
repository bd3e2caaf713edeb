// The one place where the genesis readings meet the project's JSON document: a read-only view
// of the values they need (kinds, strings, integers, object members), over a file read by the
// same reader, with the same limits, as the generators' named-network files, or over a document
// a generator built in memory.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/json/kind.hpp"

namespace vardel::json {
class Value;
class Document;
}  // namespace vardel::json

namespace vardel::execution {

/// The word a diagnostic uses for a kind ("a string", "an object").
std::string_view kind_name(json::Kind kind) noexcept;

struct JsonMember;

/// A value of a document that outlives the node.
class JsonNode {
public:
    explicit JsonNode(const json::Value& value) noexcept : value_(&value) {}

    json::Kind kind() const noexcept;
    bool is_null() const noexcept { return kind() == json::Kind::null; }
    bool is_object() const noexcept { return kind() == json::Kind::object; }

    std::string_view text() const;  ///< A string's text.
    mpz_class integer() const;      ///< An integer's value.

    /// An object's members, in the file's order (a key repeated in the file is one member).
    std::size_t member_count() const;
    JsonMember member(std::size_t index) const;

    class Members;
    Members members() const;

    /// An array's elements, in order.
    std::size_t element_count() const;
    JsonNode element(std::size_t index) const;

private:
    const json::Value* value_;
};

struct JsonMember {
    std::string_view key;
    JsonNode value;
};

class JsonNode::Members {
public:
    class iterator {
    public:
        iterator(const JsonNode& object, std::size_t index) : object_(object), index_(index) {}
        JsonMember operator*() const { return object_.member(index_); }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator!=(const iterator& other) const { return index_ != other.index_; }

    private:
        JsonNode object_;
        std::size_t index_;
    };

    explicit Members(JsonNode object) : object_(object) {}
    iterator begin() const { return {object_, 0}; }
    iterator end() const { return {object_, object_.member_count()}; }

private:
    JsonNode object_;
};

inline JsonNode::Members JsonNode::members() const {
    return Members(*this);
}

/// A whole JSON file in memory.
class JsonDocument {
public:
    /// Reads `path` (throws Failure naming it when it cannot be read or is not one JSON value).
    static JsonDocument read(const std::string& path);
    /// Parses a copy of `text` as read() parses a file; `origin` names it in diagnostics.
    static JsonDocument parse(std::string_view text, std::string_view origin);

    JsonDocument(JsonDocument&&) noexcept;
    JsonDocument& operator=(JsonDocument&&) noexcept;
    ~JsonDocument();

    JsonNode root() const noexcept;

private:
    explicit JsonDocument(std::unique_ptr<json::Document> document);

    std::unique_ptr<json::Document> document_;
};

}  // namespace vardel::execution
