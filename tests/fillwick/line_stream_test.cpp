/*
 * Checks that filtering a stream gives the same bytes wherever the read buffers split the text and
 * however little output may be held back. The fixture writes the input to a temporary file, runs
 * filter_stream from it into an OutputBuffer on a second file, and returns that file's text with
 * any failure message added. Its tests repeat this over one table of size pairs. Two separate
 * tests use descriptors on which writing or reading fails.
 */
#include "fillwick/line_stream.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>

#include "core/failure.hpp"
#include "core/memory/file_text.hpp"
#include "tests/support/temp_folder.hpp"

namespace vardel::fillwick {
namespace {

/// Buffer sizes, and the size up to which a line's output is held.
struct StreamSizes {
    std::size_t buffer;
    std::size_t held;
};

std::ostream& operator<<(std::ostream& out, const StreamSizes& sizes) {
    return out << "buffer " << sizes.buffer << ", held output " << sizes.held;
}

// The rows with 1 << 20 hold up to 1,048,576 bytes, so ordinary test lines stay held while the
// buffer size varies. The five rows after them set limits from 1 to 64 bytes, which even short
// lines can pass.
constexpr StreamSizes STREAM_SIZES[] = {
    {1, 1 << 20},
    {2, 1 << 20},
    {3, 1 << 20},
    {7, 1 << 20},
    {64, 1 << 20},
    {1, 1},
    {2, 4},
    {3, 3},
    {7, 16},
    {64, 64},
    {STREAM_BUFFER_SIZE, HELD_OUTPUT_SIZE},
};

class LineStream : public ::testing::Test {
protected:
    /// Filters `input` with buffers of the given sizes. Returns what reached the output, then
    /// the failure message if there was one.
    std::string run(std::string_view input, const StreamSizes& sizes) {
        const std::string in_path = dir_.write("in", input);
        const std::string out_path = (dir_.path() / "out").string();
        const FileDescriptor in(::open(in_path.c_str(), O_RDONLY));
        // O_TRUNC matters because a test calls run many times in one folder, and each call must
        // start with an empty output file.
        const FileDescriptor out(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
        OutputBuffer output(out.get(), sizes.buffer, sizes.held);
        Substitution substitution(sources_);
        std::string failure;
        try {
            filter_stream(in.get(), output, substitution, sizes.buffer);
        } catch (const Failure& error) {
            failure = std::string("|failure: ") + error.what();
        }
        // Needed after a failure too: lines finished before it may still be in the buffer when the
        // file is read back.
        output.flush();
        return test::read_file(out_path) + failure;
    }

    test::TempFolder dir_;
    // MANY expands in two steps: ${MANY} gives $BIG 300 times, then each $BIG gives 10,000 bytes.
    // The 3,000,000 bytes pass even the 1 << 20 limit.
    const VariableSources sources_{Environment{{"V", "value"},
                                               {"E", ""},
                                               {"P", "PRE"},
                                               {"PRE", "pre"},
                                               {"D", "$V$"},
                                               {"BIG", std::string(10000, 'b')},
                                               {"MANY", repeated("$BIG", 300)},
                                               {"MANY_MISSING", repeated("$BIG", 300) + "$NONE"}},
                                   {},
                                   {}};

    static std::string repeated(std::string_view text, int times) {
        std::string result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    }
};

// A short line whose output passes the held size goes out as it is made, once every name of
// the line is known to have a value; a missing one still keeps the whole line back.
TEST_F(LineStream, OutputLongerThanHeldIsWrittenWholeOrNotAtAll) {
    const std::string big = repeated(std::string(10000, 'b'), 300);
    for (const StreamSizes& sizes : STREAM_SIZES) {
        EXPECT_EQ(run("a\n<${MANY}>\nz\n", sizes), "a\n<" + big + ">\nz\n") << sizes;
        EXPECT_EQ(run("a\n<${MANY}>$V\n", sizes), "a\n<" + big + ">value\n") << sizes;
        // NONE turns up only inside the inserted value, behind 3,000,000 bytes of good output, and
        // still not even the line's first < may be written.
        EXPECT_EQ(run("a\n<${MANY_MISSING}>\nz\n", sizes),
                  "a\n|failure: Missing environment variable: NONE")
            << sizes;
        EXPECT_EQ(run("a\n${MANY}${NONE}\nz\n", sizes),
                  "a\n|failure: Missing environment variable: NONE")
            << sizes;
    }
}

TEST_F(LineStream, LinesAcrossBufferBoundaries) {
    const std::string long_plain(300, 'x');
    std::string input = "plain\n\n$V\n${V}\r\n" + long_plain + "\na $V b ${E}c\n";
    std::string expected = "plain\n\nvalue\nvalue\r\n" + long_plain + "\na value b c\n";
    // Each piece is 300 + 17 = 317 bytes, which is no multiple of 64 or 7, so the references shift
    // against those buffer boundaries from round to round. ${D}V$$V first becomes $V$V$$V, then
    // valuevalue$value.
    for (int i = 0; i < 20; ++i) {
        input += long_plain + "$V $${P} ${D}V$$V";
        expected += long_plain + "value pre valuevalue$value";
    }
    input += "\nlast line without a line feed $V";
    expected += "\nlast line without a line feed value";
    for (const StreamSizes& sizes : STREAM_SIZES) {
        EXPECT_EQ(run(input, sizes), expected) << sizes;
        EXPECT_EQ(run(input + "\n", sizes), expected + "\n") << sizes;
    }
}

TEST_F(LineStream, EmptyInputAndLoneLineFeeds) {
    for (const StreamSizes& sizes : STREAM_SIZES) {
        EXPECT_EQ(run("", sizes), "") << sizes;
        EXPECT_EQ(run("\n\n", sizes), "\n\n") << sizes;
        EXPECT_EQ(run("$", sizes), "$") << sizes;
        EXPECT_EQ(run("$$$$$$$$$$\n$$$$$$$$$", sizes), "$$$$$$$$$$\n$$$$$$$$$") << sizes;
    }
}

// The failing line's $V has a value, yet none of that line may appear, even when only one byte may
// be held.
TEST_F(LineStream, FailureKeepsExactlyTheLinesBefore) {
    const std::string before = "first $V\n" + std::string(100, 'a') + "\n";
    const std::string input = before + "second, partly $V then $MISSING\nthird $V\n";
    const std::string expected = "first value\n" + std::string(100, 'a') + "\n" +
                                 "|failure: Missing environment variable: MISSING";
    for (const StreamSizes& sizes : STREAM_SIZES) {
        EXPECT_EQ(run(input, sizes), expected) << sizes;
    }
}

TEST_F(LineStream, FirstFailingLineNamesTheFailure) {
    // In one line bracket references are looked up first; across lines, line order rules.
    const std::string long_plain(200, 'x');
    // MISSING_A comes first in its line, but MISSING_C must be reported. The 200 plain bytes keep
    // the two apart in buffers of up to 64 bytes.
    const std::string input =
        "ok $V\nfirst $MISSING_A " + long_plain + " ${MISSING_C}\nsecond ${MISSING_B}\n";
    for (const StreamSizes& sizes : STREAM_SIZES) {
        EXPECT_EQ(run(input, sizes), "ok value\n|failure: Missing environment variable: MISSING_C")
            << sizes;
    }
}

TEST(OutputBufferTest, WriteFailures) {
    const FileDescriptor full(::open("/dev/full", O_WRONLY));
    ASSERT_GE(full.get(), 0);
    OutputBuffer output(full.get(), 16);
    output.append("short");
    EXPECT_THROW(
        {
            try {
                output.flush();
            } catch (const Failure& failure) {
                EXPECT_STREQ(failure.what(),
                             "cannot write standard output: No space left on device");
                // Thrown on so that EXPECT_THROW sees it; otherwise the macro would report that
                // nothing was thrown.
                throw;
            }
        },
        Failure);
    EXPECT_NO_THROW(output.flush()) << "the failed text is dropped, not retried";
    // Sixteen bytes fill the buffer, so append itself has to write and fails, while the five bytes
    // above waited for flush.
    EXPECT_THROW(output.append(std::string(16, 'x')), Failure);
}

TEST(FilterStream, ReadFailure) {
    const test::TempFolder dir;
    // A directory can be opened for reading, but read on it fails with EISDIR.
    const FileDescriptor directory(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY));
    const FileDescriptor null(::open("/dev/null", O_WRONLY));
    const VariableSources sources({}, {}, {});
    Substitution substitution(sources);
    OutputBuffer output(null.get());
    try {
        filter_stream(directory.get(), output, substitution);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "cannot read standard input: Is a directory");
    }
}

}  // namespace
}  // namespace vardel::fillwick
