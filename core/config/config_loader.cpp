// Loading the configuration document: the file read whole, libyaml's event stream turned into a
// Node tree, plain scalars typed by the YAML 1.2 core schema, and the top-level lookups.
#include <yaml.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/config/config.hpp"
#include "core/config/config_text.hpp"
#include "core/config/yaml_scalars.hpp"
#include "core/failure.hpp"
#include "core/file_text.hpp"
#include "core/json/node_arena.hpp"
#include "core/text/text_position.hpp"

namespace vardel::config {

// Owns every node of a document, the entries of its collections and the text of its scalars,
// in one arena whose pages are faulted in ahead of use, so that nodes and texts keep their
// addresses and a scalar costs no allocation of its own.
class NodeStore {
public:
    /// `text_size`: the size of the configuration text, which sizes the first block.
    explicit NodeStore(std::size_t text_size) : memory_(2 * text_size) {}
    ~NodeStore() {
        for (Node* chunk : chunks_)
            std::destroy_n(chunk, CHUNK);
    }
    NodeStore(const NodeStore&) = delete;
    NodeStore& operator=(const NodeStore&) = delete;

    Node& add() {
        if (used_ == CHUNK) {
            auto* chunk = static_cast<Node*>(memory_.allocate(CHUNK * sizeof(Node), alignof(Node)));
            std::uninitialized_value_construct_n(chunk, CHUNK);
            chunks_.push_back(chunk);
            used_ = 0;
        }
        return chunks_.back()[used_++];
    }

    /// A copy of the `count` entries at `first` that lives as long as the store.
    template <typename T>
    Entries<T> keep(const T* first, std::size_t count) {
        if (count == 0) return {};
        // Entries that are pointers are copied as pointers: sizeof(T) is what each one takes.
        const std::size_t size = count * sizeof(T);  // NOLINT(bugprone-sizeof-expression)
        void* at = memory_.allocate(size, alignof(T));
        return {static_cast<const T*>(std::memcpy(at, first, size)), count};
    }

    /// A copy of `text` that lives as long as the store.
    std::string_view keep(std::string_view text) {
        if (text.empty()) return {};
        void* at = memory_.allocate(text.size(), 1);
        return {static_cast<const char*>(std::memcpy(at, text.data(), text.size())), text.size()};
    }

private:
    static constexpr std::size_t CHUNK = 256;
    json::detail::NodeArena memory_;
    std::vector<Node*> chunks_;
    std::size_t used_ = CHUNK;
};

namespace {

enum class Tag : std::uint8_t { none, non_specific, str, int_, float_, bool_, null, map, seq };

constexpr std::string_view CORE_TAG_PREFIX = "tag:yaml.org,2002:";

// libyaml counts lines and columns from 0.
Mark mark_of(const yaml_mark_t& mark) noexcept {
    return Mark{saturated(mark.line) + 1, saturated(mark.column) + 1};
}

std::string_view text_of(const yaml_char_t* text) noexcept {
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

// libyaml hands tags over resolved; diagnostics write the standard ones in their "!!" form.
std::string written_tag(std::string_view tag) {
    if (tag.starts_with(CORE_TAG_PREFIX))
        return "!!" + std::string(tag.substr(CORE_TAG_PREFIX.size()));
    if (tag.starts_with('!')) return std::string(tag);
    return "!<" + std::string(tag) + ">";
}

bool is_anchor_character(char c) noexcept {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '-';
}

// Where the tag of a node that starts at `start` is written. libyaml marks a node at its first
// property, so a tag written after an anchor is found past the anchor and the blanks, line
// breaks and comments between them.
Mark tag_mark(std::string_view text, const yaml_mark_t& start) {
    std::size_t i = byte_offset(text, start.index);
    if (i >= text.size() || text[i] != '&') return mark_of(start);
    for (++i; i < text.size() && is_anchor_character(text[i]); ++i) {
    }
    bool comment = false;
    for (; i < text.size() && (comment || text[i] != '!'); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            comment = false;
        } else if (c == '#') {
            comment = true;
        } else if (!comment && c != ' ' && c != '\t') {
            return mark_of(start);
        }
    }
    return i < text.size() ? mark_at(text, i) : mark_of(start);
}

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

std::size_t key_hash(const Node& key) noexcept {
    switch (key.kind) {
        case Kind::boolean:
            return key.boolean;
        case Kind::integer:
            return static_cast<std::size_t>(mpz_getlimbn(key.integer.get_mpz_t(), 0)) ^
                   static_cast<std::size_t>(mpz_sgn(key.integer.get_mpz_t()) + 1);
        case Kind::floating:
            return std::isnan(key.floating) ? 0 : std::hash<double>()(key.floating);
        case Kind::string:
            return std::hash<std::string_view>()(key.text);
        default:
            return 0;
    }
}

// The keys of one long mapping by value: open addressing over the members' positions, so a key
// costs one hash and no memory of its own (a listed-accounts mapping may hold many thousands).
class KeyIndex {
public:
    /// The position among `members` of a key that is the same as `key`; when there is none,
    /// records `key` as the key at `position` (the count of `members`: its value is still to
    /// come).
    std::optional<std::size_t> find_or_add(const Member* members, const Node& key,
                                           std::size_t position) {
        if (2 * (position + 1) > slots_.size()) grow(members, position);
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t slot = key_hash(key) & mask;; slot = (slot + 1) & mask) {
            if (slots_[slot] == 0) {
                slots_[slot] = position + 1;
                return std::nullopt;
            }
            if (same_key(*members[slots_[slot] - 1].key, key)) return slots_[slot] - 1;
        }
    }

private:
    // At most half the slots are taken, so every search ends soon at a free one.
    void grow(const Member* members, std::size_t recorded) {
        std::size_t size = 64;
        while (size < 4 * (recorded + 1))
            size *= 2;
        slots_.assign(size, 0);
        const std::size_t mask = size - 1;
        for (std::size_t position = 0; position < recorded; ++position) {
            std::size_t slot = key_hash(*members[position].key) & mask;
            while (slots_[slot] != 0)
                slot = (slot + 1) & mask;
            slots_[slot] = position + 1;
        }
    }

    std::vector<std::size_t> slots_;  ///< a member's position + 1; 0 for a free slot
};

// Turns the events of one YAML document into Nodes. Every node lives in one store owned by the
// Document; the pointers between nodes do not own, so an alias to an enclosing node (a value
// that contains itself) makes no ownership cycle. Nesting is bounded while reading, so no later
// step meets a tree deeper than a copy may go.
class TreeBuilder {
public:
    TreeBuilder(NodeStore& store, std::string_view text, const std::string& origin)
        : store_(store), text_(text), origin_(origin) {}

    void add(const yaml_event_t& event);

    /// The root node; a null node when the stream held no document.
    const Node* finish();

private:
    struct Open {
        Node* node = nullptr;
        std::size_t start = 0;           ///< where its items or members begin on their stack
        const Node* key = nullptr;       ///< a mapping's key that awaits its value
        const Node* last_key = nullptr;  ///< the key of the mapping's latest member
        std::vector<Mark> key_marks;
        /// Index of the keys by value, made once a mapping is too long to search key by key.
        std::unique_ptr<KeyIndex> index;
    };

    Tag tag_of(const yaml_char_t* tag, const yaml_mark_t& start);
    Node& new_node(Kind kind, Mark mark, const yaml_char_t* anchor);
    void add_scalar(const yaml_event_t& event);
    void type_scalar(Node& node, Tag tag, std::string_view tag_text, bool plain);
    void open_collection(Kind kind, const yaml_char_t* anchor, const yaml_char_t* tag,
                         const yaml_mark_t& start);
    void close_collection();
    void add_alias(const yaml_event_t& event);
    void remember_anchor(const yaml_char_t* anchor, const Node& node);
    void place(const Node& node, Mark mark);
    void check_repeated_key(Open& open, const Node& key, Mark mark);
    bool inside_secret() const noexcept;
    [[noreturn]] void fail(Mark mark, const std::string& message) const {
        throw Failure(mark_prefix(origin_, mark) + message);
    }

    NodeStore& store_;
    std::string_view text_;
    const std::string& origin_;
    std::vector<Open> open_;
    // The entries of the open collections, each collection's after those of the ones around
    // it: a node gets its entries in one piece when it is complete.
    std::vector<const Node*> items_;
    std::vector<Member> members_;
    std::unordered_map<std::string, const Node*> anchors_;
    const Node* root_ = nullptr;
    int documents_ = 0;
};

Tag TreeBuilder::tag_of(const yaml_char_t* tag, const yaml_mark_t& start) {
    if (tag == nullptr) return Tag::none;
    const std::string_view name = text_of(tag);
    if (name == "!") return Tag::non_specific;
    if (name.starts_with(CORE_TAG_PREFIX)) {
        const std::string_view kind = name.substr(CORE_TAG_PREFIX.size());
        if (kind == "str") return Tag::str;
        if (kind == "int") return Tag::int_;
        if (kind == "float") return Tag::float_;
        if (kind == "bool") return Tag::bool_;
        if (kind == "null") return Tag::null;
        if (kind == "map") return Tag::map;
        if (kind == "seq") return Tag::seq;
    }
    fail(tag_mark(text_, start), "unsupported tag " + written_tag(name));
}

Node& TreeBuilder::new_node(Kind kind, Mark mark, const yaml_char_t* anchor) {
    Node& node = store_.add();
    node.kind = kind;
    node.mark = mark;
    node.anchored = anchor != nullptr || (!open_.empty() && open_.back().node->anchored);
    return node;
}

void TreeBuilder::add(const yaml_event_t& event) {
    switch (event.type) {
        case YAML_DOCUMENT_START_EVENT:
            if (++documents_ > 1) fail(mark_of(event.start_mark), "more than one document");
            return;
        case YAML_SCALAR_EVENT:
            return add_scalar(event);
        case YAML_ALIAS_EVENT:
            return add_alias(event);
        case YAML_SEQUENCE_START_EVENT:
            return open_collection(Kind::sequence, event.data.sequence_start.anchor,
                                   event.data.sequence_start.tag, event.start_mark);
        case YAML_MAPPING_START_EVENT:
            return open_collection(Kind::mapping, event.data.mapping_start.anchor,
                                   event.data.mapping_start.tag, event.start_mark);
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            return close_collection();
        default:
            return;
    }
}

void TreeBuilder::add_scalar(const yaml_event_t& event) {
    const auto& scalar = event.data.scalar;
    const Mark mark = mark_of(event.start_mark);
    const Tag tag = tag_of(scalar.tag, event.start_mark);
    if (tag == Tag::map || tag == Tag::seq)
        fail(mark, "tag " + written_tag(text_of(scalar.tag)) + " does not fit a scalar");
    Node& node = new_node(Kind::string, mark, scalar.anchor);
    node.text =
        store_.keep(std::string_view(reinterpret_cast<const char*>(scalar.value), scalar.length));
    type_scalar(node, tag, text_of(scalar.tag), scalar.style == YAML_PLAIN_SCALAR_STYLE);
    remember_anchor(scalar.anchor, node);
    place(node, mark);
}

// The diagnostic names the tag, never the value: the value may be a secret.
void TreeBuilder::type_scalar(Node& node, Tag tag, std::string_view tag_text, bool plain) {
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
        fail(node.mark, "the value does not fit its tag " + written_tag(tag_text));
    }
}

void TreeBuilder::open_collection(Kind kind, const yaml_char_t* anchor, const yaml_char_t* tag_text,
                                  const yaml_mark_t& start) {
    const Mark mark = mark_of(start);
    if (open_.size() >= MAX_COPY_DEPTH)
        fail(mark, "nesting deeper than " + std::to_string(MAX_COPY_DEPTH) + " levels");
    const Tag tag = tag_of(tag_text, start);
    const bool fits = tag == Tag::none || tag == Tag::non_specific ||
                      (kind == Kind::mapping && tag == Tag::map) ||
                      (kind == Kind::sequence && tag == Tag::seq);
    if (!fits) {
        fail(mark, "tag " + written_tag(text_of(tag_text)) + " does not fit a " +
                       (kind == Kind::mapping ? "mapping" : "sequence"));
    }
    Node& node = new_node(kind, mark, anchor);
    // Registered before its content, so an alias inside may refer to the node itself.
    remember_anchor(anchor, node);
    place(node, mark);
    Open& open = open_.emplace_back();
    open.node = &node;
    open.start = kind == Kind::mapping ? members_.size() : items_.size();
}

void TreeBuilder::close_collection() {
    Open& open = open_.back();
    if (open.node->kind == Kind::mapping) {
        open.node->members =
            store_.keep(members_.data() + open.start, members_.size() - open.start);
        members_.resize(open.start);
    } else {
        open.node->items = store_.keep(items_.data() + open.start, items_.size() - open.start);
        items_.resize(open.start);
    }
    open_.pop_back();
}

void TreeBuilder::add_alias(const yaml_event_t& event) {
    const Mark mark = mark_of(event.start_mark);
    const std::string name(text_of(event.data.alias.anchor));
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) fail(mark, "unknown alias *" + name);
    place(*found->second, mark);
}

void TreeBuilder::remember_anchor(const yaml_char_t* anchor, const Node& node) {
    if (anchor != nullptr) anchors_[std::string(text_of(anchor))] = &node;
}

void TreeBuilder::place(const Node& node, Mark mark) {
    if (open_.empty()) {
        root_ = &node;
        return;
    }
    Open& open = open_.back();
    if (open.node->kind == Kind::sequence) {
        items_.push_back(&node);
    } else if (open.key == nullptr) {
        check_repeated_key(open, node, mark);
        open.key = &node;
    } else {
        members_.push_back(Member{open.key, &node});
        open.last_key = std::exchange(open.key, nullptr);
    }
}

void TreeBuilder::check_repeated_key(Open& open, const Node& key, Mark mark) {
    constexpr std::size_t SEARCHED_KEYS = 16;
    const Member* const members = members_.data() + open.start;
    const std::size_t count = members_.size() - open.start;
    std::optional<std::size_t> first;
    if (open.index != nullptr) {
        first = open.index->find_or_add(members, key, count);
    } else {
        for (std::size_t i = 0; i < count && !first; ++i)
            if (same_key(*members[i].key, key)) first = i;
        if (count >= SEARCHED_KEYS && !first) {
            open.index = std::make_unique<KeyIndex>();
            open.index->find_or_add(members, key, count);
        }
    }
    if (first) {
        const Mark earlier = open.key_marks[*first];
        const std::string shown = inside_secret() ? kind_form(key) : diagnostic_form(key);
        fail(mark, "repeated key " + shown + " (first at line " + std::to_string(earlier.line) +
                       ", column " + std::to_string(earlier.column) + ")");
    }
    open.key_marks.push_back(mark);
}

// True while the value of a secret key is being read: its keys are parts of the secret too.
// An enclosing mapping's last member is the one whose value is open.
bool TreeBuilder::inside_secret() const noexcept {
    for (std::size_t i = 0; i + 1 < open_.size(); ++i) {
        const Node* key = open_[i].last_key;
        if (key != nullptr && key->kind == Kind::string && is_secret(key->text)) return true;
    }
    return false;
}

const Node* TreeBuilder::finish() {
    if (root_ == nullptr) root_ = &new_node(Kind::null, Mark{1, 1}, nullptr);
    return root_;
}

// One libyaml event, freed when it goes out of scope.
class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    ~Event() { yaml_event_delete(&event_); }

    yaml_event_t* get() noexcept { return &event_; }
    const yaml_event_t& operator*() const noexcept { return event_; }
    const yaml_event_t* operator->() const noexcept { return &event_; }

private:
    yaml_event_t event_{};
};

// libyaml's event parser over a text.
class EventParser {
public:
    EventParser(std::string_view text, const std::string& origin);
    EventParser(const EventParser&) = delete;
    EventParser& operator=(const EventParser&) = delete;
    ~EventParser() { yaml_parser_delete(&parser_); }

    /// Fills `event` with the next event. Throws Failure with the position of malformed YAML.
    void next(Event& event);

private:
    [[noreturn]] void fail_syntax() const;

    std::string_view text_;
    const std::string& origin_;
    yaml_parser_t parser_{};
    bool document_ended_ = false;
};

EventParser::EventParser(std::string_view text, const std::string& origin)
    : text_(text), origin_(origin) {
    if (yaml_parser_initialize(&parser_) == 0)
        throw Failure(origin + ": cannot set up the YAML parser");
    // libyaml takes the encoding from a byte-order mark and skips a UTF-8 one. The UTF-16 marks
    // are not UTF-8, so check_characters has refused them already.
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
}

void EventParser::next(Event& event) {
    if (yaml_parser_parse(&parser_, event.get()) == 0) fail_syntax();
    if (event->type == YAML_DOCUMENT_END_EVENT) document_ended_ = true;
}

// libyaml's problems are fixed texts, never the input's, so no value reaches a diagnostic.
void EventParser::fail_syntax() const {
    const char* problem = parser_.problem != nullptr ? parser_.problem : "malformed YAML";
    switch (parser_.error) {
        case YAML_MEMORY_ERROR:
            throw Failure(origin_ + ": out of memory while reading YAML");
        case YAML_READER_ERROR:
            throw Failure(mark_prefix(origin_, mark_at(text_, parser_.problem_offset)) + problem);
        default:
            break;
    }
    const Mark mark = mark_of(parser_.problem_mark);
    // After the document's end only the end of the stream may follow; libyaml asks for a "---"
    // there, but text after a "..." is a second document, which a configuration may not have.
    if (document_ended_ && parser_.error == YAML_PARSER_ERROR)
        throw Failure(mark_prefix(origin_, mark) + "more than one document");
    const std::size_t at = byte_offset(text_, parser_.problem_mark.index);
    if (parser_.error == YAML_SCANNER_ERROR && at < text_.size() && text_[at] == '\t')
        throw Failure(mark_prefix(origin_, mark) + "a tab cannot start a token here; use spaces");
    std::string message = mark_prefix(origin_, mark) + problem;
    if (parser_.context != nullptr) {
        const Mark context = mark_of(parser_.context_mark);
        message += std::string(" (") + parser_.context;
        if (context.line != mark.line || context.column != mark.column) {
            message += " at line " + std::to_string(context.line) + ", column " +
                       std::to_string(context.column);
        }
        message += ")";
    }
    throw Failure(message);
}

}  // namespace

Document Document::load_file(const std::string& path) {
    return parse(read_whole_file(path), path);
}

Document Document::parse(std::string_view text, std::string origin) {
    check_characters(text, origin);
    auto store = std::make_unique<NodeStore>(text.size());
    const Node* root = nullptr;
    {
        EventParser parser(text, origin);
        TreeBuilder builder(*store, text, origin);
        for (;;) {
            Event event;
            parser.next(event);
            if (event->type == YAML_STREAM_END_EVENT) break;
            builder.add(*event);
        }
        root = builder.finish();
    }
    return Document(std::move(store), root, std::move(origin));
}

Document::Document(std::unique_ptr<NodeStore> store, const Node* root, std::string origin)
    : store_(std::move(store)), root_(root), origin_(std::move(origin)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

const Node* Document::find(std::string_view key) const {
    const Node& top = root();
    if (top.kind != Kind::mapping) {
        // By kind alone: a file that holds nothing but a phrase is a mnemonic given by mistake.
        throw Failure(origin_ + ": cannot look up " + std::string(key) + ": the top level is " +
                      kind_form(top) + ", not a mapping");
    }
    for (const auto& [name, value] : top.members)
        if (name->kind == Kind::string && name->text == key) return value;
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
    std::string where;
    locate_into(where, key, node);
    return where;
}

void Document::locate_into(std::string& out, std::string_view key, const Node& node) const {
    out.assign(origin_);
    if (node.mark.line > 0) {
        // Numbers short enough to need no memory of their own.
        out.append(":").append(std::to_string(node.mark.line));
        out.append(":").append(std::to_string(node.mark.column));
    }
    out.append(": ").append(key);
}

}  // namespace vardel::config
