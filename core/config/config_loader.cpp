// Loading the configuration document: the file read whole, libfyaml's event stream turned into a
// Node tree, plain scalars typed by the YAML 1.2 core schema, and the top-level lookups.
#include <libfyaml.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/config/config.hpp"
#include "core/config/config_text.hpp"
#include "core/config/yaml_scalars.hpp"
#include "core/failure.hpp"
#include "core/file_text.hpp"

namespace vardel::config {
namespace {

enum class Tag : std::uint8_t { none, non_specific, str, int_, float_, bool_, null, map, seq };

std::string token_text(fy_token* token) {
    if (token == nullptr) return {};
    std::size_t length = 0;
    const char* text = fy_token_get_text(token, &length);
    return text == nullptr ? std::string() : std::string(text, length);
}

// How a tag is written in diagnostics: its handle and suffix, or the verbatim form.
std::string written_tag(fy_token* tag) {
    std::size_t handle_length = 0;
    std::size_t suffix_length = 0;
    const char* handle = fy_tag_token_handle(tag, &handle_length);
    const char* suffix = fy_tag_token_suffix(tag, &suffix_length);
    if (handle != nullptr && handle_length > 0) {
        return std::string(handle, handle_length) +
               (suffix != nullptr ? std::string(suffix, suffix_length) : std::string());
    }
    return "!<" + token_text(tag) + ">";
}

// Owns every node of a document, in chunks, so that nodes keep their addresses.
class NodeStore {
public:
    Node& add() {
        if (used_ == CHUNK) {
            chunks_.push_back(std::make_unique<Node[]>(CHUNK));
            used_ = 0;
        }
        return chunks_.back()[used_++];
    }

private:
    static constexpr std::size_t CHUNK = 256;
    std::vector<std::unique_ptr<Node[]>> chunks_;
    std::size_t used_ = CHUNK;
};

// Keys are the same when they would make the same JSON key: same kind, same value (16 and 0x10
// are one integer, .nan and .NaN one float, 0.0 and -0.0 two). Sequences and mappings are never
// the same key: they cannot be JSON keys.
bool same_key(const Node& a, const Node& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Kind::null:
            return true;
        case Kind::boolean:
            return a.boolean == b.boolean;
        case Kind::integer:
            return a.integer == b.integer;
        case Kind::floating:
            if (std::isnan(a.floating)) return std::isnan(b.floating);
            return a.floating == b.floating && std::signbit(a.floating) == std::signbit(b.floating);
        case Kind::string:
            return a.text == b.text;
        case Kind::sequence:
        case Kind::mapping:
            return false;
    }
    return false;
}

struct KeyHash {
    std::size_t operator()(const Node* key) const noexcept {
        switch (key->kind) {
            case Kind::boolean:
                return key->boolean;
            case Kind::integer:
                return static_cast<std::size_t>(mpz_getlimbn(key->integer.get_mpz_t(), 0)) ^
                       static_cast<std::size_t>(mpz_sgn(key->integer.get_mpz_t()) + 1);
            case Kind::floating:
                return std::isnan(key->floating) ? 0 : std::hash<double>()(key->floating);
            case Kind::string:
                return std::hash<std::string_view>()(key->text);
            default:
                return 0;
        }
    }
};

struct SameKey {
    bool operator()(const Node* a, const Node* b) const noexcept { return same_key(*a, *b); }
};

// The tokens that carry a node's position; unused places are null.
using Tokens = std::array<fy_token*, 3>;

// The tokens that carry an event's position.
Tokens event_tokens(const fy_event& event) {
    switch (event.type) {
        case FYET_SCALAR:
            return {event.scalar.anchor, event.scalar.tag, event.scalar.value};
        case FYET_ALIAS:
            return {event.alias.anchor};
        case FYET_SEQUENCE_START:
            return {event.sequence_start.anchor, event.sequence_start.tag,
                    event.sequence_start.sequence_start};
        case FYET_MAPPING_START:
            return {event.mapping_start.anchor, event.mapping_start.tag,
                    event.mapping_start.mapping_start};
        case FYET_DOCUMENT_END:
            return {event.document_end.document_end};
        default:
            return {};
    }
}

// Turns the events of one YAML document into Nodes. Every node lives in one store owned by the
// Document; the pointers between nodes do not own, so an alias to an enclosing node (a value
// that contains itself) makes no ownership cycle, and freeing a deep tree does not recurse.
class TreeBuilder {
public:
    TreeBuilder(NodeStore& store, const std::string& origin) : store_(store), origin_(origin) {}

    void add(const fy_event& event);

    /// The root node; a null node when the stream held no document.
    const Node* finish();

private:
    struct Open {
        Node* node = nullptr;
        const Node* key = nullptr;  ///< a mapping's key that awaits its value
        std::vector<Mark> key_marks;
        /// Index of the keys by value, made once a mapping is too long to search key by key.
        std::unique_ptr<std::unordered_map<const Node*, std::size_t, KeyHash, SameKey>> index;
    };

    Mark mark_of(const Tokens& tokens);
    Tag tag_of(fy_token* tag);
    Node& new_node(Kind kind, Mark mark);
    void add_scalar(const fy_event_scalar_data& scalar);
    void type_scalar(Node& node, Tag tag, bool plain);
    void open_collection(Kind kind, fy_token* anchor, fy_token* tag, fy_token* start);
    void add_alias(fy_token* anchor);
    void remember_anchor(fy_token* anchor, const Node& node);
    void place(const Node& node, Mark mark);
    void check_repeated_key(Open& open, const Node& key, Mark mark);
    [[noreturn]] void fail(Mark mark, const std::string& message) const {
        throw Failure(mark_prefix(origin_, mark) + message);
    }

    NodeStore& store_;
    const std::string& origin_;
    std::vector<Open> open_;
    std::unordered_map<std::string, const Node*> anchors_;
    const Node* root_ = nullptr;
    Mark last_mark_{1, 1};
    int documents_ = 0;
    bool implicit_extra_document_ = false;
};

// libfyaml marks anchors and aliases after their & or *, and quoted scalars after the opening
// quote; a diagnostic points at the indicator itself, which is on the same line just before.
int indicator_width(fy_token* token) {
    switch (fy_token_get_type(token)) {
        case FYTT_ANCHOR:
        case FYTT_ALIAS:
            return 1;
        case FYTT_SCALAR: {
            const fy_scalar_style style = fy_token_scalar_style(token);
            return style == FYSS_SINGLE_QUOTED || style == FYSS_DOUBLE_QUOTED ? 1 : 0;
        }
        default:
            return 0;
    }
}

Mark TreeBuilder::mark_of(const Tokens& tokens) {
    std::optional<std::size_t> first_position;
    for (fy_token* token : tokens) {
        const fy_mark* mark = token != nullptr ? fy_token_start_mark(token) : nullptr;
        if (mark == nullptr) continue;
        const int width = std::min(indicator_width(token), mark->column);
        const std::size_t position = mark->input_pos - static_cast<std::size_t>(width);
        if (first_position && position >= *first_position) continue;
        first_position = position;
        last_mark_ = Mark{mark->line + 1, mark->column - width + 1};
    }
    return last_mark_;
}

Tag TreeBuilder::tag_of(fy_token* tag) {
    if (tag == nullptr) return Tag::none;
    const std::string name = token_text(tag);
    if (name == "!") return Tag::non_specific;
    static constexpr std::string_view CORE = "tag:yaml.org,2002:";
    if (name.starts_with(CORE)) {
        const std::string_view kind = std::string_view(name).substr(CORE.size());
        if (kind == "str") return Tag::str;
        if (kind == "int") return Tag::int_;
        if (kind == "float") return Tag::float_;
        if (kind == "bool") return Tag::bool_;
        if (kind == "null") return Tag::null;
        if (kind == "map") return Tag::map;
        if (kind == "seq") return Tag::seq;
    }
    fail(mark_of({tag}), "unsupported tag " + written_tag(tag));
}

Node& TreeBuilder::new_node(Kind kind, Mark mark) {
    Node& node = store_.add();
    node.kind = kind;
    node.mark = mark;
    return node;
}

void TreeBuilder::add(const fy_event& event) {
    if (implicit_extra_document_) fail(mark_of(event_tokens(event)), "more than one document");
    switch (event.type) {
        case FYET_DOCUMENT_START:
            if (++documents_ == 1) return;
            if (event.document_start.document_start == nullptr) {
                implicit_extra_document_ = true;  // reported at the next event's position
                return;
            }
            fail(mark_of({event.document_start.document_start}), "more than one document");
        case FYET_SCALAR:
            return add_scalar(event.scalar);
        case FYET_ALIAS:
            return add_alias(event.alias.anchor);
        case FYET_SEQUENCE_START:
            return open_collection(Kind::sequence, event.sequence_start.anchor,
                                   event.sequence_start.tag, event.sequence_start.sequence_start);
        case FYET_MAPPING_START:
            return open_collection(Kind::mapping, event.mapping_start.anchor,
                                   event.mapping_start.tag, event.mapping_start.mapping_start);
        case FYET_SEQUENCE_END:
        case FYET_MAPPING_END:
            open_.pop_back();
            return;
        default:
            return;
    }
}

void TreeBuilder::add_scalar(const fy_event_scalar_data& scalar) {
    const Mark mark = mark_of({scalar.anchor, scalar.tag, scalar.value});
    const Tag tag = tag_of(scalar.tag);
    if (tag == Tag::map || tag == Tag::seq)
        fail(mark, "tag " + written_tag(scalar.tag) + " does not fit a scalar");
    Node& node = new_node(Kind::string, mark);
    node.text = token_text(scalar.value);
    const bool plain = scalar.value == nullptr || fy_token_scalar_style(scalar.value) == FYSS_PLAIN;
    type_scalar(node, tag, plain);
    remember_anchor(scalar.anchor, node);
    place(node, mark);
}

void TreeBuilder::type_scalar(Node& node, Tag tag, bool plain) {
    const std::string_view text = node.text;
    if (tag == Tag::str || tag == Tag::non_specific || (tag == Tag::none && !plain)) return;
    const bool any = tag == Tag::none;
    if ((any || tag == Tag::null) && is_null_word(text)) {
        node.kind = Kind::null;
    } else if (const auto word = (any || tag == Tag::bool_) ? bool_word(text) : std::nullopt) {
        node.kind = Kind::boolean;
        node.boolean = *word;
    } else if (auto integer = (any || tag == Tag::int_) ? core_integer(text) : std::nullopt) {
        node.kind = Kind::integer;
        node.integer = std::move(*integer);
    } else if (const auto number = (any || tag == Tag::float_) ? core_float(text) : std::nullopt) {
        node.kind = Kind::floating;
        node.floating = *number;
    } else if (!any) {
        fail(node.mark, diagnostic_form(node) + " does not fit its tag");
    }
}

void TreeBuilder::open_collection(Kind kind, fy_token* anchor, fy_token* tag_token,
                                  fy_token* start) {
    const Mark mark = mark_of({anchor, tag_token, start});
    const Tag tag = tag_of(tag_token);
    const bool fits = tag == Tag::none || tag == Tag::non_specific ||
                      (kind == Kind::mapping && tag == Tag::map) ||
                      (kind == Kind::sequence && tag == Tag::seq);
    if (!fits) {
        fail(mark, "tag " + written_tag(tag_token) + " does not fit a " +
                       (kind == Kind::mapping ? "mapping" : "sequence"));
    }
    Node& node = new_node(kind, mark);
    // Registered before its content, so an alias inside may refer to the node itself.
    remember_anchor(anchor, node);
    place(node, mark);
    open_.emplace_back().node = &node;
}

void TreeBuilder::add_alias(fy_token* anchor) {
    const Mark mark = mark_of({anchor});
    const std::string name = token_text(anchor);
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) fail(mark, "unknown alias *" + name);
    place(*found->second, mark);
}

void TreeBuilder::remember_anchor(fy_token* anchor, const Node& node) {
    if (anchor != nullptr) anchors_[token_text(anchor)] = &node;
}

void TreeBuilder::place(const Node& node, Mark mark) {
    if (open_.empty()) {
        root_ = &node;
        return;
    }
    Open& open = open_.back();
    const NodePtr pointer(NodePtr(), &node);  // not owning: the store owns every node
    if (open.node->kind == Kind::sequence) {
        open.node->items.push_back(pointer);
    } else if (open.key == nullptr) {
        check_repeated_key(open, node, mark);
        open.key = &node;
    } else {
        open.node->members.emplace_back(NodePtr(NodePtr(), open.key), pointer);
        open.key = nullptr;
    }
}

void TreeBuilder::check_repeated_key(Open& open, const Node& key, Mark mark) {
    constexpr std::size_t SEARCHED_KEYS = 16;
    const auto& members = open.node->members;
    std::optional<std::size_t> first;
    if (open.index == nullptr) {
        for (std::size_t i = 0; i < members.size() && !first; ++i)
            if (same_key(*members[i].first, key)) first = i;
        if (members.size() >= SEARCHED_KEYS) {
            open.index = std::make_unique<decltype(open.index)::element_type>();
            for (std::size_t i = 0; i < members.size(); ++i)
                open.index->emplace(members[i].first.get(), i);
        }
    }
    if (open.index != nullptr && !first) {
        const auto [found, added] = open.index->emplace(&key, members.size());
        if (!added) first = found->second;
    }
    if (first) {
        const Mark earlier = open.key_marks[*first];
        fail(mark, "repeated key " + diagnostic_form(key) + " (first at line " +
                       std::to_string(earlier.line) + ", column " + std::to_string(earlier.column) +
                       ")");
    }
    open.key_marks.push_back(mark);
}

const Node* TreeBuilder::finish() {
    if (root_ == nullptr) root_ = &new_node(Kind::null, Mark{1, 1});
    return root_;
}

void discard_diagnostic(fy_diag*, void*, const char*, std::size_t) {}

struct DiagDestroy {
    void operator()(fy_diag* diag) const noexcept { fy_diag_destroy(diag); }
};
struct ParserDestroy {
    void operator()(fy_parser* parser) const noexcept { fy_parser_destroy(parser); }
};
struct EventFree {
    fy_parser* parser;
    void operator()(fy_event* event) const noexcept { fy_parser_event_free(parser, event); }
};
using Event = std::unique_ptr<fy_event, EventFree>;

// libfyaml's event parser over a text, with its diagnostics collected instead of printed.
class EventParser {
public:
    EventParser(std::string_view text, const std::string& origin);

    /// The next event. Throws Failure with the position of malformed YAML.
    Event next();

private:
    [[noreturn]] void fail_syntax() const;

    const std::string& origin_;
    std::unique_ptr<fy_diag, DiagDestroy> diag_;
    std::unique_ptr<fy_parser, ParserDestroy> parser_;
};

EventParser::EventParser(std::string_view text, const std::string& origin) : origin_(origin) {
    fy_diag_cfg diag_config{};
    fy_diag_cfg_default(&diag_config);
    diag_config.fp = nullptr;
    diag_config.output_fn = discard_diagnostic;
    diag_config.level = FYET_ERROR;
    diag_config.colorize = false;
    diag_.reset(fy_diag_create(&diag_config));
    if (diag_ == nullptr) throw Failure(origin + ": cannot set up the YAML parser");
    fy_diag_set_collect_errors(diag_.get(), true);

    fy_parse_cfg parse_config{};
    parse_config.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2);
    parse_config.diag = diag_.get();
    parser_.reset(fy_parser_create(&parse_config));
    if (parser_ == nullptr || fy_parser_set_string(parser_.get(), text.data(), text.size()) != 0)
        throw Failure(origin + ": cannot set up the YAML parser");
}

Event EventParser::next() {
    fy_event* event = fy_parser_parse(parser_.get());
    if (event == nullptr) fail_syntax();
    return Event(event, EventFree{parser_.get()});
}

void EventParser::fail_syntax() const {
    void* cursor = nullptr;
    while (const fy_diag_error* error = fy_diag_errors_iterate(diag_.get(), &cursor)) {
        if (error->type >= FYET_ERROR) {
            throw Failure(mark_prefix(origin_, Mark{error->line, error->column}) +
                          (error->msg != nullptr ? error->msg : "malformed YAML"));
        }
    }
    throw Failure(origin_ + ": malformed YAML");
}

}  // namespace

Document Document::load_file(const std::string& path) {
    return parse(read_whole_file(path), path);
}

Document Document::parse(std::string_view text, std::string origin) {
    check_characters(text, origin);
    refuse_parser_crash(text, origin);
    auto store = std::make_shared<NodeStore>();
    const Node* root = nullptr;
    {
        EventParser parser(text, origin);
        TreeBuilder builder(*store, origin);
        for (;;) {
            const Event event = parser.next();
            if (event->type == FYET_STREAM_END) break;
            builder.add(*event);
        }
        root = builder.finish();
    }
    return Document(NodePtr(store, root), std::move(origin));
}

const Node* Document::find(std::string_view key) const {
    const Node& top = root();
    if (top.kind != Kind::mapping) {
        throw Failure(origin_ + ": cannot look up " + std::string(key) + ": the top level is " +
                      diagnostic_form(top) + ", not a mapping");
    }
    for (const auto& [name, value] : top.members)
        if (name->kind == Kind::string && name->text == key) return value.get();
    return nullptr;
}

const Node& Document::need(std::string_view key) const {
    const Node* value = find(key);
    if (value == nullptr) throw Failure(origin_ + ": missing key " + std::string(key));
    return *value;
}

bool Document::is_set(std::string_view key) const {
    const Node* value = find(key);
    return value != nullptr && value->kind != Kind::null;
}

std::string Document::locate(std::string_view key, const Node& node) const {
    if (node.mark.line <= 0) return origin_ + ": " + std::string(key);
    return mark_prefix(origin_, node.mark) + std::string(key);
}

}  // namespace vardel::config
