// The swap of a set: what a commit that fails half-way leaves, and what a set never committed
// leaves. The end-to-end table (tests/devnet/publish_e2e.py) runs the programs.
#include "core/publish/publish.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "tests/support/failure_of.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel::publish {
namespace {

using test::failure_of;
using test::TempFolder;

// Drives a Folder against real folders on disk and compares what is there before and after. The
// working order is to construct it with the target, NAMES and a Source, write each name's content,
// then commit. Two tests put the Folder in an inner block, so that its lifetime is over before the
// disk is inspected. Refusals are compared by their text, which failure_of catches.
constexpr std::array<FileName, 3> NAMES = {"first", "sub/second", "sub/third"};

/// Every name below `folder`, hidden ones included, with its content ("/" for a folder).
std::map<std::string, std::string> listing(const std::filesystem::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        // Keys are relative to the folder, so listings do not depend on where the temporary folder
        // sits. A folder's stream is opened but not read, as the condition picks "/" first.
        found[std::filesystem::relative(entry.path(), folder).string()] =
            entry.is_directory() ? "/" : std::string(std::istreambuf_iterator<char>(in), {});
    }
    return found;
}

TEST(PublishFolder, ACommitThatFailsHalfWayPutsEveryOldFileBack) {
    const TempFolder temp;
    const std::filesystem::path dir = temp.path() / "out";
    temp.write("out/first", "old first");
    temp.write("out/sub/second", "old second");
    // Holds first, sub and sub/second but no sub/third, so equality at the end also requires that
    // the new third file and every temporary name are gone.
    const auto before = listing(dir);
    {
        Folder out(dir.string(), NAMES, Source{});
        out.write("first", "new first");
        out.write("sub/second", "new second");
        out.write("sub/third", "new third");
        // The last file's temporary name goes away under the run: its swap fails after the
        // first two were made.
        std::filesystem::remove(dir / "sub/.third.tmp-0");
        EXPECT_NE(
            failure_of([&] { out.commit(); }).find("cannot write " + (dir / "sub/third").string()),
            std::string::npos);
    }
    EXPECT_EQ(listing(dir), before);
}

TEST(PublishFolder, ASetNeverCommittedLeavesNoNameItCreated) {
    const TempFolder temp;
    const std::filesystem::path dir = temp.path() / "new" / "out";
    {
        Folder out(dir.string(), NAMES, Source{});
        out.write("first", "new first");
    }
    // Looks at new, not new/out, so a parent folder left behind on the way to the target fails the
    // test too.
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "new"));
}

TEST(PublishFolder, ACommitReplacesEveryNameAndKeepsOtherFiles) {
    const TempFolder temp;
    const std::filesystem::path dir = temp.path() / "out";
    temp.write("out/first", "old first");
    temp.write("out/notes", "mine");
    // Takes the temporary name that sub/second would get first, so the swap has to succeed without
    // using or deleting it.
    temp.write("out/sub/.second.tmp-0", "planted");
    Folder out(dir.string(), NAMES, Source{});
    out.write("first", "new first");
    out.write("sub/second", "new second");
    out.write("sub/third", "new third");
    out.commit();
    EXPECT_EQ(listing(dir), (std::map<std::string, std::string>{{"first", "new first"},
                                                                {"notes", "mine"},
                                                                {"sub", "/"},
                                                                {"sub/.second.tmp-0", "planted"},
                                                                {"sub/second", "new second"},
                                                                {"sub/third", "new third"}}));
}

std::string holds_message(const std::string& dir, const std::string& config) {
    return "cannot write into " + dir + ": it holds the configuration " + config;
}

TEST(PublishFolder, TheConfigurationAndItsFoldersAreNeverWritten) {
    const TempFolder temp;
    const std::string config = temp.write("home/sub/first", "chain_id: 1337\n");
    const Source source = source_of(config);
    // Both folders are ancestors of home/sub/first, and none of NAMES would land on that path, so
    // the refusal comes from the folder holding the configuration and not from a name clash.
    for (const std::string& dir : {temp.path().string(), (temp.path() / "home").string()})
        EXPECT_EQ(failure_of([&] { Folder(dir, NAMES, source); }), holds_message(dir, config));
    std::filesystem::create_directories(temp.path() / "other");
    // A hard link gives the configuration a second path outside its own folder, under a name in
    // NAMES. Comparing paths would not reveal that both are one file.
    std::filesystem::create_hard_link(config, temp.path() / "other/first");
    const std::string linked = (temp.path() / "other/first").string();
    EXPECT_EQ(failure_of([&] { Folder((temp.path() / "other").string(), NAMES, source); }),
              "cannot replace " + linked + ": it is the configuration " + config);
    EXPECT_EQ(listing(temp.path() / "home"), (std::map<std::string, std::string>{
                                                 {"sub", "/"}, {"sub/first", "chain_id: 1337\n"}}));
}

}  // namespace
}  // namespace vardel::publish
