# Writes the icon PNG as a C++ byte array: cmake -DINPUT=<png> -DOUTPUT=<cpp> -P this.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Generated from tamblin-icon.png; do not edit.\n#include <cstdint>\n#include <span>\n\nnamespace tamblin::app {\nnamespace {\nconstexpr std::uint8_t kIcon[] = {${bytes}};\n}  // namespace\nstd::span<const std::uint8_t> embedded_icon_bytes() { return kIcon; }\n}  // namespace tamblin::app\n")
