// The genesis state read straight from a file's text, in one pass over the accounts: each
// account's values are decoded and hashed as the text is read, without a document of the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/execution/fields.hpp"
#include "core/execution/state.hpp"

namespace vardel::execution {

/// The zero bytes that must follow a text given to read_state_text: it reads sixteen bytes at a
/// time.
inline constexpr std::size_t STATE_TEXT_PADDING = 16;

/// A file's state read from its text, and the rest of the file for the JSON reader.
struct TextState {
    /// `alloc` (read as Geth and Besu read it) or `accounts` (as Nethermind does).
    Container kind = Container::alloc;
    State state;
    /// The file's text with the container's value replaced by `{}`: what remains to be read.
    std::string rest;
};

/// The state of the genesis file whose whole text is `text` (followed by STATE_TEXT_PADDING zero
/// bytes, and named `file`), read as read_state reads the document of the text, where the text
/// lets one pass tell the same: its top-level object holds one member named `alloc` or
/// `accounts` in any case, an object whose keys, and whose accounts' keys and strings, hold no
/// escapes; the values that clients read are strings (a storage an object of strings); and no
/// key or value is one that read_state would refuse. For any other text, nullopt: the document
/// and read_state then tell what it holds, or where it fails. A text that is no JSON outside
/// the container also passes: the JSON reader refuses the rest as it would refuse the file.
std::optional<TextState> read_state_text(std::string_view text, const Place& file, Slots slots);

}  // namespace vardel::execution
