// The diagnostic of a failing call, for tests that compare whole messages.
#pragma once

#include <string>

#include "core/failure.hpp"

namespace vardel::test {

/// The message of the Failure that `action` throws, or "no failure". Any other exception
/// escapes, so that the test reports it as the bug it is.
template <typename Action>
std::string failure_of(Action&& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.what();
    }
    return "no failure";
}

}  // namespace vardel::test
