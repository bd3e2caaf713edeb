// UTF-8 encoding of a code point, for tests and fuzz targets that build text character by
// character. The programs themselves only decode.
#pragma once

#include <string>

namespace vardel::test {

/// The UTF-8 bytes of `code_point`, which must be below U+10000 and not a surrogate.
inline std::string utf8(char32_t code_point) {
    std::string text;
    if (code_point < 0x80) {
        text += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        text += static_cast<char>(0xC0 | (code_point >> 6));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code_point >> 12));
        text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return text;
}

}  // namespace vardel::test
