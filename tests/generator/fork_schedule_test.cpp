#include "core/genesis/fork_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "formats/besu/besu_format.hpp"
#include "formats/chainspec/chainspec_format.hpp"
#include "formats/geth/geth_format.hpp"
#include "test_support.hpp"

namespace vardel {
namespace {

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
const Forms FORMS[] = {{"chainspec", chainspec::PROFILE.fork_forms},
                       {"besu", besu::PROFILE.fork_forms},
                       {"geth", geth::PROFILE.fork_forms}};

/// TIMING with the "key: value" lines of `changes` in place of its own or after them.
std::string with_changes(const std::string& changes) {
    std::vector<std::string> lines;
    std::istringstream base(TIMING);
    for (std::string line; std::getline(base, line);)
        lines.push_back(line);
    std::istringstream changed(changes);
    for (std::string line; std::getline(changed, line);) {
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
    json::Value document = json::parse_document(std::string("{\"forks\": ") + seed + "}", "seed");
    const config::Document config = test::parse_config(with_changes(yaml));
    try {
        apply_fork_schedule(document, GenesisOrigin::format_template(), "forks", forms, config);
    } catch (const std::exception& e) {
        return std::string("failure: ") + e.what();
    }
    return test::compact(*document.as_object().find("forks"));
}

struct Case {
    const char* yaml;
    const char* chainspec;
    const char* besu;
    const char* geth;
    const char* seed = "{}";
};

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
     R"("eip6780TransitionTimestamp": 0,"blobSchedule": {"cancun": {"target": "0x3",)"
     R"("max": "0x6","baseFeeUpdateFraction": "0x7"}}})",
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
     R"({"blobSchedule": {"osaka": {"target": "0xa","max": "0xf","baseFeeUpdateFraction": "0x8"}},)"
     R"("eip7692TransitionTimestamp": 0})",
     R"({"blobSchedule": {"osaka": {"target": 10,"max": 15,"baseFeeUpdateFraction": 8}},)"
     R"("osakaTime": 0})",
     R"({"blobSchedule": {"osaka": {"target": 10,"max": 15,"baseFeeUpdateFraction": 8}},)"
     R"("osakaTime": 0})",
     R"({"blobSchedule": {}})"},
    // Any preset other than exactly "mainnet" has 8 slots per epoch.
    {"fulu_fork_epoch: 10\npreset_base: Mainnet",
     R"({"blobSchedule": {"osaka": {"target": "0xa","max": "0xf","baseFeeUpdateFraction": "0x8"}},)"
     R"("eip7692TransitionTimestamp": "0x6553f4fc"})",
     R"({"blobSchedule": {"osaka": {"target": 10,"max": 15,"baseFeeUpdateFraction": 8}},)"
     R"("osakaTime": 1700001020})",
     R"({"blobSchedule": {"osaka": {"target": 10,"max": 15,"baseFeeUpdateFraction": 8}},)"
     R"("osakaTime": 1700001020})",
     R"({"blobSchedule": {}})"},
};

TEST(ForkSchedule, ValueFormsOfEveryBlock) {
    for (const Case& c : CASES) {
        const char* expected[] = {c.chainspec, c.besu, c.geth};
        for (int i = 0; i < 3; ++i) {
            const std::string got = schedule(FORMS[i].forms, c.yaml, c.seed);
            const std::string_view want = expected[i];
            if (want.starts_with("failure: "))
                EXPECT_TRUE(got.starts_with("failure: ") &&
                            got.find(want.substr(9)) != std::string::npos)
                    << FORMS[i].name << " / " << c.yaml << "\n got " << got;
            else
                EXPECT_EQ(got, expected[i]) << FORMS[i].name << " / " << c.yaml;
        }
    }
}

TEST(ForkSchedule, AllBlocksInOrder) {
    const std::string got = schedule(geth::PROFILE.fork_forms,
                                     "terminal_total_difficulty: 0\ncapella_fork_epoch: 0\n"
                                     "deneb_fork_epoch: 0\nfulu_fork_epoch: 0\n");
    EXPECT_EQ(got, R"({"terminalTotalDifficulty": 0,"terminalTotalDifficultyPassed": true,)"
                   R"("shanghaiTime": 0,"cancunTime": 0,"blobSchedule": {"cancun": {"target": 3,)"
                   R"("max": 6,"baseFeeUpdateFraction": 7},"osaka": {"target": 10,"max": 15,)"
                   R"("baseFeeUpdateFraction": 8}},"osakaTime": 0})");
}

TEST(ForkSchedule, NamedNetworksTakeOnlyElectraAndFulu) {
    json::Value document = json::parse_document(R"({"forks": {"blobSchedule": {}}})", "seed");
    const config::Document config = test::parse_config(
        TIMING +
        "terminal_total_difficulty: 0\ncapella_fork_epoch: 0\ndeneb_fork_epoch: 0\n"
        "electra_fork_epoch: 0\n");
    apply_fork_schedule(document, GenesisOrigin::named_network_file("named.json"), "forks",
                        besu::PROFILE.fork_forms, config);
    EXPECT_EQ(test::compact(document),
              R"({"forks": {"blobSchedule": {"prague": {"target": 6,"max": 9,)"
              R"("baseFeeUpdateFraction": 5}},"pragueTime": 0}})");
}

TEST(ForkSchedule, TimingKeysAreReadInOrder) {
    struct TimingCase {
        const char* yaml;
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
        const config::Document config = test::parse_config(c.yaml);
        const std::string message = test::failure_of([&] {
            apply_fork_schedule(document, GenesisOrigin::format_template(), "forks",
                                geth::PROFILE.fork_forms, config);
        });
        EXPECT_EQ(message, c.message) << c.yaml;
    }
    // A zero epoch needs no timing key at all.
    json::Value document = json::parse_document(R"({"forks": {}})", "seed");
    apply_fork_schedule(document, GenesisOrigin::format_template(), "forks",
                        geth::PROFILE.fork_forms, test::parse_config("capella_fork_epoch: 0\n"));
    EXPECT_EQ(test::compact(document), R"({"forks": {"shanghaiTime": 0}})");
}

}  // namespace
}  // namespace vardel
