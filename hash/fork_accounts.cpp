/*
 * Looks up each required account of the Amsterdam table in the state and tests it for code. The
 * fork's time against the genesis time then decides whether the first gap is fatal or the gaps are
 * gathered into one note.
 */
#include "hash/fork_accounts.hpp"

#include <algorithm>
#include <string_view>

#include "core/execution/digest.hpp"
#include "data/fork_accounts.hpp"

namespace vardel::hash {
namespace {

using execution::Account;
using execution::Address;
using execution::Bytes;
using execution::decode_hex;
using execution::Hash32;
using execution::keccak_hash;

bool has_code(const State& state, const Address& address) {
    // The hash of empty input marks an account without code; an address missing from the state
    // counts the same.
    static const Hash32 no_code = keccak_hash({});
    const Account* account = state.find(address);
    return account != nullptr && account->code_hash != no_code;
}

Address address_of(std::string_view text) {
    Bytes bytes;
    // Skips the two-character prefix. The copy below has no bound of its own, so the text must
    // decode to no more bytes than an Address holds.
    decode_hex(text.substr(2), bytes);
    Address address{};
    std::copy(bytes.begin(), bytes.end(), address.begin());
    return address;
}

}  // namespace

std::string check_fork_accounts(const State& state, const Schedule& schedule,
                                const mpz_class& genesis_time, const Place& file) {
    const auto& amsterdam = schedule.of(Fork::amsterdam);
    if (!amsterdam) return {};
    std::string missing;
    for (const data::ForkAccount& account : data::AMSTERDAM_ACCOUNTS) {
        if (!account.required || has_code(state, address_of(account.address))) continue;
        const std::string named =
            std::string(account.address) + " (" + std::string(account.role) + ")";
        // Equal times count as active: with both at 0, the first missing account fails.
        if (*amsterdam <= genesis_time)
            file.fail("Amsterdam is active at genesis, but there is no code at " + named +
                      ": clients reject every block without it");
        missing += (missing.empty() ? "" : ", ") + named;
    }
    if (missing.empty()) return {};
    return "note: no code yet at " + missing + ", which Amsterdam needs from " +
           amsterdam->get_str();
}

}  // namespace vardel::hash
