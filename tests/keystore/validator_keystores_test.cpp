// The validators' keystores: each one the validator's signing key, the same bytes however many
// threads make them, and laid out in every client's folders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "core/derivation/derivation.hpp"
#include "core/failure.hpp"
#include "core/keystore/keystore.hpp"
#include "core/parallel/parallel.hpp"

namespace vardel::keystore {
namespace {

// Built on the first call and then shared by the tests, so the seed is derived once. The static
// lives until the program ends, which keeps the returned reference valid.
const bls::ValidatorKeyTree& tree() {
    static const bls::ValidatorKeyTree key_tree(derivation::checked_seed(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
        "about",
        ""));
    return key_tree;
}

// A cost this low keeps the tests fast; the keystores are otherwise as a devnet's.
KeystoreSettings cheap_settings(std::uint32_t count, std::vector<ValidatorRange> ranges = {}) {
    // With no ranges, the validators are 0 to count - 1. With ranges, only the validators they
    // name get keystores.
    return KeystoreSettings{"devnet password", KdfChoice{Kdf::pbkdf2, 16}, count,
                            std::move(ranges)};
}

// The expected key comes straight from the tree, while the other goes through encryption and back.
// The two agree only if the right key was put at the right index.
TEST(ValidatorKeystores, EachDecryptsToItsValidatorsSigningKey) {
    const KeystoreSettings settings = cheap_settings(5);
    const std::vector<ValidatorKeystore> keystores = validator_keystores(tree(), settings);
    ASSERT_EQ(keystores.size(), 5u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        const bls::SecretKey expected = tree().keys(i).signing;
        EXPECT_EQ(keystores[i].index, i);
        EXPECT_EQ(keystores[i].public_key, bls::public_key(expected));
        const Decrypted decrypted = decrypt(keystores[i].json, settings.password, "k");
        EXPECT_TRUE(std::equal(decrypted.secret.begin(), decrypted.secret.end(), expected.begin()));
        EXPECT_EQ(decrypted.path, "m/12381/3600/" + std::to_string(i) + "/0/0");
        // The keystore's own pubkey has no "0x" but pubkey_name adds one, so the prefix is added
        // before comparing.
        EXPECT_EQ("0x" + decrypted.pubkey, pubkey_name(keystores[i].public_key));
        EXPECT_EQ(decrypted.kdf.cost, 16u);
    }
}

// The ranges give 6, 7, 8, 0, 1, 2: six keystores, in the order of the ranges. The run with one
// thread is the reference. Sixteen threads are more than there are keystores, so some have nothing
// to do, and four do not divide the six evenly.
TEST(ValidatorKeystores, SameBytesWhateverTheThreadCount) {
    const KeystoreSettings settings = cheap_settings(9, {{"b", 6, 8}, {"a", 0, 2}});
    const std::vector<ValidatorKeystore> one = validator_keystores(tree(), settings, 1);
    for (const unsigned threads : {2u, 4u, 16u}) {
        const std::vector<ValidatorKeystore> many = validator_keystores(tree(), settings, threads);
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(many[i].index, one[i].index);
            EXPECT_EQ(many[i].json, one[i].json) << threads << " threads, keystore " << i;
        }
    }
    // Shows that the result follows the ranges and is not sorted by index, and that it does not
    // depend on which thread finishes first.
    EXPECT_EQ(one.front().index, 6u);
    EXPECT_EQ(one.back().index, 2u);
}

TEST(ValidatorKeystores, TheProcessMayUseAtLeastOneCpu) {
    EXPECT_GE(parallel::allowed_cpus(), 1u);
}

// An exception that escapes the function of a std::thread ends the process, so a worker's failure
// has to be carried to the calling thread. It must still be a Failure when it arrives there.
TEST(ValidatorKeystores, AFailureInAWorkerReachesTheCaller) {
    KeystoreSettings settings = cheap_settings(4);
    settings.password = "not UTF-8 \xff";
    EXPECT_THROW(validator_keystores(tree(), settings, 2), Failure);
}

// The map points into layout.files, so the layout must outlive it and its files must not change
// meanwhile. Pass a named layout, never a temporary.
std::map<std::string, const KeyFile*> files_by_path(const KeyLayout& layout) {
    std::map<std::string, const KeyFile*> files;
    for (const KeyFile& file : layout.files)
        files.emplace(file.path, &file);
    return files;
}

TEST(KeyLayout, EveryClientsFilesHoldTheSameKeystore) {
    const KeystoreSettings settings = cheap_settings(2);
    const std::vector<ValidatorKeystore> keystores = validator_keystores(tree(), settings);
    const KeyLayout layout = key_layout(keystores, settings);
    const auto files = files_by_path(layout);
    for (const ValidatorKeystore& keystore : keystores) {
        const std::string pk = pubkey_name(keystore.public_key);
        // "0x" and 96 hex digits for 48 bytes.
        ASSERT_EQ(pk.size(), 98u);
        EXPECT_EQ(pk, "0x" + decrypt(keystore.json, "devnet password", "k").pubkey);
        const std::string i = std::to_string(keystore.index);
        // Four of the layouts name the file or its folder by public key. Prysm's file is named by
        // the signing path with underscores for slashes, so it needs the index instead.
        for (const std::string& path :
             {"lighthouse/validators/" + pk + "/voting-keystore.json",
              "nimbus/validators/" + pk + "/keystore.json", "teku/keys/" + pk + ".json",
              "lodestar/keystores/" + pk + ".json",
              "prysm/keys/keystore-m_12381_3600_" + i + "_0_0.json"}) {
            // Stops before the line below, where at() would throw for a missing path.
            ASSERT_TRUE(files.count(path)) << path;
            EXPECT_EQ(files.at(path)->bytes, keystore.json) << path;
        }
        for (const std::string& path :
             {"lighthouse/secrets/" + pk, "nimbus/secrets/" + pk, "teku/secrets/" + pk + ".txt"}) {
            ASSERT_TRUE(files.count(path)) << path;
            EXPECT_EQ(files.at(path)->bytes, "devnet password") << path;
        }
    }
    EXPECT_EQ(files.at("lodestar/password.txt")->bytes, "devnet password");
    EXPECT_EQ(files.at("prysm/password.txt")->bytes, "devnet password");
    // Two validators: a keystore for each in five layouts, a password for each in three and one
    // password each for Lodestar and Prysm.
    EXPECT_EQ(layout.files.size(), 2u * 5 + 2u * 3 + 2);
}

TEST(KeyLayout, FoldersComeBeforeWhatTheyHoldAndOnlyTheOwnerReads) {
    const KeystoreSettings settings = cheap_settings(3, {{"node1", 1, 2}, {"node0", 0, 0}});
    const KeyLayout layout = key_layout(validator_keystores(tree(), settings), settings);
    std::set<std::string> made;
    // Walks the folders in the order they would be created, adding each to the set only after
    // looking for its parent. A folder listed before its parent, or listed twice, therefore fails.
    for (const std::string& folder : layout.folders) {
        const std::size_t slash = folder.rfind('/');
        if (slash != std::string::npos) {
            EXPECT_TRUE(made.count(folder.substr(0, slash))) << folder;
        }
        EXPECT_TRUE(made.insert(folder).second) << folder << " twice";
    }
    // The folder of each file must be in the list too. A path without a slash would be looked up
    // whole and fail.
    for (const KeyFile& file : layout.files) {
        EXPECT_TRUE(made.count(file.path.substr(0, file.path.rfind('/')))) << file.path;
        EXPECT_EQ(file.mode, 0600u) << file.path;
        EXPECT_NE(file.path.front(), '/');
    }
    // Folders need the execute bit as well, without which their owner could not open what is
    // inside.
    EXPECT_EQ(FOLDER_MODE, 0700u);
    // The range written first comes first, although node0 sorts before node1.
    EXPECT_EQ(layout.folders.front(), "node1");
    const auto files = files_by_path(layout);
    EXPECT_TRUE(files.count("node1/prysm/keys/keystore-m_12381_3600_2_0_0.json"));
    EXPECT_TRUE(files.count("node0/prysm/keys/keystore-m_12381_3600_0_0_0.json"));
    // Validator 1 belongs to node1, so its key must not appear under node0, where a second client
    // would sign with it.
    EXPECT_FALSE(files.count("node0/prysm/keys/keystore-m_12381_3600_1_0_0.json"));
    EXPECT_TRUE(files.count("node0/lodestar/password.txt"));
    // Eight files for each of the three validators, five keystores and three passwords, and two
    // shared password files for each of the two ranges: 28.
    EXPECT_EQ(layout.files.size(), 3u * 8 + 2u * 2);
}

}  // namespace
}  // namespace vardel::keystore
