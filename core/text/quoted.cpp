#include "core/text/quoted.hpp"

#include "core/text/hex.hpp"
#include "core/text/utf8.hpp"

namespace vardel {

std::string quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t shown = 0;
    std::size_t i = 0;
    for (; i < text.size() && shown < QUOTED_CHARACTERS; ++shown) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = utf8_sequence_length(text, i);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f || length == 0) {
            out += "\\x";
            append_hex_byte(out, c);
        } else {
            out.append(text.substr(i, length));
        }
        i += length == 0 ? 1 : length;
    }
    out += '"';
    if (i < text.size()) out += "...";
    return out;
}

}  // namespace vardel
