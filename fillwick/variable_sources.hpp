// The three variable sources of fillwick and the lookup over them.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "fillwick/env_file.hpp"

namespace vardel::fillwick {

/// A process environment: name to value.
using Environment = std::unordered_map<std::string, std::string, NameHash, std::equal_to<>>;

/// The environment this process was started with. Where a name occurs twice the first entry
/// wins, as for getenv.
Environment process_environment();

/// The process environment, the full env file and the defaults file, consulted in that order.
/// Read-only once built.
class VariableSources {
public:
    /// Start-up: reads the defaults file named by DEFAULT_ENV_FILE in `env` (required; the
    /// empty string counts as set), then the full env file named by FULL_ENV_FILE when that is a
    /// regular file after following links. Throws Failure when DEFAULT_ENV_FILE is unset or
    /// either file cannot be read or parsed.
    static VariableSources start_up(Environment env);

    VariableSources(Environment env_vars, EnvMap config, EnvMap defaults)
        : env_vars_(std::move(env_vars)),
          config_(std::move(config)),
          defaults_(std::move(defaults)) {}

    /// The raw value of `name` from the first source that gives it a value (the empty string
    /// is a value). Throws Failure "Missing environment variable: {name}" when none does.
    std::string_view lookup(std::string_view name) const;

private:
    Environment env_vars_;
    EnvMap config_;
    EnvMap defaults_;
};

}  // namespace vardel::fillwick
