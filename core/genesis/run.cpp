/*
 * Turns one configuration into a printed genesis document, whether the chain is a named network or
 * a custom one. The chain id is converted once and decides the source: an installed file, or a
 * template that gets its accounts here. Both sources then meet in the same fork schedule and
 * optional last change.
 */
#include "core/genesis/run.hpp"

#include <string>

#include "core/genesis/allocations.hpp"
#include "core/json/read.hpp"
#include "core/json/write.hpp"
#include "core/program/program.hpp"

namespace vardel {
namespace {

json::Value custom_network_genesis(const FormatProfile& profile, const network::Network& network,
                                   const mpz_class& chain_id) {
    const config::Document& config = network.config();
    // Called without a null check, so a profile must set build_template; final_touch, by contrast,
    // may stay null.
    json::Value document = profile.build_template(config, chain_id);
    const GenesisOrigin origin = GenesisOrigin::format_template();
    // The template must already hold the account container as an object: the lookup throws Failure
    // instead of adding one.
    json::Object& accounts = json::object_member(document, origin.document_name(),
                                                 profile.account_container, "the allocations");
    add_configured_accounts(accounts, network);
    return document;
}

/// Heap bytes set aside per byte of configuration: its tree and accounts take up to about two
/// and a half times its size (15 MB for 100,000 listed accounts in 6.2 MB of YAML), and room
/// for more costs only addresses. reserve_heap leaves a small configuration's heap alone.
constexpr std::size_t HEAP_PER_CONFIG_BYTE = 4;

}  // namespace

json::Document generate_genesis(const FormatProfile& profile, const config::Document& config,
                                const std::filesystem::path& named_folder) {
    const mpz_class chain_id = network::chain_id(config);
    const network::NamedNetwork* named = network::named_network(chain_id);
    const network::Network network(config, named != nullptr);

    // A folder /a, network folder b and file name c.json give /a/b/c.json; for a custom network
    // the path stays empty and is not read.
    const std::string named_file =
        named ? (named_folder / named->folder / profile.named_file).string() : std::string();
    const GenesisOrigin origin =
        named ? GenesisOrigin::named_network_file(named_file) : GenesisOrigin::format_template();
    json::Document document =
        named ? json::read_document(named_file, profile.account_container)
              : json::Document(custom_network_genesis(profile, network, chain_id));
    apply_fork_schedule(document.root(), origin, profile.fork_container, profile.fork_forms,
                        network);
    if (profile.final_touch != nullptr) profile.final_touch(document.root(), origin);
    return document;
}

int run_generator(const FormatProfile& profile, int argc, char** argv) noexcept {
    const std::string path = argc > 1 ? argv[1] : std::string(DEFAULT_CONFIG_PATH);
    return run_program(profile.program,
                       [&] {
                           // Declared before the document so that it is destroyed after it: a
                           // custom network's values may still view its text while they are
                           // written.
                           const config::Document config = config::Document::load_file(path);
                           const json::Document document =
                               generate_genesis(profile, config, NAMED_NETWORK_FOLDER);
                           json::write_document(document);
                           return 0;
                       },
                       {.files = {&path, 1}, .per_byte = HEAP_PER_CONFIG_BYTE});
}

}  // namespace vardel
