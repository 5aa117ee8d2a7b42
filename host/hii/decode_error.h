// Why a package could not be taken: malformed bytes, or a valid form the emulator does not model.
#pragma once

#include <string>

namespace boardsim::hii {

struct DecodeError {
  bool unsupported = false;  // well-formed, but beyond what the emulator decodes
  std::string text;          // one line for a person, naming what is wrong and where
};

}  // namespace boardsim::hii
