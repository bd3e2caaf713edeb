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
#include "core/genesis/fork_names.hpp"
#include "core/genesis/fork_schedule.hpp"
#include "core/genesis/run.hpp"
#include "core/genesis/template_header.hpp"

namespace vardel {
namespace {

using execution::FieldKind;
using execution::Place;
using execution::WrittenValue;

constexpr std::size_t WORD_BYTES = 8;

/// A header number as Geth and Besu read windrel's text of it (a JSON string).
std::uint64_t client_word(const std::string& text, std::string_view field, const Place& file,
                          const execution::Readers& readers) {
    return execution::word_of(execution::agreed_header_quantity(
        WrittenValue{json::Kind::string, text}, FieldKind::header_number, field, Place(file, field),
        readers, WORD_BYTES));
}

bool active_at(const config::Document& config, std::string_view epoch_key,
               const mpz_class& block_time) {
    if (!config.is_set(epoch_key)) return false;
    const config::Node& epoch = config.need(epoch_key);
    return config::is_zero(epoch) || fork_timestamp(config, epoch_key, epoch) <= block_time;
}

execution::Nonce nonce_of(std::uint64_t value) {
    execution::Nonce nonce{};
    for (std::size_t i = nonce.size(); i-- > 0; value >>= 8U)
        nonce[i] = static_cast<std::uint8_t>(value);
    return nonce;
}

}  // namespace

execution::GenesisForks execution_forks_at_genesis(const config::Document& config,
                                                   std::uint64_t block_timestamp) {
    const mpz_class time(static_cast<unsigned long>(block_timestamp));
    return {.london = true,
            .shanghai = active_at(config, consensus_fork("capella").epoch_key, time),
            .cancun = active_at(config, consensus_fork("deneb").epoch_key, time),
            .prague = active_at(config, consensus_fork("electra").epoch_key, time),
            .amsterdam = active_at(config, consensus_fork("gloas").epoch_key, time)};
}

ExecutionGenesisBlock execution_genesis_block(const config::Document& config) {
    const config::Node& chain = config.need("chain_id");
    const std::string chain_where = config.locate("chain_id", chain);
    if (named_network_folder(config::integer_conversion(chain, chain_where)))
        throw Failure(chain_where + ": " + config::diagnostic_form(chain) +
                      " is a named network's chain id: its consensus genesis is published");

    // In the order windrel's template takes them, so that of several faults the same one is
    // named first.
    json::Object accounts = account_table(config);
    const std::string gas_limit_text = gas_limit(config);
    const std::string timestamp_text = client_genesis_timestamp(config);
    add_configured_accounts(accounts, config);

    // Diagnostics name windrel's output, whose values these are.
    const std::string file_name = config.origin() + " (windrel's genesis)";
    const Place file(file_name);
    const execution::Readers readers{execution::GETH_FORMAT_CLIENTS, file};
    const json::Value alloc(std::move(accounts));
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
    values.gas_limit = client_word(gas_limit_text, "gasLimit", file, readers);
    values.timestamp = client_word(timestamp_text, "timestamp", file, readers);

    ExecutionGenesisBlock block;
    block.header = execution::genesis_block_header(
        values, state.root, execution_forks_at_genesis(config, values.timestamp));
    block.hash = execution::block_hash(block.header);
    return block;
}

}  // namespace vardel
