#include "core/text/quoted.hpp"

#include "core/text/hex.hpp"
#include "core/text/utf8.hpp"

namespace vardel {
namespace {

/// The C1 control characters U+0080 to U+009F, which some terminals obey as they do C0 ones.
bool is_c1_control(std::string_view text, std::size_t i, std::size_t length) noexcept {
    return length == 2 && static_cast<unsigned char>(text[i]) == 0xc2 &&
           static_cast<unsigned char>(text[i + 1]) < 0xa0;
}

/// Appends to `out` at most `characters` characters of `text`, escaped (and `"` and `\` too when
/// `marks`); returns how many bytes of `text` they took.
std::size_t append_escaped(std::string& out, std::string_view text, std::size_t characters,
                           bool marks) {
    std::size_t i = 0;
    for (std::size_t shown = 0; i < text.size() && shown < characters; ++shown) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8_sequence_length(text, i);
        if (marks && (c == '"' || c == '\\')) {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f || length == 0 || is_c1_control(text, i, length)) {
            for (std::size_t k = 0; k < (length == 0 ? 1 : length); ++k) {
                out += "\\x";
                append_hex_byte(out, static_cast<unsigned char>(text[i + k]));
            }
        } else {
            out.append(text.substr(i, length));
        }
        i += length == 0 ? 1 : length;
    }
    return i;
}

}  // namespace

std::string quoted(std::string_view text) {
    std::string out = "\"";
    const std::size_t taken = append_escaped(out, text, QUOTED_CHARACTERS, true);
    out += '"';
    if (taken < text.size()) out += "...";
    return out;
}

std::string shortened(std::string_view text) {
    std::string out;
    if (append_escaped(out, text, QUOTED_CHARACTERS, false) < text.size()) out += "...";
    return out;
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text, text.size(), false);
    return out;
}

}  // namespace vardel
