/*
 * Checks which source a variable's value comes from and how the sources are loaded at start-up.
 * One test builds VariableSources from maps in memory, where the environment is asked first, then
 * the full file's values, then the defaults. The StartUp tests write real env files and pass their
 * paths in DEFAULT_ENV_FILE and FULL_ENV_FILE. An unusable defaults path is a failure, while a
 * full path that leads to no regular file is passed over.
 */
#include "fillwick/variable_sources.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "core/failure.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel::fillwick {
namespace {

/// The lookup's answer, or the failure message prefixed with "failure: ".
std::string answer(const VariableSources& sources, std::string_view name) {
    try {
        return std::string(sources.lookup(name));
    } catch (const Failure& failure) {
        return std::string("failure: ") + failure.what();
    }
}

// A name in the environment wins even when its value is empty: EMPTY gives an empty text, not d.
// In the two file maps std::nullopt marks a name without a value, so FULL_UNSET falls through to
// default and BOTH_UNSET counts as missing. The name all fails because letter case counts.
TEST(VariableSources, LookupOrder) {
    const VariableSources sources(
        Environment{{"EMPTY", ""}, {"SPACES", "  "}, {"ENV_ONLY", "e"}, {"ALL", "env"}},
        EnvMap{{"ALL", "full"},
               {"FILES", "full"},
               {"FULL_UNSET", std::nullopt},
               {"BOTH_UNSET", std::nullopt},
               {"FULL_ONLY", "f"}},
        EnvMap{{"EMPTY", "d"},
               {"SPACES", "d"},
               {"ALL", "default"},
               {"FILES", "default"},
               {"FULL_UNSET", "default"},
               {"BOTH_UNSET", std::nullopt},
               {"DEFAULT_ONLY", ""}});
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"EMPTY", ""},
        {"SPACES", "  "},
        {"ENV_ONLY", "e"},
        {"ALL", "env"},
        {"FILES", "full"},
        {"FULL_ONLY", "f"},
        {"FULL_UNSET", "default"},
        {"DEFAULT_ONLY", ""},
        {"BOTH_UNSET", "failure: Missing environment variable: BOTH_UNSET"},
        {"NOWHERE", "failure: Missing environment variable: NOWHERE"},
        {"all", "failure: Missing environment variable: all"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(answer(sources, name), expected) << name;
    }
}

class StartUp : public ::testing::Test {
protected:
    std::string start_up_failure(const Environment& env) const {
        try {
            VariableSources::start_up(env);
        } catch (const Failure& failure) {
            return failure.what();
        }
        // Reached when start_up returns normally, so a missing exception shows up as a text
        // mismatch.
        return "no failure";
    }

    // Must stay declared before the two paths below: members are initialised in declaration order,
    // and both initialisers call dir_.write.
    test::TempFolder dir_;
    const std::string defaults_ = dir_.write("defaults.env", "X=default\nENV=default\n");
    const std::string full_ = dir_.write("full.env", "X=full\n");
};

TEST_F(StartUp, FullEnvFileOnlyWhenRegularFile) {
    const std::filesystem::path root = dir_.path();
    std::filesystem::create_symlink(full_, root / "link.env");
    std::filesystem::create_symlink(root / "gone.env", root / "dangling.env");
    // Opening a FIFO for reading normally blocks until a writer comes, so a start_up that opened
    // it that way would hang here.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    // X tells which file supplied it. std::nullopt leaves FULL_ENV_FILE unset, while an empty text
    // sets it to nothing; a link to a regular file counts as one.
    const std::pair<std::optional<std::string>, std::string_view> cases[] = {
        {full_, "full"},
        {(root / "link.env").string(), "full"},
        {std::nullopt, "default"},
        {"", "default"},
        {root.string(), "default"},
        {(root / "gone.env").string(), "default"},
        {(root / "dangling.env").string(), "default"},
        {(root / "fifo").string(), "default"},
    };
    for (const auto& [full_path, expected] : cases) {
        Environment env{{"DEFAULT_ENV_FILE", defaults_}, {"ENV", "env"}};
        if (full_path) env.emplace("FULL_ENV_FILE", *full_path);
        const VariableSources sources = VariableSources::start_up(env);
        EXPECT_EQ(sources.lookup("X"), expected) << full_path.value_or("(unset)");
        // The defaults file sets ENV as well, to default, so this shows the environment winning
        // after a real load.
        EXPECT_EQ(sources.lookup("ENV"), "env");
        EXPECT_EQ(sources.lookup("DEFAULT_ENV_FILE"), defaults_);
    }
}

TEST_F(StartUp, Failures) {
    const std::string missing = (dir_.path() / "missing.env").string();
    const std::string broken = dir_.write("broken.env", "X=1\n'\n");
    EXPECT_EQ(start_up_failure({}),
              "DEFAULT_ENV_FILE is not set: it must name the defaults env file");
    EXPECT_EQ(start_up_failure({{"FULL_ENV_FILE", full_}}),
              "DEFAULT_ENV_FILE is not set: it must name the defaults env file");
    // Unlike an unset variable, an empty one is taken as a path, and opening it fails.
    EXPECT_EQ(start_up_failure({{"DEFAULT_ENV_FILE", ""}}),
              "cannot read env file '': No such file or directory");
    EXPECT_EQ(start_up_failure({{"DEFAULT_ENV_FILE", missing}}),
              "cannot read env file '" + missing + "': No such file or directory");
    EXPECT_EQ(start_up_failure({{"DEFAULT_ENV_FILE", dir_.path().string()}}),
              "cannot read env file '" + dir_.path().string() + "': Is a directory");
    EXPECT_EQ(start_up_failure({{"DEFAULT_ENV_FILE", defaults_}, {"FULL_ENV_FILE", broken}}),
              broken + ":2: expected a variable name");
    // The defaults file is read first, so its failure is the one reported.
    EXPECT_EQ(start_up_failure({{"DEFAULT_ENV_FILE", missing}, {"FULL_ENV_FILE", broken}}),
              "cannot read env file '" + missing + "': No such file or directory");
}

}  // namespace
}  // namespace vardel::fillwick
