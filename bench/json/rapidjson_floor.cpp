// The least that reading a JSON file with RapidJSON costs: the file read as the JSON reader reads
// it (mapped, followed by the reader's padding), then one SAX pass with the reader's flags and a
// handler that keeps nothing. With --utf8 the pass also checks the encoding, as windrel must.
// Prints nothing; exits 1, naming the offset, when the text is no JSON.
//
// Usage: rapidjson_floor [--utf8] FILE
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/failure.hpp"
#include "core/json/detail/sax_reader.hpp"
#include "core/memory/file_text.hpp"
#include "core/program/program.hpp"

namespace {

/// Accepts every event and keeps nothing.
struct Nothing : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Nothing> {};

template <unsigned Flags>
rapidjson::ParseResult parse(std::string_view text) {
    rapidjson::StringStream stream(text.data());
    Nothing nothing;
    rapidjson::Reader reader;
    return reader.Parse<Flags>(stream, nothing);
}

}  // namespace

int main(int argc, char** argv) {
    return vardel::run_program("rapidjson_floor", [argc, argv] {
        const bool utf8 = argc == 3 && std::string_view(argv[1]) == "--utf8";
        if (argc != (utf8 ? 3 : 2)) throw vardel::Failure("usage: rapidjson_floor [--utf8] FILE");
        constexpr std::size_t MAX_SIZE = std::size_t{1} << 34;
        const vardel::FileText file(argv[argc - 1], MAX_SIZE, vardel::json::detail::PADDING);
        using vardel::json::detail::PARSE_FLAGS;
        const rapidjson::ParseResult result =
            utf8 ? parse<PARSE_FLAGS | rapidjson::kParseValidateEncodingFlag>(file.text())
                 : parse<PARSE_FLAGS>(file.text());
        if (!result) throw vardel::Failure("not JSON at offset " + std::to_string(result.Offset()));
        return 0;
    });
}
