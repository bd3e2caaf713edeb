// The accounts that a fork's blocks call into: where the fork is scheduled, the genesis state
// must hold their code, or a client rejects every block from the fork on.
#pragma once

#include <gmpxx.h>

#include <string>

#include "core/execution/fields.hpp"
#include "core/execution/state.hpp"
#include "hash/client_schedule.hpp"

namespace vardel::hash {

using execution::State;

/// Checks the accounts that Amsterdam requires (EIP-8282's builder request contracts) when the
/// schedule names Amsterdam. Fails at `file`, naming the address, when Amsterdam is active at
/// `genesis_time` and an address holds no code: every block would be invalid. When Amsterdam
/// comes later the code can still be deployed by transaction before it, as live networks do:
/// returns a note that names the addresses without code. Empty when there is nothing to say.
std::string check_fork_accounts(const State& state, const Schedule& schedule,
                                const mpz_class& genesis_time, const Place& file);

}  // namespace vardel::hash
