#include "core/config/mapping_keys.hpp"

#include <cryptopp/siphash.h>
#include <sys/random.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/failure.hpp"

namespace vardel::config {
namespace {

// The seed needs to be unknown to whoever writes the file, not strong: a failed getrandom (no
// entropy yet at boot) falls back to the standard library's device and the clock.
std::array<unsigned char, 16> random_seed() {
    std::array<unsigned char, 16> seed{};
    if (::getrandom(seed.data(), seed.size(), GRND_NONBLOCK) == static_cast<ssize_t>(seed.size()))
        return seed;
    std::random_device device;
    const auto now =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < seed.size(); ++i)
        seed[i] = static_cast<unsigned char>(device() ^ (now >> (8 * (i % 8))));
    return seed;
}

bool same_scalar(const Node& a, const Node& b) noexcept {
    switch (a.kind) {
        case Kind::null:
            return true;
        case Kind::boolean:
            return a.boolean == b.boolean;
        case Kind::integer:
            return a.integer() == b.integer();
        case Kind::floating:
            if (std::isnan(a.floating())) return std::isnan(b.floating());
            return a.floating() == b.floating() &&
                   std::signbit(a.floating()) == std::signbit(b.floating());
        case Kind::string:
            return a.text == b.text;
        case Kind::sequence:
        case Kind::mapping:
            break;
    }
    return false;
}

}  // namespace

// One MAC object for every hash: Final() leaves it ready for the next under the same key.
class KeyIdentity::Mac : public CryptoPP::SipHash<2, 4, false> {
public:
    explicit Mac(const std::array<unsigned char, 16>& seed)
        : SipHash(seed.data(), static_cast<unsigned>(seed.size())) {}
};

KeyIdentity::KeyIdentity() : mac_(std::make_unique<Mac>(random_seed())) {}
KeyIdentity::~KeyIdentity() = default;

std::uint64_t KeyIdentity::bytes_hash(Kind kind, const void* bytes, std::size_t size) {
    const auto tag = static_cast<CryptoPP::byte>(kind);
    mac_->Update(&tag, 1);
    if (size > 0) mac_->Update(static_cast<const CryptoPP::byte*>(bytes), size);
    std::uint64_t hash = 0;
    mac_->Final(reinterpret_cast<CryptoPP::byte*>(&hash));
    return hash;
}

std::uint64_t KeyIdentity::hash(const Node& key, const std::function<bool(const Node&)>& is_open,
                                std::string_view where) {
    is_open_ = &is_open;
    where_ = where;
    return hash_node(key, 0);
}

std::uint64_t KeyIdentity::hash_node(const Node& key, std::size_t depth) {
    switch (key.kind) {
        case Kind::null:
            return bytes_hash(key.kind, nullptr, 0);
        case Kind::boolean: {
            const unsigned char value = key.boolean ? 1 : 0;
            return bytes_hash(key.kind, &value, 1);
        }
        case Kind::integer: {
            // The sign and every limb: integers of any size differ by their whole value.
            const mpz_class value = key.integer();
            const mpz_srcptr z = value.get_mpz_t();
            const std::size_t limbs = mpz_size(z);
            const std::uint64_t words[2] = {
                static_cast<std::uint64_t>(mpz_sgn(z) + 1),
                limbs == 0 ? 0
                           : bytes_hash(key.kind, mpz_limbs_read(z), limbs * sizeof(mp_limb_t))};
            return bytes_hash(key.kind, words, sizeof words);
        }
        case Kind::floating: {
            const double value = std::isnan(key.floating()) ? std::nan("") : key.floating();
            return bytes_hash(key.kind, &value, sizeof value);
        }
        case Kind::string:
            break;
        case Kind::sequence:
        case Kind::mapping: {
            if (const auto known = collection_hashes_.find(&key); known != collection_hashes_.end())
                return known->second;
            // A collection inside itself stands for itself by its kind alone.
            if (hashing_.contains(&key)) return bytes_hash(key.kind, "self", 4);
            if (depth >= MAX_COPY_DEPTH) {
                throw Failure(std::string(where_) + "the key nests deeper than " +
                              std::to_string(MAX_COPY_DEPTH) + " levels through aliases");
            }
            hashing_.insert(&key);
            std::vector<std::uint64_t> words;
            words.reserve(1 + key.items().size() + 2 * key.members().size());
            words.push_back(key.items().size() + key.members().size());
            for (const Node* item : key.items())
                words.push_back(hash_node(*item, depth + 1));
            for (const Member& member : key.members()) {
                words.push_back(hash_node(*member.key, depth + 1));
                words.push_back(hash_node(*member.value, depth + 1));
            }
            hashing_.erase(&key);
            const std::uint64_t hash =
                bytes_hash(key.kind, words.data(), words.size() * sizeof words[0]);
            // Only aliases reach a node twice: an anchored one that is complete keeps its hash.
            if (key.anchored && !(*is_open_)(key)) collection_hashes_.emplace(&key, hash);
            return hash;
        }
    }
    // Long anchored texts keep their hash too: an alias may repeat one as a key many times.
    if (key.anchored && key.text.size() > 64) {
        if (const auto known = collection_hashes_.find(&key); known != collection_hashes_.end())
            return known->second;
        const std::uint64_t hash = bytes_hash(key.kind, key.text.data(), key.text.size());
        collection_hashes_.emplace(&key, hash);
        return hash;
    }
    return bytes_hash(key.kind, key.text.data(), key.text.size());
}

bool KeyIdentity::same(const Node& a, const Node& b) {
    comparing_.clear();
    return same_node(a, b, 0);
}

bool KeyIdentity::same_node(const Node& a, const Node& b, std::size_t depth) {
    if (&a == &b) return true;
    if (a.kind != b.kind) return false;
    if (a.kind != Kind::sequence && a.kind != Kind::mapping) return same_scalar(a, b);
    if (a.items().size() != b.items().size() || a.members().size() != b.members().size())
        return false;
    if (depth >= MAX_COPY_DEPTH) return false;
    // Pairs compared before, or being compared (met again inside themselves), count as equal:
    // a difference anywhere ends the whole comparison, so each pair is compared once.
    if (!comparing_.emplace(&a, &b).second) return true;
    for (std::size_t i = 0; i < a.items().size(); ++i)
        if (!same_node(*a.items()[i], *b.items()[i], depth + 1)) return false;
    for (std::size_t i = 0; i < a.members().size(); ++i) {
        if (!same_node(*a.members()[i].key, *b.members()[i].key, depth + 1) ||
            !same_node(*a.members()[i].value, *b.members()[i].value, depth + 1))
            return false;
    }
    return true;
}

std::optional<std::size_t> KeyIndex::find_or_add(const SeenKeys& keys, std::size_t position,
                                                 KeyIdentity& identity) {
    const SeenKey& key = keys[position];
    if (2 * (position + 1) > slots_.size()) grow(keys, position);
    const auto hash_high = static_cast<std::uint32_t>(key.hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = key.hash & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot].position == 0) {
            slots_[slot] = Slot{static_cast<std::uint32_t>(position + 1), hash_high};
            return std::nullopt;
        }
        if (slots_[slot].hash_high != hash_high) continue;
        const std::size_t at = slots_[slot].position - 1;
        if (keys[at].hash == key.hash && identity.same(*keys[at].node, *key.node)) return at;
    }
}

// At most half the slots are taken, so every search ends soon at a free one; at least a
// quarter are, so a long mapping's index costs at most four slots a key.
void KeyIndex::grow(const SeenKeys& keys, std::size_t recorded) {
    std::size_t size = 64;
    while (size < 2 * (recorded + 1))
        size *= 2;
    slots_.assign(size, Slot{});
    const std::size_t mask = size - 1;
    for (std::size_t position = 0; position < recorded; ++position) {
        std::size_t slot = keys[position].hash & mask;
        while (slots_[slot].position != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = Slot{static_cast<std::uint32_t>(position + 1),
                            static_cast<std::uint32_t>(keys[position].hash >> 32)};
    }
}

}  // namespace vardel::config
