// Where a run's genesis document comes from, as its diagnostics name it.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace vardel {

/// A named network's installed file, or the format's template. A failure about the document's
/// shape names the file, so that a broken install is told apart from a broken configuration.
class GenesisOrigin {
public:
    static GenesisOrigin named_network_file(std::string path) {
        return GenesisOrigin(std::move(path));
    }
    static GenesisOrigin format_template() { return GenesisOrigin(std::string()); }

    bool is_named_network() const noexcept { return !file_.empty(); }

    /// The document as a whole: "the genesis document", or "<file>: the top-level value".
    std::string document_name() const {
        return is_named_network() ? file_ + ": the top-level value" : "the genesis document";
    }

    /// A top-level member: "<key>", or "<file>: <key>".
    std::string member_name(std::string_view key) const {
        return is_named_network() ? file_ + ": " + std::string(key) : std::string(key);
    }

private:
    explicit GenesisOrigin(std::string file) : file_(std::move(file)) {}

    std::string file_;  ///< empty for the template
};

}  // namespace vardel
