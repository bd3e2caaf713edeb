// The accounts of a genesis document's account container.
#pragma once

#include <utility>

#include "core/json/value.hpp"

namespace vardel {

/// An account that holds a balance (decimal wei as text) and nothing else.
inline json::Object balance_only_account(json::Value balance) {
    json::Object account;
    // The key views the literal: a long allocation holds it in every account.
    account.set(json::Key::borrowed("balance"), std::move(balance));
    return account;
}

}  // namespace vardel
