// The consensus layer's basic value types (phase0 beacon-chain "Custom types") and the SSZ
// types that carry them.
#pragma once

#include <array>
#include <cstdint>

#include "core/bls/bls.hpp"
#include "core/ssz/types.hpp"

namespace vardel::consensus {

using Root = ssz::Root;
using Version = std::array<std::uint8_t, 4>;
using DomainType = std::array<std::uint8_t, 4>;
using Domain = ssz::Root;
using ExecutionAddress = std::array<std::uint8_t, 20>;
using BLSPubkey = bls::PublicKey;
using BLSSignature = bls::Signature;

using RootType = ssz::ByteVector<32>;
using VersionType = ssz::ByteVector<4>;
using AddressType = ssz::ByteVector<20>;
using PubkeyType = ssz::ByteVector<48>;
using SignatureType = ssz::ByteVector<96>;

constexpr std::uint64_t GWEI_PER_ETH = 1'000'000'000;

}  // namespace vardel::consensus
