#include "core/execution/state_text.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/execution/account_reading.hpp"
#include "core/execution/client_readings.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"

namespace vardel::execution {
namespace {

using namespace account_reading;

/// Thrown where the text takes a form that one pass does not judge: read_state of the document
/// does.
struct NotPlain {};

[[noreturn]] void not_plain() {
    throw NotPlain{};
}

/// Nesting below an account's members that a value may have; deeper ones are read by the
/// document.
constexpr int MAX_VALUE_DEPTH = 64;

constexpr bool is_space(char c) noexcept {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

/// A reader of JSON text that accepts only what the JSON reader accepts (RFC 8259 without
/// escapes in strings, and without the words NaN and Infinity): anything else is NotPlain. The
/// zero bytes after the text stop every loop, since JSON text holds none.
class Cursor {
public:
    Cursor(const char* at, const char* end) noexcept : at_(at), end_(end) {}

    const char* at() const noexcept { return at_; }
    std::size_t left() const noexcept { return static_cast<std::size_t>(end_ - at_); }

    /// The next character after white space, not taken.
    char next() noexcept {
        while (is_space(*at_))
            ++at_;
        return *at_;
    }

    void expect(char c) {
        if (next() != c) not_plain();
        ++at_;
    }

    /// Takes `c` when it comes next.
    bool take(char c) noexcept {
        if (next() != c) return false;
        ++at_;
        return true;
    }

    /// The text of a string without escapes, which comes next.
    std::string_view string() {
        expect('"');
        const char* const start = at_;
        for (;;) {
            const char* stop = special_from(at_);
            const auto c = static_cast<unsigned char>(*stop);
            if (c == '"') {
                at_ = stop + 1;
                return {start, static_cast<std::size_t>(stop - start)};
            }
            // An escape, or a control character (the zero after the text among them).
            if (c < 0x80) not_plain();
            const std::size_t length =
                utf8_sequence_length({stop, static_cast<std::size_t>(end_ - stop)}, 0);
            if (length == 0) not_plain();
            at_ = stop + length;
        }
    }

    /// Passes over the value that comes next, of any kind; `depth` counts the containers it is in.
    void skip_value(int depth) {
        const char c = next();
        if (c == '"') {
            string();
        } else if (c == '{' || c == '[') {
            if (depth == MAX_VALUE_DEPTH) not_plain();
            ++at_;
            const char close = c == '{' ? '}' : ']';
            if (take(close)) return;
            do {
                if (close == '}') {
                    string();
                    expect(':');
                }
                skip_value(depth + 1);
            } while (take(','));
            expect(close);
        } else if (c == '-' || is_digit(c)) {
            skip_number();
        } else if (!take_word("true") && !take_word("false") && !take_word("null")) {
            not_plain();
        }
    }

    /// Takes `null` when it comes next.
    bool take_null() {
        next();
        return take_word("null");
    }

private:
    /// The first byte from `from` on that a string cannot simply hold: a quote, a backslash, a
    /// control character or a byte of a multi-byte UTF-8 sequence.
    static const char* special_from(const char* from) noexcept {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(' ');
        for (;; from += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
            // As signed bytes, those from 0x80 on are below the space as the controls are.
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                _mm_cmplt_epi8(bytes, space));
            const int mask = _mm_movemask_epi8(special);
            if (mask != 0) return from + std::countr_zero(static_cast<unsigned>(mask));
        }
#else
        for (;; ++from) {
            const auto c = static_cast<unsigned char>(*from);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return from;
        }
#endif
    }

    bool take_word(std::string_view word) noexcept {
        // The zero bytes after the text differ from every letter of a word.
        if (std::memcmp(at_, word.data(), word.size()) != 0) return false;
        at_ += word.size();
        return true;
    }

    void skip_digits() noexcept {
        while (is_digit(*at_))
            ++at_;
    }

    /// A number as RFC 8259 writes it: what follows it is the caller's to check.
    void skip_number() {
        if (*at_ == '-') ++at_;
        if (*at_ == '0') {
            ++at_;
        } else if (is_digit(*at_)) {
            skip_digits();
        } else {
            not_plain();
        }
        if (*at_ == '.') {
            ++at_;
            if (!is_digit(*at_)) not_plain();
            skip_digits();
        }
        if (*at_ == 'e' || *at_ == 'E') {
            ++at_;
            if (*at_ == '+' || *at_ == '-') ++at_;
            if (!is_digit(*at_)) not_plain();
            skip_digits();
        }
    }

    const char* at_;
    const char* end_;
};

/// The members of an account entry that clients read, in the order of STATE_MEMBERS, then the
/// chainspec's `builtin`.
enum Member : unsigned { balance, nonce, code, storage, builtin, other };
constexpr std::array<std::string_view, other> MEMBER_NAMES = {
    STATE_MEMBERS[0], STATE_MEMBERS[1], STATE_MEMBERS[2], STATE_MEMBERS[3], BUILTIN};
static_assert(std::size(STATE_MEMBERS) == builtin, "the state members come before builtin");

/// Which member `key` names, ignoring case as find_field does.
Member member_of(std::string_view key) noexcept {
    for (unsigned m = 0; m < other; ++m)
        if (equal_ignoring_case(key, MEMBER_NAMES[m])) return static_cast<Member>(m);
    return other;
}

/// The bytes of an account entry with an address, a balance and a nonce, written compactly.
constexpr std::size_t SHORT_ENTRY_BYTES = 96;

/// Reads the accounts of a container from its text, one entry at a time.
class ContainerReader {
public:
    ContainerReader(Cursor& cursor, const Place& where, Container kind, const Readers& readers,
                    Slots slots)
        : cursor_(cursor), where_(where), kind_(kind), readers_(readers), slots_(slots) {}

    State read() {
        State state;
        std::vector<Placed> placed;
        // Room for about as many accounts as the text could hold, were they all of the short
        // form of a large allocation (an address, a balance and a nonce): growing by copies
        // would touch fresh memory about twice over, where room reserved and not used is never
        // touched.
        const std::size_t expected = cursor_.left() / SHORT_ENTRY_BYTES;
        state.accounts.reserve(expected);
        placed.reserve(expected);
        cursor_.expect('{');
        if (!cursor_.take('}')) {
            do {
                const std::string_view key = cursor_.string();
                cursor_.expect(':');
                const Place at(where_, key);
                const Address address = read_address(key, at);
                if (!read_entry(at, address)) continue;
                placed.push_back({address, static_cast<std::uint32_t>(state.accounts.size())});
                state.accounts.push_back(std::move(account_));
            } while (cursor_.take(','));
            cursor_.expect('}');
        }
        // An address written twice: the document tells which keys.
        if (sort_by_address(placed) != placed.end()) not_plain();
        order_and_root(state, placed);
        return state;
    }

private:
    /// Reads an entry into account_; false for a chainspec's precompile, which is no account.
    bool read_entry(const Place& where, const Address& address) {
        std::array<std::string_view, storage> texts;  // balance, nonce and code
        unsigned seen = 0;
        slots_read_.clear();
        cursor_.expect('{');
        if (!cursor_.take('}')) {
            do {
                const Member member = member_of(cursor_.string());
                cursor_.expect(':');
                if (member != other) {
                    // A member written twice, or null (which clients read as absent): the
                    // document tells which one counts.
                    if ((seen & (1U << member)) != 0 || cursor_.take_null()) not_plain();
                    seen |= 1U << member;
                }
                if (member == storage) {
                    read_storage(where, address);
                } else if (member < storage) {
                    if (cursor_.next() != '"') not_plain();
                    texts[member] = cursor_.string();
                } else {
                    cursor_.skip_value(0);
                }
            } while (cursor_.take(','));
            cursor_.expect('}');
        }
        constexpr unsigned STATE_MASK = (1U << builtin) - 1;
        if (kind_ == Container::chainspec_accounts && (seen & STATE_MASK) == 0 &&
            (seen & (1U << builtin)) != 0)
            return false;

        account_ = Account();
        if ((seen & (1U << nonce)) != 0)
            account_.nonce = quantity(texts[nonce], FieldKind::nonce, NONCE_BYTES, readers_,
                                      address, "nonce", Place(where, "nonce"), scratch_);
        if ((seen & (1U << balance)) != 0)
            account_.balance = quantity(texts[balance], FieldKind::balance, BALANCE_BYTES, readers_,
                                        address, "balance", Place(where, "balance"), scratch_);
        account_.code_hash = (seen & (1U << code)) != 0 ? code_hash(texts[code], readers_, address,
                                                                    Place(where, "code"), scratch_)
                                                        : no_code_hash();
        const Place storage_place(where, "storage");
        settle_storage(slots_read_, storage_place);
        account_.storage_root = storage_root(slots_read_);
        if (slots_ == Slots::kept) account_.storage = kept_slots(slots_read_);
        account_.address = address;
        return true;
    }

    void read_storage(const Place& where, const Address& address) {
        const Place storage_place(where, "storage");
        cursor_.expect('{');
        if (cursor_.take('}')) return;
        do {
            const std::string_view key = cursor_.string();
            cursor_.expect(':');
            if (cursor_.next() != '"') not_plain();
            slots_read_.push_back(
                slot(key, cursor_.string(), readers_, address, storage_place, scratch_));
        } while (cursor_.take(','));
        cursor_.expect('}');
    }

    Cursor& cursor_;
    const Place& where_;
    Container kind_;
    const Readers& readers_;
    Slots slots_;
    Account account_;
    std::vector<WrittenSlot> slots_read_;  ///< One account's at a time.
    Bytes scratch_;
};

/// Passes over a value outside the container, which the JSON reader reads again: only strings
/// and brackets matter, to find where the value ends. False at the end of the text.
bool pass_value(const char*& at) noexcept {
    int depth = 0;
    for (;; ++at) {
        const char c = *at;
        if (c == '\0') return false;
        if (c == '"') {
            for (++at; *at != '"'; ++at) {
                if (*at == '\0') return false;
                if (*at == '\\' && *++at == '\0') return false;
            }
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return true;  // the end of the object that holds the value
            --depth;
        } else if (c == ',' && depth == 0) {
            return true;
        }
    }
}

/// The key of a top-level member, without escapes; nullopt for one with escapes, which might
/// spell a container's name.
std::optional<std::string_view> top_level_key(const char*& at) noexcept {
    const char* const start = at;
    for (; *at != '"'; ++at)
        if (*at == '\\' || *at == '\0') return std::nullopt;
    return std::string_view(start, static_cast<std::size_t>(at++ - start));
}

}  // namespace

std::optional<TextState> read_state_text(std::string_view text, const Place& file, Slots slots) {
    Cursor cursor(text.data(), text.data() + text.size());
    std::optional<TextState> read;
    std::size_t begin = 0;
    std::size_t end = 0;
    try {
        cursor.expect('{');
        if (cursor.take('}')) return std::nullopt;
        do {
            if (cursor.next() != '"') return std::nullopt;
            const char* at = cursor.at() + 1;
            const std::optional<std::string_view> key = top_level_key(at);
            if (!key) return std::nullopt;
            const bool alloc = equal_ignoring_case(*key, "alloc");
            if (!alloc && !equal_ignoring_case(*key, "accounts")) {
                if (!pass_value(at)) return std::nullopt;
                cursor = Cursor(at, text.data() + text.size());
                continue;
            }
            // Two containers: the document tells whether they are one format's.
            if (read) return std::nullopt;
            cursor = Cursor(at, text.data() + text.size());
            cursor.expect(':');
            if (cursor.next() != '{') return std::nullopt;
            begin = static_cast<std::size_t>(cursor.at() - text.data());
            read.emplace();
            read->kind = alloc ? Container::alloc : Container::chainspec_accounts;
            const Readers readers{alloc ? std::span<const Client>(GETH_FORMAT_CLIENTS)
                                        : std::span<const Client>(CHAINSPEC_CLIENTS),
                                  file};
            const Place where(file, alloc ? "alloc" : "accounts");
            read->state = ContainerReader(cursor, where, read->kind, readers, slots).read();
            end = static_cast<std::size_t>(cursor.at() - text.data());
        } while (cursor.take(','));
    } catch (const NotPlain&) {
        return std::nullopt;
    } catch (const std::exception&) {
        // A value that read_state refuses: it tells which failure comes first.
        return std::nullopt;
    }
    if (!read) return std::nullopt;
    read->rest.reserve(text.size() - (end - begin) + 2);
    read->rest.append(text.substr(0, begin)).append("{}").append(text.substr(end));
    return read;
}

}  // namespace vardel::execution
