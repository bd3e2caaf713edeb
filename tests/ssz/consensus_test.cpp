// The consensus containers as declared in core/consensus: their field order per fork against the
// consensus specs' lists (specs/{capella,deneb,electra,fulu,gloas}/beacon-chain.md), and roots
// that Lodestar 1.46 (@chainsafe/ssz 1.7.0) gives for the same types.
#include "core/consensus/consensus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/derivation/hex.hpp"

namespace vardel::consensus {
namespace {

using derivation::test::to_hex;

// Checks the consensus containers in three ways: field names in order, fixed sizes, and hash tree
// roots against known hex. This helper builds the container for one shape and collects the names
// that each_field visits, in visiting order. The expected lists grow from fork to fork through
// joined, and FORK_FIELDS ties each fork to its four lists for a single loop to compare. The lists
// are initialised from top to bottom, so a list has to stand below the ones it is derived from.
template <typename S>
std::vector<std::string> field_names(const Shape& shape) {
    std::vector<std::string> names;
    ssz::Container<S, Shape>{shape}.each_field(
        [&](const auto& field) { names.emplace_back(field.name); });
    return names;
}

// Takes the first list by value, so the older fork's list stays unchanged while its copy is
// extended. New names go at the end: 15 header names joined with 2 make 17.
std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The fields of each container, in order, as the specs list them: the fork's class, written out
// in the fork that introduces the container and then as each later fork extends it.
const std::vector<std::string> CAPELLA_STATE = {"genesis_time",
                                                "genesis_validators_root",
                                                "slot",
                                                "fork",
                                                "latest_block_header",
                                                "block_roots",
                                                "state_roots",
                                                "historical_roots",
                                                "eth1_data",
                                                "eth1_data_votes",
                                                "eth1_deposit_index",
                                                "validators",
                                                "balances",
                                                "randao_mixes",
                                                "slashings",
                                                "previous_epoch_participation",
                                                "current_epoch_participation",
                                                "justification_bits",
                                                "previous_justified_checkpoint",
                                                "current_justified_checkpoint",
                                                "finalized_checkpoint",
                                                "inactivity_scores",
                                                "current_sync_committee",
                                                "next_sync_committee",
                                                "latest_execution_payload_header",
                                                "next_withdrawal_index",
                                                "next_withdrawal_validator_index",
                                                "historical_summaries"};
// Extends Capella's list directly because the Deneb row reuses that state unchanged. The 28 names
// and these 9 make 37.
const std::vector<std::string> ELECTRA_STATE = joined(
    CAPELLA_STATE,
    {"deposit_requests_start_index", "deposit_balance_to_consume", "exit_balance_to_consume",
     "earliest_exit_epoch", "consolidation_balance_to_consume", "earliest_consolidation_epoch",
     "pending_deposits", "pending_partial_withdrawals", "pending_consolidations"});
// One name more than Electra, 38 in all.
const std::vector<std::string> FULU_STATE = joined(ELECTRA_STATE, {"proposer_lookahead"});

/// Gloas's state, ProgressiveContainer(active_fields=[1] * 46): Fulu's with the payload header
/// replaced by latest_block_hash in its place, then the builders' fields.
std::vector<std::string> gloas_state() {
    std::vector<std::string> state = FULU_STATE;
    // The name comes from CAPELLA_STATE and is carried through each join, so the search finds it.
    // If it were renamed there, the iterator would be the end and writing through it undefined.
    // Overwriting in place keeps the 25th position and leaves the later fields where they were.
    const auto header = std::find(state.begin(), state.end(), "latest_execution_payload_header");
    *header = "latest_block_hash";
    // Eight names after Fulu's 38 give the 46 that the test below asserts.
    return joined(state,
                  {"builders", "next_withdrawal_builder_index", "execution_payload_availability",
                   "builder_pending_payments", "builder_pending_withdrawals",
                   "latest_execution_payload_bid", "payload_expected_withdrawals", "ptc_window"});
}
// Needs FULU_STATE to be initialised already, as the function copies it.
const std::vector<std::string> GLOAS_STATE = gloas_state();

// The same first thirteen names as CAPELLA_PAYLOAD; the last two are roots here where the payload
// has the lists themselves.
const std::vector<std::string> CAPELLA_HEADER = {
    "parent_hash", "fee_recipient",    "state_root", "receipts_root",     "logs_bloom",
    "prev_randao", "block_number",     "gas_limit",  "gas_used",          "timestamp",
    "extra_data",  "base_fee_per_gas", "block_hash", "transactions_root", "withdrawals_root"};
const std::vector<std::string> DENEB_HEADER =
    joined(CAPELLA_HEADER, {"blob_gas_used", "excess_blob_gas"});
const std::vector<std::string> CAPELLA_PAYLOAD = {
    "parent_hash", "fee_recipient",    "state_root", "receipts_root", "logs_bloom",
    "prev_randao", "block_number",     "gas_limit",  "gas_used",      "timestamp",
    "extra_data",  "base_fee_per_gas", "block_hash", "transactions",  "withdrawals"};
const std::vector<std::string> DENEB_PAYLOAD =
    joined(CAPELLA_PAYLOAD, {"blob_gas_used", "excess_blob_gas"});

const std::vector<std::string> CAPELLA_BODY = {"randao_reveal",
                                               "eth1_data",
                                               "graffiti",
                                               "proposer_slashings",
                                               "attester_slashings",
                                               "attestations",
                                               "deposits",
                                               "voluntary_exits",
                                               "sync_aggregate",
                                               "execution_payload",
                                               "bls_to_execution_changes"};
// Twelve names, the commitments coming after bls_to_execution_changes.
const std::vector<std::string> DENEB_BODY = joined(CAPELLA_BODY, {"blob_kzg_commitments"});
// Thirteen names, used for both Electra and Fulu in the table.
const std::vector<std::string> ELECTRA_BODY = joined(DENEB_BODY, {"execution_requests"});
/// ProgressiveContainer(active_fields=[1] * 13): the payload, its blob commitments and its
/// requests leave the body for the bid.
std::vector<std::string> gloas_body() {
    // Starts from Capella's body and not Electra's, so the commitments and execution_requests that
    // the later forks appended are not there to be removed.
    std::vector<std::string> body = CAPELLA_BODY;
    // Erasing closes the gap, so bls_to_execution_changes moves from eleventh to tenth place. With
    // three names appended the count is 11 - 1 + 3 = 13. The name must be present, since erasing
    // the end iterator is undefined.
    body.erase(std::find(body.begin(), body.end(), "execution_payload"));
    return joined(body, {"signed_execution_payload_bid", "payload_attestations",
                         "parent_execution_requests"});
}
const std::vector<std::string> GLOAS_BODY = gloas_body();

// Holds references, not copies, so several rows can share one list. The lists live at namespace
// scope and therefore outlast the rows.
struct ForkFields {
    Fork fork;
    const std::vector<std::string>& state;
    const std::vector<std::string>& header;
    const std::vector<std::string>& payload;
    const std::vector<std::string>& body;
};

// A repeated list states that the fork leaves that container's fields alone: Deneb keeps Capella's
// state, and the forks after Deneb keep its header and payload.
const ForkFields FORK_FIELDS[] = {
    {Fork::capella, CAPELLA_STATE, CAPELLA_HEADER, CAPELLA_PAYLOAD, CAPELLA_BODY},
    {Fork::deneb, CAPELLA_STATE, DENEB_HEADER, DENEB_PAYLOAD, DENEB_BODY},
    {Fork::electra, ELECTRA_STATE, DENEB_HEADER, DENEB_PAYLOAD, ELECTRA_BODY},
    {Fork::fulu, FULU_STATE, DENEB_HEADER, DENEB_PAYLOAD, ELECTRA_BODY},
    {Fork::gloas, GLOAS_STATE, DENEB_HEADER, DENEB_PAYLOAD, GLOAS_BODY},
};

TEST(ConsensusContainers, FieldsInTheSpecsOrderPerFork) {
    for (const ForkFields& c : FORK_FIELDS) {
        const Shape shape = shape_of(c.fork, Preset::minimal);
        const auto name = names_of(c.fork).consensus;
        // Comparing whole vectors catches a missing, added or swapped field alike.
        EXPECT_EQ(field_names<BeaconState>(shape), c.state) << name;
        EXPECT_EQ(field_names<ExecutionPayloadHeader>(shape), c.header) << name;
        EXPECT_EQ(field_names<ExecutionPayload>(shape), c.payload) << name;
        EXPECT_EQ(field_names<BeaconBlockBody>(shape), c.body) << name;
    }
    // The table would still pass if a name were left out of both the expected list and the
    // container. These counts are written independently of the joins and catch that.
    EXPECT_EQ(GLOAS_STATE.size(), 46U);
    EXPECT_EQ(GLOAS_BODY.size(), 13U);
    const Shape gloas = shape_of(Fork::gloas, Preset::minimal);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(field_names<ExecutionRequests>(gloas),
              (std::vector<std::string>{"deposits", "withdrawals", "consolidations",
                                        "builder_deposits", "builder_exits"}));
    // The same type under Fulu's shape visits only three fields, so it is the shape, not the
    // struct, that decides which ones count.
    EXPECT_EQ(field_names<ExecutionRequests>(shape_of(Fork::fulu, Preset::minimal)),
              (std::vector<std::string>{"deposits", "withdrawals", "consolidations"}));
    std::vector<std::string> bid;
    // The bid's container is built without a Shape, so field_names, which passes one, cannot be
    // used here.
    ssz::Container<ExecutionPayloadBid>{}.each_field(
        [&](const auto& field) { bid.emplace_back(field.name); });
    EXPECT_EQ(bid, (std::vector<std::string>{"parent_block_hash", "parent_block_root", "block_hash",
                                             "prev_randao", "fee_recipient", "gas_limit",
                                             "builder_index", "slot", "value", "execution_payment",
                                             "blob_kzg_commitments", "execution_requests_root"}));
}

TEST(ConsensusContainers, GloasMerkleizesProgressivelyAndSerialisesAsBefore) {
    // ssz.gloas.ExecutionRequests and ExecutionPayloadBid, default: the roots Lodestar gives.
    const Shape gloas = shape_of(Fork::gloas, Preset::minimal);
    // A default value has all five request lists empty, so the root depends only on the
    // container's form.
    EXPECT_EQ(to_hex(ssz::Container<ExecutionRequests, Shape>{gloas}.root({})),
              "87b69a306c8e430d0857f7c4ac5e27cecffa1108d43c2e5df7388056fea7a423");
    EXPECT_EQ(to_hex(ssz::Container<ExecutionPayloadBid>{}.root({})),
              "83b932ee5875c06aa35328e3c3e3c976c703f2f4b1bc98e32991ceabbb2e4b63");
    // Fulu's requests keep their limited lists: the root of three empty lists of their limits.
    const ssz::Container<ExecutionRequests, Shape> fulu_requests{
        shape_of(Fork::fulu, Preset::minimal)};
    const ssz::Container<ExecutionRequests, Shape> gloas_requests{gloas};
    // Both sides hash the same default value, so the difference comes from the shape alone.
    EXPECT_NE(fulu_requests.root({}), gloas_requests.root({}));
    // A progressive list serialises as the limited one does; only the root differs.
    std::vector<Validator> validators(3);
    // One validator differs from its neighbours, so the serialised bytes are not just three equal
    // elements.
    validators[1].effective_balance = 32 * GWEI_PER_ETH;
    const auto limited = validators_type(shape_of(Fork::fulu, Preset::minimal));
    const auto progressive = validators_type(gloas);
    // Equal bytes with unequal roots, checked on the next line, show that the shape changes how
    // the list is merkleized and not how it is written out.
    EXPECT_EQ(ssz::serialize(limited, validators), ssz::serialize(progressive, validators));
    EXPECT_NE(limited.root(validators), progressive.root(validators));
}

TEST(ConsensusContainers, FixedSizesOfTheRegistryAndDeposits) {
    // Key 48, credentials 32, balance 8, slashed flag 1 and four epochs of 8 bytes: 48 + 32 + 8 +
    // 1 + 32 = 121.
    EXPECT_EQ(ssz::Container<Validator>{}.fixed_size(), 121U);
    // Key 48, credentials 32, amount 8 and signature 96 make 184.
    EXPECT_EQ(ssz::Container<DepositData>{}.fixed_size(), 184U);
    // Two 8-byte integers and three 32-byte roots: 16 + 96 = 112.
    EXPECT_EQ(ssz::Container<BeaconBlockHeader>{}.fixed_size(), 112U);
    // Mainnet's 512 member keys plus the aggregate key, 48 bytes each, make 24624. The size
    // depends on the preset, hence the shape.
    EXPECT_EQ(
        (ssz::Container<SyncCommittee, Shape>{shape_of(Fork::fulu, Preset::mainnet)}.fixed_size()),
        513U * 48);
    // The state contains variable-length lists such as validators and balances, so it has no fixed
    // size.
    EXPECT_FALSE(BeaconStateType{shape_of(Fork::fulu, Preset::mainnet)}.is_fixed_size());
}

TEST(ConsensusContainers, EmptyPayloadListsHaveTheirSszRoots) {
    // ssz.bellatrix.Transactions and ssz.capella.Withdrawals hashTreeRoot([]) of each preset.
    EXPECT_EQ(to_hex(transactions_type().root({})),
              "7ffe241ea60187fdb0187bfa22de35d1f9bed7ab061d9401fd47e34a54fbede1");
    // Even an empty list's root depends on its limit, which sets the depth of the zero tree before
    // the length is mixed in. Mainnet allows 16 withdrawals and minimal 4, so the two roots
    // differ.
    EXPECT_EQ(to_hex(withdrawals_type(shape_of(Fork::capella, Preset::mainnet)).root({})),
              "792930bbd5baac43bcc798ee49aa8185ef76bb3b44ba62b91d86ae569e4bb535");
    EXPECT_EQ(to_hex(withdrawals_type(shape_of(Fork::capella, Preset::minimal)).root({})),
              "28ba1834a3a7b657460ce79fa3a1d909ab8828fd557659d4d0554a9bdbc0ec30");
    // Derives a header from a default payload, whose empty lists must turn into the same roots as
    // the list types give directly, not into zero roots.
    const ExecutionPayloadHeader header =
        header_of(ExecutionPayload{}, shape_of(Fork::deneb, Preset::minimal));
    EXPECT_EQ(header.transactions_root, transactions_type().root({}));
    // The same hex as for Capella minimal above, because the limit on withdrawals comes from the
    // preset and is the same in Deneb.
    EXPECT_EQ(to_hex(header.withdrawals_root),
              "28ba1834a3a7b657460ce79fa3a1d909ab8828fd557659d4d0554a9bdbc0ec30");
}

TEST(ConsensusContainers, EmptyBlockBodyRootsPerForkAndPreset) {
    // The latest block header's body_root of genesis states that Lodestar built alike.
    struct Case {
        Fork fork;
        Preset preset;
        const char* root;
    };
    // Electra and Fulu share one mainnet root because their bodies have the same fields, while
    // Electra's two presets differ through their sizes and limits.
    const Case cases[] = {
        {Fork::capella, Preset::minimal,
         "0bbd950b328c8587f542ae1880059022a0637d6b26af2ff582ba4f3641528c71"},
        {Fork::deneb, Preset::mainnet,
         "bce73ee2c617851846af2b3ea2287e3b686098e18ae508c7271aaa06ab1d06cd"},
        {Fork::electra, Preset::minimal,
         "df89c8202680d48494ded9d70338458aa3f056a8e85e109e271d218552149b14"},
        {Fork::electra, Preset::mainnet,
         "ca4f98890bc98a59f015d06375a5e00546b8f2ac1e88d31b1774ea28d4b3e7d1"},
        {Fork::fulu, Preset::mainnet,
         "ca4f98890bc98a59f015d06375a5e00546b8f2ac1e88d31b1774ea28d4b3e7d1"},
        // ssz.gloas.BeaconBlockBody.defaultValue(): a default bid, sync bits of the preset.
        {Fork::gloas, Preset::minimal,
         "fce6bddd8fcae01996b343b48e89ea5ad777abd9c7170a6eae30746988abc20d"},
        {Fork::gloas, Preset::mainnet,
         "97bb2344fda1add4bfe7382ce4700ad02dba5dfe18250215c1063f8967670966"},
    };
    for (const Case& c : cases) {
        const Shape shape = shape_of(c.fork, c.preset);
        // The body and its type are built from the same shape, since the sync committee bits in
        // the value must have the length that the type expects.
        EXPECT_EQ(to_hex(BeaconBlockBodyType{shape}.root(empty_block_body(shape))), c.root)
            << names_of(c.fork).consensus;
    }
}

}  // namespace
}  // namespace vardel::consensus
