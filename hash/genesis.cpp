#include "hash/genesis.hpp"

#include <optional>

#include "core/execution/fields.hpp"
#include "core/execution/json_source.hpp"
#include "hash/fork_accounts.hpp"
#include "hash/genesis_header.hpp"

namespace vardel::hash {
namespace {

using execution::Client;
using execution::Container;
using execution::GETH_FORMAT_CLIENTS;
using execution::JsonDocument;
using execution::kind_name;
using execution::Readers;

constexpr Client CHAINSPEC_CLIENTS[] = {Client::nethermind};

Genesis read_geth(JsonNode root, const Place& file, JsonNode config, JsonNode alloc, Slots slots) {
    const Place alloc_place(file, "alloc");
    const Place config_place(file, "config");
    const Readers readers{GETH_FORMAT_CLIENTS, file};
    Genesis genesis{
        "geth", read_state(alloc, alloc_place, Container::alloc, readers, slots), {}, {}, {}, {}};
    genesis.schedule = read_config_schedule(need_object(config, config_place), config_place);
    genesis.header =
        read_genesis_header(root, file, genesis.schedule, GETH_HEADER, genesis.state.root, readers);
    return genesis;
}

Genesis read_chainspec(JsonNode root, const Place& file, JsonNode params, JsonNode accounts,
                       Slots slots) {
    const Place accounts_place(file, "accounts");
    const Place params_place(file, "params");
    const Place genesis_place(file, "genesis");
    const auto values = find_field(root, "genesis", file);
    if (!values) file.fail("a chainspec needs a genesis object, the header's values");
    const Readers readers{CHAINSPEC_CLIENTS, file};
    Genesis genesis{
        "chainspec",
        read_state(accounts, accounts_place, Container::chainspec_accounts, readers, slots),
        {},
        {},
        {},
        {}};
    genesis.schedule = read_chainspec_schedule(need_object(params, params_place), params_place);
    genesis.header =
        read_genesis_header(need_object(*values, genesis_place), genesis_place, genesis.schedule,
                            CHAINSPEC_HEADER, genesis.state.root, readers);
    return genesis;
}

}  // namespace

Genesis read_genesis(const std::string& path, Slots slots) {
    const JsonDocument document = JsonDocument::read(path);
    return read_genesis(document.root(), path, slots);
}

Genesis read_genesis_text(std::string_view text, const std::string& origin, Slots slots) {
    const JsonDocument document = JsonDocument::parse(text, origin);
    return read_genesis(document.root(), origin, slots);
}

Genesis read_genesis(const json::Value& root, const std::string& name, Slots slots) {
    return read_genesis(JsonNode(root), name, slots);
}

Genesis read_genesis(JsonNode root, const std::string& name, Slots slots) {
    const Place file(name);
    if (!root.is_object())
        file.fail("must hold a JSON object, not " + std::string(kind_name(root.kind())));

    const auto engine = find_field(root, "engine", file);
    const auto params = find_field(root, "params", file);
    const auto accounts = find_field(root, "accounts", file);
    const auto config = find_field(root, "config", file);
    const auto alloc = find_field(root, "alloc", file);
    const bool chainspec = engine && params && accounts;
    const bool geth = config && alloc;
    if (chainspec && geth)
        file.fail(
            "has both a chainspec's engine, params and accounts and a genesis's config "
            "and alloc: which format it is cannot be told");
    if (!chainspec && !geth)
        file.fail(
            "is no genesis file: a chainspec has engine, params and accounts, a Geth or "
            "Besu genesis config and alloc");
    Genesis genesis = chainspec ? read_chainspec(root, file, *params, *accounts, slots)
                                : read_geth(root, file, *config, *alloc, slots);
    genesis.block_hash = execution::block_hash(genesis.header);
    genesis.note =
        check_fork_accounts(genesis.state, genesis.schedule,
                            mpz_class(static_cast<unsigned long>(genesis.header.timestamp)), file);
    return genesis;
}

}  // namespace vardel::hash
