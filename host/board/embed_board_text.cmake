# Turns a board file into a C++ source file holding its text, so that the file in boards/ stays
# the only copy of the built-in board. Run at build time: cmake -DINPUT=... -DOUTPUT=... -P this.
set(delimiter "board_toml")
file(READ "${INPUT}" text)
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw-string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; edit that file instead.
#include \"board_reader.h\"

namespace boardsim {

std::string DefaultBoardText() {
  static constexpr char kText[] = R\"${delimiter}(${text})${delimiter}\";
  return {kText, sizeof kText - 1};
}

}  // namespace boardsim
")
# Leave the output untouched when nothing changed, so nothing recompiles needlessly.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
