#include "core/genesis/run.hpp"

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "core/failure.hpp"
#include "core/genesis/allocations.hpp"

namespace vardel {
namespace {

std::optional<std::string_view> named_network_folder(const mpz_class& chain_id) {
    for (const NamedNetwork& network : NAMED_NETWORKS)
        if (chain_id == network.chain_id) return network.folder;
    return std::nullopt;
}

json::Object& top_level_object(json::Value& document, std::string_view key,
                               std::string_view needed_by) {
    json::Value* member =
        document.is_object() ? document.as_object().find(json::Key(std::string(key))) : nullptr;
    if (member == nullptr || !member->is_object())
        throw Failure("the genesis document has no " + std::string(key) + " object (needed by " +
                      std::string(needed_by) + ")");
    return member->as_object();
}

json::Value custom_network_genesis(const FormatProfile& profile, const config::Document& config,
                                   const mpz_class& chain_id) {
    json::Value document = profile.build_template(config, chain_id);
    if (profile.engine_ethash_touch)
        top_level_object(document, "engine", "Ethash").set("Ethash", json::Object());
    json::Object& accounts =
        top_level_object(document, profile.account_container, "the allocations");
    add_premine_accounts(accounts, config);
    add_listed_accounts(accounts, config);
    return document;
}

/// One line on standard error, whatever the message holds.
void print_diagnostic(std::string_view program, std::string message) {
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                 message.c_str());
}

}  // namespace

json::Value generate_genesis(const FormatProfile& profile, const config::Document& config,
                             const std::filesystem::path& named_folder) {
    const config::Node& chain = config.need("chain_id");
    const mpz_class chain_id = config::integer_conversion(chain, config.locate("chain_id", chain));
    const std::optional<std::string_view> network = named_network_folder(chain_id);

    json::Value document =
        network ? json::read_document((named_folder / *network / profile.named_file).string())
                : custom_network_genesis(profile, config, chain_id);
    apply_fork_schedule(document, profile.fork_container, profile.fork_forms, config,
                        network.has_value());
    if (profile.config_ethash_touch)
        top_level_object(document, "config", "ethash").set("ethash", json::Object());
    return document;
}

int run_generator(const FormatProfile& profile, int argc, char** argv) noexcept {
    // A closed pipe is a failed write like any other: reported, exit status 1.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const std::string path = argc > 1 ? argv[1] : std::string(DEFAULT_CONFIG_PATH);
        const config::Document config = config::Document::load_file(path);
        auto document =
            std::make_unique<json::Value>(generate_genesis(profile, config, NAMED_NETWORK_FOLDER));
        json::write_document(*document);
        // The process ends now: the kernel takes a large document back at once, far faster
        // than freeing it node by node.
        static_cast<void>(document.release());
        return 0;
    } catch (const Failure& failure) {
        print_diagnostic(profile.program, failure.what());
    } catch (const std::bad_alloc&) {
        print_diagnostic(profile.program, "out of memory");
    } catch (const std::exception& error) {
        print_diagnostic(profile.program, error.what());
    }
    return 1;
}

}  // namespace vardel
