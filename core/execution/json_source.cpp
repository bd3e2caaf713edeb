/*
 * Forwards the calls of the JSON view to the project's JSON library, so that the header gets by
 * with forward declarations of its classes. JsonDocument owns the parsed document, and a JsonNode
 * is a bare pointer to a value in it, so nodes must not be used once the document is gone.
 */
#include "core/execution/json_source.hpp"

#include "core/json/read.hpp"
#include "core/text/kind_name.hpp"

namespace vardel::execution {

// The JSON kinds in the order of the shared table's kinds.
static_assert(static_cast<int>(json::Kind::floating) == static_cast<int>(ValueKind::floating));
static_assert(static_cast<int>(json::Kind::array) == static_cast<int>(ValueKind::sequence));
static_assert(static_cast<int>(json::Kind::object) == static_cast<int>(ValueKind::mapping));

std::string_view kind_name(json::Kind kind) noexcept {
    // The cast goes by number, so the words are right only while both enums keep the same order,
    // which the assertions above check at three kinds.
    return vardel::kind_name(static_cast<ValueKind>(kind), KindWords::json);
}

json::Kind JsonNode::kind() const noexcept {
    return value_->kind();
}

std::string_view JsonNode::text() const {
    return value_->as_string();
}

mpz_class JsonNode::integer() const {
    return value_->as_integer();
}

std::size_t JsonNode::member_count() const {
    return value_->as_object().size();
}

JsonMember JsonNode::member(std::size_t index) const {
    // The index is not compared with the size here: callers keep it below member_count(), as a
    // loop over members() does.
    const json::Member& member = value_->as_object().begin()[index];
    return {member.key.text(), JsonNode(member.value)};
}

std::size_t JsonNode::element_count() const {
    return value_->as_array().size();
}

JsonNode JsonNode::element(std::size_t index) const {
    return JsonNode(value_->as_array()[index]);
}

JsonDocument JsonDocument::read(const std::string& path) {
    return JsonDocument(std::make_unique<json::Document>(json::read_document(path)));
}

JsonDocument JsonDocument::parse(std::string_view text, std::string_view origin) {
    return JsonDocument(std::make_unique<json::Document>(json::read_text(text, origin)));
}

JsonDocument::JsonDocument(std::unique_ptr<json::Document> document)
    : document_(std::move(document)) {}

JsonNode JsonDocument::root() const noexcept {
    return JsonNode(document_->root());
}
// Defaulted here rather than in the header because destroying the unique_ptr needs the complete
// json::Document.
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

}  // namespace vardel::execution
