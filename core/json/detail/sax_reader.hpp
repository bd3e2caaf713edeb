// The event reader under the JSON reader and the rewriter of kept values: one configuration, so
// that both parse the same text alike.
#pragma once

// The reader scans strings and whitespace sixteen bytes at a time where the processor allows.
// Every file that includes the reader must see the same choice, so it is made only here.
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#elif defined(__ARM_NEON)
#define RAPIDJSON_NEON
#endif

#include <rapidjson/reader.h>

#include <cstddef>

namespace vardel::json::detail {

// Numbers come as their text, so that integers stay exact; the reader never writes into the
// text, which may be a read-only mapping of the file.
inline constexpr unsigned PARSE_FLAGS = rapidjson::kParseIterativeFlag |
                                        rapidjson::kParseNumbersAsStringsFlag |
                                        rapidjson::kParseNanAndInfFlag;

// The builder takes a container's span and a string's escapes from the stream's offset inside
// its handler calls. The iterative parser calls StartObject, StartArray, EndObject and EndArray
// before it takes the bracket, and String and Key while the stream stands at the opening quote;
// the recursive parser takes the bracket first, which would shift every kept span by a byte.
static_assert((PARSE_FLAGS & rapidjson::kParseIterativeFlag) != 0,
              "the builder's offsets need the iterative parser");
// Those offsets are RapidJSON 1.1's behaviour, which the tests of kept values pin; another
// release is taken only after they pass on it (the build refuses others, cmake/Dependencies).
static_assert(RAPIDJSON_MAJOR_VERSION == 1 && RAPIDJSON_MINOR_VERSION == 1,
              "the reader is tested on RapidJSON 1.1");

/// Zero bytes that follow every text given to the reader: the first ends the text, and the
/// reader's aligned 16-byte loads never reach past the last.
inline constexpr std::size_t PADDING = 16;

}  // namespace vardel::json::detail
