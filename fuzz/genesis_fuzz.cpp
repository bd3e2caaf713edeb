// Configuration text through the three generators to their output text: every input must give a
// document or throw Failure, never crash, leak or reach undefined behaviour. Named networks are
// read from the small fixtures of the end-to-end tests instead of the installed files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "core/config/config.hpp"
#include "core/failure.hpp"
#include "core/genesis/run.hpp"
#include "core/json/value.hpp"
#include "core/json/write.hpp"
#include "formats/besu/besu_format.hpp"
#include "formats/chainspec/chainspec_format.hpp"
#include "formats/geth/geth_format.hpp"

namespace {

const vardel::FormatProfile* const PROFILES[] = {&vardel::chainspec::PROFILE,
                                                 &vardel::besu::PROFILE, &vardel::geth::PROFILE};

const std::filesystem::path& named_fixtures() {
    static const std::filesystem::path folder = VARDEL_NAMED_FIXTURES;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // One generator per execution, as one program run does; the input's length picks it, so
    // that inputs a byte apart reach all three.
    const vardel::FormatProfile& profile = *PROFILES[size % std::size(PROFILES)];
    try {
        const auto config = vardel::config::Document::parse(text, "fuzz.yaml");
        static_cast<void>(vardel::json::format_document(
            vardel::generate_genesis(profile, config, named_fixtures())));
    } catch (const vardel::Failure&) {
    }
    return 0;
}
