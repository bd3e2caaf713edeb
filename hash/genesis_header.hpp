// The genesis block header: its fields read from either format, their RLP and the block hash.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hash/bytes.hpp"
#include "hash/fields.hpp"
#include "hash/json_source.hpp"

namespace vardel::hash {

/// One header field. Fields of forks not active at genesis are in the list without a value.
struct HeaderField {
    std::string_view name;
    bool quantity = false;       ///< Shown as a number rather than as bytes.
    std::optional<Bytes> value;  ///< The bytes the RLP holds; none when not in the header.
    std::string_view absent_because;
};

using Header = std::vector<HeaderField>;

/// Where a format keeps the header: the object that holds the values, the names of its coinbase
/// key and of the object holding mix hash and nonce, and the fork container with its keys.
struct HeaderLayout {
    std::string_view coinbase;
    std::optional<std::string_view> seal;  ///< "seal.ethereum" in a chainspec; none: top level.
    std::string_view london_block;
    std::string_view shanghai_time;
    std::string_view cancun_time;
    std::string_view prague_time;
};

inline constexpr HeaderLayout GETH_HEADER{"coinbase",     std::nullopt, "londonBlock",
                                          "shanghaiTime", "cancunTime", "pragueTime"};
inline constexpr HeaderLayout CHAINSPEC_HEADER{"author",
                                               "seal",
                                               "eip1559Transition",
                                               "eip4895TransitionTimestamp",
                                               "eip4844TransitionTimestamp",
                                               "eip7002TransitionTimestamp"};

/// The header of a genesis block whose values are in `values` and whose forks are in `forks`,
/// with the state root `state_root`. Fails naming the key for a value that cannot be read and
/// for a missing difficulty or gas limit, which clients fill in differently.
Header read_genesis_header(JsonNode values, const Place& values_place, JsonNode forks,
                           const Place& forks_place, const HeaderLayout& layout,
                           const Bytes& state_root);

/// Keccak-256 of the header's RLP.
Bytes block_hash(const Header& header);

/// The value as a diagnostic shows it: a quantity in hex without leading zeros, bytes in full,
/// an absent field as "absent" and the reason.
std::string field_text(const HeaderField& field);

}  // namespace vardel::hash
