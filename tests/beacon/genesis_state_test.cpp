// The genesis state's fields, built from two of the configurations that the Lodestar judge
// checks (tests/lodestar/cases/): the roots are those Lodestar computes for the genesis states it
// found equal to its own, so a change to the SSZ declarations or the state fails here.
#include "beacon/genesis_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "beacon/validators.hpp"
#include "tests/derivation/hex.hpp"

namespace vardel::beacon {
namespace {

using derivation::test::to_hex;

// The chain configuration stays beside the state because serialize and hash_tree_root take both.
// The payload is kept so that a test can compare the state's execution fields with the block they
// came from.
struct Built {
    ChainConfig chain;
    consensus::ExecutionPayload block;
    GenesisState genesis;
};

// Runs the whole path for one case file, and the order matters: the network comes from the
// configuration, the chain configuration and the payload from the network, the deposits from the
// configuration with that chain, and the state from all three. The name has no folder or
// extension, so "gloas-minimal-bls" loads tests/lodestar/cases/gloas-minimal-bls.yaml.
Built build(const std::string& name) {
    const config::Document config = config::Document::load_file(
        std::string(VARDEL_SOURCE_DIR) + "/tests/lodestar/cases/" + name + ".yaml");
    const network::Network network = custom_network(config);
    // The genesis member starts empty, since the deposits and the state are both computed from the
    // chain configuration that this line stores.
    Built out{read_chain_config(network), execution_genesis_payload(network), {}};
    const auto deposits = genesis_deposits(config, out.chain, read_withdrawals(config));
    out.genesis = build_genesis_state(out.chain, deposits, out.block);
    return out;
}

/// The state read back from its serialisation, which must be the same state: the same bytes and
/// the same root.
consensus::BeaconState read_back(const Built& built) {
    const ssz::Bytes bytes = serialize(built.genesis, built.chain);
    // Reading uses the built state's own shape; under another fork's shape the same bytes would
    // stand for other fields.
    const consensus::BeaconStateType type{built.genesis.shape};
    consensus::BeaconState back = ssz::deserialize(type, bytes);
    // The left sides come from the SSZ type and the right sides from the beacon functions, so the
    // two ways of serialising and hashing also check one another.
    EXPECT_EQ(ssz::serialize(type, back), bytes);
    EXPECT_EQ(type.root(back), hash_tree_root(built.genesis, built.chain));
    return back;
}

// The fields are checked before the roots and with EXPECT where possible, so a changed state also
// reports which field moved and not just that a root differs.
TEST(GenesisState, FuluAtGenesisOnTheMinimalPreset) {
    const Built built = build("fulu-minimal-genesis");
    const consensus::BeaconState& state = built.genesis.state;
    EXPECT_EQ(built.genesis.shape.fork, Fork::fulu);
    // The beacon chain starts 30 seconds after the execution block: 1770000000 + 30 = 1770000030,
    // while the payload header further down keeps 1770000000.
    EXPECT_EQ(state.genesis_time, 1770000000U + 30);
    EXPECT_EQ(to_hex(state.fork.current_version), "70000038");
    // A fork active from genesis has no earlier version to name, so both fields hold the same one.
    EXPECT_EQ(state.fork.previous_version, state.fork.current_version);
    EXPECT_EQ(to_hex(state.latest_block_header.body_root),
              "df89c8202680d48494ded9d70338458aa3f056a8e85e109e271d218552149b14");
    // The vector lengths depend on the preset: the mainnet preset would give 8192 block roots
    // here, not 64.
    EXPECT_EQ(state.block_roots.size(), 64U);
    // The count and the index are equal because the genesis deposits are already processed, which
    // leaves none for a later block to include.
    EXPECT_EQ(state.eth1_data.deposit_count, 48U);
    EXPECT_EQ(state.eth1_deposit_index, 48U);
    EXPECT_EQ(state.eth1_data.block_hash, built.block.block_hash);
    // ASSERT, because the loop below would pass over an empty list without checking anything.
    ASSERT_EQ(state.validators.size(), 48U);
    for (const consensus::Validator& validator : state.validators) {
        EXPECT_EQ(validator.activation_epoch, 0U);
        EXPECT_EQ(validator.effective_balance, consensus::MIN_ACTIVATION_BALANCE);
        // 0x02 is the compounding prefix. Such a validator may have a higher effective balance
        // than MIN_ACTIVATION_BALANCE, so the check above does not follow from this one.
        EXPECT_EQ(validator.withdrawal_credentials[0], 0x02);
    }
    EXPECT_EQ(state.randao_mixes.size(), 64U);
    // Each mix starts as the execution block's hash. Seeds are drawn from the mixes, so a
    // different execution genesis block also changes the proposers and committees.
    EXPECT_TRUE(std::all_of(state.randao_mixes.begin(), state.randao_mixes.end(),
                            [&](const ssz::Root& mix) { return mix == built.block.block_hash; }));
    // Participation and inactivity scores are lists parallel to the validators, indexed by
    // validator, so their lengths must stay equal to the 48 above.
    EXPECT_EQ(state.previous_epoch_participation.size(), 48U);
    EXPECT_EQ(state.inactivity_scores.size(), 48U);
    EXPECT_EQ(state.current_sync_committee.pubkeys.size(), 32U);
    // At genesis both committees are computed from the same state, so they have the same members
    // and the same aggregate key.
    EXPECT_EQ(state.next_sync_committee.aggregate_pubkey,
              state.current_sync_committee.aggregate_pubkey);
    const consensus::ExecutionPayloadHeader& header = state.latest_execution_payload_header;
    EXPECT_EQ(header.block_hash, built.block.block_hash);
    EXPECT_EQ(header.timestamp, 1770000000U);
    EXPECT_EQ(header.state_root, built.block.state_root);
    // A payload header holds the transactions and withdrawals by their roots, where the payload
    // has the lists themselves.
    EXPECT_EQ(to_hex(header.transactions_root),
              "7ffe241ea60187fdb0187bfa22de35d1f9bed7ab061d9401fd47e34a54fbede1");
    EXPECT_EQ(to_hex(header.withdrawals_root),
              "28ba1834a3a7b657460ce79fa3a1d909ab8828fd557659d4d0554a9bdbc0ec30");
    // The marker means that no deposit request has been processed yet; a plain 0 would read as a
    // real start index.
    EXPECT_EQ(state.deposit_requests_start_index, consensus::UNSET_DEPOSIT_REQUESTS_START_INDEX);
    // Two epochs of 8 slots give 16 proposers. The length is asserted first because all_of is true
    // for an empty list.
    ASSERT_EQ(state.proposer_lookahead.size(), 16U);
    EXPECT_TRUE(std::all_of(state.proposer_lookahead.begin(), state.proposer_lookahead.end(),
                            [](std::uint64_t index) { return index < 48; }));

    // This root covers the validators alone, so if it holds and the state's root below does not,
    // the difference lies outside the registry.
    EXPECT_EQ(to_hex(state.genesis_validators_root),
              "12a39aca4d509c703e03e49978e4f0c20a459df4d16a8a49d12e84e30c3c8091");
    EXPECT_EQ(to_hex(hash_tree_root(built.genesis, built.chain)),
              "a030cec37b355eb39580aff1ffa2c4617a65798713242239eeeebbf627595fa1");
}

// The execution block's hash reaches a Gloas state through latest_block_hash, the eth1 data and
// the bid's parent, where the Fulu test reads a payload header.
TEST(GenesisState, GloasAtGenesisOnTheMinimalPreset) {
    const Built built = build("gloas-minimal-bls");
    const consensus::BeaconState& state = built.genesis.state;
    const ssz::Root& block_hash = built.block.block_hash;
    EXPECT_EQ(built.genesis.shape.fork, Fork::gloas);
    // GLOAS_FORK_VERSION for both, as Lighthouse and Lodestar write them.
    EXPECT_EQ(to_hex(state.fork.current_version), "80000038");
    EXPECT_EQ(state.fork.previous_version, state.fork.current_version);
    EXPECT_EQ(state.latest_block_hash, block_hash);
    EXPECT_EQ(state.eth1_data.block_hash, block_hash);
    const consensus::ExecutionPayloadBid& bid = state.latest_execution_payload_bid;
    // The bid names the execution genesis block as its parent and leaves its own block hash zero.
    // Swapping the two would also change the body root below, since the body carries the bid.
    EXPECT_EQ(bid.parent_block_hash, block_hash);
    EXPECT_EQ(bid.block_hash, ssz::Root{});
    // This root is not zero although the slot and the gas limit are, so the bid is more than a
    // zeroed one with its parent filled in.
    EXPECT_EQ(to_hex(bid.execution_requests_root),
              "87b69a306c8e430d0857f7c4ac5e27cecffa1108d43c2e5df7388056fea7a423");
    EXPECT_EQ(bid.slot, 0U);
    EXPECT_EQ(bid.gas_limit, 0U);
    EXPECT_EQ(state.deposit_requests_start_index, consensus::UNSET_DEPOSIT_REQUESTS_START_INDEX);
    // The bits must be set explicitly: a vector left at the default of bool would be all false.
    EXPECT_EQ(state.execution_payload_availability, std::vector<bool>(64, true));
    // Two epochs of 8 slots, one entry for each slot: 2 * 8 = 16.
    EXPECT_EQ(state.builder_pending_payments.size(), 16U);
    EXPECT_TRUE(state.builders.empty() && state.builder_pending_withdrawals.empty() &&
                state.payload_expected_withdrawals.empty());
    // The window spans three epochs of 8 slots, 3 * 8 = 24, beginning with the previous one.
    // Entries 0 to 7 are compared with zeros, entries 8 to 23 by size only.
    ASSERT_EQ(state.ptc_window.size(), 24U);
    for (std::size_t slot = 0; slot < state.ptc_window.size(); ++slot) {
        ASSERT_EQ(state.ptc_window[slot].size(), 16U);
        // The previous epoch's committees are all zero at genesis.
        if (slot < 8) {
            // The zeros are ordinary validator indexes by value; only their place in the window
            // tells them from a committee made of validator 0.
            EXPECT_EQ(state.ptc_window[slot], std::vector<std::uint64_t>(16, 0)) << slot;
        }
    }
    EXPECT_EQ(state.proposer_lookahead.size(), 16U);

    // The roots Lodestar gives the state it found equal to this one: its validators as a
    // ProgressiveList, the body carrying the bid, the whole state.
    EXPECT_EQ(to_hex(state.genesis_validators_root),
              "50a8a674e36fc01f1dfd61d4c9e8b31305dd2005f262dbe989cb49e22e5a51a1");
    EXPECT_EQ(to_hex(state.latest_block_header.body_root),
              "2a65f3107d5899165b8d27d5e65af170bb3ba9ae7409b62d8dc6a77d450e6775");
    EXPECT_EQ(to_hex(hash_tree_root(built.genesis, built.chain)),
              "b85c94367fe360dc42da24cf45e5dbce6f7c6db4cacbc80369d9f2d7bfcabc0e");
    // The length moves with the layout even where no named field is checked: one more uint64 in
    // the state would make it 23533.
    EXPECT_EQ(serialize(built.genesis, built.chain).size(), 23525U);
    // read_back checks the bytes and the root itself; the window is compared on top of that, as a
    // vector of vectors that has to come back in the same order.
    EXPECT_EQ(read_back(built).ptc_window, state.ptc_window);
}

/// The genesis block as the clients rebuild it from the state.
struct GenesisBlock {
    std::uint64_t slot = 0;
    std::uint64_t proposer_index = 0;
    // Stays zero, since a genesis block has no parent.
    ssz::Root parent_root{};
    ssz::Root state_root{};
    consensus::BeaconBlockBody body;

    // The order of the fields fixes their places in the Merkle tree, so it must be that of
    // BeaconBlockHeader, with the body where the header has body_root. The shape is needed for the
    // body alone, whose fields differ by fork.
    static auto ssz_fields(const consensus::Shape& shape) {
        using S = GenesisBlock;
        return std::tuple{ssz::field("slot", &S::slot, ssz::Uint64{}),
                          ssz::field("proposer_index", &S::proposer_index, ssz::Uint64{}),
                          ssz::field("parent_root", &S::parent_root, consensus::RootType{}),
                          ssz::field("state_root", &S::state_root, consensus::RootType{}),
                          ssz::field("body", &S::body, consensus::BeaconBlockBodyType{shape})};
    }
};

// A block and its header have the same hash tree root, because the header holds the body's root
// exactly where the block holds the body. One comparison therefore covers the slot, proposer
// index, parent root, state root and body root together.
TEST(GenesisState, TheGenesisBlockIsTheLatestBlockHeaderOfTheState) {
    for (const char* name :
         {"gloas-minimal-bls", "gloas-minimal-compounding", "fulu-minimal-genesis"}) {
        const Built built = build(name);
        const consensus::Shape& shape = built.genesis.shape;
        // Each client's genesis block: an empty body of the fork, with the state's bid from
        // Gloas on, and the state's root (persistAnchorState compares the two roots).
        GenesisBlock block;
        block.body = consensus::empty_block_body(shape);
        if (shape.from(Fork::gloas))
            block.body.signed_execution_payload_bid.message =
                built.genesis.state.latest_execution_payload_bid;
        block.state_root = hash_tree_root(built.genesis, built.chain);
        // A state cannot contain its own root, so the header's state root has to be filled in
        // after the state is finished; the next check compares it with the root computed above.
        const consensus::BeaconBlockHeader header = genesis_block_header(built.genesis);
        EXPECT_EQ(header.state_root, block.state_root) << name;
        const ssz::Container<GenesisBlock, consensus::Shape> block_type{shape};
        EXPECT_EQ(block_type.root(block),
                  ssz::Container<consensus::BeaconBlockHeader>{}.root(header))
            << name;
    }
    // Without the bid the body is another: the block of an all-default body is not the state's.
    const Built gloas = build("gloas-minimal-bls");
    EXPECT_NE(consensus::BeaconBlockBodyType{gloas.genesis.shape}.root(
                  consensus::empty_block_body(gloas.genesis.shape)),
              gloas.genesis.state.latest_block_header.body_root);
}

// Covers an earlier fork and BLS withdrawal credentials, whose prefix is 0x00 where the Fulu test
// expects 0x02.
TEST(GenesisState, CapellaWithBlsCredentialsAndTheRoundTrip) {
    const Built built = build("capella-minimal-bls");
    const consensus::BeaconState& state = built.genesis.state;
    EXPECT_EQ(built.genesis.shape.fork, Fork::capella);
    // Unlike operator[], at() throws on an empty registry, so a state without validators fails
    // cleanly here.
    EXPECT_EQ(state.validators.at(0).withdrawal_credentials[0], 0x00);
    EXPECT_EQ(to_hex(state.genesis_validators_root),
              "d70d5c02bb149ae7cf4e6b92f5b99f0fa18c1bff9a10cc3dff0aec3dd4b535b0");
    EXPECT_EQ(to_hex(hash_tree_root(built.genesis, built.chain)),
              "38a9693d6be6fb1c25bd343794806cfe7981ec799ddcedb9f18c7e451177cfce");

    EXPECT_EQ(serialize(built.genesis, built.chain).size(), 19717U);
    const consensus::BeaconState back = read_back(built);
    // extra_data has a variable length and sits inside a container that itself varies in size, so
    // it comes back right only if the offsets at both levels are right.
    EXPECT_EQ(back.latest_execution_payload_header.extra_data,
              state.latest_execution_payload_header.extra_data);
}

}  // namespace
}  // namespace vardel::beacon
