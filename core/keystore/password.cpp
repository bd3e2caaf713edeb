/*
 * Turns the keystore password into the bytes that the KDF takes, following EIP-2335: NFKD
 * normalization first, then removal of control characters. utf8proc writes the normalized text
 * into a buffer that DecomposedText owns, and the loop copies the code points that stay into a
 * block that wipes itself.
 */
#include <cryptopp/misc.h>
#include <utf8proc.h>

#include <cstdlib>

#include "core/failure.hpp"
#include "core/keystore/keystore.hpp"

namespace vardel::keystore {
namespace {

bool is_control(utf8proc_int32_t code_point) noexcept {
    return code_point <= 0x1f || (code_point >= 0x7f && code_point <= 0x9f);
}

// utf8proc hands its result over in memory of malloc: wiped before it goes back.
struct DecomposedText {
    // Owned by this object; copying is deleted because two owners would free the buffer twice.
    utf8proc_uint8_t* bytes = nullptr;
    utf8proc_ssize_t size = 0;
    DecomposedText() = default;
    DecomposedText(const DecomposedText&) = delete;
    DecomposedText& operator=(const DecomposedText&) = delete;
    ~DecomposedText() {
        if (bytes == nullptr) return;
        CryptoPP::SecureWipeBuffer(bytes, static_cast<std::size_t>(size));
        std::free(bytes);  // NOLINT(cppcoreguidelines-no-malloc): utf8proc's allocation
    }
};

}  // namespace

CryptoPP::SecByteBlock processed_password(std::string_view password) {
    DecomposedText nfkd;
    nfkd.size = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t*>(password.data()),
        static_cast<utf8proc_ssize_t>(password.size()), &nfkd.bytes,
        static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT));
    if (nfkd.size < 0) {
        // The destructor uses size as the length to wipe, and a negative error code cast to size_t
        // would be enormous.
        nfkd.size = 0;
        throw Failure("the keystore password is not UTF-8 text");
    }
    // Removal can only shorten the text, so the normalized size is enough room.
    CryptoPP::SecByteBlock processed(static_cast<std::size_t>(nfkd.size));
    std::size_t size = 0;
    for (utf8proc_ssize_t at = 0; at < nfkd.size;) {
        utf8proc_int32_t code_point = 0;
        const utf8proc_ssize_t length =
            utf8proc_iterate(nfkd.bytes + at, nfkd.size - at, &code_point);
        if (!is_control(code_point))
            for (utf8proc_ssize_t i = 0; i < length; ++i)
                processed[size++] = nfkd.bytes[at + i];
        at += length;
    }
    processed.resize(size);
    return processed;
}

}  // namespace vardel::keystore
