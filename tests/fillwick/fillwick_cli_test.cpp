// End-to-end runs of the fillwick binary: streams, exit status and diagnostics.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.hpp"

namespace vardel::fillwick {
namespace {

// A status of -1 stands for a run that could not start or that a signal ended; an exit code is 0
// to 255, so the two can't be confused.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Starts the real binary once per call, with files in a temporary folder as its three standard
// streams, and collects what it wrote. Each test gets its own fixture object, and several runs in
// one test reuse the same stream files. Most tests pass defaults_ as the environment, which
// defines V as "value".
class FillwickCli : public ::testing::Test {
protected:
    /// Runs the binary with exactly the environment `env` ("NAME=value" entries) and `input`
    /// on standard input; standard output goes to `stdout_path` when given.
    RunResult run(std::string_view input, const std::vector<std::string>& env,
                  const std::vector<std::string>& args = {}, const char* stdout_path = nullptr) {
        // The streams are files and not pipes, so the test can simply wait for the child: large
        // input or output can't block either side on a full pipe.
        const std::string in_path = dir_.write("stdin", input);
        const std::string out_path =
            stdout_path != nullptr ? stdout_path : (dir_.path() / "stdout").string();
        const std::string err_path = (dir_.path() / "stderr").string();

        posix_spawn_file_actions_t actions;
        // These actions are carried out in the child, in the order added, and put the files on
        // descriptors 0, 1 and 2. O_TRUNC clears what an earlier run in the same test left behind.
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // posix_spawn wants arrays of non-const pointers but does not change the strings. The
        // arrays borrow the text of args and env, which must outlive the call, and both must end
        // in a null pointer. With an empty env the child starts with no variables.
        std::vector<char*> argv{const_cast<char*>(FILLWICK_BINARY)};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : env)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        RunResult result;
        pid_t pid = 0;
        // The result is 0 or an error number; posix_spawn does not report failure through -1 and
        // errno.
        const int spawned =
            posix_spawn(&pid, FILLWICK_BINARY, &actions, nullptr, argv.data(), envp.data());
        // Released before the result is examined, so the early return below does not leak it.
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << FILLWICK_BINARY;
            return result;
        }
        int wait_status = 0;
        ::waitpid(pid, &wait_status, 0);
        result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
        // A path given by the caller may be a device: /dev/full yields endless zero bytes when
        // read, so reading it back would not finish.
        if (stdout_path == nullptr) result.out = test::read_file(out_path);
        result.err = test::read_file(err_path);
        return result;
    }

    // Must stay declared before defaults_, whose initializer writes a file into it; members are
    // initialized in order of declaration.
    test::TempFolder dir_;
    const std::string defaults_ = "DEFAULT_ENV_FILE=" + dir_.write("defaults.env", "V=value\n");
};

TEST_F(FillwickCli, StreamShapes) {
    struct Case {
        std::string_view input;
        std::string_view output;
    };
    // Everything but the references must pass through byte for byte: a missing final line feed
    // stays missing, CR and CRLF are kept, and bytes that are not valid UTF-8 are copied. The byte
    // 80 directly after $V also ends the name.
    const Case cases[] = {
        {"", ""},
        {"a $V", "a value"},
        {"a $V\nb", "a value\nb"},
        {"x ${V}\r\ny\r\n\r\n", "x value\r\ny\r\n\r\n"},
        {"cr\rinside $V\r", "cr\rinside value\r"},
        {"\xFF\xFE$V\x80\n\xC3(\n", "\xFF\xFEvalue\x80\n\xC3(\n"},
    };
    for (const Case& c : cases) {
        // The arguments must make no difference to the output or the status.
        const RunResult result = run(c.input, {defaults_}, {"--ignored", "argument"});
        EXPECT_EQ(result.out, c.output) << c.input;
        EXPECT_EQ(result.err, "") << c.input;
        EXPECT_EQ(result.status, 0) << c.input;
    }
}

TEST_F(FillwickCli, FailureOnTheSecondOfThreeLines) {
    const RunResult result = run("one $V\ntwo $V $MISSING\nthree $V\n", {defaults_});
    // The second line has a value for $V before the missing name, yet none of it may appear: a
    // line is written whole or not at all. The third line is not reached.
    EXPECT_EQ(result.out, "one value\n");
    EXPECT_EQ(result.err, "Missing environment variable: MISSING\n");
    EXPECT_EQ(result.status, 1);
}

// A missing name is cut as the generators cut what they quote, whatever its length.
TEST_F(FillwickCli, LongMissingNameIsCut) {
    // 10 << 20 is 10485760 letters, or 10 MiB, so the name alone is larger than the 4 MiB the
    // program holds.
    const std::string name(10 << 20, 'N');
    const RunResult result = run("one $V\n${" + name + "}\n", {defaults_});
    EXPECT_EQ(result.out, "one value\n");
    EXPECT_EQ(result.err, "Missing environment variable: " + name.substr(0, 40) + "...\n");
    EXPECT_EQ(result.status, 1);
}

TEST_F(FillwickCli, FlushesEverythingBeforeTheFailingLine) {
    std::string input;
    std::string expected;
    // Makes about 1.4 MB of output, less than the 4 MiB held, so it may all still be waiting when
    // the last line fails and must be flushed before the error exit.
    for (int i = 0; i < 50000; ++i) {
        const std::string prefix = std::to_string(i) + " ";
        input += prefix + (i % 3 == 0 ? "${V}" : "plain text of a template line") + "\n";
        expected += prefix + (i % 3 == 0 ? "value" : "plain text of a template line") + "\n";
    }
    const RunResult result = run(input + "$GONE\nlater\n", {defaults_});
    EXPECT_EQ(result.out.size(), expected.size());
    // Compared through == so that a mismatch does not print megabytes of text; the size check
    // before it gives a first hint.
    EXPECT_TRUE(result.out == expected);
    EXPECT_EQ(result.err, "Missing environment variable: GONE\n");
    EXPECT_EQ(result.status, 1);
}

// A short line whose output is many times the held 4 MiB: written whole when every name has a
// value, and not a byte of it when one has none.
TEST_F(FillwickCli, LineExpandingFarBeyondWhatIsHeld) {
    // The opening quote is left unclosed here and closed where the text is put into a file, so
    // that $NONE can be added first. MANY refers to BIG 200 times at 64 KiB each, so 800
    // characters of references expand to 12.5 MiB.
    std::string many = "MANY=\"";
    std::string expected = "first\n<";
    for (int i = 0; i < 200; ++i) {
        many += "$BIG";
        expected += std::string(64 << 10, 'b');
    }
    expected += ">\nlast\n";
    const std::string env = dir_.write(
        "big.env", "BIG=" + std::string(64 << 10, 'b') + "\n" + many + "\"\n" + many + "$NONE\"\n");
    // The last entry of a name wins: MANY then refers to NONE as well.
    const RunResult whole = run("first\n<${MANY}>\nlast\n", {"DEFAULT_ENV_FILE=" + env});
    EXPECT_EQ(whole.status, 1);
    // NONE comes after all 200 references to BIG, so the program meets the missing name only at
    // the very end of the expansion and must still have written nothing of that line.
    EXPECT_EQ(whole.out, "first\n");
    EXPECT_EQ(whole.err, "Missing environment variable: NONE\n");
    const std::string good =
        dir_.write("good.env", "BIG=" + std::string(64 << 10, 'b') + "\n" + many + "\"\n");
    const RunResult written = run("first\n<${MANY}>\nlast\n", {"DEFAULT_ENV_FILE=" + good});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out.size(), expected.size());
    EXPECT_TRUE(written.out == expected);
}

TEST_F(FillwickCli, SourcesInOrder) {
    // U stands here without a value, which does not count as a definition, so the lookup goes on
    // to the defaults and finds "u".
    const std::string full = dir_.write("full.env", "V=full\nW=full\nU\n");
    const std::string defaults = dir_.write("all.env", "V=default\nW=default\nX=default\nU=u\n");
    std::filesystem::create_symlink(full, dir_.path() / "link.env");
    // The process environment wins over the full file, and that over the defaults, so V, W and X
    // each show one source. "E=" is set but empty, which counts as a value and gives "[]" and not
    // an error.
    const RunResult result = run("$V $W $X $U [${E}]\n", {"DEFAULT_ENV_FILE=" + defaults,
                                                          "FULL_ENV_FILE=" + full, "V=env", "E="});
    EXPECT_EQ(result.out, "env full default u []\n");
    EXPECT_EQ(result.status, 0);
    const RunResult linked = run(
        "$V $W $X\n",
        {"DEFAULT_ENV_FILE=" + defaults, "FULL_ENV_FILE=" + (dir_.path() / "link.env").string()});
    EXPECT_EQ(linked.out, "full full default\n");
    // A FULL_ENV_FILE that names a directory is passed over without a message, and the defaults
    // alone are used.
    const RunResult directory = run(
        "$V $W $X\n", {"DEFAULT_ENV_FILE=" + defaults, "FULL_ENV_FILE=" + dir_.path().string()});
    EXPECT_EQ(directory.out, "default default default\n");
    EXPECT_EQ(directory.err, "");
}

TEST_F(FillwickCli, StartUpFailuresWriteNothing) {
    const std::string missing = (dir_.path() / "missing.env").string();
    const std::string broken = dir_.write("broken.env", "GOOD=1\nnot an entry\n");
    struct Case {
        std::vector<std::string> env;
        std::string input;
        std::string err;
    };
    // The first row has empty input and still fails, so the sources are checked even when there is
    // nothing to replace. The second gives a broken full file but must complain about the unset
    // defaults, which are therefore checked first. In "not an entry" the parser takes "not" as the
    // name and then misses the "=".
    const Case cases[] = {
        {{}, "", "DEFAULT_ENV_FILE is not set: it must name the defaults env file\n"},
        {{"FULL_ENV_FILE=" + broken},
         "text\n",
         "DEFAULT_ENV_FILE is not set: it must name the defaults env file\n"},
        {{"DEFAULT_ENV_FILE=" + missing},
         "text\n",
         "cannot read env file '" + missing + "': No such file or directory\n"},
        {{defaults_, "FULL_ENV_FILE=" + broken},
         "text\n",
         broken + ":2: expected '=' after the name not\n"},
        // Control characters of a path are shown escaped, never as they stand.
        {{"DEFAULT_ENV_FILE=" + missing + "\x1b[2J\x07"},
         "text\n",
         "cannot read env file '" + missing + "\\x1b[2J\\x07': No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const RunResult result = run(c.input, c.env);
        EXPECT_EQ(result.out, "") << c.err;
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.status, 1) << c.err;
    }
}

TEST_F(FillwickCli, WriteFailure) {
    // Each write to /dev/full fails with "no space left", which stands in for a full disk. One
    // short line is enough, so the program must also notice an error that shows up only when it
    // flushes at the end.
    const RunResult result = run("a $V\n", {defaults_}, {}, "/dev/full");
    EXPECT_EQ(result.err, "cannot write standard output: No space left on device\n");
    EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace vardel::fillwick
