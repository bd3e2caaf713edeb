// libFuzzer target for fillwick's substitution: arbitrary bytes as one block, line by line, and
// each line in pieces. All must agree, which is what lets the filter substitute many lines at
// once and very long lines in pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fillwick/byte_buffer.hpp"
#include "fillwick/failure.hpp"
#include "fillwick/substitution.hpp"
#include "fillwick/variable_sources.hpp"

namespace {

using namespace vardel::fillwick;

/// Values that exercise the joins between the passes, trimming and inserted line feeds.
const VariableSources& sources() {
    static const VariableSources instance(
        Environment{{"A", "$B"}, {"B", " 'b' "}, {"C", "${A}"}, {"D", "$"}, {"E", ""}},
        EnvMap{{"F", "${"}, {"G", std::nullopt}, {"N", "x\ny"}},
        EnvMap{{"G", "$C$"}, {"H", "\xC2\xA0'h'\t"}, {"P", "A"}, {"1", "$N"}});
    return instance;
}

/// The substituted text, or nothing when a variable is missing.
std::optional<std::string> substituted(Substitution& substitution, std::string_view text) {
    ByteBuffer out;
    try {
        substitution.substitute(text, out);
    } catch (const Failure&) {
        return std::nullopt;
    }
    return std::string(out.view());
}

/// The substituted line fed in pieces of `piece_size` bytes, or nothing when a variable is
/// missing.
std::optional<std::string> substituted_in_pieces(Substitution& substitution, std::string_view line,
                                                 std::size_t piece_size) {
    std::string result;
    try {
        substitution.begin_long_line();
        std::string piece;
        while (!line.empty()) {
            const std::size_t n = std::min(piece_size, line.size());
            piece.append(line.substr(0, n));
            line.remove_prefix(n);
            piece.erase(0, substitution.add_long_line_piece(piece, line.empty()));
        }
        if (!piece.empty()) std::abort();
        substitution.finish_long_line([&result](std::string_view part) { result += part; });
    } catch (const Failure&) {
        if (!result.empty()) std::abort();
        return std::nullopt;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Substitution substitution(sources());
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t piece_size = size == 0 ? 1 : 1 + data[0] % 16;
    const std::optional<std::string> whole = substituted(substitution, text);

    std::string by_line;
    bool line_failed = false;
    while (!text.empty() && !line_failed) {
        const std::size_t lf = text.find('\n');
        const std::size_t line_end = lf == std::string_view::npos ? text.size() : lf + 1;
        const std::optional<std::string> line = substituted(substitution, text.substr(0, line_end));
        if (line != substituted_in_pieces(substitution, text.substr(0, line_end), piece_size))
            std::abort();
        if (line)
            by_line += *line;
        else
            line_failed = true;
        text.remove_prefix(line_end);
    }
    if (whole.has_value() == line_failed || (whole && *whole != by_line)) std::abort();
    return 0;
}
