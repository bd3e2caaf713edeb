// The env-file reader: the NAME=value files that give fillwick its full env and defaults sources.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "fillwick/name_hash.hpp"

namespace vardel::fillwick {

/// The entries of one env file; a name declared without a value maps to std::nullopt.
using EnvMap =
    std::unordered_map<std::string, std::optional<std::string>, NameHash, std::equal_to<>>;

/// Parses the text of an env file (syntax in the README, "Env-file syntax"). `file_name` only
/// labels the diagnostics, which read "{file_name}:{line}: {what}". Throws Failure at the first
/// line that is neither blank, a comment nor an entry.
EnvMap parse_env_file(std::string_view text, std::string_view file_name);

/// The most an env file may hold: thousands of times a real one, and a bound on what a wrong
/// path (a device, an endless pipe) makes fillwick read at start.
inline constexpr std::size_t MAX_ENV_FILE_SIZE = std::size_t{256} << 20;

/// Reads the whole file at `path` (any kind of file that can be read: a pipe from process
/// substitution works) and parses it. Throws Failure naming the path when it cannot be read or
/// holds more than MAX_ENV_FILE_SIZE bytes (a pipe is counted while it is read).
EnvMap read_env_file(const std::string& path);

}  // namespace vardel::fillwick
