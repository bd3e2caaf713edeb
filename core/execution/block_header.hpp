// The execution block header, each field named once, and the genesis block's header built from
// the values a genesis file gives. vardel-hash hashes it; vardel-beacon copies it into the
// consensus layer's payload header.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/execution/bytes.hpp"

namespace vardel::execution {

using Bloom = std::array<std::uint8_t, 256>;
using Nonce = std::array<std::uint8_t, 8>;

/// A 256-bit quantity, big-endian: its own type, so that a hash and a number of the same width
/// are never confused and each encodes as RLP holds it.
struct Uint256 {
    std::array<std::uint8_t, 32> big_endian{};

    /// The quantity whose big-endian bytes without leading zeros are `minimal_bytes` (at most
    /// 32 of them).
    static Uint256 of(std::string_view minimal_bytes) noexcept;
    static Uint256 of(std::uint64_t value) noexcept;

    /// The big-endian bytes without leading zeros, as RLP holds a quantity.
    std::string_view minimal() const noexcept;

    bool operator==(const Uint256&) const = default;
};

/// The header of an execution block; the fields of a fork not active at the block are absent.
struct BlockHeader {
    Hash32 parent_hash{};
    Hash32 ommers_hash{};
    Address coinbase{};
    Hash32 state_root{};
    Hash32 transactions_root{};
    Hash32 receipts_root{};
    Bloom logs_bloom{};
    Uint256 difficulty;
    std::uint64_t number = 0;
    std::uint64_t gas_limit = 0;
    std::uint64_t gas_used = 0;
    std::uint64_t timestamp = 0;
    Bytes extra_data;
    Hash32 mix_hash{};
    Nonce nonce{};
    std::optional<Uint256> base_fee_per_gas;         // London
    std::optional<Hash32> withdrawals_root;          // Shanghai
    std::optional<std::uint64_t> blob_gas_used;      // Cancun
    std::optional<std::uint64_t> excess_blob_gas;    // Cancun
    std::optional<Hash32> parent_beacon_block_root;  // Cancun
    std::optional<Hash32> requests_hash;             // Prague
    std::optional<Hash32> block_access_list_hash;    // Amsterdam (EIP-7928)
    std::optional<std::uint64_t> slot_number;        // Amsterdam (EIP-7843)
};

/// A field's name as genesis files and diagnostics spell it, and why a fork's field may be
/// absent (empty for the fields every header has).
struct HeaderFieldName {
    std::string_view name;
    std::string_view absent_because;
};

inline constexpr std::string_view LONDON_ABSENT = "London is not active at block 0";
inline constexpr std::string_view SHANGHAI_ABSENT =
    "Shanghai is not active at the genesis timestamp";
inline constexpr std::string_view CANCUN_ABSENT = "Cancun is not active at the genesis timestamp";
inline constexpr std::string_view PRAGUE_ABSENT = "Prague is not active at the genesis timestamp";
inline constexpr std::string_view AMSTERDAM_ABSENT =
    "Amsterdam is not active at the genesis timestamp";

/// Calls `visit(name, member)` for each field of `header` (a BlockHeader, const or not) in the
/// order of the header's RLP list: the one declaration of that order.
template <typename Header, typename Visit>
void visit_header_fields(Header& header, Visit&& visit) {
    visit(HeaderFieldName{"parentHash", {}}, header.parent_hash);
    visit(HeaderFieldName{"ommersHash", {}}, header.ommers_hash);
    visit(HeaderFieldName{"coinbase", {}}, header.coinbase);
    visit(HeaderFieldName{"stateRoot", {}}, header.state_root);
    visit(HeaderFieldName{"transactionsRoot", {}}, header.transactions_root);
    visit(HeaderFieldName{"receiptsRoot", {}}, header.receipts_root);
    visit(HeaderFieldName{"logsBloom", {}}, header.logs_bloom);
    visit(HeaderFieldName{"difficulty", {}}, header.difficulty);
    visit(HeaderFieldName{"number", {}}, header.number);
    visit(HeaderFieldName{"gasLimit", {}}, header.gas_limit);
    visit(HeaderFieldName{"gasUsed", {}}, header.gas_used);
    visit(HeaderFieldName{"timestamp", {}}, header.timestamp);
    visit(HeaderFieldName{"extraData", {}}, header.extra_data);
    visit(HeaderFieldName{"mixHash", {}}, header.mix_hash);
    visit(HeaderFieldName{"nonce", {}}, header.nonce);
    visit(HeaderFieldName{"baseFeePerGas", LONDON_ABSENT}, header.base_fee_per_gas);
    visit(HeaderFieldName{"withdrawalsRoot", SHANGHAI_ABSENT}, header.withdrawals_root);
    visit(HeaderFieldName{"blobGasUsed", CANCUN_ABSENT}, header.blob_gas_used);
    visit(HeaderFieldName{"excessBlobGas", CANCUN_ABSENT}, header.excess_blob_gas);
    visit(HeaderFieldName{"parentBeaconBlockRoot", CANCUN_ABSENT}, header.parent_beacon_block_root);
    visit(HeaderFieldName{"requestsHash", PRAGUE_ABSENT}, header.requests_hash);
    visit(HeaderFieldName{"blockAccessListHash", AMSTERDAM_ABSENT}, header.block_access_list_hash);
    visit(HeaderFieldName{"slotNumber", AMSTERDAM_ABSENT}, header.slot_number);
}

/// One field as the RLP and a diagnostic see it.
struct HeaderField {
    std::string_view name;
    bool quantity = false;       ///< Shown as a number rather than as bytes.
    std::optional<Bytes> value;  ///< The bytes the RLP holds; none when not in the header.
    std::string_view absent_because;
};

/// Every field of `header` in order, those of forks not active at the block without a value.
std::vector<HeaderField> header_fields(const BlockHeader& header);

/// The RLP of the header: the list of its present fields.
Bytes header_rlp(const BlockHeader& header);

/// Keccak-256 of the header's RLP.
Hash32 block_hash(const BlockHeader& header);

/// The forks active at a genesis block, as far as its header tells them apart.
struct GenesisForks {
    bool london = false;
    bool shanghai = false;
    bool cancun = false;
    bool prague = false;
    bool amsterdam = false;
};

/// The values of a genesis file that its block's header takes.
struct GenesisValues {
    Hash32 parent_hash{};
    Address coinbase{};
    Uint256 difficulty;
    std::uint64_t gas_limit = 0;
    std::uint64_t timestamp = 0;
    Bytes extra_data;
    Hash32 mix_hash{};
    Nonce nonce{};
    std::optional<Uint256> base_fee_per_gas;  ///< None: the clients' default of 1 gwei.
    std::uint64_t blob_gas_used = 0;
    std::uint64_t excess_blob_gas = 0;
    std::uint64_t slot_number = 0;
};

/// The genesis block's header: `values`, the state root, and the fields that `forks` bring,
/// with the roots of a block without transactions, receipts, withdrawals, ommers or requests.
BlockHeader genesis_block_header(const GenesisValues& values, const Hash32& state_root,
                                 const GenesisForks& forks);

}  // namespace vardel::execution
