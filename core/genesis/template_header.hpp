// The genesis header values of a custom network's template: the fixed ones, declared here and
// written by every format from here, and the configured ones in the Geth and Besu templates'
// text, which vardel-beacon reads back as those clients read windrel's output.
#pragma once

#include <cstdint>
#include <string>

#include "core/config/config.hpp"
#include "core/execution/bytes.hpp"

namespace vardel {

/// The header values every custom network's genesis has: zero parent hash, coinbase and mix
/// hash, a difficulty of 0 (the merge is before genesis), no extra data, and the nonce 0x1234.
struct TemplateHeader {
    execution::Hash32 parent_hash{};
    execution::Address coinbase{};
    std::uint64_t difficulty = 0;
    execution::Bytes extra_data;
    execution::Hash32 mix_hash{};
    std::uint64_t nonce = 0x1234;

    /// The values as the templates write them: quantities as hex_quantity, hashes and the
    /// address as hex_text, the extra data as its hex digits without a prefix ("" for none).
    std::string parent_hash_text() const;
    std::string coinbase_text() const;
    std::string difficulty_text() const;
    std::string extra_data_text() const;
    std::string mix_hash_text() const;
    std::string nonce_text() const;
};

inline const TemplateHeader TEMPLATE_HEADER{};

/// gasLimit of every format: hex_quantity of the converted genesis_gaslimit when it is set,
/// else of 25000000.
std::string gas_limit(const config::Document& config);

/// timestamp of the Geth and Besu templates: the text form of genesis_timestamp.
std::string client_genesis_timestamp(const config::Document& config);

}  // namespace vardel
