/*
 * Turns the configuration's validator settings into withdrawal credentials, a key tree and signed
 * genesis deposits. Settings are checked as they are read, and a bad value throws a Failure that
 * locates its key. One signing routine does the work for both deposit functions: it builds the
 * tree once, lets worker threads derive and sign by index, and passes each result to a sink. The
 * collecting variant is that routine with a sink that stores into a vector.
 */
#include "beacon/validators.hpp"

#include <algorithm>

#include "core/bls/bls.hpp"
#include "core/derivation/derivation.hpp"
#include "core/failure.hpp"
#include "core/parallel/parallel.hpp"
#include "core/text/hex.hpp"

namespace vardel::beacon {
namespace {

WithdrawalType type_of(const config::Document& config) {
    if (!config.is_set("withdrawal_type")) return WithdrawalType::bls;
    const config::Node& node = config.need("withdrawal_type");
    // Unquoted, 0x01 is the integer 1; quoted, the text "0x01".
    int value = -1;
    // The bounds are tested on the full integer before it is narrowed, so a huge number cannot
    // wrap into 0 to 2.
    if (node.kind == config::Kind::integer && node.integer() >= 0 && node.integer() <= 2)
        value = static_cast<int>(node.integer().get_si());
    // Only the exact two-digit spelling matches: type 1 builds "0x01", so "0x1" leaves value at -1
    // and is refused below.
    for (int type = 0; type <= 2 && node.kind == config::Kind::string; ++type)
        if (node.text == std::string("0x0") + static_cast<char>('0' + type)) value = type;
    if (value < 0)
        throw Failure(config.locate("withdrawal_type", node) +
                      ": must be 0x00, 0x01 or 0x02, not " + config::diagnostic_form(node));
    return static_cast<WithdrawalType>(value);
}

}  // namespace

Withdrawals read_withdrawals(const config::Document& config) {
    Withdrawals withdrawals;
    withdrawals.type = type_of(config);
    // Type 0x00 needs no address: the zeroed default stays, and withdrawal_address is not looked
    // at even when set.
    if (withdrawals.type == WithdrawalType::bls) return withdrawals;
    const config::Node& node = config.need("withdrawal_address");
    if (node.kind != config::Kind::string || !hex_bytes(node.text, withdrawals.address))
        throw Failure(config.locate("withdrawal_address", node) +
                      ": must be an address in quotes, 0x and 40 hex digits, not " +
                      config::diagnostic_form(node));
    return withdrawals;
}

bls::ValidatorKeyTree validator_key_tree(const config::Document& config) {
    // The choice depends on the key being set, not on its being valid: a bad validator_mnemonic
    // fails instead of falling back to mnemonic.
    const std::string_view key =
        config.is_set("validator_mnemonic") ? "validator_mnemonic" : "mnemonic";
    const config::Node& phrase = config.need(key);
    // The message gives the node's kind, not its content as the errors above do, so that a phrase
    // never reaches the output.
    if (phrase.kind != config::Kind::string)
        throw Failure(config.locate(key, phrase) + ": must be text, not " +
                      config::kind_form(phrase));
    return bls::ValidatorKeyTree(
        derivation::checked_seed(phrase.text, "", config.locate(key, phrase)));
}

void sign_genesis_deposits(const config::Document& config, const ChainConfig& chain,
                           const Withdrawals& withdrawals, const DepositSink& take,
                           std::atomic<std::uint64_t>* signed_count) {
    // Built before the threads start, so a bad mnemonic throws before the sink receives anything.
    const bls::ValidatorKeyTree tree = validator_key_tree(config);

    const std::uint64_t count = chain.min_genesis_active_validator_count;
    const Version& version = chain.fork_versions[0];
    // Each validator costs three EIP-2333 derivations, a public key and a signature, about a
    // millisecond: pieces of a few validators keep every allowed CPU busy to the end, and each
    // deposit goes to its own index whichever thread makes it.
    constexpr std::uint64_t VALIDATORS_PER_PIECE = 8;
    parallel::for_each_index(
        count, parallel::allowed_cpus(), VALIDATORS_PER_PIECE, [&](std::uint64_t i) {
            take(i, signed_deposit(tree.keys(static_cast<std::uint32_t>(i)), withdrawals.type,
                                   withdrawals.address, GENESIS_DEPOSIT_AMOUNT, version));
            // Counted after the sink returns, so the figure never runs ahead of the deposits
            // handed over. Relaxed order is enough for a tally, but seeing the count does not make
            // a deposit's data visible to the reader.
            if (signed_count != nullptr) signed_count->fetch_add(1, std::memory_order_relaxed);
        });
}

std::vector<DepositData> genesis_deposits(const config::Document& config, const ChainConfig& chain,
                                          const Withdrawals& withdrawals,
                                          std::atomic<std::uint64_t>* signed_count) {
    // Sized in full first: each thread then assigns to its own element, with no reallocation and
    // no lock.
    std::vector<DepositData> deposits(chain.min_genesis_active_validator_count);
    sign_genesis_deposits(
        config, chain, withdrawals,
        [&](std::uint64_t i, const DepositData& deposit) { deposits[i] = deposit; }, signed_count);
    return deposits;
}

}  // namespace vardel::beacon
