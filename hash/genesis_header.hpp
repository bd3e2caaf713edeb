// The genesis block header: its fields read from either format, their RLP and the block hash.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hash/bytes.hpp"
#include "hash/client_schedule.hpp"
#include "hash/fields.hpp"
#include "hash/json_source.hpp"
#include "hash/state.hpp"

namespace vardel::hash {

/// One header field. Fields of forks not active at genesis are in the list without a value.
struct HeaderField {
    std::string_view name;
    bool quantity = false;       ///< Shown as a number rather than as bytes.
    std::optional<Bytes> value;  ///< The bytes the RLP holds; none when not in the header.
    std::string_view absent_because;
};

using Header = std::vector<HeaderField>;

/// Where a format keeps the header: the names of its coinbase key and of the object holding
/// mix hash and nonce.
struct HeaderLayout {
    std::string_view coinbase;
    std::optional<std::string_view> seal;  ///< "seal.ethereum" in a chainspec; none: top level.
};

inline constexpr HeaderLayout GETH_HEADER{"coinbase", std::nullopt};
inline constexpr HeaderLayout CHAINSPEC_HEADER{"author", "seal"};

/// The header of a genesis block whose values are in `values`, read as each of `readers` reads
/// them, with the forks of `schedule` and the state root `state_root`. Fails naming the key for
/// a value that cannot be read or that two clients read differently, and for a missing
/// difficulty or gas limit, which clients fill in differently.
Header read_genesis_header(JsonNode values, const Place& values_place, const Schedule& schedule,
                           const HeaderLayout& layout, const Bytes& state_root,
                           const Readers& readers);

/// The genesis time, as the header holds it.
mpz_class header_timestamp(const Header& header);

/// Keccak-256 of the header's RLP.
Bytes block_hash(const Header& header);

/// The value as a diagnostic shows it: a quantity in hex without leading zeros, bytes in full,
/// an absent field as "absent" and the reason.
std::string field_text(const HeaderField& field);

}  // namespace vardel::hash
