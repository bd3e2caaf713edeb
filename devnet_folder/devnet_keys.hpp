// The validator clients' keys of a devnet folder (keys/): every validator's EIP-2335 keystore in
// each client's layout, published in the same set as el/ and cl/.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/config/config.hpp"
#include "core/keystore/keystore.hpp"
#include "core/publish/publish.hpp"

namespace vardel::devnet {

inline constexpr std::string_view KEYS_FOLDER = "keys";

/// The keystore settings of `config` for its `validator_count` validators (at most
/// beacon::MAX_GENESIS_VALIDATORS, as read_chain_config checks), checked in full:
/// nothing when `keystore_password` is not set, and no keys are written. Throws Failure naming
/// the key, never the password or the mnemonic.
std::optional<keystore::KeystoreSettings> read_key_settings(const config::Document& config,
                                                            std::uint64_t validator_count);

/// Adds KEYS_FOLDER/ and every file of the keystores of `settings` (keystore::key_layout, with
/// its modes) to `out`'s set, published into `dir`, and writes them. Throws Failure naming the
/// name when `dir`'s keys folder already holds keys or layouts that the set does not (a key of
/// a validator the configuration no longer has, a range it no longer names); the clients' own
/// files beside the keys (locks, definitions, hidden names) are left to them. The keystores are
/// spread over every CPU the process may use: call it when no other work runs.
void write_keys(publish::Folder& out, const std::string& dir, const config::Document& config,
                const keystore::KeystoreSettings& settings);

}  // namespace vardel::devnet
