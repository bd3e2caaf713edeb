/*
 * Builds the genesis block's header, and encodes and hashes headers. Both header_fields and
 * header_rlp walk a header with visit_header_fields and turn its members into bytes through
 * FieldForm, so a listing shows the same bytes that are hashed. They part over an absent field:
 * header_fields keeps an entry without a value, while header_rlp leaves it out of the list. The
 * order of the visits and the presence of a fork's field therefore both change block_hash.
 */
#include "core/execution/block_header.hpp"

#include <algorithm>
#include <type_traits>

#include "core/execution/digest.hpp"
#include "core/execution/rlp.hpp"
#include "core/execution/trie.hpp"

namespace vardel::execution {
namespace {

constexpr std::uint64_t DEFAULT_BASE_FEE = 1'000'000'000;

/// The bytes of a fixed-size field (a hash, an address, the bloom, the nonce) as they stand.
template <std::size_t N>
Bytes field_bytes(const std::array<std::uint8_t, N>& value) {
    return Bytes(byte_view(value));
}
// A quantity loses its leading zeros, so a difficulty of zero becomes no bytes, while a hash of 32
// zero bytes keeps them all.
Bytes field_bytes(const Uint256& value) {
    return Bytes(value.minimal());
}
Bytes field_bytes(std::uint64_t value) {
    return rlp::integer_bytes(value);
}
Bytes field_bytes(const Bytes& value) {
    return value;
}

template <typename T>
constexpr bool IS_QUANTITY = std::is_same_v<T, Uint256> || std::is_same_v<T, std::uint64_t>;

template <typename T>
struct FieldForm {
    static constexpr bool QUANTITY = IS_QUANTITY<T>;
    static std::optional<Bytes> bytes(const T& value) { return field_bytes(value); }
};

// Looks through the optional, so a fork's quantity is marked as one even when absent, and absence
// stays distinct from a present zero, whose bytes are empty.
template <typename T>
struct FieldForm<std::optional<T>> {
    static constexpr bool QUANTITY = IS_QUANTITY<T>;
    static std::optional<Bytes> bytes(const std::optional<T>& value) {
        if (!value) return std::nullopt;
        return field_bytes(*value);
    }
};

Hash32 hash_of(const Bytes& bytes) {
    Hash32 hash{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), hash.size()), hash.begin());
    return hash;
}

}  // namespace

// Right-aligns the bytes: 01 00 (256) lands in the last two places and the rest stay zero. Of more
// than 32 bytes the last 32 are kept.
Uint256 Uint256::of(std::string_view minimal_bytes) noexcept {
    Uint256 out;
    const std::size_t size = std::min(minimal_bytes.size(), out.big_endian.size());
    std::copy_n(minimal_bytes.end() - static_cast<std::ptrdiff_t>(size), size,
                out.big_endian.end() - static_cast<std::ptrdiff_t>(size));
    return out;
}

Uint256 Uint256::of(std::uint64_t value) noexcept {
    return of(std::string_view(rlp::integer_bytes(value)));
}

// The view points into `big_endian`, so it must not outlive this object.
std::string_view Uint256::minimal() const noexcept {
    return without_leading_zeros(byte_view(big_endian));
}

std::vector<HeaderField> header_fields(const BlockHeader& header) {
    std::vector<HeaderField> fields;
    visit_header_fields(header, [&](const HeaderFieldName& name, const auto& member) {
        using Form = FieldForm<std::remove_cvref_t<decltype(member)>>;
        fields.push_back({name.name, Form::QUANTITY, Form::bytes(member), name.absent_because});
    });
    return fields;
}

Bytes header_rlp(const BlockHeader& header) {
    Bytes payload;
    visit_header_fields(header, [&](const HeaderFieldName&, const auto& member) {
        using Form = FieldForm<std::remove_cvref_t<decltype(member)>>;
        if (const std::optional<Bytes> bytes = Form::bytes(member))
            rlp::append_bytes(payload, *bytes);
    });
    return rlp::encode_list(payload);
}

Hash32 block_hash(const BlockHeader& header) {
    return keccak_hash(header_rlp(header));
}

BlockHeader genesis_block_header(const GenesisValues& values, const Hash32& state_root,
                                 const GenesisForks& forks) {
    const Hash32 empty_list_hash = keccak_hash(rlp::encode_list({}));
    const Hash32 empty_trie = hash_of(empty_trie_root());

    // Members not assigned below keep their defaults: number, gas_used and logs_bloom stay zero,
    // and the fields of inactive forks stay absent.
    BlockHeader header;
    header.parent_hash = values.parent_hash;
    header.ommers_hash = empty_list_hash;
    header.coinbase = values.coinbase;
    header.state_root = state_root;
    header.transactions_root = empty_trie;
    header.receipts_root = empty_trie;
    header.difficulty = values.difficulty;
    header.gas_limit = values.gas_limit;
    header.timestamp = values.timestamp;
    header.extra_data = values.extra_data;
    header.mix_hash = values.mix_hash;
    header.nonce = values.nonce;
    if (forks.london)
        header.base_fee_per_gas = values.base_fee_per_gas.value_or(Uint256::of(DEFAULT_BASE_FEE));
    // Each flag is tested by itself and none implies an earlier fork, so the caller must set all
    // the forks that are active.
    if (forks.shanghai) header.withdrawals_root = empty_trie;
    if (forks.cancun) {
        // Assigned even when zero: a present zero still takes an entry in the RLP list, so leaving
        // it unset would give another hash.
        header.blob_gas_used = values.blob_gas_used;
        header.excess_blob_gas = values.excess_blob_gas;
        header.parent_beacon_block_root = Hash32{};
    }
    // The requests hash of no requests: SHA-256 of nothing (EIP-7685).
    if (forks.prague) header.requests_hash = hash_of(sha_256({}));
    // EIP-7928 and EIP-7843 (in Review), as Geth v1.17.4 and later build the header: the hash of
    // the empty block access list, and the slot number given in the file, else 0 (Geth's
    // core/genesis.go, Besu's GenesisState, Nethermind's ChainSpecLoader).
    if (forks.amsterdam) {
        header.block_access_list_hash = empty_list_hash;
        header.slot_number = values.slot_number;
    }
    return header;
}

}  // namespace vardel::execution
