/*
 * Builds a custom network's execution genesis block in memory and hashes it. The accounts are
 * assembled as JSON and then read back through the client readers into a state, whose root goes
 * into the header. Gas limit and timestamp travel as text through the same readers, so all
 * configured values meet the clients' reading rules before hashing. The other header values come
 * from the template, and the network says which forks are active.
 */
#include "core/genesis/execution_block.hpp"

#include <gmpxx.h>

#include <string>
#include <string_view>

#include "core/execution/client_readings.hpp"
#include "core/execution/json_source.hpp"
#include "core/execution/state.hpp"
#include "core/failure.hpp"
#include "core/genesis/allocations.hpp"
#include "core/genesis/builtin_accounts.hpp"
#include "core/genesis/fork_schedule.hpp"
#include "core/genesis/template_header.hpp"

namespace vardel {
namespace {

using execution::FieldKind;
using execution::Place;
using execution::WrittenValue;

// Matches the std::uint64_t that client_word returns.
constexpr std::size_t WORD_BYTES = 8;

/// A header number as Geth and Besu read windrel's text of it (a JSON string).
std::uint64_t client_word(const std::string& text, std::string_view field, const Place& file,
                          const execution::Readers& readers) {
    return execution::word_of(execution::agreed_header_quantity(
        WrittenValue{json::Kind::string, text}, FieldKind::header_number, field, Place(file, field),
        readers, WORD_BYTES));
}

// Big-endian: the lowest byte goes last and unused leading bytes are zero, so 0x0102 ends in 01,
// 02. The loop test decrements i before the body uses it, so index 0 is written too and the
// unsigned counter never indexes out of range.
execution::Nonce nonce_of(std::uint64_t value) {
    execution::Nonce nonce{};
    for (std::size_t i = nonce.size(); i-- > 0; value >>= 8U)
        nonce[i] = static_cast<std::uint8_t>(value);
    return nonce;
}

/// The execution forks in force at the genesis block. London is active on every custom network.
execution::GenesisForks forks_at_genesis(const network::Network& network) {
    // The network's table goes by consensus fork names, so each execution fork is looked up
    // through its consensus partner, such as Shanghai through capella. Fulu sets no flag, as Osaka
    // adds no header field.
    return {.london = true,
            .shanghai = network.active_at_genesis(network::timed_fork("capella")),
            .cancun = network.active_at_genesis(network::timed_fork("deneb")),
            .prague = network.active_at_genesis(network::timed_fork("electra")),
            .amsterdam = network.active_at_genesis(network::timed_fork("gloas"))};
}

}  // namespace

ExecutionGenesisBlock execution_genesis_block(const network::Network& network) {
    const config::Document& config = network.config();
    // Tested first, so a named network is refused for its chain id before faults in other settings
    // can surface.
    if (network.is_named()) {
        const config::Node& chain = config.need("chain_id");
        throw Failure(config.locate("chain_id", chain) + ": " + config::diagnostic_form(chain) +
                      " is a named network's chain id: its consensus genesis is published");
    }

    // In the order windrel's template takes them, so that of several faults the same one is
    // named first.
    json::Object accounts = account_table(config);
    const std::string gas_limit_text = gas_limit(config);
    const std::string timestamp_text = client_genesis_timestamp(config);
    add_configured_accounts(accounts, network);
    // Called only for the failures it throws; it writes to a scratch document, and the header's
    // forks come from the network itself.
    check_fork_schedule(network);

    // Diagnostics name windrel's output, whose values these are.
    const std::string file_name = config.origin() + " (windrel's genesis)";
    const Place file(file_name);
    const execution::Readers readers{execution::GETH_FORMAT_CLIENTS, file};
    // The table is moved from here, so accounts must be added before this line.
    const json::Value alloc(std::move(accounts));
    // Only the state's root is used below, which is why the storage slots needn't be kept.
    const execution::State state =
        execution::read_state(execution::JsonNode(alloc), Place(file, "alloc"),
                              execution::Container::alloc, readers, execution::Slots::dropped);

    execution::GenesisValues values;
    values.parent_hash = TEMPLATE_HEADER.parent_hash;
    values.coinbase = TEMPLATE_HEADER.coinbase;
    values.difficulty = execution::Uint256::of(TEMPLATE_HEADER.difficulty);
    values.extra_data = TEMPLATE_HEADER.extra_data;
    values.mix_hash = TEMPLATE_HEADER.mix_hash;
    values.nonce = nonce_of(TEMPLATE_HEADER.nonce);
    // The two configured texts become numbers only now, so a text the clients refuse is reported
    // after faults in the accounts or the fork schedule.
    values.gas_limit = client_word(gas_limit_text, "gasLimit", file, readers);
    values.timestamp = client_word(timestamp_text, "timestamp", file, readers);

    ExecutionGenesisBlock block;
    block.header = execution::genesis_block_header(values, state.root, forks_at_genesis(network));
    // Must follow the last change to the header, or the hash would no longer belong to it.
    block.hash = execution::block_hash(block.header);
    return block;
}

}  // namespace vardel
