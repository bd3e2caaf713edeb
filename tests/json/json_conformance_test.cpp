// The reader against the JSONTestSuite parsing corpus kept beside the repository.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "json_test_support.hpp"

namespace vardel::json {
namespace {

namespace fs = std::filesystem;

const fs::path CORPUS = fs::path(VARDEL_SHARED_DIR) / "conformance/JSONTestSuite/test_parsing";

/// Refusals of the corpus that this reader accepts on purpose: the three bare words that
/// JSON writers produce for non-finite doubles.
const std::set<std::string> ACCEPTED_EXTENSIONS = {"n_number_NaN.json", "n_number_infinity.json",
                                                   "n_number_minus_infinity.json"};

// The first letter of a corpus file name gives the verdict expected of a parser: y_ must be
// accepted, n_ refused, and i_ is left to the implementation. Directory order is unspecified, so
// the sort keeps reports in a steady order.
std::vector<fs::path> corpus_files(std::string_view prefix) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(CORPUS))
        if (entry.path().filename().string().starts_with(prefix)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string content_of(const fs::path& path) {
    // Binary mode hands over the bytes unchanged, which matters for files that test line ends,
    // zero bytes or broken UTF-8.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class JsonTestSuite : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so corpus_files does not throw on a
        // missing folder.
        if (!fs::is_directory(CORPUS)) GTEST_SKIP() << "JSON test corpus absent: " << CORPUS;
    }
};

TEST_F(JsonTestSuite, AcceptsEveryYFileAndRewritesItStably) {
    const std::vector<fs::path> files = corpus_files("y_");
    // With no files the loop would check nothing and the test would pass.
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        try {
            const Value document = parse_document(content_of(path), name);
            const std::string text = format_document(document);
            // Two separate promises: the rewritten text reads back as an equal document, and
            // writing that document again gives the same text, so one rewrite reaches the final
            // form.
            EXPECT_EQ(parse_document(text, "rewritten " + name), document) << name;
            EXPECT_EQ(format_document(parse_document(text, name)), text) << name;
        } catch (const Failure& failure) {
            // Caught per file, so one refusal is reported and the remaining files are still
            // checked.
            ADD_FAILURE() << name << " refused: " << failure.what();
        }
    }
}

TEST_F(JsonTestSuite, RefusesEveryNFile) {
    const std::vector<fs::path> files = corpus_files("n_");
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        bool refused = false;
        try {
            parse_document(content_of(path), name);
        } catch (const Failure& failure) {
            refused = true;
            // The message must open with the name handed to parse_document and a colon, so that a
            // user can tell which input was refused.
            EXPECT_TRUE(std::string_view(failure.what()).starts_with(name + ":")) << failure.what();
        }
        // Works both ways: an accepted n_ file outside the list fails, and so does a listed
        // extension that is refused.
        EXPECT_EQ(refused, !ACCEPTED_EXTENSIONS.contains(name)) << name;
    }
}

TEST_F(JsonTestSuite, ImplementationDefinedFilesEitherParseOrFailCleanly) {
    const std::vector<fs::path> files = corpus_files("i_");
    ASSERT_FALSE(files.empty());
    std::string refused;
    for (const fs::path& path : files) {
        const std::string name = path.filename().string();
        try {
            // Formatting is inside the try as well, so a value that parses but cannot be written
            // counts as refused. An exception of another type is not caught and fails the test.
            format_document(parse_document(content_of(path), name));
        } catch (const Failure&) {
            refused += " " + name;
        }
    }
    // The list is printed for information; apart from the two names checked next, either outcome
    // passes.
    std::printf("refused implementation-defined files:%s\n", refused.c_str());
    // These two the generators must refuse: a byte-order mark, and bytes that are not UTF-8.
    EXPECT_NE(refused.find("i_structure_UTF-8_BOM_empty_object.json"), std::string::npos);
    EXPECT_NE(refused.find("i_string_not_in_unicode_range.json"), std::string::npos);
}

}  // namespace
}  // namespace vardel::json
