/*
 * Pins the env file syntax through tables of input text and the result or error it must give.
 * parse_env_file works on text and takes a name to put in its errors, while read_env_file loads a
 * path and reports under that path. Entries land in a map from a name to an optional value. Errors
 * are thrown as Failure and name the file and the line.
 */
#include "fillwick/env_file.hpp"

#include <gtest/gtest.h>

#include "core/failure.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel::fillwick {
namespace {

TEST(EnvFile, Syntax) {
    struct Case {
        std::string_view text;
        // A name without "=" maps to nullopt, while "A=" maps to an empty string; the two must
        // stay distinct.
        EnvMap expected;
    };
    // Several rows turn on one character. "export" is a prefix only when blanks and another name
    // follow, so "export=1" sets a variable called export. In an unquoted value "#" starts a
    // comment only after a blank: "B= #c" is empty, but "C=#c" and "c#c" keep it. References such
    // as $A are stored as written and not replaced here.
    const Case cases[] = {
        {"", {}},
        {"A=1\n", {{"A", "1"}}},
        {"A=1", {{"A", "1"}}},
        {"\n  \n\t\n# comment\n  # indented comment\nA=1\n", {{"A", "1"}}},
        {"export A=1\nexport\t B=2\n", {{"A", "1"}, {"B", "2"}}},
        {"export=1\nexport\nexportC=3\n", {{"export", std::nullopt}, {"exportC", "3"}}},
        {"export  =1\n", {{"export", "1"}}},
        {"A = 1\n  B\t=\t2\n", {{"A", "1"}, {"B", "2"}}},
        {"lower.Dotted-dash_9=x\n", {{"lower.Dotted-dash_9", "x"}}},
        {"NAME\n  SPACED  \nNOTED # a note\n",
         {{"NAME", std::nullopt}, {"SPACED", std::nullopt}, {"NOTED", std::nullopt}}},
        // Unquoted values.
        {"A=a b  c \t\n", {{"A", "a b  c"}}},
        {"A=a #c\nB=b\t#c\nC=c#c\n", {{"A", "a"}, {"B", "b"}, {"C", "c#c"}}},
        {"A=\nB= #c\nC=#c\n", {{"A", ""}, {"B", ""}, {"C", "#c"}}},
        {"A=x=y\nB=$A ${A}\nC=it's\nD=x'y'\nE=a\"b\n",
         {{"A", "x=y"}, {"B", "$A ${A}"}, {"C", "it's"}, {"D", "x'y'"}, {"E", "a\"b"}}},
        {"A=h\xC3\xA9llo \xE2\x82\xAC\n", {{"A", "h\xC3\xA9llo \xE2\x82\xAC"}}},
        // A byte-order mark at the start, as some editors write it.
        {"\xEF\xBB\xBFV=1\r\n", {{"V", "1"}}},
        {"\xEF\xBB\xBF# c\nA=1\n", {{"A", "1"}}},
        // Single-quoted values: literal, possibly over several lines.
        {"A='a b # c'\nB = '$A \\n \"'\n", {{"A", "a b # c"}, {"B", "$A \\n \""}}},
        {"A='line1\nline2'\nB=2\n", {{"A", "line1\nline2"}, {"B", "2"}}},
        {"A=''\nB='x'  # c\nC='x'#c\nD=' pad '\n",
         {{"A", ""}, {"B", "x"}, {"C", "x"}, {"D", " pad "}}},
        // Double-quoted values: six escapes, every other backslash kept.
        {"A=\"a\\\\b\\\"c\\nd\\te\\rf\\$g\"\n", {{"A", "a\\b\"c\nd\te\rf$g"}}},
        {"A=\"\\x\\ \\'\"\n", {{"A", "\\x\\ \\'"}}},
        {"A=\"1\n2\"\nB=\"it's\" # c\nC=\"\"\n", {{"A", "1\n2"}, {"B", "it's"}, {"C", ""}}},
        // A carriage return goes only directly before a line feed.
        {"A=1\r\nB='x\r\ny'\r\n# c\r\n\r\nC\r\n", {{"A", "1"}, {"B", "x\ny"}, {"C", std::nullopt}}},
        {"A=a\rb\nB=1\r", {{"A", "a\rb"}, {"B", "1\r"}}},
        // The later entry of a name wins, also a declaration without a value.
        {"A=1\nA=2\nB=1\nB\n", {{"A", "2"}, {"B", std::nullopt}}},
    };
    // The whole map is compared, so an extra entry fails a row as well as a missing or wrong one.
    for (const Case& c : cases) {
        EXPECT_EQ(parse_env_file(c.text, "f.env"), c.expected) << c.text;
    }
}

TEST(EnvFile, ErrorsNameFileAndLine) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // The name has 50 letters, and the error shows the first 40 followed by "...".
    const std::string long_name = std::string(50, 'L') + " x\n";
    const std::string long_name_cut =
        "f.env:1: expected '=' after the name " + std::string(40, 'L') + "...";
    const Case cases[] = {
        {long_name, long_name_cut},
        {"=1\n", "f.env:1: expected a variable name"},
        {"A=1\n  !B=2\n", "f.env:2: expected a variable name"},
        {"export 'A'=1\n", "f.env:1: expected '=' after the name export"},
        {"A B=1\n", "f.env:1: expected '=' after the name A"},
        {"A:1\n", "f.env:1: expected '=' after the name A"},
        {"A#c\n", "f.env:1: expected '=' after the name A"},
        {"A='x\n", "f.env:1: unterminated single-quoted value"},
        {"\nA=\"x\n\n", "f.env:2: unterminated double-quoted value"},
        {"A=\"x\\\"\n", "f.env:1: unterminated double-quoted value"},
        {"A=\"x\\", "f.env:1: unterminated double-quoted value"},
        {"A='x' y\n", "f.env:1: unexpected text after the closing quote"},
        {"A='x\ny'z\n", "f.env:2: unexpected text after the closing quote"},
        {"A=\"x\\n\n\" z\n", "f.env:2: unexpected text after the closing quote"},
        {"A='x\ny'\n!\n", "f.env:3: expected a variable name"},
        {"A=1\r\nB C\r\n", "f.env:2: expected '=' after the name B"},
        // Only at the start is a byte-order mark skipped.
        {"A=1\n\xEF\xBB\xBFV=2\n", "f.env:2: expected a variable name"},
    };
    for (const Case& c : cases) {
        try {
            parse_env_file(c.text, "f.env");
            // Reached only if nothing was thrown. ADD_FAILURE records the problem without
            // throwing, so the remaining rows still run.
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), c.message) << c.text;
        }
    }
}

TEST(EnvFile, ReadsFilesAndNamesUnreadablePaths) {
    const test::TempFolder dir;
    const std::string good = dir.write("good.env", "A=1\n");
    // The parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(read_env_file(good), (EnvMap{{"A", "1"}}));

    const std::string bad = dir.write("bad.env", "A=1\nB C\n");
    // Named but never written, so opening it must fail.
    const std::string missing = (dir.path() / "missing.env").string();
    const std::string directory = dir.path().string();
    // A syntax error starts with the path as it was given, while a file that can't be read is
    // quoted and followed by the system's error text. The expected wording is the one Linux uses.
    // A directory has its own row because it exists but holds no text to read, so a mere check for
    // existence would not catch it.
    const std::pair<std::string, std::string> failing[] = {
        {bad, bad + ":2: expected '=' after the name B"},
        {missing, "cannot read env file '" + missing + "': No such file or directory"},
        {directory, "cannot read env file '" + directory + "': Is a directory"},
        {"", "cannot read env file '': No such file or directory"},
    };
    for (const auto& [path, message] : failing) {
        try {
            read_env_file(path);
            ADD_FAILURE() << "no failure for " << path;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.what(), message);
        }
    }
}

}  // namespace
}  // namespace vardel::fillwick
