// Prints, as JSON, the genesis deposits that vardel-beacon signs for a configuration and the
// deposit root its genesis state holds, for the deposit contract on Anvil to recompute
// (check.mjs):
//
//   genesis_deposits CONFIG.yaml > deposits.json
//
// {"deposit_root", "deposit_count", "deposits": [{"pubkey", "withdrawal_credentials",
// "amount", "signature", "deposit_data_root"}]} with the amount in gwei and every byte string
// as 0x-prefixed hex. The state is built by the functions vardel-beacon runs, so the root is the
// one its genesis.ssz holds.
#include <iostream>
#include <span>
#include <string>

#include "beacon/chain_config.hpp"
#include "beacon/execution_header.hpp"
#include "beacon/genesis_state.hpp"
#include "beacon/validators.hpp"
#include "core/config/config.hpp"
#include "core/failure.hpp"
#include "core/program/program.hpp"
#include "tests/derivation/hex.hpp"

namespace {

using namespace vardel;

std::string hex(std::span<const std::uint8_t> bytes) {
    return "\"0x" + derivation::test::to_hex(bytes) + '"';
}

void print_deposit(const beacon::DepositData& deposit) {
    std::cout << R"({"pubkey":)" << hex(deposit.pubkey) << R"(,"withdrawal_credentials":)"
              << hex(deposit.withdrawal_credentials) << R"(,"amount":)" << deposit.amount
              << R"(,"signature":)" << hex(deposit.signature) << R"(,"deposit_data_root":)"
              << hex(consensus::hash_tree_root(deposit)) << '}';
}

}  // namespace

int main(int argc, char** argv) {
    return run_program("genesis_deposits", [&] {
        if (argc != 2) throw Failure("usage: genesis_deposits CONFIG");
        const config::Document config = config::Document::load_file(argv[1]);
        const network::Network network = beacon::custom_network(config);
        const beacon::ChainConfig chain = beacon::read_chain_config(network);
        const auto deposits =
            beacon::genesis_deposits(config, chain, beacon::read_withdrawals(config));
        const beacon::GenesisState genesis = beacon::build_genesis_state(
            chain, deposits, beacon::execution_genesis_payload(network));
        const consensus::Eth1Data& eth1 = genesis.state.eth1_data;
        std::cout << R"({"deposit_root":)" << hex(eth1.deposit_root) << R"(,"deposit_count":)"
                  << eth1.deposit_count << R"(,"deposits":[)";
        const char* separator = "";
        for (const beacon::DepositData& deposit : deposits) {
            std::cout << separator;
            print_deposit(deposit);
            separator = ",";
        }
        std::cout << "]}\n";
        return 0;
    });
}
