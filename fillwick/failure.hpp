// The failure type of fillwick, apart from the generators' vardel::Failure.
#pragma once

#include <stdexcept>

namespace vardel::fillwick {

/// A failure that ends the run. Its message is the whole diagnostic line, written to standard
/// error by main as it stands. Thrown where the failure is found, caught once in main.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vardel::fillwick
