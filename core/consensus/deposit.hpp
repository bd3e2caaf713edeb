// The containers of a deposit and of signing, the same in every fork (phase0 beacon-chain):
// DepositMessage, DepositData, ForkData, SigningData.
#pragma once

#include <tuple>

#include "core/consensus/types.hpp"

namespace vardel::consensus {

// The part of a deposit that gets signed. DepositData repeats these three fields in the same order
// and adds the signature, which cannot cover itself.
struct DepositMessage {
    BLSPubkey pubkey{};
    Root withdrawal_credentials{};
    std::uint64_t amount = 0;

    static auto ssz_fields(ssz::Unshaped) {
        using S = DepositMessage;
        return std::tuple{
            ssz::field("pubkey", &S::pubkey, PubkeyType{}),
            ssz::field("withdrawal_credentials", &S::withdrawal_credentials, RootType{}),
            ssz::field("amount", &S::amount, ssz::Uint64{})};
    }
};

struct DepositData {
    BLSPubkey pubkey{};
    Root withdrawal_credentials{};
    std::uint64_t amount = 0;
    BLSSignature signature{};  ///< over the DepositMessage

    static auto ssz_fields(ssz::Unshaped) {
        using S = DepositData;
        return std::tuple{
            ssz::field("pubkey", &S::pubkey, PubkeyType{}),
            ssz::field("withdrawal_credentials", &S::withdrawal_credentials, RootType{}),
            ssz::field("amount", &S::amount, ssz::Uint64{}),
            ssz::field("signature", &S::signature, SignatureType{})};
    }
};

// Its root goes into a signature's domain, which ties the signature to one fork version and one
// chain.
struct ForkData {
    Version current_version{};
    Root genesis_validators_root{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = ForkData;
        return std::tuple{
            ssz::field("current_version", &S::current_version, VersionType{}),
            ssz::field("genesis_validators_root", &S::genesis_validators_root, RootType{})};
    }
};

// The root of this pair is the message that is actually signed, so equal objects signed under
// different domains give different messages.
struct SigningData {
    Root object_root{};
    // 32 bytes like a Root, hence the RootType in its field below.
    Domain domain{};

    static auto ssz_fields(ssz::Unshaped) {
        using S = SigningData;
        return std::tuple{ssz::field("object_root", &S::object_root, RootType{}),
                          ssz::field("domain", &S::domain, RootType{})};
    }
};

/// A container that is the same in every fork.
template <typename S>
concept ForkIndependent = requires {
    S::ssz_fields(ssz::Unshaped{});
};

// Builds the Container without a Shape, which works because the concept admits types whose
// ssz_fields accepts ssz::Unshaped. A type sized by the preset, such as SyncCommittee, has to go
// through a Container that carries its Shape.
template <ForkIndependent S>
Root hash_tree_root(const S& value) {
    return ssz::Container<S>{}.root(value);
}

template <ForkIndependent S>
ssz::Bytes serialize(const S& value) {
    return ssz::serialize(ssz::Container<S>{}, value);
}

}  // namespace vardel::consensus
