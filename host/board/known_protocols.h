// Protocols the emulator knows by name: the architectural protocols that stand for its boot and
// runtime services, the platform protocols it installs from a board description, and the others
// the drivers depend on or install. Dependency texts in reports and the board file's protocol
// lists both use these names.
#pragma once

#include <string_view>
#include <vector>

#include "board_config.h"

namespace boardsim {

enum class ProtocolSource {
  kArchitectural,  // installed by the platform; a driver without a dependency section waits for all of them
  kPlatform,       // installed by the platform from the board description
  kOther,          // installed by drivers or the setup front end; known for its name only
};

struct KnownProtocol {
  std::string_view name;  // the firmware's global name, e.g. "gEfiUsbIoProtocolGuid"
  Guid guid;
  ProtocolSource source;
};

const std::vector<KnownProtocol> &KnownProtocols();
const KnownProtocol *FindProtocol(std::string_view name);
const KnownProtocol *FindProtocol(const Guid &guid);

}  // namespace boardsim
