/*
 * Splits the environment block into a map, uses two of its entries to find the env files to parse,
 * and answers name lookups from the three resulting maps. Start-up does all the file reading, so a
 * lookup only searches memory and fails only when no map gives a value.
 */
#include "fillwick/variable_sources.hpp"

#include <unistd.h>

#include <filesystem>

#include "core/failure.hpp"
#include "core/text/quoted.hpp"

namespace vardel::fillwick {
namespace {

constexpr std::string_view DEFAULT_ENV_FILE = "DEFAULT_ENV_FILE";
constexpr std::string_view FULL_ENV_FILE = "FULL_ENV_FILE";

const std::string* find(const Environment& env, std::string_view name) {
    const auto it = env.find(name);
    return it == env.end() ? nullptr : &it->second;
}

/// Anything but an existing regular file (links followed) means "no full env file", silently.
bool names_regular_file(const std::string& path) {
    // With an error code passed, a path that cannot be examined gives false instead of an
    // exception.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

Environment process_environment() {
    Environment env;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        // Only the first equals sign splits, so "A=b=c" gives the name "A" and the value "b=c".
        const std::size_t equals = text.find('=');
        if (equals != std::string_view::npos)
            env.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return env;
}

VariableSources VariableSources::start_up(Environment env) {
    const std::string* defaults_path = find(env, DEFAULT_ENV_FILE);
    if (defaults_path == nullptr)
        throw Failure("DEFAULT_ENV_FILE is not set: it must name the defaults env file");
    EnvMap defaults = read_env_file(*defaults_path);

    EnvMap config;
    const std::string* config_path = find(env, FULL_ENV_FILE);
    if (config_path != nullptr && names_regular_file(*config_path))
        config = read_env_file(*config_path);

    // The move comes last because both path pointers point into `env`.
    return VariableSources(std::move(env), std::move(config), std::move(defaults));
}

std::string_view VariableSources::lookup(std::string_view name) const {
    if (const std::string* value = find(env_vars_, name)) return *value;
    for (const EnvMap* source : {&config_, &defaults_}) {
        const auto it = source->find(name);
        // A name listed without a value falls through to the next source. The view returned points
        // into this object's maps.
        if (it != source->end() && it->second.has_value()) return *it->second;
    }
    // A name is cut as the generators cut what they quote: a line of input may hold a name of
    // megabytes.
    throw Failure("Missing environment variable: " + shortened(name));
}

}  // namespace vardel::fillwick
