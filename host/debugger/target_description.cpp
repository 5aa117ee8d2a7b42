#include "target_description.h"

#include <cstring>

namespace boardsim::debugger {

std::string TargetDescription(const RegisterLayout &layout) {
  std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n<target version=\"1.0\">\n";
  xml += "<architecture>" + std::string(layout.architecture) + "</architecture>\n";
  // No operating system: gdb then takes the images from the library list (qXfer:libraries:read),
  // not from a dynamic loader of the one it would assume for the architecture (GNU/Linux).
  xml += "<osabi>none</osabi>\n";
  const char *feature = nullptr;
  for (const DebugRegister &reg : layout.registers) {
    if (feature == nullptr || std::strcmp(feature, reg.feature) != 0) {
      if (feature != nullptr) xml += "</feature>\n";
      feature = reg.feature;
      xml += "<feature name=\"" + std::string(feature) + "\">\n";
    }
    xml += "<reg name=\"" + std::string(reg.name) + "\" bitsize=\"" + std::to_string(reg.bits) + "\" type=\"" +
           reg.type + "\"/>\n";
  }
  if (feature != nullptr) xml += "</feature>\n";
  return xml + "</target>\n";
}

}  // namespace boardsim::debugger
