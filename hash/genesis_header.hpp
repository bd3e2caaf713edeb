// The genesis block header of a file: its values read from either format, as the clients read
// them, into the typed header of core/execution/.
#pragma once

#include <string>

#include "core/execution/block_header.hpp"
#include "core/execution/bytes.hpp"
#include "core/execution/fields.hpp"
#include "core/execution/json_source.hpp"
#include "core/execution/state.hpp"
#include "hash/client_schedule.hpp"

namespace vardel::hash {

using execution::BlockHeader;
using execution::Bytes;
using execution::Hash32;
using execution::HeaderField;
using execution::JsonNode;
using execution::Place;
using execution::Readers;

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
BlockHeader read_genesis_header(JsonNode values, const Place& values_place,
                                const Schedule& schedule, const HeaderLayout& layout,
                                const Hash32& state_root, const Readers& readers);

/// The value as a diagnostic shows it: a quantity in hex without leading zeros, bytes in full,
/// an absent field as "absent" and the reason.
std::string field_text(const HeaderField& field);

}  // namespace vardel::hash
