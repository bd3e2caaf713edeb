// Whole-file reading for the configuration and the named-network files.
#pragma once

#include <string>

namespace vardel {

/// The whole content of the file at `path`. Throws Failure naming the path when the file cannot
/// be opened or read, or is a directory.
std::string read_whole_file(const std::string& path);

}  // namespace vardel
