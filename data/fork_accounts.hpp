// Accounts that a fork needs in the genesis state: the generators add them to a custom network
// whose genesis schedules the fork, and vardel-hash looks for their code.
#pragma once

#include <string_view>

#include "data/embedded.hpp"

namespace vardel::data {

struct ForkAccount {
    std::string_view address;      ///< EIP-55 form
    const std::string_view* code;  ///< "0x" + lowercase hex, ending in a line feed
    std::string_view role;         ///< what the account is, for messages
    /// Whether every block from the fork on is invalid while the address holds no code.
    bool required;
};

/// Amsterdam's accounts, in the order the generators add them. EIP-8282 and EIP-7997 are in
/// Review, and the EIP-8282 addresses follow from its bytecode: a revision of either is an edit
/// of this table and of the code files it names.
inline constexpr ForkAccount AMSTERDAM_ACCOUNTS[] = {
    {"0x0000bFF46984e3725691FA540a8C7589300D8282", &EIP8282_BUILDER_DEPOSIT_HEX,
     "EIP-8282 builder deposit requests", true},
    {"0x000064D678505ad48F8cCb093BC65613800E8282", &EIP8282_BUILDER_EXIT_HEX,
     "EIP-8282 builder exit requests", true},
    {"0x4e59b44847b379578588920cA78FbF26c0B4956C", &EIP7997_FACTORY_HEX,
     "EIP-7997 deterministic deployment factory", false},
};

}  // namespace vardel::data
