/*
 * Renders a custom network's header values as genesis text. The fixed ones come from the struct's
 * members, while the gas limit and timestamp come from the configuration. Of these two, only the
 * gas limit has a fallback.
 */
#include "core/genesis/template_header.hpp"

#include <gmpxx.h>

#include "core/text/hex.hpp"
#include "core/text/hex_quantity.hpp"

namespace vardel {
namespace {

constexpr long DEFAULT_GAS_LIMIT = 25000000;

std::string quantity_text(std::uint64_t value) {
    return hex_quantity(mpz_class(static_cast<unsigned long>(value)));
}

}  // namespace

std::string TemplateHeader::parent_hash_text() const {
    return hex_text(parent_hash);
}

std::string TemplateHeader::coinbase_text() const {
    return hex_text(coinbase);
}

std::string TemplateHeader::difficulty_text() const {
    return quantity_text(difficulty);
}

// Cutting two characters relies on hex_text putting its prefix first; with no extra data the
// prefix is all there is, so the result is empty.
std::string TemplateHeader::extra_data_text() const {
    return hex_text(extra_data).substr(2);
}

std::string TemplateHeader::mix_hash_text() const {
    return hex_text(mix_hash);
}

std::string TemplateHeader::nonce_text() const {
    return quantity_text(nonce);
}

// With the key unset the quantity is that of 25000000, which is 0x17d7840.
std::string gas_limit(const config::Document& config) {
    if (!config.is_set("genesis_gaslimit")) return hex_quantity(mpz_class(DEFAULT_GAS_LIMIT));
    const config::Node& value = config.need("genesis_gaslimit");
    return hex_quantity(
        config::integer_conversion(value, config.locate("genesis_gaslimit", value)));
}

std::string client_genesis_timestamp(const config::Document& config) {
    const config::Node& timestamp = config.need("genesis_timestamp");
    return config::text_form(timestamp, config.locate("genesis_timestamp", timestamp));
}

}  // namespace vardel
