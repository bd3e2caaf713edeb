// Loading the configuration document: the file read whole, libyaml's event stream turned into a
// Node tree, plain scalars typed by the YAML 1.2 core schema, and the top-level lookups.
#include <yaml.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/config/config.hpp"
#include "core/config/config_text.hpp"
#include "core/config/mapping_keys.hpp"
#include "core/config/yaml_scalars.hpp"
#include "core/failure.hpp"
#include "core/memory/file_text.hpp"
#include "core/memory/node_arena.hpp"
#include "core/text/text_position.hpp"

namespace vardel::config {

// Owns every node of a document, the entries of its collections, the text of its scalars and
// their integers, in one arena whose pages are faulted in ahead of use, so that nodes and texts
// keep their addresses and a scalar costs no allocation of its own.
class NodeStore {
public:
    /// `text_size`: the size of the configuration text, which sizes the first block.
    explicit NodeStore(std::size_t text_size) : memory_(2 * text_size) {}
    ~NodeStore() {
        for (mpz_class* integer : integers_)
            std::destroy_at(integer);
    }
    NodeStore(const NodeStore&) = delete;
    NodeStore& operator=(const NodeStore&) = delete;

    // The arena never runs a node's destructor; a kept integer's move cannot throw.
    static_assert(std::is_trivially_destructible_v<Node>);
    static_assert(std::is_nothrow_move_constructible_v<mpz_class>);

    Node& add() {
        if (used_ == CHUNK) {
            Node* chunk = std::pmr::polymorphic_allocator<Node>(&memory_).allocate(CHUNK);
            std::uninitialized_value_construct_n(chunk, CHUNK);
            chunks_.push_back(chunk);
            used_ = 0;
        }
        return chunks_.back()[used_++];
    }

    /// `integer` kept as long as the store; its digits stay with GMP until then.
    const mpz_class& keep(mpz_class&& integer) {
        auto* at = std::pmr::polymorphic_allocator<mpz_class>(&memory_).allocate(1);
        integers_.push_back(at);  // listed first: the move that follows cannot throw
        return *std::construct_at(at, std::move(integer));
    }

    /// A copy of the entries from `first` to `last` that lives as long as the store.
    template <typename Iterator>
    Entries<std::iter_value_t<Iterator>> keep(Iterator first, Iterator last) {
        using T = std::iter_value_t<Iterator>;
        const auto count = static_cast<std::size_t>(last - first);
        if (count == 0) return {};
        T* at = std::pmr::polymorphic_allocator<T>(&memory_).allocate(count);
        std::uninitialized_copy(first, last, at);
        return {at, count};
    }

    /// A copy of `text` that lives as long as the store.
    std::string_view keep(std::string_view text) {
        if (text.empty()) return {};
        void* at = memory_.allocate(text.size(), 1);
        return {static_cast<const char*>(std::memcpy(at, text.data(), text.size())), text.size()};
    }

private:
    static constexpr std::size_t CHUNK = 256;
    NodeArena memory_;
    std::vector<Node*> chunks_;
    std::size_t used_ = CHUNK;
    std::vector<mpz_class*> integers_;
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

// Turns the events of one YAML document into Nodes. Every node lives in one store owned by the
// Document; the pointers between nodes do not own, so an alias to an enclosing node (a value
// that contains itself) makes no ownership cycle. Nesting is bounded while reading, so no later
// step meets a tree deeper than a copy may go.
class TreeBuilder {
public:
    TreeBuilder(NodeStore& store, std::string_view text, const std::string& origin)
        : store_(store), text_(text), origin_(origin), values_left_(max_values(text.size())) {}

    void add(const yaml_event_t& event);

    /// The root node; a null node when the stream held no document. Throws the repeated key
    /// found while reading, if any.
    const Node* finish();

    /// Throws the repeated key found so far, if any: it stands before any later failure in the
    /// file. `complete` tells whether the whole file has been read, and so every secret is known.
    void report_repeated_key(bool complete) const;

private:
    struct Open {
        Node* node = nullptr;
        std::size_t start = 0;  ///< where its items or members begin on their stack
        Node* key = nullptr;    ///< a mapping's key that awaits its value
        Mark key_mark;
        /// Where the mapping's keys so far, with their hashes, begin on their stack.
        std::size_t keys_start = 0;
        /// The places of the keys written as aliases, by position: any other key stands where
        /// its node does. Few keys are aliases, and a long mapping's keys take less memory so.
        std::vector<std::pair<std::size_t, Mark>> alias_key_marks;
        /// Index of the keys by hash, made once a mapping is too long to search key by key.
        std::unique_ptr<KeyIndex> index;
    };

    /// The first key that a mapping repeats. The failure waits for the end of the file, so that
    /// a value later found under a secret key is still not shown.
    struct RepeatedKey {
        const Node* key = nullptr;
        const Node* first = nullptr;  ///< the key that it repeats
        Mark mark;
        Mark earlier;
    };

    Tag tag_of(const yaml_char_t* tag, const yaml_mark_t& start);
    Node& new_node(Kind kind, Mark mark, const yaml_char_t* anchor, const yaml_mark_t& start);
    void add_scalar(const yaml_event_t& event);
    void type_scalar(Node& node, Tag tag, std::string_view tag_text, bool plain);
    void open_collection(Kind kind, const yaml_char_t* anchor, const yaml_char_t* tag,
                         const yaml_mark_t& start);
    void close_collection();
    void add_alias(const yaml_event_t& event);
    void check_name_end(std::size_t sigil_at, std::string_view name, std::string_view what) const;
    void remember_anchor(const yaml_char_t* anchor, Node& node);
    void place(Node& node, Mark mark);
    void check_repeated_key(Open& open, const Node& key, Mark mark);
    bool is_open(const Node& node) const noexcept;
    std::size_t offset_of(std::size_t index) noexcept;
    [[noreturn]] void fail(Mark mark, const std::string& message) const {
        report_repeated_key(false);
        throw Failure(mark_prefix(origin_, mark) + message);
    }

    NodeStore& store_;
    std::string_view text_;
    const std::string& origin_;
    std::vector<Open> open_;
    // The entries of the open collections, each collection's after those of the ones around
    // it: a node gets its entries in one piece when it is complete. They grow a block at a
    // time, never copied to a larger array: a long sequence costs its entries twice at most.
    std::deque<const Node*> items_;
    std::deque<Member> members_;
    KeyStack keys_seen_;
    std::unordered_map<std::string, Node*> anchors_;
    KeyIdentity keys_;
    std::optional<RepeatedKey> repeated_;
    const Node* root_ = nullptr;
    std::size_t values_left_;
    int documents_ = 0;
    /// A character index of libyaml's and its byte offset, where offset_of goes on from.
    std::size_t cursor_index_ = 0;
    std::size_t cursor_offset_ = 0;
};

// The characters that end an anchor or alias name in YAML 1.2: blanks, line breaks and the flow
// indicators. libyaml ends a name at any character but letters, digits, '_' and '-', so where
// another follows directly, the two read different names (and "&b:1000ETH" a different value).
bool ends_name(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == '[' || c == ']' ||
           c == '{' || c == '}';
}

// Marks `node` and everything inside it as secret. Every node belongs to the store that the
// builder fills, which holds them mutable; the tree links them as const.
void mark_secret(Node& node) {
    std::vector<Node*> todo{&node};
    while (!todo.empty()) {
        Node* next = todo.back();
        todo.pop_back();
        if (next->secret) continue;
        next->secret = true;
        for (const Node* item : next->items())
            todo.push_back(const_cast<Node*>(item));
        for (const Member& member : next->members()) {
            todo.push_back(const_cast<Node*>(member.key));
            todo.push_back(const_cast<Node*>(member.value));
        }
    }
}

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

Node& TreeBuilder::new_node(Kind kind, Mark mark, const yaml_char_t* anchor,
                            const yaml_mark_t& start) {
    if (anchor != nullptr) {
        // The node's properties begin at its start: a tag, then the anchor, or the anchor.
        std::size_t i = offset_of(start.index);
        if (i < text_.size() && text_[i] == '!') {
            while (i < text_.size() && !ends_name(text_[i]))
                ++i;
            bool comment = false;
            for (; i < text_.size() && (comment || text_[i] != '&'); ++i) {
                if (text_[i] == '\n' || text_[i] == '\r')
                    comment = false;
                else if (text_[i] == '#')
                    comment = true;
            }
        }
        check_name_end(i, text_of(anchor), "anchor");
    }
    Node& node = store_.add();
    node.kind = kind;
    node.mark = mark;
    const Node* parent = open_.empty() ? nullptr : open_.back().node;
    node.anchored = anchor != nullptr || (parent != nullptr && parent->anchored);
    node.secret = parent != nullptr && parent->secret;
    return node;
}

void TreeBuilder::check_name_end(std::size_t sigil_at, std::string_view name,
                                 std::string_view what) const {
    if (sigil_at >= text_.size()) return;
    const std::size_t after = sigil_at + 1 + name.size();
    if (after >= text_.size() || ends_name(text_[after])) return;
    const char c = text_[after];
    std::string message = "the ";
    message.append(what).append(" name ").append(1, text_[sigil_at]).append(name);
    message.append(" is followed directly by ");
    if (c > ' ' && c < 0x7F)
        message.append(1, '\'').append(1, c).append(1, '\'');
    else
        message.append("a character");
    message.append(
        ", which YAML 1.2 reads as part of the name; names here hold letters, digits, '_' and "
        "'-' and end before a space");
    fail(mark_at(text_, after), message);
}

void TreeBuilder::add(const yaml_event_t& event) {
    switch (event.type) {
        case YAML_DOCUMENT_START_EVENT:
            if (++documents_ > 1) fail(mark_of(event.start_mark), "more than one document");
            if (const auto* version = event.data.document_start.version_directive;
                version != nullptr && (version->major != 1 || version->minor != 2)) {
                fail(mark_of(event.start_mark),
                     "%YAML " + std::to_string(version->major) + "." +
                         std::to_string(version->minor) +
                         " is not read: this reader types scalars by YAML 1.2 (where 010 is ten "
                         "and yes is text); write %YAML 1.2 or no directive");
            }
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
    Node& node = new_node(Kind::string, mark, scalar.anchor, event.start_mark);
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
        // Most integers fit a word, and then cost the node alone.
        if (integer->fits_slong_p())
            node.set_integer(integer->get_si());
        else
            node.set_integer(store_.keep(std::move(*integer)));
    } else if (const auto number = (any || tag == Tag::float_) ? core_float(text) : std::nullopt) {
        node.set_floating(*number);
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
    Node& node = new_node(kind, mark, anchor, start);
    // Registered before its content, so an alias inside may refer to the node itself.
    remember_anchor(anchor, node);
    place(node, mark);
    Open& open = open_.emplace_back();
    open.node = &node;
    open.start = kind == Kind::mapping ? members_.size() : items_.size();
    open.keys_start = keys_seen_.size();
}

// A collection that is a mapping's key is compared with the mapping's other keys once it is
// complete.
void TreeBuilder::close_collection() {
    Open& open = open_.back();
    Node& closed = *open.node;
    if (closed.kind == Kind::mapping) {
        const auto first = members_.begin() + static_cast<std::ptrdiff_t>(open.start);
        closed.set_members(store_.keep(first, members_.end()));
        members_.erase(first, members_.end());
        keys_seen_.erase(keys_seen_.begin() + static_cast<std::ptrdiff_t>(open.keys_start),
                         keys_seen_.end());
    } else {
        const auto first = items_.begin() + static_cast<std::ptrdiff_t>(open.start);
        closed.set_items(store_.keep(first, items_.end()));
        items_.erase(first, items_.end());
    }
    // A collection made secret while open (an alias to it placed under a secret key) passes its
    // secrecy on to what it held by then, now that its entries are in place.
    if (closed.secret) {
        for (const Node* item : closed.items())
            mark_secret(const_cast<Node&>(*item));
        for (const Member& member : closed.members()) {
            mark_secret(const_cast<Node&>(*member.key));
            mark_secret(const_cast<Node&>(*member.value));
        }
    }
    open_.pop_back();
    if (open_.empty()) return;
    Open& parent = open_.back();
    if (parent.node->kind == Kind::mapping && parent.key == &closed)
        check_repeated_key(parent, closed, parent.key_mark);
}

void TreeBuilder::add_alias(const yaml_event_t& event) {
    const Mark mark = mark_of(event.start_mark);
    const std::string name(text_of(event.data.alias.anchor));
    check_name_end(offset_of(event.start_mark.index), name, "alias");
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) fail(mark, "unknown alias *" + name);
    place(*found->second, mark);
    // An alias is complete: as a key, it is compared at once.
    const Node& node = *found->second;
    if (!open_.empty() && open_.back().key == &node && open_.back().node->kind == Kind::mapping &&
        (node.kind == Kind::sequence || node.kind == Kind::mapping))
        check_repeated_key(open_.back(), *found->second, mark);
}

void TreeBuilder::remember_anchor(const yaml_char_t* anchor, Node& node) {
    if (anchor != nullptr) anchors_[std::string(text_of(anchor))] = &node;
}

// A node placed under a secret key, or inside a secret, is secret, and so is all it holds,
// wherever else an alias places it.
void TreeBuilder::place(Node& node, Mark mark) {
    if (values_left_-- == 0) {
        fail(mark, "more than " + std::to_string(max_values(text_.size())) +
                       " values: a configuration holds at most " + std::to_string(FREE_VALUES) +
                       " values and one more for every " + std::to_string(TEXT_BYTES_PER_VALUE) +
                       " bytes of its text (each scalar, sequence, mapping and alias counts)");
    }
    if (open_.empty()) {
        root_ = &node;
        return;
    }
    Open& open = open_.back();
    const bool under_secret_key =
        open.key != nullptr && open.key->kind == Kind::string && is_secret(open.key->text);
    if (open.node->secret || under_secret_key) mark_secret(node);
    if (open.node->kind == Kind::sequence) {
        items_.push_back(&node);
    } else if (open.key == nullptr) {
        open.key = &node;
        open.key_mark = mark;
        if (node.kind != Kind::sequence && node.kind != Kind::mapping)
            check_repeated_key(open, node, mark);
    } else {
        members_.push_back(Member{open.key, &node});
        open.key = nullptr;
    }
}

void TreeBuilder::check_repeated_key(Open& open, const Node& key, Mark mark) {
    constexpr std::size_t SEARCHED_KEYS = 16;
    // Only the first repeat is reported; the rest of the file is read for its secrets alone.
    if (repeated_) return;
    // Only a collection key can fail while hashed: a scalar key's place is never written out.
    const bool collection = key.kind == Kind::sequence || key.kind == Kind::mapping;
    const std::uint64_t hash = keys_.hash(
        key, [this](const Node& node) { return is_open(node); },
        collection ? mark_prefix(origin_, mark) : std::string());
    const SeenKeys keys(keys_seen_, open.keys_start);
    const std::size_t position = keys.size();
    keys_seen_.push_back(SeenKey{&key, hash});
    if (mark.line != key.mark.line || mark.column != key.mark.column)
        open.alias_key_marks.emplace_back(position, mark);
    if (position == SEARCHED_KEYS) {
        open.index = std::make_unique<KeyIndex>();
        for (std::size_t i = 0; i < position; ++i)
            open.index->find_or_add(keys, i, keys_);
    }
    std::optional<std::size_t> first;
    if (open.index != nullptr) {
        first = open.index->find_or_add(keys, position, keys_);
    } else {
        for (std::size_t i = 0; i < position && !first; ++i)
            if (keys[i].hash == hash && keys_.same(*keys[i].node, key)) first = i;
    }
    if (!first) return;
    const Node& earlier = *keys[*first].node;
    Mark earlier_mark = earlier.mark;
    for (const auto& [at, alias_mark] : open.alias_key_marks)
        if (at == *first) earlier_mark = alias_mark;
    repeated_ = RepeatedKey{&key, &earlier, mark, earlier_mark};
}

// byte_offset() for the events' marks, which come in order: each walk goes on from the last,
// so that the marks of a whole file cost one pass over it.
std::size_t TreeBuilder::offset_of(std::size_t index) noexcept {
    if (index < cursor_index_ || cursor_index_ == 0) {
        cursor_index_ = 0;
        cursor_offset_ = byte_offset(text_, 0);
    }
    std::size_t i = cursor_offset_;
    for (std::size_t n = index - cursor_index_; i < text_.size(); ++i) {
        if ((static_cast<unsigned char>(text_[i]) & 0xc0) == 0x80) continue;
        if (n == 0) break;
        --n;
    }
    cursor_index_ = index;
    cursor_offset_ = i;
    return i;
}

bool TreeBuilder::is_open(const Node& node) const noexcept {
    for (const Open& open : open_)
        if (open.node == &node) return true;
    return false;
}

void TreeBuilder::report_repeated_key(bool complete) const {
    if (!repeated_) return;
    const Node& key = *repeated_->key;
    const Node& first = *repeated_->first;
    // The two keys are equal, so the message shows either both or neither: a secret first key
    // written out again as plain text must not show through the second. Before the end of the
    // file, an anchored key may yet turn out to be a secret.
    const bool hidden =
        key.secret || first.secret || (!complete && (key.anchored || first.anchored));
    const std::string shown = hidden ? kind_form(key) : diagnostic_form(key);
    throw Failure(mark_prefix(origin_, repeated_->mark) + "repeated key " + shown +
                  " (first at line " + std::to_string(repeated_->earlier.line) + ", column " +
                  std::to_string(repeated_->earlier.column) + ")");
}

const Node* TreeBuilder::finish() {
    report_repeated_key(true);
    if (root_ == nullptr) {
        const yaml_mark_t start{};
        root_ = &new_node(Kind::null, Mark{1, 1}, nullptr, start);
    }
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
        throw Failure(mark_prefix(origin_, mark) +
                      "a tab cannot stand here: the parser wants spaces after "
                      "an indicator and to indent a block scalar; "
                      "replace the tab by spaces");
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
    const FileText file(path, MAX_CONFIG_FILE_SIZE);
    return parse(file.text(), path);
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
            try {
                parser.next(event);
            } catch (const Failure&) {
                builder.report_repeated_key(false);
                throw;
            }
            if (event->type == YAML_STREAM_END_EVENT) break;
            builder.add(*event);
        }
        root = builder.finish();
    }
    return Document(std::move(store), root, std::move(origin));
}

Document::Document(std::unique_ptr<NodeStore> store, const Node* root, std::string origin)
    : store_(std::move(store)),
      budget_(std::make_unique<AliasBudget>()),
      root_(root),
      origin_(std::move(origin)) {}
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
    for (const auto& [name, value] : top.members())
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
