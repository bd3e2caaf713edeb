// The genesis validators of the configuration: their keys from the mnemonic (EIP-2333/2334),
// their withdrawal credentials and their signed 32 ETH deposits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "beacon/chain_config.hpp"
#include "beacon/deposits.hpp"
#include "core/config/config.hpp"

namespace vardel::beacon {

/// How the validators withdraw: `withdrawal_type` (0x00 when not set) and, for 0x01 and 0x02,
/// `withdrawal_address`.
struct Withdrawals {
    WithdrawalType type = WithdrawalType::bls;
    ExecutionAddress address{};
};

Withdrawals read_withdrawals(const config::Document& config);

/// The EIP-2333 tree of the validators' keys: from `validator_mnemonic`, else `mnemonic`. The
/// genesis deposits and the keystores both take their keys from it. Throws Failure naming the
/// key when it is missing, not text or not a valid mnemonic, never showing the phrase.
bls::ValidatorKeyTree validator_key_tree(const config::Document& config);

/// The signed deposits of validators 0 to count - 1, from `validator_mnemonic`, or `mnemonic`
/// where that is not set, with an empty passphrase. The keys are derived and the deposits
/// signed on every core; `signed_count`, when given, counts the deposits signed, for a caller that
/// shows the progress of a long run. Throws vardel::Failure naming the key, never showing the
/// phrase, for a mnemonic that is not valid.
std::vector<DepositData> genesis_deposits(const config::Document& config, const ChainConfig& chain,
                                          const Withdrawals& withdrawals,
                                          std::atomic<std::uint64_t>* signed_count = nullptr);

/// Receives deposit `index` once, on whichever thread signed it; distinct indices may arrive at
/// the same time.
using DepositSink = std::function<void(std::uint64_t index, const DepositData& deposit)>;

/// As genesis_deposits, handing each deposit to `take` as it is signed instead of keeping them
/// all: a caller that needs only part of each deposit (184 bytes, the signature half of them)
/// holds no more than that.
void sign_genesis_deposits(const config::Document& config, const ChainConfig& chain,
                           const Withdrawals& withdrawals, const DepositSink& take,
                           std::atomic<std::uint64_t>* signed_count = nullptr);

}  // namespace vardel::beacon
