/*
 * Turns a validator's keys into a signed deposit. signed_deposit drives the other functions: it
 * derives the withdrawal credentials, hashes the deposit message and the deposit domain
 * separately, and signs the root that signing_root makes of the two. Nothing is kept between
 * calls, so deposits can be made in whatever order the caller likes.
 */
#include "beacon/deposits.hpp"

#include <cryptopp/sha.h>

#include <algorithm>

namespace vardel::beacon {

ssz::Root compute_domain(const DomainType& type, const Version& fork_version,
                         const ssz::Root& genesis_validators_root) {
    const ssz::Root fork_data_root =
        consensus::hash_tree_root(consensus::ForkData{fork_version, genesis_validators_root});
    ssz::Root domain{};
    std::copy(type.begin(), type.end(), domain.begin());
    // The type takes 4 of the domain's 32 bytes, so the first 28 bytes of the fork data root fit
    // and its last 4 are dropped.
    std::copy_n(fork_data_root.begin(), domain.size() - type.size(), domain.begin() + type.size());
    return domain;
}

ssz::Root signing_root(const ssz::Root& object_root, const ssz::Root& domain) {
    return consensus::hash_tree_root(consensus::SigningData{object_root, domain});
}

ssz::Root withdrawal_credentials(WithdrawalType type, const bls::PublicKey& withdrawal_key,
                                 const ExecutionAddress& address) {
    ssz::Root credentials{};
    if (type == WithdrawalType::bls) {
        CryptoPP::SHA256().CalculateDigest(credentials.data(), withdrawal_key.data(),
                                           withdrawal_key.size());
    } else {
        std::copy(address.begin(), address.end(), credentials.end() - address.size());
    }
    // Written last because the digest of the BLS case fills all 32 bytes, and its first byte must
    // give way to the type. An address starts at byte 12 and is not touched.
    credentials[0] = static_cast<std::uint8_t>(type);
    return credentials;
}

DepositData signed_deposit(const bls::ValidatorKeys& keys, WithdrawalType type,
                           const ExecutionAddress& address, std::uint64_t amount,
                           const Version& genesis_fork_version) {
    DepositData deposit;
    deposit.pubkey = bls::public_key(keys.signing);
    // Only BLS credentials use the withdrawal key; its public key costs a scalar multiplication.
    const bls::PublicKey withdrawal_key =
        type == WithdrawalType::bls ? bls::public_key(keys.withdrawal) : bls::PublicKey{};
    deposit.withdrawal_credentials = withdrawal_credentials(type, withdrawal_key, address);
    deposit.amount = amount;
    // The validators root is left zero because a deposit is signed before the validator set, and
    // so its root, exists.
    const ssz::Root domain = compute_domain(DOMAIN_DEPOSIT, genesis_fork_version, ssz::Root{});
    const ssz::Root message = consensus::hash_tree_root(
        consensus::DepositMessage{deposit.pubkey, deposit.withdrawal_credentials, amount});
    deposit.signature = bls::sign(keys.signing, signing_root(message, domain));
    return deposit;
}

}  // namespace vardel::beacon
