#include "core/genesis/allocations.hpp"

#include "core/derivation/derivation.hpp"
#include "core/failure.hpp"
#include "core/genesis/account.hpp"
#include "core/genesis/builtin_accounts.hpp"
#include "core/genesis/config_copy.hpp"

namespace vardel {
namespace {

constexpr std::string_view ETH = "ETH";
constexpr std::string_view WEI_PER_ETH_ZEROS = "000000000000000000";

/// The members that an allocation mapping may carry into its account, in output order.
constexpr std::string_view COPIED_MEMBERS[] = {"code", "storage", "nonce", "secretKey"};

/// The value of the string member `name` of a mapping, or null. The reader refuses a key that
/// repeats, so there is at most one.
const config::Node* member(const config::Node& mapping, std::string_view name) noexcept {
    for (const auto& [key, value] : mapping.members())
        if (key->kind == config::Kind::string && key->text == name) return value;
    return nullptr;
}

/// The value of a top-level key that must be a mapping (an empty one included).
const config::Node& need_mapping(const config::Document& config, std::string_view key) {
    const config::Node& node = config.need(key);
    if (node.kind != config::Kind::mapping)
        throw Failure(config.locate(key, node) + ": must be a mapping, not " +
                      config::diagnostic_form(node));
    return node;
}

/// The length of `balance` once every ETH in it is expanded.
std::size_t expanded_size(std::string_view balance) noexcept {
    std::size_t size = balance.size();
    for (std::size_t found = balance.find(ETH); found != std::string_view::npos;
         found = balance.find(ETH, found + ETH.size()))
        size += WEI_PER_ETH_ZEROS.size() - ETH.size();
    return size;
}

/// Checks that `balance` is text and charges it to `budget` as it will be written.
void check_balance(const config::Node& balance, std::string_view where,
                   config::AliasBudget& budget) {
    if (balance.kind != config::Kind::string)
        throw Failure(std::string(where) + ": balance must be a string such as 1000ETH, not " +
                      config::diagnostic_form(balance) + " (quote bare digits)");
    budget.count(balance, where, expanded_size(balance.text));
}

std::string balance_text(const config::Node& balance, std::string_view where,
                         config::AliasBudget& budget) {
    check_balance(balance, where, budget);
    return expand_eth(balance.text);
}

/// A listed account's balance: a view of the configuration's text unless ETH needs expanding,
/// then a copy of the text expanded over `expanded`, whose memory serves every entry.
json::Value balance_value(const config::Node& balance, std::string_view where,
                          config::AliasBudget& budget, std::string& expanded) {
    check_balance(balance, where, budget);
    if (balance.text.find(ETH) == std::string_view::npos)
        return json::Value::borrowed_string(balance.text);
    expand_eth_into(expanded, balance.text);
    return json::Value(std::string_view(expanded));
}

/// Writes over `out` "key.name" for a member of the mapping `key`, or just "key" when the name
/// is not a scalar or is a secret.
void member_label(std::string& out, std::string_view key, const config::Node& name) {
    const bool scalar = name.kind != config::Kind::sequence && name.kind != config::Kind::mapping;
    out.assign(key);
    if (scalar && !name.secret) out.append(".").append(name.text);
}

/// Sets `accounts[addr]` to the account built from `account`: a balance text, or a mapping
/// with `balance` and optionally code, storage, nonce and secretKey. `where` begins diagnostics;
/// what the entry repeats through aliases is charged to `budget`; `scratch` is memory to reuse.
void add_alloc_entry(json::Object& accounts, const config::Node& addr, const config::Node& account,
                     std::string_view where, config::AliasBudget& budget, std::string& scratch) {
    json::Object entry;
    if (account.kind == config::Kind::mapping) {
        const config::Node* balance = member(account, "balance");
        if (balance == nullptr)
            throw Failure(std::string(where) + ": an account mapping needs a balance member");
        entry = balance_only_account(balance_value(*balance, where, budget, scratch));
        for (const std::string_view name : COPIED_MEMBERS) {
            if (const config::Node* value = member(account, name))
                entry.set(
                    json::Key::borrowed(name),
                    verbatim_copy(*value, std::string(where) + "." + std::string(name), budget));
        }
    } else if (account.kind == config::Kind::string) {
        entry = balance_only_account(balance_value(account, where, budget, scratch));
    } else {
        throw Failure(std::string(where) +
                      ": must be a balance text or a mapping with a balance, not " +
                      config::diagnostic_form(account));
    }
    // A long list's addresses view the configuration rather than each taking a copy.
    accounts.set(
        addr.kind == config::Kind::string ? json::Key::borrowed(addr.text) : json_key(addr, where),
        json::Value(std::move(entry)));
}

}  // namespace

void expand_eth_into(std::string& expanded, std::string_view balance) {
    expanded.clear();
    for (std::size_t pos = 0;;) {
        const std::size_t found = balance.find(ETH, pos);
        expanded.append(balance.substr(pos, found - pos));
        if (found == std::string_view::npos) return;
        expanded.append(WEI_PER_ETH_ZEROS);
        pos = found + ETH.size();
    }
}

std::string expand_eth(std::string_view balance) {
    std::string expanded;
    expand_eth_into(expanded, balance);
    return expanded;
}

void add_premine_accounts(json::Object& accounts, const config::Document& config) {
    const config::Node& premine = need_mapping(config, "el_premine");
    if (premine.members().empty()) return;

    const config::Node& mnemonic = config.need("mnemonic");
    const std::string mnemonic_where = config.locate("mnemonic", mnemonic);
    if (mnemonic.kind != config::Kind::string)
        throw Failure(mnemonic_where + ": must be a string, a BIP-39 mnemonic, not " +
                      config::kind_form(mnemonic));
    derivation::KeyTree tree(mnemonic.text, "", mnemonic_where,
                             derivation::max_derived_keys(premine.members().size()));

    config::AliasBudget& budget = config.alias_budget();
    std::string label;
    for (const auto& [path, balance] : premine.members()) {
        const std::string path_where = config.locate("el_premine", *path);
        if (path->kind != config::Kind::string)
            throw Failure(path_where +
                          ": a derivation path must be a string such as m/44'/60'/0'/0/0, not " +
                          config::diagnostic_form(*path));
        const std::string address = tree.address(path->text, path_where, path->secret);
        member_label(label, "el_premine", *path);
        std::string expanded = balance_text(*balance, config.locate(label, *balance), budget);
        accounts.set(json::Key(address), balance_only_account(expanded));
    }
}

void add_listed_accounts(json::Object& accounts, const config::Document& config) {
    config::AliasBudget& budget = config.alias_budget();
    // One label, place and balance written over for every entry: a list may hold many thousands.
    std::string label;
    std::string where;
    std::string balance;
    for (const std::string_view key : {"el_premine_addrs", "additional_preloaded_contracts"}) {
        const config::Node& listed = need_mapping(config, key);
        accounts.reserve(accounts.size() + listed.members().size());
        for (const auto& [addr, account] : listed.members()) {
            member_label(label, key, *addr);
            config.locate_into(where, label, *addr);
            add_alloc_entry(accounts, *addr, *account, where, budget, balance);
        }
    }
}

void add_configured_accounts(json::Object& accounts, const network::Network& network) {
    add_premine_accounts(accounts, network.config());
    add_listed_accounts(accounts, network.config());
    if (network.is_scheduled(network::timed_fork("gloas"))) add_amsterdam_accounts(accounts);
}

}  // namespace vardel
