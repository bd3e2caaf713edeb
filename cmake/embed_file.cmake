# Script mode: writes OUTPUT, a C++ source defining vardel::data::SYMBOL as the bytes of INPUT.
# The bytes are written as hex escapes so that any file content survives unchanged.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
math(EXPR size "${hex_length} / 2")
# Break the literal every 64 bytes; adjacent literals are concatenated by the compiler.
string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){64})" "\\1\"\n    \"" escaped "${escaped}")
file(WRITE ${OUTPUT}
  "// Generated from ${INPUT}; do not edit.\n"
  "#include <string_view>\n\n"
  "namespace vardel::data {\n"
  "extern const std::string_view ${SYMBOL};\n"
  "const std::string_view ${SYMBOL}{\n    \"${escaped}\",\n    ${size}};\n"
  "}  // namespace vardel::data\n")
