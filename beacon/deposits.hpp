// The genesis validators' deposits: withdrawal credentials, the deposit domain and the signed
// DepositData of each validator, as the deposit contract would have received them.
#pragma once

#include <array>
#include <cstdint>

#include "core/bls/bls.hpp"
#include "core/consensus/deposit.hpp"
#include "core/ssz/ssz.hpp"

namespace vardel::beacon {

using consensus::DepositData;
using consensus::DomainType;
using consensus::ExecutionAddress;
using consensus::GWEI_PER_ETH;
using consensus::Version;

constexpr DomainType DOMAIN_DEPOSIT{0x03, 0x00, 0x00, 0x00};
/// Every genesis validator deposits 32 ETH.
constexpr std::uint64_t GENESIS_DEPOSIT_AMOUNT = 32 * GWEI_PER_ETH;

/// The first byte of the withdrawal credentials: a BLS withdrawal key (0x00), an execution
/// address (0x01), or an execution address with compounding balance (0x02, EIP-7251).
enum class WithdrawalType : std::uint8_t { bls = 0x00, execution = 0x01, compounding = 0x02 };

/// compute_domain: the domain type, then the first 28 bytes of the ForkData root.
ssz::Root compute_domain(const DomainType& type, const Version& fork_version,
                         const ssz::Root& genesis_validators_root);
/// compute_signing_root: the root of SigningData(object_root, domain).
ssz::Root signing_root(const ssz::Root& object_root, const ssz::Root& domain);

/// The credentials of `type`: for bls, SHA-256 of the withdrawal key's public key with its first
/// byte zero; otherwise the type byte, 11 zero bytes and `address`.
ssz::Root withdrawal_credentials(WithdrawalType type, const bls::PublicKey& withdrawal_key,
                                 const ExecutionAddress& address);

/// The deposit of `amount` by the validator with `keys`, signed by its signing key over the
/// deposit domain of `genesis_fork_version`.
DepositData signed_deposit(const bls::ValidatorKeys& keys, WithdrawalType type,
                           const ExecutionAddress& address, std::uint64_t amount,
                           const Version& genesis_fork_version);

}  // namespace vardel::beacon
