/*
 * Holds the service names the emulator knows and helps with misspelled ones. The lookup accepts
 * exact spellings only. For a name that fails it, the error text is built by measuring the edit
 * distance to the names in the table and suggesting the closest, provided it is close enough. The
 * table is constant and nothing else is shared between calls.
 */
#include "service_names.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace boardsim {

// Every name a service call site of the emulator counts its calls under (SERVICE_ENTRY and
// SERVICE_KEY); a test holds this list to the sources.
static constexpr std::string_view kServiceNames[] = {
    "AllocatePages",
    "AllocatePool",
    "BlockToConfig",
    "CalculateCrc32",
    "CheckEvent",
    "CloseEvent",
    "CloseProtocol",
    "ConfigToBlock",
    "ConnectController",
    "ConvertPointer",
    "CreateEvent",
    "CreateEventEx",
    "DisconnectController",
    "Exit",
    "ExitBootServices",
    "ExportConfig",
    "ExportPackageLists",
    "ExtractConfig",
    "FindKeyboardLayouts",
    "FormsetCallback",
    "FormsetExtractConfig",
    "FormsetRouteConfig",
    "FreePages",
    "FreePool",
    "Get16",
    "Get32",
    "Get64",
    "Get8",
    "GetAltConfig",
    "GetBool",
    "GetKeyboardLayout",
    "GetLanguages",
    "GetMemoryMap",
    "GetNextHighMonotonicCount",
    "GetNextMonotonicCount",
    "GetNextVariableName",
    "GetPackageListHandle",
    "GetSecondaryLanguages",
    "GetString",
    "GetTime",
    "GetVariable",
    "GetWakeupTime",
    "HandleProtocol",
    "Identify",
    "Inquiry",
    "InstallConfigurationTable",
    "InstallMultipleProtocolInterfaces",
    "InstallProtocolInterface",
    "ListPackageLists",
    "LoadImage",
    "LocateDevicePath",
    "LocateHandle",
    "LocateHandleBuffer",
    "LocateProtocol",
    "NewPackageList",
    "NewString",
    "OpenProtocol",
    "OpenProtocolInformation",
    "ProtocolsPerHandle",
    "QueryCapsuleCapabilities",
    "QueryVariableInfo",
    "RegisterPackageNotify",
    "RegisterProtocolNotify",
    "ReinstallProtocolInterface",
    "RemovePackageList",
    "RouteConfig",
    "SendCommand",
    "SenseData",
    "Set16",
    "Set32",
    "Set64",
    "Set8",
    "SetBool",
    "SetKeyboardLayout",
    "SetString",
    "SetTime",
    "SetTimer",
    "SetVariable",
    "SetVirtualAddressMap",
    "SetWakeupTime",
    "SetWatchdogTimer",
    "SignalEvent",
    "Stall",
    "StartImage",
    "UninstallMultipleProtocolInterfaces",
    "UninstallProtocolInterface",
    "UnloadImage",
    "UnregisterPackageNotify",
    "UpdateCapsule",
    "UpdatePackageList",
    "UsbGetDeviceDescriptor",
    "UsbIo",
    "WaitForEvent",
    "WhichIde",
};

// The span refers to the static table, so it stays valid for the whole run.
std::span<const std::string_view> KnownServiceNames() { return kServiceNames; }

// Case matters here, unlike in Distance: "allocatepool" is not known, yet it is at distance 0 from
// AllocatePool and so gets that suggestion.
bool IsKnownServiceName(std::string_view name) {
  return std::find(std::begin(kServiceNames), std::end(kServiceNames), name) != std::end(kServiceNames);
}

namespace {

// Edits (insert, delete, replace) between two names, letters compared without case.
size_t Distance(std::string_view a, std::string_view b) {
  // One row of the edit distance table is enough. After round i, row[j] is the distance between
  // the first i letters of a and the first j letters of b.
  std::vector<size_t> row(b.size() + 1);
  // Before any letter of a is used, reaching j letters of b takes j inserts.
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    // Holds the previous round's value for j - 1, which row itself loses as soon as that cell is
    // overwritten.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t above = row[j];
      // tolower is undefined for negative values other than EOF, hence the casts to unsigned char.
      bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      // The three choices are dropping a letter of a, inserting a letter of b, and matching or
      // replacing. "Get8" against "Set8" costs one replacement, so 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// Returns an empty string when nothing is close enough. An 11-letter name may differ by 11 / 3 = 3
// edits, and a very short one by 1. An empty name gets no suggestion, as the shortest known names
// are 4 edits away.
std::string NearestServiceName(std::string_view name) {
  std::string_view best;
  size_t bestDistance = 0;
  for (std::string_view known : kServiceNames) {
    size_t distance = Distance(name, known);
    // best.empty() lets the first name in; bestDistance starts at 0, which no distance could beat.
    // On a tie the earlier table entry stays: "Get1" is one edit from both Get16 and Get8 and
    // yields Get16.
    if (best.empty() || distance < bestDistance) {
      best = known;
      bestDistance = distance;
    }
  }
  // A third of the name wrong is a different name, not a slip.
  return bestDistance <= std::max<size_t>(1, name.size() / 3) ? std::string(best) : std::string();
}

// Does not test whether the name is known, so call it after IsKnownServiceName has returned false;
// a known name would be suggested as its own correction.
std::string UnknownServiceText(std::string_view name) {
  std::string text = "no service \"" + std::string(name) + "\" is known to the emulator";
  std::string near = NearestServiceName(name);
  if (!near.empty()) return text + "; did you mean " + near + "?";
  return text + " (names as the UEFI services are spelt, e.g. AllocatePool, LocateProtocol)";
}

}  // namespace boardsim
