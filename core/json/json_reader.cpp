#include <rapidjson/error/en.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/failure.hpp"
#include "core/json/detail/sax_reader.hpp"
#include "core/json/detail/text_memory.hpp"
#include "core/json/read.hpp"
#include "core/json/value_text.hpp"
#include "core/memory/file_text.hpp"
#include "core/memory/node_arena.hpp"
#include "core/text/ascii.hpp"
#include "core/text/decimal_float.hpp"
#include "core/text/text_position.hpp"
#include "core/text/utf8.hpp"

namespace vardel::json {

std::optional<Value> detail::number_value(std::string_view text, bool may_view) {
    // The reader's NaN/Infinity extension also lets Inf and -NaN through: only the three words
    // that JSON writers actually produce are taken.
    if (text == "NaN") return Value(std::numeric_limits<double>::quiet_NaN());
    if (text == "Infinity") return Value(std::numeric_limits<double>::infinity());
    if (text == "-Infinity") return Value(-std::numeric_limits<double>::infinity());
    if (text.find_first_of("NI") != std::string_view::npos) return std::nullopt;
    if (text.find_first_of(".eE") != std::string_view::npos) return Value(nearest_double(text));
    // JSON allows no leading zeros; -0 is the one integer whose text is not its digits.
    if (text == "-0") text.remove_prefix(1);
    if (may_view) return Value::borrowed_integer(text);
    return Value(mpz_class(std::string(text), 10));
}

namespace {

// UTF-8 is checked before parsing, in one pass that is much faster than the reader's own check
// and that leaves the reader free to copy strings in blocks. The document's strings without
// escapes, its keys and integers are views of the text; only strings with escapes are decoded
// into the arena.
using detail::PADDING;
using detail::PARSE_FLAGS;

// GCC 12 takes the other alternatives of a moved variant for uninitialised members of the one
// that is moved.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

/// Keys of the open objects of a kept value, for the check that no key repeats in its object:
/// the writer prints a kept value from its text, member by member, which matches the tree (where
/// a repeated key takes its first place and its last value) only when every key is unique.
/// A key is kept as one word: its offset in the text (keys with escapes are not taken, so a key
/// ends at the first quote after it) and, once its object is sorted, its hash above it.
class KeyRepeats {
public:
    /// Keys of `text`, about `expected` of them.
    KeyRepeats(const char* text, std::size_t expected) : text_(text) { keys_.reserve(expected); }

    /// Where the next object's keys start.
    std::size_t mark() const noexcept { return keys_.size(); }
    /// `key`: a key without escapes, as it stands in the text.
    void add(std::string_view key) {
        keys_.push_back(static_cast<std::uint64_t>(key.data() - text_));
    }

    /// Forgets the keys from `start` on, those of the object that closes; true when one of them
    /// repeats.
    bool close(std::size_t start) {
        const auto first = keys_.begin() + static_cast<std::ptrdiff_t>(start);
        const bool repeated = keys_.end() - first <= SMALL ? repeats_pairwise(first, keys_.end())
                                                           : repeats_by_hash(first, keys_.end());
        keys_.erase(first, keys_.end());
        return repeated;
    }

private:
    using Keys = std::vector<std::uint64_t>::iterator;

    /// Objects up to this many keys are checked pair by pair.
    static constexpr std::ptrdiff_t SMALL = 8;
    static constexpr std::uint64_t OFFSET = 0xffffffff;
    // The offset of a key in a file of at most MAX_GENESIS_FILE_SIZE bytes fills the low half
    // of its word; the hash goes above it.
    static_assert(MAX_GENESIS_FILE_SIZE - 1 <= OFFSET, "a key's offset fits the low half");

    std::string_view text_of(std::uint64_t key) const {
        const char* start = text_ + (key & OFFSET);
        return {start, static_cast<std::size_t>(std::strchr(start, '"') - start)};
    }

    bool repeats_pairwise(Keys first, Keys last) const {
        for (auto a = first; a != last; ++a)
            for (auto b = a + 1; b != last; ++b)
                if (text_of(*a) == text_of(*b)) return true;
        return false;
    }

    /// Sorted by hash, so that only keys of equal hashes are compared; a run of equal hashes is
    /// sorted by text, so that even keys made to collide cost no more than a sort.
    bool repeats_by_hash(Keys first, Keys last) const {
        for (auto key = first; key != last; ++key)
            *key |= static_cast<std::uint64_t>(std::hash<std::string_view>{}(text_of(*key))) << 32;
        std::sort(first, last);
        const auto by_text = [&](std::uint64_t a, std::uint64_t b) {
            return text_of(a) < text_of(b);
        };
        for (auto run = first; run != last;) {
            const auto run_end =
                std::find_if(run, last, [&](std::uint64_t key) { return key >> 32 != *run >> 32; });
            if (run_end - run > 1) {
                std::sort(run, run_end, by_text);
                for (auto key = run; key + 1 != run_end; ++key)
                    if (text_of(key[0]) == text_of(key[1])) return true;
            }
            run = run_end;
        }
        return false;
    }

    const char* text_;
    std::vector<std::uint64_t> keys_;
};

/// Builds the document from the reader's events. The reader hands over each string and number
/// as a copy; the builder finds it in the text instead. The reader parses a value on a local
/// copy of the stream and moves the stream on after the handler returns, so during the call the
/// stream stands at the value's start (at its bracket for an array or object, which is also
/// where it stands when one closes). The values of the containers under construction wait on
/// one stack, so the depth of the input never becomes depth of the C++ stack; each container is
/// made once, at its exact size, in the document's arena when it is complete.
///
/// The top-level member `keep`, when its value is an array or an object, is checked as any
/// other value but not built: the tree holds it as a kept value (Kind::kept) that views its text
/// and names `origin`, the text's file.
class DocumentBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DocumentBuilder> {
public:
    /// `stream` reads `text`; `stand_ins` maps the offset of a stand-in number in it to the
    /// number text the stand-in replaces (see put_stand_ins).
    DocumentBuilder(const rapidjson::StringStream& stream, const char* text, std::size_t size,
                    const std::unordered_map<std::size_t, std::string>& stand_ins,
                    std::pmr::memory_resource* arena, std::string_view keep,
                    std::string_view origin)
        : stream_(stream),
          text_(text),
          origin_(origin),
          stand_ins_(stand_ins),
          arena_(arena),
          keep_(keep),
          kept_keys_(text, keep.empty() ? 0 : size / SCRATCH_BYTES_PER_ITEM + 16) {
        // Room for the members of a wide object without regrowth, which would touch fresh
        // memory at each step; what stays unused is never touched.
        members_.reserve(size / SCRATCH_BYTES_PER_ITEM + 16);
        elements_.reserve(size / SCRATCH_BYTES_PER_ITEM + 16);
    }

    bool Null() { return in_kept() || add(Value()); }
    bool Bool(bool b) { return in_kept() || add(Value(b)); }
    bool RawNumber(const char* copy, rapidjson::SizeType length, bool) {
        // A number holds no escapes: its text starts where the stream stands.
        if (in_kept()) {
            number(std::string_view(copy, length), true);  // for its refusal only
            return refusal_.empty();
        }
        const std::size_t at = stream_.Tell();
        if (!stand_ins_.empty()) {
            if (auto real = stand_ins_.find(at); real != stand_ins_.end())
                return add(number(real->second, false));
        }
        return add(number(std::string_view(text_ + at, length), true));
    }
    bool String(const char* copy, rapidjson::SizeType length, bool) {
        return in_kept() || add(Value::borrowed_string(in_text(copy, length)));
    }
    bool Key(const char* copy, rapidjson::SizeType length, bool) {
        if (in_kept()) {
            // A key with escapes is rare enough in an allocation to have it built.
            if (!escape_free(length)) return give_up_keeping();
            kept_keys_.add(std::string_view(string_at(), length));
            return true;
        }
        const std::string_view key = in_text(copy, length);
        if (!keep_.empty() && frames_.size() == 1 && frames_.back().object && key == keep_) {
            // A repeated top-level key would take its first place and last value: built.
            if (keep_seen_) return give_up_keeping();
            keep_seen_ = true;
            keep_next_ = true;
        }
        members_.push_back(Member{json::Key::borrowed(key), Value()});
        return true;
    }
    bool StartObject() { return open(true); }
    bool StartArray() { return open(false); }
    bool EndObject(rapidjson::SizeType) {
        const std::size_t start = frames_.back().start;
        if (frames_.back().kept) {
            if (kept_keys_.close(start)) return give_up_keeping();
            return close_kept();
        }
        // The object is made where it goes: the parent's waiting member, a new element or the
        // root. None of these moves the members it is made from.
        frames_.pop_back();
        Value& place = frames_.empty()         ? root_
                       : frames_.back().object ? members_[start - 1].value
                                               : elements_.emplace_back();
        place.become_object(arena_).take_members(members_.data() + start,
                                                 members_.data() + members_.size());
        members_.resize(start);
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        if (frames_.back().kept) return close_kept();
        const std::size_t start = frames_.back().start;
        Array array(std::make_move_iterator(elements_.begin() + static_cast<std::ptrdiff_t>(start)),
                    std::make_move_iterator(elements_.end()), arena_);
        elements_.resize(start);
        frames_.pop_back();
        return add(Value(std::move(array)));
    }

    Value take_root() { return std::move(root_); }
    /// Why the builder stopped the reader, when it did.
    const std::string& refusal() const { return refusal_; }
    /// True when the builder stopped the reader because the member to keep must be built.
    bool gave_up_keeping() const noexcept { return gave_up_keeping_; }

private:
    static constexpr std::size_t SCRATCH_BYTES_PER_ITEM = 64;

    struct Frame {
        bool object;
        bool kept;          ///< Inside the kept value: nothing is built.
        std::size_t start;  ///< Where the container's members, elements or kept keys begin.
    };

    bool in_kept() const noexcept { return !frames_.empty() && frames_.back().kept; }

    /// The content of the string or key the reader stands at: the stream stands at its opening
    /// quote.
    const char* string_at() const { return text_ + stream_.Tell() + 1; }

    /// True when the string the reader stands at, `length` bytes once decoded, holds no escape.
    /// Every escape is longer than what it decodes to, so a string without one has its closing
    /// quote `length` bytes after the opening one, with no backslash before it; with escapes
    /// that byte lies inside the string, where a quote always follows the backslash that
    /// escapes it.
    bool escape_free(std::size_t length) const {
        const char* content = string_at();
        return content[length] == '"' && (length == 0 || content[length - 1] != '\\');
    }

    /// The string the reader decoded into `copy`, as a view of the text when it holds no escape,
    /// else as a copy in the arena.
    std::string_view in_text(const char* copy, std::size_t length) {
        if (escape_free(length)) return {string_at(), length};
        auto* decoded = static_cast<char*>(arena_->allocate(length, 1));
        std::memcpy(decoded, copy, length);
        return {decoded, length};
    }

    /// A number's value; `in_text` tells whether `text` lies in the parsed text, which the value
    /// may then view.
    Value number(std::string_view text, bool in_text) {
        std::optional<Value> value = detail::number_value(text, in_text);
        if (!value) refusal_ = "invalid value " + std::string(text);
        return value ? std::move(*value) : Value();
    }

    bool open(bool object) {
        if (frames_.size() >= MAX_DEPTH) {
            refusal_ = "nesting deeper than " + std::to_string(MAX_DEPTH) + " levels";
            return false;
        }
        const bool kept = in_kept() || std::exchange(keep_next_, false);
        if (kept && !in_kept()) kept_start_ = stream_.Tell();
        const std::size_t start = kept     ? kept_keys_.mark()
                                  : object ? members_.size()
                                           : elements_.size();
        frames_.push_back(Frame{object, kept, start});
        return true;
    }

    /// Closes a container of the kept value; the kept value itself goes into the tree as its
    /// text.
    bool close_kept() {
        frames_.pop_back();
        if (in_kept()) return true;
        return add(Value::kept(
            std::string_view(text_ + kept_start_, stream_.Tell() + 1 - kept_start_), origin_));
    }

    bool give_up_keeping() {
        gave_up_keeping_ = true;
        return false;
    }

    bool add(Value value) {
        keep_next_ = false;
        if (!refusal_.empty()) return false;
        if (frames_.empty())
            root_ = std::move(value);
        else if (frames_.back().object)
            members_.back().value = std::move(value);
        else
            elements_.push_back(std::move(value));
        return true;
    }

    const rapidjson::StringStream& stream_;
    const char* text_;
    std::string_view origin_;
    const std::unordered_map<std::size_t, std::string>& stand_ins_;
    std::pmr::memory_resource* arena_;
    std::string_view keep_;
    bool keep_seen_ = false;  ///< The top-level key `keep_` has been read.
    bool keep_next_ = false;  ///< The next value is the member to keep.
    std::size_t kept_start_ = 0;
    bool gave_up_keeping_ = false;
    KeyRepeats kept_keys_;
    std::vector<Frame> frames_;
    std::vector<Member> members_;  ///< Members of the open objects, the latest awaiting its value.
    std::vector<Value> elements_;  ///< Elements of the open arrays.
    Value root_;
    std::string refusal_;
};

/// True for a number the reader refuses as too big for a double (more than about 300 digits,
/// or a large positive exponent), which must still become an exact integer or an infinity.
bool beyond_reader_range(std::string_view number) {
    if (number.size() > 250) return true;
    const std::size_t e = number.find_first_of("eE");
    if (e == std::string_view::npos) return false;
    std::string_view exponent = number.substr(e + 1);
    if (exponent.starts_with('-')) return false;
    if (exponent.starts_with('+')) exponent.remove_prefix(1);
    exponent.remove_prefix(std::min(exponent.find_first_not_of('0'), exponent.size()));
    return exponent.size() > 3 || (exponent.size() == 3 && exponent >= "250");
}

/// The length of the RFC 8259 number at the start of `text`, or 0 when none starts there.
/// Only a run of number characters that is one well-formed number may be hidden behind a
/// stand-in; any other run is left for the reader to refuse.
std::size_t number_length(std::string_view text) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && is_digit(text[i]))
            ++i;
        return i - start;
    };
    if (i < text.size() && text[i] == '-') ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (digits() == 0)
        return 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0) return 0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (digits() == 0) return 0;
    }
    return i;
}

/// Replaces each number beyond the reader's range in `text`, outside strings, by the stand-in
/// "0" padded with spaces to the same length, so that offsets stay the same. Fills `stand_ins`
/// with the offset of each stand-in and the original text.
void put_stand_ins(char* text, std::size_t size,
                   std::unordered_map<std::size_t, std::string>& stand_ins) {
    const std::string_view view(text, size);
    for (std::size_t i = 0; i < size;) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < size && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (c == '-' || is_digit(c)) {
            const std::size_t end = view.find_first_not_of("0123456789+-.eE", i);
            const std::size_t length = (end == std::string_view::npos ? size : end) - i;
            const std::string_view run = view.substr(i, length);
            if (number_length(run) == length && beyond_reader_range(run)) {
                stand_ins.emplace(i, std::string(run));
                std::memset(text + i, ' ', length);
                text[i] = '0';
            }
            i += length;
        } else {
            ++i;
        }
    }
}

/// A failure at a byte offset of `text`: "origin:line:column: what", columns counted in bytes
/// as the reader's offsets are.
[[noreturn]] void fail_at(std::string_view origin, std::string_view text, std::size_t offset,
                          std::string_view what) {
    std::string message(origin);
    message += ':';
    message += line_column(position_at(text, offset, Counting::bytes));
    message += ": ";
    message += what;
    throw Failure(message);
}

/// The bytes checked at a time before parsing: a bad byte near the start of a large file is
/// refused without reading the rest (a mapped file is read from the disk only as far as the
/// check goes).
constexpr std::size_t CHECK_PIECE = std::size_t{1} << 20;

/// Refuses the first byte of `view` that JSON text cannot hold: a NUL (the zero after the text
/// ends it for the reader; JSON text never holds one itself), or one that is not part of a
/// well-formed UTF-8 sequence.
void check_bytes(std::string_view view, std::string_view origin) {
    std::size_t sequence = 0;  // Where the next UTF-8 sequence starts.
    for (std::size_t from = 0; from < view.size(); from += CHECK_PIECE) {
        const std::size_t until = std::min(view.size(), from + CHECK_PIECE);
        const std::size_t nul = view.substr(0, until).find('\0', from);
        const std::size_t stop = nul == std::string_view::npos ? until : nul;
        sequence = invalid_utf8_from(view, sequence, stop);
        if (sequence < stop) fail_at(origin, view, sequence, "invalid UTF-8");
        if (nul != std::string_view::npos) fail_at(origin, view, nul, "NUL byte");
    }
}

/// Parses `size` bytes at `text`, which PADDING zero bytes follow, without writing into them:
/// the values of the document view the text, or `copy` when numbers beyond the reader's range
/// make one necessary, and its containers and decoded strings live in `arena`. The top-level
/// member `keep` is kept as text where it can be (see DocumentBuilder); `origin`, which names
/// the text in diagnostics, must live as long as the document.
Value parse_text(const char* text, std::size_t size, std::string_view origin,
                 std::pmr::memory_resource* arena, detail::TextMemory& copy,
                 std::string_view keep = {}) {
    const std::string_view view(text, size);
    if (view.starts_with(BYTE_ORDER_MARK))
        throw Failure(std::string(origin) + ": begins with a byte-order mark");
    check_bytes(view, origin);

    std::unordered_map<std::size_t, std::string> stand_ins;
    const char* parsed = text;
    for (;;) {
        rapidjson::StringStream stream(parsed);
        DocumentBuilder builder(stream, parsed, size, stand_ins, arena, keep, origin);
        rapidjson::Reader reader;
        const rapidjson::ParseResult result = reader.Parse<PARSE_FLAGS>(stream, builder);
        if (result) return builder.take_root();
        // A member that cannot be kept as text is built, as everything is in the rare texts
        // that need stand-ins: the writer reads a kept value's text as it stands.
        if (builder.gave_up_keeping()) {
            keep = {};
            continue;
        }
        // Numbers too big for the reader are rare: only then is the text scanned for them, in
        // a copy that the stand-ins may change.
        if (result.Code() == rapidjson::kParseErrorNumberTooBig && stand_ins.empty()) {
            keep = {};
            copy.make_ready(size + PADDING);
            std::memcpy(copy.data(), text, size);
            put_stand_ins(copy.data(), size, stand_ins);
            parsed = copy.data();
            if (!stand_ins.empty()) continue;
        }
        fail_at(origin, view, result.Offset(),
                builder.refusal().empty() ? rapidjson::GetParseError_En(result.Code())
                                          : builder.refusal());
    }
}

}  // namespace

struct Document::Storage {
    std::unique_ptr<FileText> file;  ///< A file's text: mapped, or read from a pipe.
    detail::TextMemory text;         ///< Text given to read_text.
    detail::TextMemory copy;  ///< The text with stand-ins for numbers beyond the reader's range.
    NodeArena arena;
    std::string path;  ///< The file read, named by a failure to print its kept member.

    /// The nodes of a document take about as many bytes as its text, often fewer.
    explicit Storage(std::size_t text_size) : arena(text_size) {}
};

Document::Document() noexcept = default;
Document::Document(Value root) noexcept : root_(std::move(root)) {}
Document::Document(std::unique_ptr<Storage> storage, Value root) noexcept
    : storage_(std::move(storage)), root_(std::move(root)) {}
Document::Document(Document&& other) noexcept
    : storage_(std::move(other.storage_)), root_(std::move(other.root_)) {}
Document& Document::operator=(Document&& other) noexcept {
    // The old value goes before the storage it may live in.
    root_ = Value();
    storage_ = std::move(other.storage_);
    root_ = std::move(other.root_);
    return *this;
}
Document::~Document() {
    // As in the assignment: the value goes before the storage it may live in, whatever the
    // order in which the members are declared.
    root_ = Value();
}

Document read_text(std::string_view text, std::string_view origin, std::string_view keep) {
    auto storage = std::make_unique<Document::Storage>(text.size());
    storage->path = origin;
    storage->text.make_ready(text.size() + PADDING);
    std::memcpy(storage->text.data(), text.data(), text.size());
    Value root = parse_text(storage->text.data(), text.size(), storage->path, &storage->arena,
                            storage->copy, keep);
    return Document(std::move(storage), std::move(root));
}

Value parse_document(std::string_view text, std::string_view origin) {
    // The copy owns its memory: it outlives the document's text and arena.
    return read_text(text, origin).root();
}

Document read_document(const std::string& path, std::string_view keep) {
    // A regular file is mapped rather than copied: the document views the file (see
    // FileMapping for a file that changes during the run). Pipes, and any file the system
    // will not map, are read.
    auto file = std::make_unique<FileText>(path, MAX_GENESIS_FILE_SIZE, PADDING);
    const std::string_view text = file->text();
    auto storage = std::make_unique<Document::Storage>(text.size());
    storage->file = std::move(file);
    storage->path = path;
    Value root =
        parse_text(text.data(), text.size(), storage->path, &storage->arena, storage->copy, keep);
    return Document(std::move(storage), std::move(root));
}

}  // namespace vardel::json
