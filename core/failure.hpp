// The single failure type of the generators.
#pragma once

#include <stdexcept>
#include <string>

namespace vardel {

/// A failure that ends the run. Its message is the whole diagnostic line: it names the key, the
/// file path or the line:column concerned. Thrown where the failure is found, caught once in main.
class Failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vardel
