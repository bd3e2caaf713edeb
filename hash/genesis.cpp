#include "hash/genesis.hpp"

#include <filesystem>
#include <optional>
#include <utility>

#include "core/execution/fields.hpp"
#include "core/execution/json_source.hpp"
#include "core/execution/state_text.hpp"
#include "core/failure.hpp"
#include "core/memory/file_text.hpp"
#include "hash/fork_accounts.hpp"
#include "hash/genesis_header.hpp"

namespace vardel::hash {
namespace {

using execution::CHAINSPEC_CLIENTS;
using execution::Container;
using execution::GETH_FORMAT_CLIENTS;
using execution::JsonDocument;
using execution::kind_name;
using execution::Readers;

/// The state of a file's account container: read from the document, or already read from the
/// file's text (which leaves the container empty in the document).
class StateSource {
public:
    explicit StateSource(std::optional<State> read) : read_(std::move(read)) {}

    State state(JsonNode container, const Place& where, Container kind, const Readers& readers,
                Slots slots) {
        if (read_) return std::move(*read_);
        return read_state(container, where, kind, readers, slots);
    }

private:
    std::optional<State> read_;
};

Genesis read_geth(JsonNode root, const Place& file, JsonNode config, JsonNode alloc, Slots slots,
                  StateSource& source) {
    const Place alloc_place(file, "alloc");
    const Place config_place(file, "config");
    const Readers readers{GETH_FORMAT_CLIENTS, file};
    Genesis genesis{
        "geth", source.state(alloc, alloc_place, Container::alloc, readers, slots), {}, {}, {}, {}};
    genesis.schedule = read_config_schedule(need_object(config, config_place), config_place);
    genesis.header =
        read_genesis_header(root, file, genesis.schedule, GETH_HEADER, genesis.state.root, readers);
    return genesis;
}

Genesis read_chainspec(JsonNode root, const Place& file, JsonNode params, JsonNode accounts,
                       Slots slots, StateSource& source) {
    const Place accounts_place(file, "accounts");
    const Place params_place(file, "params");
    const Place genesis_place(file, "genesis");
    const auto values = find_field(root, "genesis", file);
    if (!values) file.fail("a chainspec needs a genesis object, the header's values");
    const Readers readers{CHAINSPEC_CLIENTS, file};
    Genesis genesis{
        "chainspec",
        source.state(accounts, accounts_place, Container::chainspec_accounts, readers, slots),
        {},
        {},
        {},
        {}};
    genesis.schedule = read_chainspec_schedule(need_object(params, params_place), params_place);
    genesis.header =
        read_genesis_header(need_object(*values, genesis_place), genesis_place, genesis.schedule,
                            CHAINSPEC_HEADER, genesis.state.root, readers);
    return genesis;
}

Genesis read_genesis(JsonNode root, const std::string& name, Slots slots, StateSource source) {
    const Place file(name);
    if (!root.is_object())
        file.fail("must hold a JSON object, not " + std::string(kind_name(root.kind())));

    const auto engine = find_field(root, "engine", file);
    const auto params = find_field(root, "params", file);
    const auto accounts = find_field(root, "accounts", file);
    const auto config = find_field(root, "config", file);
    const auto alloc = find_field(root, "alloc", file);
    const bool chainspec = engine && params && accounts;
    const bool geth = config && alloc;
    if (chainspec && geth)
        file.fail(
            "has both a chainspec's engine, params and accounts and a genesis's config "
            "and alloc: which format it is cannot be told");
    if (!chainspec && !geth)
        file.fail(
            "is no genesis file: a chainspec has engine, params and accounts, a Geth or "
            "Besu genesis config and alloc");
    Genesis genesis = chainspec ? read_chainspec(root, file, *params, *accounts, slots, source)
                                : read_geth(root, file, *config, *alloc, slots, source);
    genesis.block_hash = execution::block_hash(genesis.header);
    genesis.note =
        check_fork_accounts(genesis.state, genesis.schedule,
                            mpz_class(static_cast<unsigned long>(genesis.header.timestamp)), file);
    return genesis;
}

/// The file read in one pass over its accounts, where its text allows (see read_state_text);
/// the rest of the file, without them, by the document. Nullopt where the whole document must
/// tell.
std::optional<Genesis> read_in_one_pass(std::string_view text, const std::string& path,
                                        Slots slots) {
    std::optional<execution::TextState> read = read_state_text(text, Place(path), slots);
    if (!read) return std::nullopt;
    std::optional<JsonDocument> rest;
    try {
        rest.emplace(JsonDocument::parse(read->rest, path));
    } catch (const Failure&) {
        // Where the file fails, as the reader of the whole file tells it.
        return std::nullopt;
    }
    // The container is the one of its name: a file whose members make it the other format's,
    // or both, or neither, fails before the state is taken.
    return read_genesis(rest->root(), path, slots, StateSource(std::move(read->state)));
}

}  // namespace

Genesis read_genesis(const std::string& path, Slots slots) {
    std::optional<FileText> file;
    file.emplace(path, MAX_GENESIS_FILE_SIZE, execution::STATE_TEXT_PADDING);
    if (std::optional<Genesis> genesis = read_in_one_pass(file->text(), path, slots))
        return std::move(*genesis);
    // A regular file is read again, mapped, so that its text is not held twice; the text of
    // anything else (a pipe) cannot be, and is parsed from the copy read.
    std::error_code unknown;
    if (std::filesystem::is_regular_file(path, unknown)) {
        file.reset();
        const JsonDocument document = JsonDocument::read(path);
        return read_genesis(document.root(), path, slots, StateSource({}));
    }
    const JsonDocument document = JsonDocument::parse(file->text(), path);
    return read_genesis(document.root(), path, slots, StateSource({}));
}

Genesis read_genesis_text(std::string_view text, const std::string& origin, Slots slots) {
    const JsonDocument document = JsonDocument::parse(text, origin);
    return read_genesis(document.root(), origin, slots, StateSource({}));
}

Genesis read_genesis(const json::Value& root, const std::string& name, Slots slots) {
    return read_genesis(JsonNode(root), name, slots, StateSource({}));
}

Genesis read_genesis(JsonNode root, const std::string& name, Slots slots) {
    return read_genesis(root, name, slots, StateSource({}));
}

}  // namespace vardel::hash
