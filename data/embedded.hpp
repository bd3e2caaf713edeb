// Published artefacts compiled into the programs, byte for byte as in data/.
#pragma once

#include <string_view>

namespace vardel::data {

/// Runtime bytecode of the beacon-chain deposit contract (solc 0.6.11), "0x" + lowercase hex.
extern const std::string_view DEPOSIT_CONTRACT_HEX;
/// EIP-4788 beacon block roots contract, "0x" + lowercase hex.
extern const std::string_view EIP4788_HEX;
/// EIP-2935 historical block hashes contract.
extern const std::string_view EIP2935_HEX;
/// EIP-7002 withdrawal requests contract.
extern const std::string_view EIP7002_HEX;
/// EIP-7251 consolidation requests contract.
extern const std::string_view EIP7251_HEX;
/// EIP-8282 builder deposit requests contract (Amsterdam; the EIP is in Review).
extern const std::string_view EIP8282_BUILDER_DEPOSIT_HEX;
/// EIP-8282 builder exit requests contract.
extern const std::string_view EIP8282_BUILDER_EXIT_HEX;
/// EIP-7997 deterministic deployment factory (the keyless CREATE2 factory).
extern const std::string_view EIP7997_FACTORY_HEX;
/// The BIP-39 English word list: 2048 words, each followed by a line feed.
extern const std::string_view BIP39_ENGLISH;

}  // namespace vardel::data
