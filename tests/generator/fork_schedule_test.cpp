/*
 * Runs apply_fork_schedule on small YAML configs and JSON seeds and compares the resulting fork
 * container, or the refusal, with expected text for the chainspec, Besu and Geth forms.
 * with_changes() lays a test's lines over TIMING; schedule() then runs a custom network and
 * named_schedule() a named one, both turning an exception into a "failure: " string. Expected
 * times come from one sum: genesis_timestamp + genesis_delay + epoch * slots per epoch * slot
 * duration. A zero epoch skips that sum and is written as 0. Results are compared as text, so the
 * order of keys counts.
 */
#include "core/genesis/fork_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "core/json/read.hpp"
#include "formats/besu/besu_format.hpp"
#include "formats/chainspec/chainspec_format.hpp"
#include "formats/geth/geth_format.hpp"
#include "test_support.hpp"

namespace vardel {
namespace {

// Genesis is at 1700000000 + 60 = 1700000060 (0x6553f13c), and a mainnet epoch lasts 32 * 12 = 384
// seconds (0x180), so epoch 1 is 1700000444 (0x6553f2bc). Cancun, prague and osaka have different
// blob values, so an entry built from the wrong fork shows. A test that schedules fulu after deneb
// or electra has to override the osaka values, since a change from those in force is refused.
const std::string TIMING =
    "genesis_timestamp: 1700000000\ngenesis_delay: 60\npreset_base: mainnet\n"
    "slot_duration_in_seconds: 12\n"
    "target_blobs_per_block_cancun: 3\nmax_blobs_per_block_cancun: 6\n"
    "basefee_update_fraction_cancun: 7\n"
    "target_blobs_per_block_prague: 6\nmax_blobs_per_block_prague: 9\n"
    "basefee_update_fraction_prague: 5\n"
    "target_blobs_per_block_osaka: 10\nmax_blobs_per_block_osaka: 15\n"
    "basefee_update_fraction_osaka: 8\n";

struct Forms {
    const char* name;
    const ForkForms& forms;
};
// ValueFormsOfEveryBlock pairs these by index with its expected texts, so the order here and in
// its `expected` array must agree.
const Forms FORMS[] = {{"chainspec", chainspec::PROFILE.fork_forms},
                       {"besu", besu::PROFILE.fork_forms},
                       {"geth", geth::PROFILE.fork_forms}};

/// TIMING with the "key: value" lines of `changes` in place of its own or after them.
std::string with_changes(const std::string& changes) {
    // A changed line takes the position of the line with the same key, and a new key goes to the
    // end. Lines already added from `changes` are searched too, so the last of a repeated key
    // wins. Tests rely on this when they append `bpo1_fork_epoch: 0` after BPO12, which sets it to
    // 2.
    std::vector<std::string> lines;
    std::istringstream base(TIMING);
    for (std::string line; std::getline(base, line);)
        lines.push_back(line);
    std::istringstream changed(changes);
    for (std::string line; std::getline(changed, line);) {
        // The key keeps its colon, so a key that is only the beginning of another does not match
        // it. A line without a colon gives npos + 1 = 0, an empty key that matches the first line,
        // so lines in `changes` need one.
        const std::string key = line.substr(0, line.find(':') + 1);
        auto same = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.starts_with(key); });
        if (same != lines.end())
            *same = line;
        else
            lines.push_back(line);
    }
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

/// The fork container after the schedule ran on a custom network; `seed` is its content before.
std::string schedule(const ForkForms& forms, const std::string& yaml, const char* seed = "{}") {
    // Parsing the seed and the config stays outside the try, so a mistake in a test's own input
    // surfaces as an exception and not as a "failure: " text that a row might be expecting.
    json::Value document = json::parse_document(std::string("{\"forks\": ") + seed + "}", "seed");
    const config::Document config = test::parse_config(with_changes(yaml));
    try {
        apply_fork_schedule(document, GenesisOrigin::format_template(), "forks", forms,
                            network::Network(config, false));
    } catch (const std::exception& e) {
        return std::string("failure: ") + e.what();
    }
    return test::compact(*document.as_object().find("forks"));
}

struct Case {
    const char* yaml;
    std::string chainspec;
    const char* besu;
    const char* geth;
    // Content of the fork container before the run. Electra needs a blobSchedule object in it,
    // while deneb creates its own. A key already present keeps its place: with `pragueTime` 1 in
    // the seed, Besu and Geth overwrite the value where it stands, and the chainspec leaves it
    // alone.
    const char* seed = "{}";
};

/// The chainspec's Osaka keys, each with the time `value` (JSON text), as compact() prints them.
std::string osaka_times(const std::string& value) {
    // `value` goes in as it stands, so the caller supplies any quotes: `0` gives a JSON number,
    // `"0x6553f2bc"` with its quotes a JSON string. The numbers are listed in the order the
    // schedule writes the keys.
    std::string text;
    for (const char* eip : {"7594", "7823", "7825", "7883", "7918", "7934", "7939", "7951"})
        text += std::string(text.empty() ? "" : ",") + "\"eip" + eip +
                "TransitionTimestamp\": " + value;
    return text;
}

// Every block in both branches; a row's expectations are the fork container, or a failure text.
const Case CASES[] = {
    {"terminal_total_difficulty: 0", R"({"terminalTotalDifficulty": "0x0"})",
     R"({"terminalTotalDifficulty": 0})",
     R"({"terminalTotalDifficulty": 0,"terminalTotalDifficultyPassed": true})"},
    {"terminal_total_difficulty: 0.0", R"({"terminalTotalDifficulty": "0x0"})",
     R"({"terminalTotalDifficulty": 0})",
     R"({"terminalTotalDifficulty": 0,"terminalTotalDifficultyPassed": true})"},
    {"terminal_total_difficulty: false", R"({"terminalTotalDifficulty": "0x0"})",
     R"({"terminalTotalDifficulty": 0})",
     R"({"terminalTotalDifficulty": 0,"terminalTotalDifficultyPassed": true})"},
    {"terminal_total_difficulty: \"0\"", "failure: terminal_total_difficulty",
     R"({"terminalTotalDifficulty": "0"})", R"({"terminalTotalDifficulty": "0"})"},
    {"terminal_total_difficulty: 58750000000000000000000",
     R"({"terminalTotalDifficulty": "0xc70d808a128d7380000"})",
     R"({"terminalTotalDifficulty": 58750000000000000000000})",
     R"({"terminalTotalDifficulty": 58750000000000000000000})"},
    {"terminal_total_difficulty: null", "{}", "{}", "{}"},
    {"capella_fork_epoch: 0",
     R"({"eip4895TransitionTimestamp": 0,"eip3651TransitionTimestamp": 0,)"
     R"("eip3855TransitionTimestamp": 0,"eip3860TransitionTimestamp": 0})",
     R"({"shanghaiTime": 0})", R"({"shanghaiTime": 0})"},
    {"capella_fork_epoch: \"0\"",
     R"({"eip4895TransitionTimestamp": "0x6553f13c","eip3651TransitionTimestamp": "0x6553f13c",)"
     R"("eip3855TransitionTimestamp": "0x6553f13c","eip3860TransitionTimestamp": "0x6553f13c"})",
     R"({"shanghaiTime": 1700000060})", R"({"shanghaiTime": 1700000060})"},
    {"capella_fork_epoch: 2\ngenesis_delay: -1800000000",
     R"({"eip4895TransitionTimestamp": "-0x5f5de00","eip3651TransitionTimestamp": "-0x5f5de00",)"
     R"("eip3855TransitionTimestamp": "-0x5f5de00","eip3860TransitionTimestamp": "-0x5f5de00"})",
     R"({"shanghaiTime": -99999232})", R"({"shanghaiTime": -99999232})"},
    {"deneb_fork_epoch: false",
     R"({"eip4844TransitionTimestamp": 0,"eip4788TransitionTimestamp": 0,)"
     R"("eip1153TransitionTimestamp": 0,"eip5656TransitionTimestamp": 0,)"
     R"("eip6780TransitionTimestamp": 0,"blobSchedule": [{"timestamp": "0x0","target": "0x3",)"
     R"("max": "0x6","baseFeeUpdateFraction": "0x7"}]})",
     R"({"cancunTime": 0,"blobSchedule": {"cancun": {"target": 3,"max": 6,)"
     R"("baseFeeUpdateFraction": 7}}})",
     R"({"cancunTime": 0,"blobSchedule": {"cancun": {"target": 3,"max": 6,)"
     R"("baseFeeUpdateFraction": 7}}})"},
    // The deneb block starts a new schedule, dropping what the key held.
    {"deneb_fork_epoch: 1.5\ntarget_blobs_per_block_cancun: \"3\"\n"
     "max_blobs_per_block_cancun: null",
     "failure: target_blobs_per_block_cancun",
     R"({"blobSchedule": {"cancun": {"target": "3","max": null,"baseFeeUpdateFraction": 7}},)"
     R"("cancunTime": 1700000444})",
     R"({"blobSchedule": {"cancun": {"target": "3","max": null,"baseFeeUpdateFraction": 7}},)"
     R"("cancunTime": 1700000444})",
     R"({"blobSchedule": {"old": 1}})"},
    {"electra_fork_epoch: 10",
     R"({"blobSchedule": {"prague": {"target": "0x6","max": "0x9","baseFeeUpdateFraction": "0x5"}},)"
     R"("eip2537TransitionTimestamp": "0x6554003c","eip2935TransitionTimestamp": "0x6554003c",)"
     R"("eip6110TransitionTimestamp": "0x6554003c","eip7002TransitionTimestamp": "0x6554003c",)"
     R"("eip7251TransitionTimestamp": "0x6554003c","eip7702TransitionTimestamp": "0x6554003c",)"
     R"("eip7623TransitionTimestamp": "0x6554003c"})",
     R"({"blobSchedule": {"prague": {"target": 6,"max": 9,"baseFeeUpdateFraction": 5}},)"
     R"("pragueTime": 1700003900})",
     R"({"blobSchedule": {"prague": {"target": 6,"max": 9,"baseFeeUpdateFraction": 5}},)"
     R"("pragueTime": 1700003900})",
     R"({"blobSchedule": {}})"},
    {"electra_fork_epoch: 18446744073709551615",
     R"({"pragueTime": 1,"blobSchedule": {"prague": {"target": "0x6","max": "0x9",)"
     R"("baseFeeUpdateFraction": "0x5"}},"eip2537TransitionTimestamp": "0x180000000006553efbc",)"
     R"("eip2935TransitionTimestamp": "0x180000000006553efbc",)"
     R"("eip6110TransitionTimestamp": "0x180000000006553efbc",)"
     R"("eip7002TransitionTimestamp": "0x180000000006553efbc",)"
     R"("eip7251TransitionTimestamp": "0x180000000006553efbc",)"
     R"("eip7702TransitionTimestamp": "0x180000000006553efbc",)"
     R"("eip7623TransitionTimestamp": "0x180000000006553efbc"})",
     R"({"pragueTime": 7083549724306167820220,"blobSchedule": {"prague": {"target": 6,"max": 9,)"
     R"("baseFeeUpdateFraction": 5}}})",
     R"({"pragueTime": 7083549724306167820220,"blobSchedule": {"prague": {"target": 6,"max": 9,)"
     R"("baseFeeUpdateFraction": 5}}})",
     R"({"pragueTime": 1,"blobSchedule": {}})"},
    {"electra_fork_epoch: 0", "failure: forks has no blobSchedule object",
     "failure: forks has no blobSchedule object", "failure: forks has no blobSchedule object"},
    {"fulu_fork_epoch: 0\npreset_base: Mainnet",
     R"({"blobSchedule": {"osaka": {"target": "0xa","max": "0xf","baseFeeUpdateFraction": "0x8"}},)" +
         osaka_times("0") + "}",
     R"({"blobSchedule": {"osaka": {"target": 10,"max": 15,"baseFeeUpdateFraction": 8}},)"
     R"("osakaTime": 0})",
     R"({"blobSchedule": {"osaka": {"target": 10,"max": 15,"baseFeeUpdateFraction": 8}},)"
     R"("osakaTime": 0})",
     R"({"blobSchedule": {}})"},
    // Any preset other than exactly "mainnet" has 8 slots per epoch.
    {"fulu_fork_epoch: 10\npreset_base: Mainnet",
     R"({"blobSchedule": {"osaka": {"target": "0xa","max": "0xf","baseFeeUpdateFraction": "0x8"}},)" +
         osaka_times(R"("0x6553f4fc")") + "}",
     R"({"blobSchedule": {"osaka": {"target": 10,"max": 15,"baseFeeUpdateFraction": 8}},)"
     R"("osakaTime": 1700001020})",
     R"({"blobSchedule": {"osaka": {"target": 10,"max": 15,"baseFeeUpdateFraction": 8}},)"
     R"("osakaTime": 1700001020})",
     R"({"blobSchedule": {}})"},
};

// The integer 0, 0.0 and false take the zero branch; the quoted "0" goes through the sum and gives
// 1700000060. A fraction is cut, so deneb epoch 1.5 lands on epoch 1, 1700000444. Times are not
// bound to 64 bits: 18446744073709551615 * 384 + 1700000060 = 7083549724306167820220. They may be
// negative too: 1700000000 - 1800000000 + 2 * 384 = -99999232, in the chainspec -0x5f5de00. With
// `Mainnet`, epoch 10 is 1700000060 + 10 * 8 * 12 = 1700001020.
TEST(ForkSchedule, ValueFormsOfEveryBlock) {
    for (const Case& c : CASES) {
        const char* expected[] = {c.chainspec.c_str(), c.besu, c.geth};
        for (int i = 0; i < 3; ++i) {
            const std::string got = schedule(FORMS[i].forms, c.yaml, c.seed);
            const std::string_view want = expected[i];
            // substr(9) drops the nine characters of "failure: ", and the rest may stand anywhere
            // in the message. Rows that succeed must match the whole container, key order
            // included.
            if (want.starts_with("failure: "))
                EXPECT_TRUE(got.starts_with("failure: ") &&
                            got.find(want.substr(9)) != std::string::npos)
                    << FORMS[i].name << " / " << c.yaml << "\n got " << got;
            else
                EXPECT_EQ(got, expected[i]) << FORMS[i].name << " / " << c.yaml;
        }
    }
}

// Under TIMING, epochs 2 and 3 are 1700000828 and 1700001212. The blob values come with the epochs
// because a BPO fork without them is refused, as the bpo3 row of RefusedSchedules shows.
const std::string BPO12 =
    "bpo1_fork_epoch: 2\ntarget_blobs_per_block_bpo1: 10\nmax_blobs_per_block_bpo1: 15\n"
    "basefee_update_fraction_bpo1: 8\n"
    "bpo2_fork_epoch: 3\ntarget_blobs_per_block_bpo2: 14\nmax_blobs_per_block_bpo2: 21\n"
    "basefee_update_fraction_bpo2: 11\n";

// Electra is left out, so osaka must repeat cancun's 3, 6 and 7, and no prague entry appears. The
// lines after BPO12 override its epochs, putting bpo1 at 0 and bpo2 at 1700000444.
TEST(ForkSchedule, AllBlocksInOrder) {
    const std::string got = schedule(
        geth::PROFILE.fork_forms,
        "terminal_total_difficulty: 0\ncapella_fork_epoch: 0\ndeneb_fork_epoch: 0\n"
        "fulu_fork_epoch: 0\ntarget_blobs_per_block_osaka: 3\nmax_blobs_per_block_osaka: 6\n"
        "basefee_update_fraction_osaka: 7\n" +
            BPO12 + "bpo1_fork_epoch: 0\nbpo2_fork_epoch: 1\n");
    // The key order follows the run: blobSchedule gets its place when deneb creates it, so the
    // osaka and BPO entries inside it come ahead of osakaTime, bpo1Time and bpo2Time, which are
    // appended later.
    EXPECT_EQ(got, R"({"terminalTotalDifficulty": 0,"terminalTotalDifficultyPassed": true,)"
                   R"("shanghaiTime": 0,"cancunTime": 0,"blobSchedule": {"cancun": {"target": 3,)"
                   R"("max": 6,"baseFeeUpdateFraction": 7},"osaka": {"target": 3,"max": 6,)"
                   R"("baseFeeUpdateFraction": 7},"bpo1": {"target": 10,"max": 15,)"
                   R"("baseFeeUpdateFraction": 8},"bpo2": {"target": 14,"max": 21,)"
                   R"("baseFeeUpdateFraction": 11}},"osakaTime": 0,"bpo1Time": 0,)"
                   R"("bpo2Time": 1700000444})");
}

TEST(ForkSchedule, NamedNetworksTakeOnlyElectraAndFulu) {
    // The seed has to bring the blobSchedule object: on a named network the deneb epoch writes
    // nothing, so electra would find no object to add its entry to.
    json::Value document = json::parse_document(R"({"forks": {"blobSchedule": {}}})", "seed");
    const config::Document config = test::parse_config(
        TIMING +
        "terminal_total_difficulty: 0\ncapella_fork_epoch: 0\ndeneb_fork_epoch: 0\n"
        "electra_fork_epoch: 0\n");
    apply_fork_schedule(document, GenesisOrigin::named_network_file("named.json"), "forks",
                        besu::PROFILE.fork_forms, network::Network(config, true));
    // Comparing the whole document proves the absences: the config sets the terminal difficulty,
    // capella and deneb to 0, and a key written for one of them would fail the test.
    EXPECT_EQ(test::compact(document),
              R"({"forks": {"blobSchedule": {"prague": {"target": 6,"max": 9,)"
              R"("baseFeeUpdateFraction": 5}},"pragueTime": 0}})");
}

// Geth and Besu schedule a BPO fork by its time key and blobSchedule entry; Nethermind by the
// time of its entry in the array alone.
TEST(ForkSchedule, BpoForksFollowFulu) {
    const std::string yaml =
        "deneb_fork_epoch: 0\nfulu_fork_epoch: 1\n"
        "target_blobs_per_block_osaka: 3\nmax_blobs_per_block_osaka: 6\n"
        "basefee_update_fraction_osaka: 7\n" +
        BPO12;
    const std::string client =
        R"({"cancunTime": 0,"blobSchedule": {"cancun": {"target": 3,"max": 6,)"
        R"("baseFeeUpdateFraction": 7},"osaka": {"target": 3,"max": 6,"baseFeeUpdateFraction": 7},)"
        R"("bpo1": {"target": 10,"max": 15,"baseFeeUpdateFraction": 8},)"
        R"("bpo2": {"target": 14,"max": 21,"baseFeeUpdateFraction": 11}},)"
        R"("osakaTime": 1700000444,"bpo1Time": 1700000828,"bpo2Time": 1700001212})";
    EXPECT_EQ(schedule(geth::PROFILE.fork_forms, yaml), client);
    EXPECT_EQ(schedule(besu::PROFILE.fork_forms, yaml), client);
    // The array holds cancun at 0, bpo1 at 0x6553f43c and bpo2 at 0x6553f5bc. Fulu, at 0x6553f2bc,
    // repeats cancun's values and shows only in its EIP keys, whereas a blobSchedule in object
    // form, as in the seeds of CASES, does get an osaka entry.
    EXPECT_EQ(schedule(chainspec::PROFILE.fork_forms, yaml),
              R"({"eip4844TransitionTimestamp": 0,"eip4788TransitionTimestamp": 0,)"
              R"("eip1153TransitionTimestamp": 0,"eip5656TransitionTimestamp": 0,)"
              R"("eip6780TransitionTimestamp": 0,"blobSchedule": [{"timestamp": "0x0",)"
              R"("target": "0x3","max": "0x6","baseFeeUpdateFraction": "0x7"},)"
              R"({"timestamp": "0x6553f43c","target": "0xa","max": "0xf",)"
              R"("baseFeeUpdateFraction": "0x8"},{"timestamp": "0x6553f5bc","target": "0xe",)"
              R"("max": "0x15","baseFeeUpdateFraction": "0xb"}],)" +
                  osaka_times(R"("0x6553f2bc")") + "}");
}

// Nethermind keeps the first entry of a time, so of forks that share one only the last may have
// an entry; and its entries are in time order whatever the order of the forks.
TEST(ForkSchedule, ChainspecBlobScheduleIsOneEntryPerTimeInOrder) {
    struct ArrayCase {
        std::string yaml;
        const char* schedule;
    };
    // In the first row deneb, electra, fulu and bpo1 all fall at 0, so only bpo1's 0xa, 0xf and
    // 0x8 remain, and the null epoch leaves bpo2 unscheduled. The other rows start at 0 with 8
    // slots per epoch: epoch -3 is -3 * 8 * 12 = -288 = -0x120. A slot duration of -1.9 is cut to
    // -1, so epoch 3 becomes 3 * 8 * -1 = -24 = -0x18 and deneb still precedes electra at 0.
    const ArrayCase cases[] = {
        {"deneb_fork_epoch: 0\nelectra_fork_epoch: false\nfulu_fork_epoch: 0\n"
         "target_blobs_per_block_osaka: 6\nmax_blobs_per_block_osaka: 9\n"
         "basefee_update_fraction_osaka: 5\n" +
             BPO12 + "bpo1_fork_epoch: 0.0\nbpo2_fork_epoch: null\n",
         R"([{"timestamp": "0x0","target": "0xa","max": "0xf","baseFeeUpdateFraction": "0x8"}])"},
        // Times before 1970 are written with a minus sign and keep their place in time order.
        {"deneb_fork_epoch: -3\nelectra_fork_epoch: 0\npreset_base: minimal\n"
         "genesis_timestamp: 0\ngenesis_delay: 0\n",
         R"([{"timestamp": "-0x120","target": "0x3","max": "0x6","baseFeeUpdateFraction": "0x7"},)"
         R"({"timestamp": "0x0","target": "0x6","max": "0x9","baseFeeUpdateFraction": "0x5"}])"},
        {"deneb_fork_epoch: 3\nelectra_fork_epoch: 0\nslot_duration_in_seconds: -1.9\n"
         "preset_base: minimal\ngenesis_timestamp: 0\ngenesis_delay: 0\n",
         R"([{"timestamp": "-0x18","target": "0x3","max": "0x6","baseFeeUpdateFraction": "0x7"},)"
         R"({"timestamp": "0x0","target": "0x6","max": "0x9","baseFeeUpdateFraction": "0x5"}])"},
        {"deneb_fork_epoch: -2\nelectra_fork_epoch: -1\npreset_base: minimal\n"
         "genesis_timestamp: 0\ngenesis_delay: 0\n",
         R"([{"timestamp": "-0xc0","target": "0x3","max": "0x6","baseFeeUpdateFraction": "0x7"},)"
         R"({"timestamp": "-0x60","target": "0x6","max": "0x9","baseFeeUpdateFraction": "0x5"}])"},
    };
    for (const ArrayCase& c : cases) {
        json::Value document = json::parse_document(R"({"forks": {}})", "seed");
        apply_fork_schedule(document, GenesisOrigin::format_template(), "forks",
                            chainspec::PROFILE.fork_forms,
                            network::Network(test::parse_config(with_changes(c.yaml)), false));
        const json::Value& forks = *document.as_object().find("forks");
        EXPECT_EQ(test::compact(*forks.as_object().find("blobSchedule")), c.schedule) << c.yaml;
        // find returns a null pointer for an absent key, so this requires that the schedule writes
        // no time for this EIP.
        EXPECT_EQ(forks.as_object().find("eip7692TransitionTimestamp"), nullptr);
    }
}

// The execution clients refuse fork times out of order, so no schedule is written for them,
// whatever the format: a later fork before an earlier one, times before 1970 included.
TEST(ForkSchedule, TimesOutOfOrderAreRefused) {
    // The first config puts deneb at 1700003900 and electra at 1700000444. The second puts them at
    // -96 and -192, which is out of order only when the sign is respected; by magnitude alone the
    // two would pass.
    for (const std::string yaml :
         {"deneb_fork_epoch: 10\nelectra_fork_epoch: 1\n",
          "deneb_fork_epoch: -1\nelectra_fork_epoch: -2\npreset_base: minimal\n"
          "genesis_timestamp: 0\ngenesis_delay: 0\n"}) {
        for (const auto& form : FORMS) {
            const std::string got = schedule(form.forms, yaml);
            // The message has to name both keys: electra's with its fork name prague, and deneb's
            // just before a closing parenthesis. Equal times are no reason to refuse, as the tests
            // with several forks at epoch 0 show.
            EXPECT_TRUE(got.starts_with("failure: ") &&
                        got.find("electra_fork_epoch: prague at ") != std::string::npos &&
                        got.find("deneb_fork_epoch)") != std::string::npos)
                << form.name << " / " << yaml << "\n got " << got;
        }
    }
}

// Each refusal names the key to change.
TEST(ForkSchedule, RefusedSchedules) {
    // Osaka repeats cancun's 3, 6 and 7, so this base passes the comparison with the values in
    // force and a row built on it fails for what the row adds.
    const std::string fulu =
        "deneb_fork_epoch: 0\nfulu_fork_epoch: 0\n"
        "target_blobs_per_block_osaka: 3\nmax_blobs_per_block_osaka: 6\n"
        "basefee_update_fraction_osaka: 7\n";
    struct Refusal {
        std::string yaml;
        const char* message;
    };
    // The last line of a key wins, so in the bpo3 row BPO12 moves bpo1 and bpo2 back to epochs 2
    // and 3, behind bpo3's epoch 1. The refusal still names bpo3's missing target, so absent
    // values are reported ahead of times out of order. Where bpo1 has a target but no max, the max
    // is named.
    const Refusal cases[] = {
        {BPO12, "bpo1_fork_epoch is set but fulu_fork_epoch is not"},
        {fulu + "bpo2_fork_epoch: 0\n", "bpo2_fork_epoch is set but bpo1_fork_epoch is not"},
        {fulu + "bpo1_fork_epoch: 0\nbpo2_fork_epoch: 0\nbpo3_fork_epoch: 1\n" + BPO12,
         "target_blobs_per_block_bpo3"},
        {fulu + "bpo1_fork_epoch: 0\ntarget_blobs_per_block_bpo1: 1\n", "max_blobs_per_block_bpo1"},
        {"deneb_fork_epoch: 0\ngloas_fork_epoch: 0\n",
         "gloas_fork_epoch is set but fulu_fork_epoch is not: Gloas follows Fulu"},
        // Osaka keeps the values in force before it: prague's, or cancun's without electra.
        {fulu + "max_blobs_per_block_osaka: 7\n",
         "max_blobs_per_block_osaka differs from max_blobs_per_block_cancun"},
        {fulu + "electra_fork_epoch: 0\ntarget_blobs_per_block_osaka: 6\n"
                "max_blobs_per_block_osaka: 9\n",
         "basefee_update_fraction_osaka differs from basefee_update_fraction_prague"},
    };
    for (const Refusal& c : cases) {
        for (const Forms& format : FORMS) {
            const std::string got = schedule(format.forms, c.yaml);
            EXPECT_NE(got.find(c.message), std::string::npos)
                << format.name << " / " << c.yaml << "\n got " << got;
        }
    }
    const std::string refused =
        schedule(geth::PROFILE.fork_forms, fulu + "max_blobs_per_block_osaka: 7\n");
    // Blob values cannot change with osaka itself, so the refusal also points to the fork that can
    // change them.
    EXPECT_NE(refused.find("set bpo1_fork_epoch"), std::string::npos) << refused;
    // Geth and Besu read the text "6" and the integer 6 differently; the chainspec needs integers.
    const std::string text = fulu + "target_blobs_per_block_osaka: \"3\"\n";
    // Geth's form accepts text as a blob value, as the deneb row of CASES shows, so "3" gets as
    // far as the comparison and is refused there for differing from cancun's integer 3.
    EXPECT_NE(schedule(geth::PROFILE.fork_forms, text)
                  .find("target_blobs_per_block_osaka differs from target_blobs_per_block_cancun"),
              std::string::npos);
    EXPECT_NE(schedule(chainspec::PROFILE.fork_forms, text).find("target_blobs_per_block_osaka"),
              std::string::npos);
}

/// The fork container of a named network's file `seed` after the schedule ran.
std::string named_schedule(const ForkForms& forms, const std::string& yaml, const char* seed) {
    // Two arguments differ from schedule(): the origin, whose file name appears in refusals, as in
    // `named.json: forks.blobSchedule[1].max`, and the `true` that makes the network a named one.
    json::Value document = json::parse_document(std::string("{\"forks\": ") + seed + "}", "seed");
    const config::Document config = test::parse_config(with_changes(yaml));
    try {
        apply_fork_schedule(document, GenesisOrigin::named_network_file("named.json"), "forks",
                            forms, network::Network(config, true));
    } catch (const std::exception& e) {
        return std::string("failure: ") + e.what();
    }
    return test::compact(*document.as_object().find("forks"));
}

// A named chainspec with Nethermind's array keeps it: a moved fork's old entry goes, its new one
// takes its place in time order, and the osaka values are compared with the entry in force.
TEST(ForkSchedule, NamedChainspecArrayIsUpdatedInPlace) {
    // Prague stands at 0x6553f43c, which is epoch 2, in both its EIP key and its entry; bpo1
    // stands at 0x6554003c, epoch 10. The entries have target and max as JSON integers, while the
    // schedule writes hex strings, so a kept entry can be told from a rewritten one.
    const char* seed =
        R"({"eip2537TransitionTimestamp": "0x6553f43c","blobSchedule": [)"
        R"({"timestamp": "0x0","target": 3,"max": 6,"baseFeeUpdateFraction": "0x32f0ed"},)"
        R"({"name": "prague","timestamp": "0x6553f43c","target": 6,"max": 9,)"
        R"("baseFeeUpdateFraction": "0x4c6964"},)"
        R"({"name": "bpo1","timestamp": "0x6554003c","target": 10,"max": 15,)"
        R"("baseFeeUpdateFraction": "0x7f5a51"}]})";
    // 5007716 is 0x4c6964, the fraction in the seed's prague entry, so the osaka comparison has to
    // go by number and not by spelling.
    const std::string prague =
        "target_blobs_per_block_prague: 6\nmax_blobs_per_block_prague: 9\n"
        "basefee_update_fraction_prague: 5007716\n";
    const std::string osaka =
        "fulu_fork_epoch: 3\ntarget_blobs_per_block_osaka: 6\n"
        "max_blobs_per_block_osaka: 9\nbasefee_update_fraction_osaka: "
        "5007716\n";
    // Epoch 1 is 0x6553f2bc. An entry written by the schedule has no name and gives its numbers as
    // hex strings.
    const std::string prague_at_1 =
        R"({"timestamp": "0x6553f2bc","target": "0x6","max": "0x9","baseFeeUpdateFraction": )"
        R"("0x4c6964"})";
    const std::string kept_bpo1 =
        R"({"name": "bpo1","timestamp": "0x6554003c","target": 10,"max": 15,)"
        R"("baseFeeUpdateFraction": "0x7f5a51"})";
    const std::string cancun =
        R"({"timestamp": "0x0","target": 3,"max": 6,"baseFeeUpdateFraction": "0x32f0ed"})";
    const std::string electra_at_1 = "electra_fork_epoch: 1\n" + prague;
    // Electra moves earlier; fulu's values equal the file's prague entry, written in hex.
    const std::string moved =
        named_schedule(chainspec::PROFILE.fork_forms, electra_at_1 + osaka, seed);
    // The text searched for runs from the opening to the closing bracket, so the array has exactly
    // these three entries: the old one at 0x6553f43c is gone, and fulu, which repeats the values
    // in force, adds none.
    EXPECT_NE(
        moved.find(R"("blobSchedule": [)" + cancun + "," + prague_at_1 + "," + kept_bpo1 + "]"),
        std::string::npos)
        << moved;
    EXPECT_NE(moved.find(osaka_times(R"("0x6553f5bc")")), std::string::npos) << moved;
    // Electra at genesis replaces the entry of time 0; bpo1 at the time of the file's bpo1
    // replaces it, without the file's name, and bpo2 comes after it.
    const std::string at_genesis =
        named_schedule(chainspec::PROFILE.fork_forms,
                       "electra_fork_epoch: 0\n" + prague + osaka + BPO12 +
                           "bpo1_fork_epoch: 10\nbpo2_fork_epoch: 11\n",
                       seed);
    // The epochs after BPO12 override its 2 and 3: epoch 10 is 0x6554003c, the time of the file's
    // bpo1, and epoch 11 is 0x180 later, 0x655401bc. Prague's old entry at 0x6553f43c is gone here
    // as well, because its fork moved to genesis.
    EXPECT_NE(
        at_genesis.find(R"("blobSchedule": [{"timestamp": "0x0","target": "0x6","max": "0x9",)"
                        R"("baseFeeUpdateFraction": "0x4c6964"},{"timestamp": "0x6554003c",)"
                        R"("target": "0xa","max": "0xf","baseFeeUpdateFraction": "0x8"},)"
                        R"({"timestamp": "0x655401bc","target": "0xe","max": "0x15",)"
                        R"("baseFeeUpdateFraction": "0xb"}])"),
        std::string::npos)
        << at_genesis;
    // Fulu alone is compared with the entry in force at its time: the file's prague entry.
    const std::string refused = named_schedule(chainspec::PROFILE.fork_forms,
                                               osaka + "max_blobs_per_block_osaka: 10\n", seed);
    // Fulu at epoch 3 is 0x6553f5bc, between the entries at index 1 (0x6553f43c) and index 2
    // (0x6554003c), so its max of 10 is held against the 9 at index 1. That value comes from the
    // file, so the refusal names its place there and not a config key.
    EXPECT_NE(refused.find("max_blobs_per_block_osaka differs from named.json: "
                           "forks.blobSchedule[1].max"),
              std::string::npos)
        << refused;
}

// Amsterdam keeps the blob parameters in force: a time key (Nethermind's thirteen EIP keys) and
// no blob schedule entry. Its block runs after the BPO blocks, on named networks too.
TEST(ForkSchedule, GloasComesAfterTheBpoForks) {
    // Gloas at epoch 4 is 1700000060 + 4 * 384 = 1700001596, or 0x6553f73c in the chainspec. Osaka
    // again has to repeat cancun's values to be accepted.
    const std::string yaml =
        "deneb_fork_epoch: 0\nfulu_fork_epoch: 1\n"
        "target_blobs_per_block_osaka: 3\nmax_blobs_per_block_osaka: 6\n"
        "basefee_update_fraction_osaka: 7\n" +
        BPO12 + "gloas_fork_epoch: 4\n";
    const std::string client =
        R"({"cancunTime": 0,"blobSchedule": {"cancun": {"target": 3,"max": 6,)"
        R"("baseFeeUpdateFraction": 7},"osaka": {"target": 3,"max": 6,"baseFeeUpdateFraction": 7},)"
        R"("bpo1": {"target": 10,"max": 15,"baseFeeUpdateFraction": 8},)"
        R"("bpo2": {"target": 14,"max": 21,"baseFeeUpdateFraction": 11}},)"
        R"("osakaTime": 1700000444,"bpo1Time": 1700000828,"bpo2Time": 1700001212,)"
        R"("amsterdamTime": 1700001596})";
    EXPECT_EQ(schedule(geth::PROFILE.fork_forms, yaml), client);
    EXPECT_EQ(schedule(besu::PROFILE.fork_forms, yaml), client);
    // Each key starts with a comma because this text is joined straight onto osaka_times(), which
    // ends without one.
    std::string amsterdam;
    for (const char* eip : {"2780", "7708", "7778", "7843", "7928", "7954", "7976", "7981", "8024",
                            "8037", "8038", "8246", "8282"})
        amsterdam += std::string(R"(,"eip)") + eip + R"(TransitionTimestamp": "0x6553f73c")";
    const std::string chainspec = schedule(chainspec::PROFILE.fork_forms, yaml);
    // Matching the end of the container shows that bpo2's entry, with fraction 0xb, is still the
    // last in the array; an entry for amsterdam would come between it and the closing bracket.
    EXPECT_TRUE(chainspec.ends_with(R"("baseFeeUpdateFraction": "0xb"}],)" +
                                    osaka_times(R"("0x6553f2bc")") + amsterdam + "}"))
        << chainspec;
    // Zero branch, and a named network's file keeps its keys in place.
    EXPECT_EQ(named_schedule(besu::PROFILE.fork_forms,
                             "fulu_fork_epoch: 0\ntarget_blobs_per_block_osaka: 6\n"
                             "max_blobs_per_block_osaka: 9\nbasefee_update_fraction_osaka: 5\n"
                             "gloas_fork_epoch: 0.0\n",
                             R"({"amsterdamTime": 7,"blobSchedule": {}})"),
              R"({"amsterdamTime": 0,"blobSchedule": {"osaka": {"target": 6,"max": 9,)"
              R"("baseFeeUpdateFraction": 5}},"osakaTime": 0})");
}

// The key named when several are absent reveals the order: genesis_timestamp before genesis_delay,
// and preset_base before slot_duration_in_seconds. The epoch is converted ahead of preset_base,
// since `x` is reported although that key is missing. Values are converted as they are read: the
// quoted "0x1" is refused before the missing genesis_delay is noticed, while the unquoted 0x1
// counts as an integer and gets past.
TEST(ForkSchedule, TimingKeysAreReadInOrder) {
    struct TimingCase {
        const char* yaml;
        // Compared whole, position included: 1:21 is the line and column of the value, here the
        // `x` after the 20 characters of `capella_fork_epoch: `.
        const char* message;
    };
    const TimingCase cases[] = {
        {"capella_fork_epoch: 1\n", "config.yaml: missing key genesis_timestamp"},
        {"capella_fork_epoch: 1\ngenesis_timestamp: 1\n", "config.yaml: missing key genesis_delay"},
        {"capella_fork_epoch: 1\ngenesis_timestamp: 1\ngenesis_delay: 1\n",
         "config.yaml: missing key preset_base"},
        {"capella_fork_epoch: x\ngenesis_timestamp: 1\ngenesis_delay: 1\n",
         "config.yaml:1:21: capella_fork_epoch: cannot convert \"x\" to an integer"},
        {"capella_fork_epoch: 1\ngenesis_timestamp: 1\ngenesis_delay: 1\npreset_base: m\n",
         "config.yaml: missing key slot_duration_in_seconds"},
        {"capella_fork_epoch: 1\ngenesis_timestamp: 0x1\n",
         "config.yaml: missing key genesis_delay"},
        {"capella_fork_epoch: 1\ngenesis_timestamp: \"0x1\"\n",
         "config.yaml:2:20: genesis_timestamp: cannot convert \"0x1\" to an integer"},
    };
    for (const TimingCase& c : cases) {
        json::Value document = json::parse_document(R"({"forks": {}})", "seed");
        // Parses the row alone, without with_changes(), because TIMING would supply the very keys
        // whose absence is tested.
        const config::Document config = test::parse_config(c.yaml);
        const std::string message = test::failure_of([&] {
            apply_fork_schedule(document, GenesisOrigin::format_template(), "forks",
                                geth::PROFILE.fork_forms, network::Network(config, false));
        });
        EXPECT_EQ(message, c.message) << c.yaml;
    }
    // A zero epoch needs no timing key at all.
    json::Value document = json::parse_document(R"({"forks": {}})", "seed");
    apply_fork_schedule(document, GenesisOrigin::format_template(), "forks",
                        geth::PROFILE.fork_forms,
                        network::Network(test::parse_config("capella_fork_epoch: 0\n"), false));
    EXPECT_EQ(test::compact(document), R"({"forks": {"shanghaiTime": 0}})");
}

}  // namespace
}  // namespace vardel
