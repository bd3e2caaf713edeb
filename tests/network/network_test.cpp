/*
 * Checks, on short YAML texts, how Network turns a config's keys into fork times and which
 * schedules and blob maxima it refuses. A test parses its text into a Document, builds a Network
 * on it while that Document is still alive, and compares times or failure messages. `timed`
 * supplies the timing keys a case leaves out. Messages are caught by `failure_of`, whose result is
 * "no failure" when the call succeeds, and they hold line and column, so moving a key within a
 * text changes what is expected.
 */
#include "core/network/network.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/failure_of.hpp"

namespace vardel::network {
namespace {

// The second argument is the name that messages put before line and column, as in
// config.yaml:2:18.
config::Document parse(const std::string& yaml) {
    return config::Document::parse(yaml, "config.yaml");
}

// Puts the consensus genesis at 1000 + 60 = 1060. Each line must end in a newline: without the
// last one, the search in `timed` would give npos, whose + 1 is 0, and the loop would start over
// forever.
const std::string TIMING =
    "genesis_timestamp: 1000\ngenesis_delay: 60\npreset_base: mainnet\n"
    "slot_duration_in_seconds: 12\n";

/// `changes`, then the lines of TIMING whose keys it does not set.
std::string timed(const std::string& changes) {
    // The changes come first so that positions in messages count from the case's own lines. They
    // must end in a newline too, or the first timing line would join their last.
    std::string yaml = changes;
    std::size_t start = 0;
    while (start < TIMING.size()) {
        const std::size_t end = TIMING.find('\n', start) + 1;
        const std::string line = TIMING.substr(start, end - start);
        // Looks for the key with its colon anywhere in the changes, so a case that sets
        // preset_base replaces the default line instead of duplicating the key.
        if (changes.find(line.substr(0, line.find(':') + 1)) == std::string::npos) yaml += line;
        start = end;
    }
    return yaml;
}

// Bound at compile time, so `timed_fork` must be usable in constant expressions and refer to an
// object with static storage.
constexpr const TimedFork& DENEB = timed_fork("deneb");
constexpr const TimedFork& BPO1 = timed_fork("bpo1");

// A fork's time by the zero test: integer, float and boolean zeros are 0, text never is (a
// quoted "0" is genesis + delay); in force at the execution genesis block when at zero or not
// after genesis_timestamp.
TEST(Network, TimesByTheZeroTest) {
    struct Case {
        std::string yaml;
        long time;
        bool at_zero;
        bool active;
    };
    // A time is 1060 + epoch * slots * 12. On mainnet an epoch lasts 32 * 12 = 384 seconds: epoch
    // 1 gives 1444, 2.9 is cut to 2 and gives 1828, and -1 gives 676, which is before 1000 and so
    // in force. With eight slots an epoch lasts 96 seconds, hence 1156. In the last row the delay
    // is 0, and a time equal to genesis_timestamp still counts as in force.
    const Case cases[] = {
        {timed("deneb_fork_epoch: 0\n"), 0, true, true},
        {timed("deneb_fork_epoch: 0.0\n"), 0, true, true},
        {timed("deneb_fork_epoch: -0.0\n"), 0, true, true},
        {timed("deneb_fork_epoch: false\n"), 0, true, true},
        {timed("deneb_fork_epoch: \"0\"\n"), 1060, false, false},
        {timed("deneb_fork_epoch: 1\n"), 1444, false, false},
        {timed("deneb_fork_epoch: 2.9\n"), 1828, false, false},
        {timed("deneb_fork_epoch: true\n"), 1444, false, false},
        {timed("deneb_fork_epoch: -1\n"), 676, false, true},
        // Eight slots for every preset_base but exactly "mainnet".
        {timed("deneb_fork_epoch: 1\npreset_base: Mainnet\n"), 1156, false, false},
        {timed("deneb_fork_epoch: 1\npreset_base: 32\n"), 1156, false, false},
        {timed("deneb_fork_epoch: \"0\"\ngenesis_delay: 0\n"), 1000, false, true},
    };
    for (const Case& c : cases) {
        const config::Document config = parse(c.yaml);
        const Network network(config, false);
        EXPECT_EQ(network.time(DENEB), c.time) << c.yaml;
        EXPECT_EQ(network.at_zero(DENEB), c.at_zero) << c.yaml;
        EXPECT_EQ(network.active_at_genesis(DENEB), c.active) << c.yaml;
    }
}

TEST(Network, ConsensusGenesisTimeAndSlots) {
    const config::Document config = parse(TIMING);
    const Network network(config, false);
    EXPECT_EQ(network.genesis_time(), 1060);
    EXPECT_EQ(network.slots_per_epoch(), MAINNET_SLOTS_PER_EPOCH);
    // Only preset_base is set: the slots per epoch must be available without any timing key.
    const config::Document minimal = parse("preset_base: minimal\n");
    EXPECT_EQ(Network(minimal, false).slots_per_epoch(), OTHER_SLOTS_PER_EPOCH);
}

// A value is read when a step needs it: a fork at zero needs no timing key, and a named network
// reads neither capella nor deneb, whatever they hold.
TEST(Network, ReadsOnlyWhatIsNeeded) {
    // Both epochs are plain zeros, so both forks get a time although genesis_timestamp is missing.
    const config::Document zero = parse("deneb_fork_epoch: 0\nelectra_fork_epoch: 0\n");
    const Network custom(zero, false);
    EXPECT_EQ(test::failure_of([&] { (void)custom.scheduled_times(); }), "no failure");
    EXPECT_EQ(custom.scheduled_times().size(), 2U);

    // Two values that cannot be epochs. As a named network, neither is read and both forks count
    // as not scheduled, while electra is still taken from the config.
    const config::Document junk =
        parse("capella_fork_epoch: soon\ndeneb_fork_epoch: [1]\nelectra_fork_epoch: 0\n");
    const Network named(junk, true);
    EXPECT_FALSE(named.is_scheduled(timed_fork("capella")));
    EXPECT_FALSE(named.is_scheduled(DENEB));
    EXPECT_TRUE(named.is_scheduled(timed_fork("electra")));
    EXPECT_EQ(test::failure_of([&] { (void)named.scheduled_times(); }), "no failure");
    // The same document as a custom network does fail, and on the missing genesis_timestamp rather
    // than on "soon", because the timestamp is read before the epoch is converted.
    const Network same_as_custom(junk, false);
    EXPECT_EQ(test::failure_of([&] { (void)same_as_custom.scheduled_times(); }),
              "config.yaml: missing key genesis_timestamp");
}

// fork_timestamp reads genesis_timestamp, genesis_delay, the epoch, preset_base and the slot
// duration in that order, so the first missing or bad one is named.
TEST(Network, TimingFailsInItsOrder) {
    struct Case {
        const char* yaml;
        const char* message;
    };
    // Each text gets one step further than the one before. "soon" is reported only once both
    // genesis keys are there, at column 19, where the value starts. The fourth text needs a valid
    // epoch to reach preset_base, and the last shows that an unknown preset is accepted and the
    // slot duration is read next.
    constexpr Case CASES[] = {
        {"deneb_fork_epoch: soon\n", "config.yaml: missing key genesis_timestamp"},
        {"deneb_fork_epoch: soon\ngenesis_timestamp: 1\n",
         "config.yaml: missing key genesis_delay"},
        {"deneb_fork_epoch: soon\ngenesis_timestamp: 1\ngenesis_delay: 0\n",
         "config.yaml:1:19: deneb_fork_epoch: cannot convert \"soon\" to an integer"},
        {"deneb_fork_epoch: 1\ngenesis_timestamp: 1\ngenesis_delay: 0\n",
         "config.yaml: missing key preset_base"},
        {"deneb_fork_epoch: 1\ngenesis_timestamp: 1\ngenesis_delay: 0\npreset_base: x\n",
         "config.yaml: missing key slot_duration_in_seconds"},
    };
    for (const Case& c : CASES) {
        const config::Document config = parse(c.yaml);
        // The Network is built inside the lambda, so a failure in its constructor would be caught
        // like one in `time`.
        EXPECT_EQ(test::failure_of([&] { (void)Network(config, false).time(DENEB); }), c.message);
    }
}

// Makes an entry by hand, so the order check can run without a config.
ForkTime at(const char* where, std::string_view execution, long time) {
    return {where, execution, time};
}

// Equal times are fine; a fork before any earlier one is refused, naming both.
TEST(Network, OrderOfTimes) {
    EXPECT_EQ(test::failure_of([] {
                  const ForkTime times[] = {at("a", "shanghai", 5), at("b", "cancun", 5),
                                            at("c", "prague", 9)};
                  refuse_out_of_order(times);
              }),
              "no failure");
    EXPECT_EQ(test::failure_of([] {
                  // Prague, which lies between these two, is absent: the check compares the forks
                  // that are present, not just direct neighbours.
                  const ForkTime times[] = {at("a", "cancun", 10), at("b", "osaka", 4)};
                  refuse_out_of_order(times);
              }),
              "b: osaka at 4 would come before cancun at 10 (a): the execution clients require "
              "fork times in the order shanghai, cancun, prague, osaka, bpo1 to bpo5, amsterdam, "
              "equal times allowed");
}

// The config lists the forks newest first and the result must not follow it. Fulu at epoch 2 is at
// 1828 and Gloas at epoch 1 is at 1444, so the times themselves run backwards: `scheduled_times`
// returns them without complaint and `refuse_out_of_order` does the refusing.
TEST(Network, ScheduledTimesAreInTheClientsOrder) {
    const config::Document config =
        parse(timed("gloas_fork_epoch: 1\nfulu_fork_epoch: 2\ncapella_fork_epoch: 0\n"));
    const std::vector<ForkTime> times = Network(config, false).scheduled_times();
    // An ASSERT, since the lines below index three elements and must not run on a shorter vector.
    ASSERT_EQ(times.size(), 3U);
    EXPECT_EQ(times[0].execution, "shanghai");
    EXPECT_EQ(times[1].execution, "osaka");
    EXPECT_EQ(times[2].execution, "amsterdam");
    EXPECT_EQ(times[2].where, "config.yaml:1:19: gloas_fork_epoch");
    EXPECT_NE(test::failure_of([&] { refuse_out_of_order(times); }), "no failure");
}

TEST(Network, BpoEpochsAndMaxima) {
    struct Case {
        const char* yaml;
        const char* message;  ///< the start of the failure, or "no failure"
    };
    // Epochs are compared as integers: the text "2" equals 2, and 2.5 is cut to 2. The second case
    // also shows that the clash need not be with the preceding BPO fork, as bpo3 collides with
    // bpo1.
    constexpr Case CASES[] = {
        {"bpo1_fork_epoch: 2\nbpo2_fork_epoch: \"2\"\n",
         "config.yaml:2:18: bpo2_fork_epoch: epoch 2 is also that of config.yaml:1:18: "
         "bpo1_fork_epoch; "},
        {"bpo1_fork_epoch: 2\nbpo2_fork_epoch: 3\nbpo3_fork_epoch: 2.5\n",
         "config.yaml:3:18: bpo3_fork_epoch: epoch 2 is also that of config.yaml:1:18: "},
        {"bpo1_fork_epoch: 2\nbpo2_fork_epoch: 3\n", "no failure"},
    };
    for (const Case& c : CASES) {
        const config::Document config = parse(c.yaml);
        const std::string got =
            test::failure_of([&] { Network(config, false).refuse_shared_bpo_epochs(); });
        // Compares only the start of the message, so the cases can leave out its tail.
        EXPECT_TRUE(got.starts_with(c.message)) << c.yaml << "\n got " << got;
    }

    struct Maximum {
        const char* value;
        bool refused;
    };
    // 4096 is the highest maximum let through. Text, float and hex forms are reduced to an integer
    // first, so each refused row comes to 4097, which the expected message below relies on. A word
    // or a list is not refused by this check.
    constexpr Maximum MAXIMA[] = {{"4096", false},  {"4097", true},  {"\"4097\"", true},
                                  {"4097.5", true}, {"lots", false}, {"true", false},
                                  {"[1]", false},   {"0x1001", true}};
    for (const Maximum& m : MAXIMA) {
        // The maximum must stay on the second line, directly after its key, to match position 2:27
        // in the message.
        const config::Document config =
            parse(std::string("bpo1_fork_epoch: 1\nmax_blobs_per_block_bpo1: ") + m.value + "\n");
        const std::string got =
            test::failure_of([&] { Network(config, false).refuse_blob_maximum(BPO1); });
        EXPECT_EQ(got != "no failure", m.refused) << m.value << ": " << got;
        if (m.refused) {
            EXPECT_TRUE(
                got.starts_with("config.yaml:2:27: max_blobs_per_block_bpo1: 4097 is "
                                "above MAX_BLOB_COMMITMENTS_PER_BLOCK"))
                << got;
        }
    }
}

TEST(Network, PredecessorsOfBpoForksAndGloas) {
    // Fulu is set, so the gap at bpo1 is the only thing to refuse for bpo2. Deneb is not set at
    // all and passes.
    const config::Document config = parse("fulu_fork_epoch: 0\nbpo2_fork_epoch: 1\n");
    const Network network(config, false);
    EXPECT_EQ(test::failure_of([&] { network.refuse_missing_predecessor(bpo_fork(2)); }),
              "config.yaml:2:18: bpo2_fork_epoch is set but bpo1_fork_epoch is not: BPO forks "
              "follow Fulu in order");
    EXPECT_EQ(test::failure_of([&] { network.refuse_missing_predecessor(DENEB); }), "no failure");
}

TEST(Network, NamedNetworksAndBlobKeys) {
    // An ASSERT, because the next line dereferences the pointer, and an unknown id gives null.
    ASSERT_NE(named_network(560048), nullptr);
    EXPECT_EQ(named_network(560048)->folder, "hoodi");
    EXPECT_EQ(named_network(12345), nullptr);
    // The key is built from the fork's execution name, so Electra's maximum is found under prague.
    EXPECT_EQ(blob_key(BlobValue::max, timed_fork("electra").execution),
              "max_blobs_per_block_prague");
    EXPECT_EQ(bpo_fork(3).epoch_key, "bpo3_fork_epoch");
}

}  // namespace
}  // namespace vardel::network
